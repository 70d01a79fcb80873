// Where the bindings of a page read and write: the measuring system's services on the pages, an
// in-memory store in the bindings' own tests. Fields of the page itself never reach a store.
#pragma once
#include "pages/SettingRef.h"

class SettingStore {
public:
    virtual ~SettingStore() = default;
    // A fill, save or revert starts: the store may take the current mode afresh.
    virtual void Begin() {}
    // False when there is no such value (the binding shows its default).
    virtual bool Read(const SettingRef& ref, plat::Variant& out) = 0;
    virtual plat::HRESULT Write(const SettingRef& ref, const plat::Variant& value) = 0;
    // Stores the mode's written values.
    virtual plat::HRESULT SaveMode() = 0;
};

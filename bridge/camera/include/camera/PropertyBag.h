// The minimal property bag through which the graph build names the camera driver ("VCapName") to
// the platform's capture filter.
#pragma once
#include "devices/DirectShow.h"

class CPropertyBag final : public dshow::IPropertyBag {
public:
    CPropertyBag() = default;
    CPropertyBag(const CPropertyBag&) = delete;
    CPropertyBag& operator=(const CPropertyBag&) = delete;
    // Frees every entry.
    ~CPropertyBag();

    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
    plat::ULONG AddRef() override;
    // Deletes the bag when the count reaches 0.
    plat::ULONG Release() override;
    // The newest entry of that exact name is copied out; S_OK with out untouched when none.
    plat::HRESULT Read(const char16_t* name, plat::VARIANT* value, void* errorLog) override;
    // A new entry at the head (writing a name again adds a second one).
    plat::HRESULT Write(const char16_t* name, const plat::VARIANT* value) override;

private:
    struct Entry {
        plat::VARIANT value;
        plat::BSTR name = nullptr;
        Entry* next = nullptr;
    };
    void FreeEntries();

    volatile plat::LONG count_ = 1;
    Entry* head_ = nullptr;
};

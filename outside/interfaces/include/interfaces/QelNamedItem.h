// The named-item interface: what a template, a filter or a field is called. Objects hand it out
// through QueryInterface with its interface ID.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelNamedItemId = u"{A954D544-FF01-4C6A-8908-E1C4C0430761}";
inline constexpr plat::IID kQelNamedItemIid{0xA954D544, 0xFF01, 0x4C6A, {0x89, 0x08, 0xE1, 0xC4, 0xC0, 0x43, 0x07, 0x61}};

class QelNamedItem : public QelObject {
public:
    // A new BSTR the caller frees.
    virtual plat::HRESULT GetName(plat::BSTR* out) = 0;
    virtual plat::HRESULT SetName(const char16_t* name) = 0;

protected:
    ~QelNamedItem() = default;
};

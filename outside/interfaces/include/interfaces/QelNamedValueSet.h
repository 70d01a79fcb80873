// A set of values by name, filled by a page and handed to a service.
#pragma once
#include "framework/QelObject.h"

inline constexpr const char16_t* kQelNamedValueSetId = u"{AAB56CA9-5992-451b-8120-0F040057E726}";

class QelNamedValueSet : public QelObject {
public:
    // Adds or replaces the value of the name (names ignore letter case); E_INVALIDARG for an empty
    // name or a value without a text form.
    virtual plat::HRESULT Add(const char16_t* name, const plat::VARIANT& value) = 0;
    virtual int GetCount() = 0;
    // E_INVALIDARG, *out untouched, when the name is absent. The caller clears *out.
    virtual plat::HRESULT GetValue(const char16_t* name, plat::VARIANT* out) = 0;

protected:
    ~QelNamedValueSet() = default;
};

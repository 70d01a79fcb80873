// The root interface of every framework object and every service component.
#pragma once
#include "platform/Com.h"
#include <cstdint>

// Operations in slot order; the first three are those of the COM root interface.
class QelObject : public plat::IUnknown {
public:
    virtual plat::LONG ReservedOperation1() = 0;
    // The object's ID text (a braced GUID), or null.
    virtual const char16_t* GetID() = 0;
    // One-argument initialisation hook: a number, or a text pointer for event interfaces.
    virtual plat::HRESULT Initialize(std::intptr_t value) = 0;
    virtual plat::LONG ReservedOperation2() = 0;
    // A newly allocated BSTR with a copy of GetID() (empty when null); returns 0.
    virtual plat::HRESULT GetIDString(plat::BSTR* out) = 0;

protected:
    ~QelObject() = default;
};

// The creator a module registers with the factory: constructs one object into *out (null when memory
// runs out) and returns 0.
using QelCreatorFunction = plat::HRESULT (*)(QelObject** out);

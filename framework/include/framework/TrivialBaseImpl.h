// The trivial implementation of the root interface that every framework object starts from.
#pragma once
#include "framework/QelObject.h"
#include "platform/Com.h"

template <typename Interface = QelObject>
class TrivialBaseImpl : public Interface {
public:
    // Framework objects are not reference counted: whoever creates one deletes it.
    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        if (out)
            *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(-1); }
    plat::ULONG Release() override { return static_cast<plat::ULONG>(-1); }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return nullptr; }
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        if (!out)
            return plat::E_POINTER;
        const char16_t* id = this->GetID();
        *out = plat::SysAllocString(id ? id : u"");
        return plat::S_OK;
    }
    virtual ~TrivialBaseImpl() = default;
};

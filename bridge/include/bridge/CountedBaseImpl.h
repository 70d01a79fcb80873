// The reference-counted implementation of the framework's root interface on which every object
// the bridge hands to the services is built.
#pragma once
#include "framework/QelObject.h"
#include "platform/Kernel.h"
#include <new>

// The IUnknown interface ID {00000000-0000-0000-C000-000000000046}.
inline constexpr plat::IID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

// Interface is QelObject or an interface derived from it.
template <class Interface = QelObject>
class CountedBaseImpl : public Interface {
public:
    // Marks an object being destroyed, so a reference added and dropped meanwhile cannot start a
    // second destruction.
    static constexpr plat::LONG kDestroyingCount = static_cast<plat::LONG>(0xC0000001u);

    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        if (iid == kIidIUnknown) {
            AddRef();
            *out = static_cast<plat::IUnknown*>(this);
            return plat::S_OK;
        }
        return plat::E_NOINTERFACE;
    }
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(plat::InterlockedIncrement(&refCount_)); }
    plat::ULONG Release() override {
        const plat::LONG count = plat::InterlockedDecrement(&refCount_);
        if (count == 0) {
            plat::InterlockedExchange(&refCount_, kDestroyingCount);
            delete this;
        }
        return static_cast<plat::ULONG>(count);
    }
    plat::LONG ReservedOperation1() override { return refCount_; }
    const char16_t* GetID() override { return u""; }
    plat::HRESULT Initialize(std::intptr_t) override { return 0; }
    plat::LONG ReservedOperation2() override { return -1; }
    // Throws std::bad_alloc when the text cannot be allocated.
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        const char16_t* id = GetID();
        plat::BSTR text = plat::SysAllocString(id != nullptr ? id : u"");
        if (text == nullptr) {
            throw std::bad_alloc();
        }
        *out = text;
        return plat::S_OK;
    }

    virtual ~CountedBaseImpl() { plat::InterlockedExchange(&refCount_, kDestroyingCount); }

protected:
    CountedBaseImpl() = default;
    CountedBaseImpl(const CountedBaseImpl&) = delete;
    CountedBaseImpl& operator=(const CountedBaseImpl&) = delete;

private:
    volatile plat::LONG refCount_ = 0;
};

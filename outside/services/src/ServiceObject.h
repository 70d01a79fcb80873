// The root-interface part of every service and object class of the module: a real, thread-safe
// reference count and a fixed class ID.
#pragma once
#include "platform/Com.h"
#include <atomic>
#include <new>
#include <utility>

template <typename Interface> class ServiceObject : public Interface {
public:
    explicit ServiceObject(const char16_t* classId) : classId_(classId) {}
    ServiceObject(const ServiceObject&) = delete;
    ServiceObject& operator=(const ServiceObject&) = delete;

    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    plat::ULONG Release() override {
        const plat::ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return classId_; }
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        if (out) *out = plat::SysAllocString(classId_ ? classId_ : u"");
        return 0;
    }

    // For tests: the object destroyed and made anew at its own address, keeping the references
    // its holders have, so one test process can start each case from a fresh installation.
    template <typename Self, typename... Args> static void RebuildInPlace(Self* self, Args&&... args) {
        ServiceObject* base = self;
        const plat::ULONG refs = base->refs_.load();
        base->~ServiceObject();  // virtual: the whole service goes, its threads joined
        ServiceObject* fresh = ::new (static_cast<void*>(self)) Self(std::forward<Args>(args)...);
        fresh->refs_.store(refs);
    }

protected:
    virtual ~ServiceObject() = default;

private:
    const char16_t* classId_;
    std::atomic<plat::ULONG> refs_{1};
};

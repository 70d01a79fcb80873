// Reference counting and interface lookup for the platform's COM objects of the devices layer.
#pragma once
#include "platform/Com.h"
#include "platform/Kernel.h"
#include <atomic>
#include <new>

namespace dshow {

inline constexpr plat::IID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

// Counts references; the last Release deletes the object. Derived classes answer their
// interfaces in Find.
class ComObject {
public:
    virtual ~ComObject() = default;

protected:
    // The answer of a QueryInterface: the interface with a reference added, or E_NOINTERFACE and
    // a null out when the object has none of that ID.
    template <class Interface>
    plat::HRESULT Answer(void** out, Interface* found) {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        *out = found;
        if (found == nullptr) {
            return plat::E_NOINTERFACE;
        }
        AddRefImpl();
        return plat::S_OK;
    }
    plat::ULONG AddRefImpl() { return ++count_; }
    plat::ULONG ReleaseImpl() {
        const plat::ULONG left = --count_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<plat::ULONG> count_{1};
};

// A class registry's creator: a new T asked for iid (the caller gets the one reference).
template <class T>
plat::HRESULT CreateComObject(const plat::IID& iid, void** out) {
    auto* object = new (std::nothrow) T;
    if (object == nullptr) {
        return plat::E_OUTOFMEMORY;
    }
    const plat::HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

// Releases what it holds when it goes; Out() hands its slot to a function that fills it.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {}
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

} // namespace dshow

// The camera's property bag: a list of named VARIANTs, newest first.
#include "camera/PropertyBag.h"
#include "platform/Kernel.h"
#include <new>

CPropertyBag::~CPropertyBag() { FreeEntries(); }

void CPropertyBag::FreeEntries() {
    while (head_ != nullptr) {
        Entry* next = head_->next;
        plat::VariantClear(&head_->value);
        plat::SysFreeString(head_->name);
        delete head_;
        head_ = next;
    }
}

plat::HRESULT CPropertyBag::QueryInterface(const plat::IID& iid, void** out) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    if (iid == dshow::IID_IPropertyBag) {
        AddRef();
        *out = static_cast<dshow::IPropertyBag*>(this);
        return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
}

plat::ULONG CPropertyBag::AddRef() { return static_cast<plat::ULONG>(plat::InterlockedIncrement(&count_)); }

plat::ULONG CPropertyBag::Release() {
    const plat::LONG count = plat::InterlockedDecrement(&count_);
    if (count == 0) {
        delete this;
    }
    return static_cast<plat::ULONG>(count);
}

plat::HRESULT CPropertyBag::Read(const char16_t* name, plat::VARIANT* value, void*) {
    const std::u16string_view wanted = name != nullptr ? std::u16string_view(name) : std::u16string_view();
    for (Entry* e = head_; e != nullptr; e = e->next) {
        if (plat::BstrView(e->name) == wanted) {
            return value != nullptr ? plat::VariantCopy(value, &e->value) : plat::E_POINTER;
        }
    }
    return plat::S_OK;
}

plat::HRESULT CPropertyBag::Write(const char16_t* name, const plat::VARIANT* value) {
    auto* entry = new (std::nothrow) Entry;
    if (entry == nullptr) {
        return plat::E_OUTOFMEMORY;
    }
    plat::VariantInit(&entry->value);
    entry->name = plat::SysAllocString(name != nullptr ? name : u"");
    entry->next = head_;
    head_ = entry;
    return value != nullptr ? plat::VariantCopy(&entry->value, value) : plat::E_POINTER;
}

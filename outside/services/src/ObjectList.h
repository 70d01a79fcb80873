// A read-only list of service objects handed out by index as VT_UNKNOWN items, each with a
// reference added.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelPtr.h"
#include <vector>

// Holds a vector of object pointers fixed at construction and gives out its size and its items by
// index. The items must not be null, since GetItem calls AddRef without a test.
template <typename Interface, typename Item> class ObjectList : public ServiceObject<Interface> {
public:
    ObjectList(const char16_t* classId, std::vector<QelPtr<Item>> items)
        : ServiceObject<Interface>(classId), items_(std::move(items)) {}

    plat::HRESULT GetCount(int* out) override {
        if (!out) return plat::E_POINTER;
        *out = static_cast<int>(items_.size());
        return plat::S_OK;
    }
    plat::HRESULT GetItem(int index, plat::VARIANT* out) override {
        if (!out) return plat::E_POINTER;
        if (index < 0 || index >= static_cast<int>(items_.size())) return plat::E_INVALIDARG;
        // Clearing drops what the caller's variant held, so it must be initialised beforehand; a
        // bad index leaves it untouched.
        plat::VariantClear(out);
        Item* item = items_[static_cast<std::size_t>(index)].Get();
        item->AddRef();
        out->vt = plat::VT_UNKNOWN;
        out->punkVal = item;
        return plat::S_OK;
    }

private:
    const std::vector<QelPtr<Item>> items_;
};

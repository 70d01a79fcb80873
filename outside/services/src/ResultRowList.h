// The row items of one element table, in the element list's order.
#pragma once
#include "interfaces/QelPtr.h"
#include "ResultRowItem.h"
#include <vector>

inline constexpr const char16_t* kQelResultRowListId = u"{8E61C0A4-3F27-4B9D-A6E5-71D2B48C095F}";

class ResultRowList final : public ServiceObject<QelResultRowList> {
public:
    explicit ResultRowList(std::vector<QelPtr<ResultRowItem>> items)
        : ServiceObject(kQelResultRowListId), items_(std::move(items)) {}

    plat::HRESULT GetCount(int* out) override {
        if (!out) return plat::E_POINTER;
        *out = static_cast<int>(items_.size());
        return plat::S_OK;
    }
    plat::HRESULT GetItem(int index, plat::VARIANT* out) override {
        if (!out) return plat::E_POINTER;
        if (index < 0 || index >= static_cast<int>(items_.size())) return plat::E_INVALIDARG;
        plat::VariantClear(out);
        QelResultRowItem* item = items_[static_cast<std::size_t>(index)].Get();
        item->AddRef();
        out->vt = plat::VT_UNKNOWN;
        out->punkVal = item;
        return plat::S_OK;
    }

private:
    const std::vector<QelPtr<ResultRowItem>> items_;
};

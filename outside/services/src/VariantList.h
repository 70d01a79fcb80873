// QelVariantList: values kept in the order they were added; objects with a reference of their own.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelVariantList.h"
#include <mutex>
#include <vector>

// Guards one vector with a mutex that each operation takes before touching it. Indexes start at
// zero. The lock covers single calls only, so a count from GetCount can be outdated by the time
// GetItem runs.
class VariantList final : public ServiceObject<QelVariantList> {
public:
    VariantList() : ServiceObject(kQelVariantListId) {}

    plat::HRESULT Add(plat::VARIANT value) override {
        // Keeps empty variants out of the list, so GetItem's successful results always carry a
        // value type.
        if (value.vt == plat::VT_EMPTY) return plat::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        values_.emplace_back(value);
        return plat::S_OK;
    }
    plat::HRESULT Clear() override {
        std::lock_guard lock(mutex_);
        values_.clear();
        return plat::S_OK;
    }
    plat::HRESULT GetCount(int* out) override {
        if (!out) return plat::E_POINTER;
        std::lock_guard lock(mutex_);
        *out = static_cast<int>(values_.size());
        return plat::S_OK;
    }
    plat::HRESULT GetItem(int index, plat::VARIANT* out) override {
        if (!out) return plat::E_POINTER;
        std::lock_guard lock(mutex_);
        if (index < 0 || index >= static_cast<int>(values_.size())) return plat::E_INVALIDARG;
        // Copying under the lock keeps Clear from releasing the entry midway.
        return plat::VariantCopy(out, &values_[static_cast<std::size_t>(index)]);
    }

private:
    std::mutex mutex_;
    std::vector<plat::Variant> values_;
};

// QelNamedValueSet: values by name (letter case ignored), in the order they were first added.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelNamedValueSet.h"
#include "platform/Text.h"
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Keeps name and value pairs in one vector and searches it from the front under a mutex, so a name
// occurs at most once whatever its letter case. Add either replaces a found entry or appends one,
// and GetValue copies the found value out while the lock is held.
class NamedValueSet final : public ServiceObject<QelNamedValueSet> {
public:
    NamedValueSet() : ServiceObject(kQelNamedValueSetId) {}

    plat::HRESULT Add(const char16_t* name, const plat::VARIANT& value) override {
        if (!name || !*name || value.vt == plat::VT_UNKNOWN) return plat::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        for (auto& [n, v] : values_)
            if (plat::EqualsNoCase(n, name)) {
                // Replacing keeps the entry's place and first spelling: "Abc" followed by "ABC"
                // leaves one entry named "Abc" with the second value.
                v = plat::Variant(value);
                return plat::S_OK;
            }
        values_.emplace_back(name, plat::Variant(value));
        return plat::S_OK;
    }
    int GetCount() override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(values_.size());
    }
    plat::HRESULT GetValue(const char16_t* name, plat::VARIANT* out) override {
        if (!name || !out) return plat::E_POINTER;
        std::lock_guard lock(mutex_);
        for (const auto& [n, v] : values_)
            if (plat::EqualsNoCase(n, name)) return plat::VariantCopy(out, &v);
        return plat::E_INVALIDARG;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::u16string, plat::Variant>> values_;
};

// The named-value part of every event and message object: values kept by name (letter case
// ignored) under a lock, so an event can be read on the hub's thread while its poster lets go.
#pragma once
#include "ServiceObject.h"
#include "framework/QelObject.h"
#include "platform/Text.h"
#include <map>
#include <mutex>
#include <string>

template <typename Interface> class EventObject : public ServiceObject<Interface> {
public:
    using ServiceObject<Interface>::ServiceObject;

    plat::HRESULT GetProperty(const char16_t* name, plat::VARIANT* out) override {
        if (!name || !out) return plat::E_POINTER;
        std::lock_guard lock(mutex_);
        auto it = values_.find(plat::ToLower(name));
        if (it == values_.end()) return plat::E_INVALIDARG;
        return plat::VariantCopy(out, &it->second);
    }
    plat::HRESULT SetProperty(const char16_t* name, const plat::VARIANT& value) override {
        if (!name || !*name) return plat::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        values_[plat::ToLower(name)] = plat::Variant(value);
        return plat::S_OK;
    }

protected:
    int IntValue(const char16_t* name, int fallback = 0) {
        std::lock_guard lock(mutex_);
        auto it = values_.find(plat::ToLower(name));
        std::int32_t v = 0;
        return it != values_.end() && it->second.ToInt(v) ? v : fallback;
    }
    std::u16string TextValue(const char16_t* name) {
        std::lock_guard lock(mutex_);
        auto it = values_.find(plat::ToLower(name));
        std::u16string v;
        if (it != values_.end()) it->second.ToString(v);
        return v;
    }
    void Set(const char16_t* name, plat::Variant value) {
        std::lock_guard lock(mutex_);
        values_[plat::ToLower(name)] = std::move(value);
    }
    // An object value: kept with a reference of its own; read back add-referenced for the caller.
    void SetObject(const char16_t* name, QelObject* object) {
        plat::Variant v;
        v.vt = plat::VT_UNKNOWN;
        v.punkVal = object;
        if (object) object->AddRef();
        Set(name, std::move(v));
    }
    template <typename T> plat::HRESULT ObjectValue(const char16_t* name, T** out) {
        if (!out) return plat::E_POINTER;
        *out = nullptr;
        plat::VARIANT v;
        if (plat::Failed(this->GetProperty(name, &v)) || v.vt != plat::VT_UNKNOWN || !v.punkVal) {
            plat::VariantClear(&v);
            return plat::E_FAIL;
        }
        // The copy's reference goes to the caller.
        *out = static_cast<T*>(static_cast<QelObject*>(v.punkVal));
        return plat::S_OK;
    }

private:
    std::mutex mutex_;
    std::map<std::u16string, plat::Variant> values_;
};

// QelCompoundTemplate: element to compound formula, in memory; empty when made.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelCompoundDisplay.h"
#include <map>
#include <mutex>
#include <string>

// Keeps one formula text per element number in a map, and one mutex guards each read and write of
// it. Setting an element again replaces its formula, and an empty text is refused, so a stored
// entry has at least one character. Reading an unknown element fails and leaves the caller's
// variant as it was.
class CompoundTemplateObject final : public ServiceObject<QelCompoundTemplate> {
public:
    CompoundTemplateObject() : ServiceObject(kQelCompoundTemplateClassId) {}

    plat::HRESULT SetElementCompound(int element, const plat::VARIANT& formula) override {
        if (formula.vt != plat::VT_BSTR || !formula.bstrVal || !*formula.bstrVal) return plat::E_INVALIDARG;
        std::lock_guard lock(mutex_);
        compounds_[element] = formula.bstrVal;
        return plat::S_OK;
    }
    plat::HRESULT GetElementCompound(int element, plat::VARIANT* formula) override {
        if (!formula) return plat::E_POINTER;
        std::lock_guard lock(mutex_);
        auto it = compounds_.find(element);
        if (it == compounds_.end()) return plat::E_FAIL;
        // Frees what the caller's variant held before, so it must be initialised when passed in.
        plat::VariantClear(formula);
        formula->vt = plat::VT_BSTR;
        formula->bstrVal = plat::SysAllocString(it->second.c_str());
        return plat::S_OK;
    }

private:
    std::mutex mutex_;
    std::map<int, std::u16string> compounds_;
};

// QelCompoundTemplateNames: a snapshot of a mode's template names with their identifiers.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelCompoundDisplay.h"
#include <string>
#include <vector>

// Holds template names and identifiers as two parallel lists, copied out by GetNames and searched
// by GetTemplateId. Nothing changes them after construction, so later edits to the settings do not
// show here.
class CompoundTemplateNamesObject final : public ServiceObject<QelCompoundTemplateNames> {
public:
    // Both lists must have the same length and order, as an index found in names_ is used in ids_.
    CompoundTemplateNamesObject(std::vector<std::u16string> ids, std::vector<std::u16string> names)
        : ServiceObject(u"{5B0D6E0C-3C77-4C1E-9A2B-7D9E4A1F0C31}"), ids_(std::move(ids)), names_(std::move(names)) {}
    plat::HRESULT GetCount(int* count) override {
        if (!count) return plat::E_POINTER;
        *count = static_cast<int>(names_.size());
        return plat::S_OK;
    }
    plat::HRESULT GetNames(std::vector<std::u16string>& names) override {
        names = names_;
        return plat::S_OK;
    }
    plat::HRESULT GetTemplateId(const char16_t* name, plat::VARIANT* id) override {
        if (!name || !id) return plat::E_POINTER;
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) {
                // Frees what the variant held before, so the caller must pass an initialised one;
                // the caller then owns the new string.
                plat::VariantClear(id);
                id->vt = plat::VT_BSTR;
                id->bstrVal = plat::SysAllocString(ids_[i].c_str());
                return plat::S_OK;
            }
        return plat::E_INVALIDARG;
    }

private:
    std::vector<std::u16string> ids_;
    std::vector<std::u16string> names_;
};

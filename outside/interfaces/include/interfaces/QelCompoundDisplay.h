// The compound display of a mode: named templates, each telling for every element whether results
// show it as itself or as one compound formula, the active template, and a flag that silences the
// prompt about a sum above 100 % until the system restarts. Identifiers are "CDT<number>"; those
// below 100 are the shipped defaults, which cannot be deleted.
#pragma once
#include "framework/QelObject.h"
#include <string>
#include <vector>

inline constexpr const char16_t* kQelCompoundTemplateClassId = u"{DA1E565E-9D33-4b36-9699-91C315D0E72A}";

// One template: element (atomic number) to compound formula. Made empty by the factory.
class QelCompoundTemplate : public QelObject {
public:
    // A VT_BSTR formula; E_INVALIDARG for another type or an empty text.
    virtual plat::HRESULT SetElementCompound(int element, const plat::VARIANT& formula) = 0;
    // The formula as VT_BSTR (the caller clears it); fails when the element shows as itself.
    virtual plat::HRESULT GetElementCompound(int element, plat::VARIANT* formula) = 0;

protected:
    ~QelCompoundTemplate() = default;
};

// The display names of a mode's templates and their identifiers.
class QelCompoundTemplateNames : public QelObject {
public:
    virtual plat::HRESULT GetCount(int* count) = 0;
    // The display names, in the order of their identifiers.
    virtual plat::HRESULT GetNames(std::vector<std::u16string>& names) = 0;
    // The identifier (VT_BSTR) of a display name; fails for a name that is not in the list.
    virtual plat::HRESULT GetTemplateId(const char16_t* name, plat::VARIANT* id) = 0;

protected:
    ~QelCompoundTemplateNames() = default;
};

class QelCompoundDisplay : public QelObject {
public:
    virtual plat::HRESULT GetTemplateNames(QelCompoundTemplateNames** out) = 0;
    virtual plat::HRESULT OpenTemplate(const char16_t* id, QelCompoundTemplate** out) = 0;
    // A new empty template under a new identifier; fails for an empty name or one in use.
    virtual plat::HRESULT CreateTemplate(const char16_t* name, std::u16string& id) = 0;
    // Fails for a default template or an unknown identifier; deleting the active template makes
    // the first default one active.
    virtual plat::HRESULT DeleteTemplate(const char16_t* id) = 0;
    // Replaces the template's compounds by those of the object.
    virtual plat::HRESULT SaveTemplate(const char16_t* id, QelCompoundTemplate* compounds) = 0;
    virtual plat::HRESULT GetActiveTemplateName(std::u16string& name) = 0;
    virtual plat::HRESULT SetActiveTemplate(const char16_t* id) = 0;
    virtual bool GetSuppressSumPrompt() = 0;
    virtual plat::HRESULT SetSuppressSumPrompt(bool suppress) = 0;

protected:
    ~QelCompoundDisplay() = default;
};

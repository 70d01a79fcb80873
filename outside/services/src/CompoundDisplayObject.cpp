// The compound display of a mode over the system's named settings.
#include "CompoundDisplayObject.h"
#include "CompoundTemplateNamesObject.h"
#include "CompoundTemplateObject.h"
#include "SystemService.h"
#include "common/Elements.h"
#include "platform/Text.h"
#include <algorithm>
#include <cstdlib>
#include <map>

namespace {
// Keeps a mode's templates entirely in named settings: "Templates" lists the identifiers,
// "Name.<id>" and "Items.<id>" describe each one, and "Active" holds the chosen identifier. The
// constructor seeds the shipped set when no list exists. The methods read the settings afresh on
// each call, so there is no cached copy to keep in step. Where several keys are added, the
// identifier list is written after the entries it refers to, and only the final write passes last
// as true.
constexpr const char16_t* kSection = u"CompoundDisplay";
// New templates are numbered from here, and DeleteTemplate refuses lower numbers, which protects
// the shipped ones.
constexpr int kFirstUserTemplate = 100;
constexpr int kLastElement = 109;

struct ShippedTemplate {
    const char16_t* id;
    const char16_t* name;
    const char16_t* compounds;
};
// The first entry doubles as the fallback when the active template is deleted or unknown.
// Identifiers here must stay below kFirstUserTemplate.
constexpr ShippedTemplate kShippedTemplates[] = {
    {u"CDT1", u"Элементы", u""},
    {u"CDT2", u"Оксиды", u"12=MgO;13=Al2O3;14=SiO2;15=P2O5;16=SO3;19=K2O;20=CaO;22=TiO2;23=V2O5;24=Cr2O3;25=MnO;26=Fe2O3;"},
};

// Returns the pieces that end in a semicolon and skips empty ones: "a;;b;" gives "a" and "b". Text
// after the last semicolon is not returned, so every writer must close each item with one.
std::vector<std::u16string> Split(const std::u16string& text) {
    std::vector<std::u16string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u';') {
            if (i > start) items.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return items;
}

// A formula fit to store: it parses, so it holds letters, digits and parentheses only.
bool Storable(const std::u16string& formula) {
    ElementCountMap counts;
    int first = 0, firstCount = 0;
    return ParseFormula(formula, counts, first, firstCount);
}

} // namespace

CompoundDisplayObject::CompoundDisplayObject(QelPtr<QelSystem> system, int modeId)
    : ServiceObject(u"{8E2F4C61-0B5A-4D8E-A3C7-1F6B9D2E5A40}"), system_(std::move(system)), modeId_(modeId),
      profile_(u"Mode" + plat::FromUtf8(std::to_string(modeId))) {
    SeedDefaults();
}

int CompoundDisplayObject::TemplateNumber(const std::u16string& id) {
    // At most 12 characters leaves at most nine digits, so the number cannot overflow an int.
    // "CDT12" gives 12.
    if (id.size() < 4 || id.size() > 12 || id.compare(0, 3, u"CDT") != 0) return -1;
    int number = 0;
    for (std::size_t i = 3; i < id.size(); ++i) {
        if (id[i] < u'0' || id[i] > u'9') return -1;
        number = number * 10 + (id[i] - u'0');
    }
    return number;
}

// A missing setting, like a missing system, reads as empty text.
std::u16string CompoundDisplayObject::Read(const std::u16string& key) {
    std::u16string value;
    if (!system_ || !system_->GetSettingText(kSection, profile_.c_str(), key.c_str(), value)) value.clear();
    return value;
}

plat::HRESULT CompoundDisplayObject::Write(const std::u16string& key, const std::u16string& value, bool last) {
    return system_ ? system_->SetSetting(kSection, profile_.c_str(), key.c_str(), value.c_str(), last) : plat::E_FAIL;
}

void CompoundDisplayObject::SeedDefaults() {
    std::u16string ids;
    // The presence of "Templates" marks a mode as seeded. It is written last below, so a seeding
    // that broke off earlier is done again next time.
    if (!system_ || system_->GetSettingText(kSection, profile_.c_str(), u"Templates", ids)) return;
    for (const ShippedTemplate& t : kShippedTemplates) {
        ids += std::u16string(t.id) + u";";
        Write(u"Name." + std::u16string(t.id), t.name, false);
        Write(u"Items." + std::u16string(t.id), t.compounds, false);
    }
    Write(u"Active", kShippedTemplates[0].id, false);
    Write(u"Templates", ids, true);
}

// Entries that are not of the "CDT<n>" form are left out, and they vanish from the setting once a
// template is created or deleted, since the list is then rebuilt from this result.
std::vector<std::u16string> CompoundDisplayObject::Ids() {
    std::vector<std::u16string> ids;
    for (std::u16string& id : Split(Read(u"Templates")))
        if (TemplateNumber(id) >= 0) ids.push_back(std::move(id));
    return ids;
}

bool CompoundDisplayObject::Known(const std::u16string& id) {
    for (const std::u16string& known : Ids())
        if (known == id) return true;
    return false;
}

plat::HRESULT CompoundDisplayObject::GetTemplateNames(QelCompoundTemplateNames** out) {
    if (!out) return plat::E_POINTER;
    std::vector<std::u16string> ids = Ids();
    if (ids.empty()) return plat::E_FAIL;
    std::vector<std::u16string> names;
    // Names are collected in the order of ids, so the same index means the same template in both
    // lists.
    for (const std::u16string& id : ids) names.push_back(Read(u"Name." + id));
    *out = new CompoundTemplateNamesObject(std::move(ids), std::move(names));
    return plat::S_OK;
}

plat::HRESULT CompoundDisplayObject::OpenTemplate(const char16_t* id, QelCompoundTemplate** out) {
    if (!id || !out) return plat::E_POINTER;
    *out = nullptr;
    if (!Known(id)) return plat::E_INVALIDARG;
    auto* compounds = new CompoundTemplateObject;
    // An item such as "26=Fe2O3" becomes element 26 with its formula. Items without an equals
    // sign, with a number that is not positive or with a formula that does not parse are skipped,
    // so one bad item does not cost the rest. strtol gives 0 for text without digits, which is
    // skipped too.
    for (const std::u16string& item : Split(Read(u"Items." + std::u16string(id)))) {
        const std::size_t equals = item.find(u'=');
        if (equals == std::u16string::npos) continue;
        const int element = static_cast<int>(std::strtol(plat::ToUtf8(item.substr(0, equals)).c_str(), nullptr, 10));
        const std::u16string formula = item.substr(equals + 1);
        if (element > 0 && Storable(formula)) compounds->SetElementCompound(element, plat::Variant::FromString(formula));
    }
    *out = compounds;
    return plat::S_OK;
}

plat::HRESULT CompoundDisplayObject::CreateTemplate(const char16_t* name, std::u16string& id) {
    if (!name || !*name) return plat::E_INVALIDARG;
    std::vector<std::u16string> ids = Ids();
    int next = kFirstUserTemplate;
    for (const std::u16string& known : ids) {
        // Names must be unique within a mode, because GetTemplateId finds an identifier by its
        // name.
        if (Read(u"Name." + known) == name) return plat::E_INVALIDARG;
        // One above the highest number in use: with only 1 and 2 the new one is 100, with 100 and
        // 103 it is 104. Gaps are not filled, but deleting the highest frees its number.
        next = std::max(next, TemplateNumber(known) + 1);
    }
    id = u"CDT" + plat::FromUtf8(std::to_string(next));
    std::u16string list;
    for (const std::u16string& known : ids) list += known + u";";
    // The entries are written before the identifier is listed, so a reader of the list finds them
    // in place.
    Write(u"Name." + id, name, false);
    Write(u"Items." + id, u"", false);
    return Write(u"Templates", list + id + u";", true);
}

plat::HRESULT CompoundDisplayObject::DeleteTemplate(const char16_t* id) {
    if (!id) return plat::E_POINTER;
    const std::u16string doomed = id;
    // Known also fails without a system, since the list then reads as empty; that is why system_
    // can be used directly below.
    if (TemplateNumber(doomed) < kFirstUserTemplate || !Known(doomed)) return plat::E_INVALIDARG;
    std::u16string list;
    for (const std::u16string& known : Ids())
        if (known != doomed) list += known + u";";
    const bool wasActive = Read(u"Active") == doomed;
    // The active choice moves to the first shipped template before the deleted one leaves the
    // list.
    if (wasActive) Write(u"Active", kShippedTemplates[0].id, false);
    const plat::HRESULT hr = Write(u"Templates", list, true);
    system_->DeleteSetting(profile_.c_str(), kSection, (u"Name." + doomed).c_str());
    system_->DeleteSetting(profile_.c_str(), kSection, (u"Items." + doomed).c_str());
    return hr;
}

plat::HRESULT CompoundDisplayObject::SaveTemplate(const char16_t* id, QelCompoundTemplate* compounds) {
    if (!id || !compounds) return plat::E_POINTER;
    if (!Known(id)) return plat::E_INVALIDARG;
    std::u16string items;
    for (int element = 1; element <= kLastElement; ++element) {
        plat::Variant formula;
        // An element without a text value has no compound and is left out. The whole item list is
        // rewritten, so a compound removed from the template also disappears from the settings.
        if (plat::Failed(compounds->GetElementCompound(element, &formula)) || formula.vt != plat::VT_BSTR) continue;
        const std::u16string text = formula.bstrVal ? formula.bstrVal : u"";
        // A text that is no formula would break the stored list; the whole template is refused.
        if (!Storable(text)) return plat::E_INVALIDARG;
        items += plat::FromUtf8(std::to_string(element)) + u"=" + text + u";";
    }
    return Write(u"Items." + std::u16string(id), items, true);
}

plat::HRESULT CompoundDisplayObject::GetActiveTemplateName(std::u16string& name) {
    std::u16string active = Read(u"Active");
    // An active identifier that is no longer listed falls back to the first shipped template; the
    // call fails only if that is not listed either.
    if (!Known(active)) active = kShippedTemplates[0].id;
    if (!Known(active)) return plat::E_FAIL;
    name = Read(u"Name." + active);
    return plat::S_OK;
}

plat::HRESULT CompoundDisplayObject::SetActiveTemplate(const char16_t* id) {
    if (!id) return plat::E_POINTER;
    if (!Known(id)) return plat::E_INVALIDARG;
    return Write(u"Active", id, true);
}

bool CompoundDisplayObject::GetSuppressSumPrompt() {
    // The cast requires that the QelSystem given to the constructor is a SystemService. The flag
    // is kept there per mode, so it outlives this object.
    return system_ && static_cast<SystemService*>(system_.Get())->GetSuppressSumPrompt(modeId_);
}

plat::HRESULT CompoundDisplayObject::SetSuppressSumPrompt(bool suppress) {
    if (!system_) return plat::E_FAIL;
    static_cast<SystemService*>(system_.Get())->SetSuppressSumPrompt(modeId_, suppress);
    return plat::S_OK;
}

// The export templates as named settings: section "ExportTemplate", the template's name as the
// profile (so names ignore letter case as setting names do); the list and the current choice in
// section "ExportTemplates", profile "System".
#include "ExportEngine.h"
#include "VariantList.h"
#include "common/Elements.h"
#include "interfaces/QelCompoundDisplay.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelResults.h"
#include "platform/Text.h"
#include <algorithm>

namespace {

// Keeps export templates in the system settings and turns the chosen one into the column layout of
// an export. The template set, its templates and their names share one ExportStore with the
// settings pointer, its lock and the field objects. The set holds the name list and hands out one
// object per template; each template reads its settings anew when asked, and Layout gathers them
// with titles and compounds of the current mode. The exporter object separately holds the path,
// dates and separator of a single job under its own lock.
constexpr const char16_t* kTemplateSection = u"ExportTemplate";
constexpr const char16_t* kSetSection = u"ExportTemplates";
constexpr const char16_t* kSetProfile = u"System";
// Layout takes every id from here up as an information field, so catalogue ids must stay below 39.
constexpr int kFirstInfoField = 39;
constexpr int kInfoFieldCount = 16;

// The id is what a template's "Fields" setting stores, so renumbering an entry changes the meaning
// of saved templates.
struct CatalogueEntry {
    int id;
    const char16_t* title;
    const char* column;
    bool number;
};

constexpr CatalogueEntry kCatalogue[] = {
    {1, u"№ записи", "ID", false},        {2, u"ID теста", "TestID", false},   {3, u"Имя", "Name", false},
    {4, u"Дата", "TestDate", false},       {5, u"Режим", "ModeName", false},    {6, u"Метод", "MethodName", false},
    {7, u"Луч", "BeamName", false},        {8, u"Статус", "StatusText", false}, {9, u"Время теста", "TestTime", true},
    {10, u"Сплав 1", "Match1", false},     {11, u"Совпад. 1", "MatchValue1", true},
    {12, u"Сплав 2", "Match2", false},     {13, u"Совпад. 2", "MatchValue2", true},
};
// Shown by the built-in template.
constexpr int kBuiltInFields[] = {1, 3, 4, 5, 8, 10, 11};

std::u16string Number(int v) { return plat::FromUtf8(std::to_string(v)); }

// Empty pieces are dropped, so "1,,3," gives "1" and "3", and an empty text gives no parts.
std::vector<std::u16string> Split(const std::u16string& text, char16_t at) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(at, start);
        std::u16string piece = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!piece.empty()) parts.push_back(std::move(piece));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return parts;
}


// The title of test-information column n (39..54): the current mode's "Col%d_Name", else the
// field's own name, else "Инфо n".
std::u16string InfoTitle(int column, QelMode* mode) {
    std::u16string title;
    // Columns count from 39 but the mode's fields from 1: column 41 is field 3.
    const int field = column - kFirstInfoField + 1;
    if (mode) title = plat::Trim(mode->GetSettingText(u"user", u"file_export_customizations_col_order",
                                                      plat::Format(u"Col%d_Name", column).c_str(), u""));
    // A title of blanks only is empty after the trim, so it also falls through to the field's own
    // name.
    if (title.empty() && mode) {
        std::u16string value, name;
        if (mode->GetInfoField(field, value, name) == plat::S_OK) title = plat::Trim(name);
    }
    return title.empty() ? plat::Format(u"Инфо %d", field) : title;
}

// The compounds the mode's active display template shows its elements as, with their factors.
std::map<int, ExportCompound> CompoundsOf(QelMode* mode) {
    // Any step that fails below returns this map empty, and the export then has no compounds to
    // show.
    std::map<int, ExportCompound> out;
    QelPtr<QelCompoundDisplay> display;
    QelPtr<QelCompoundTemplateNames> names;
    std::u16string active;
    if (mode->GetCompoundDisplay(display.Out()) != plat::S_OK || !display || display->GetActiveTemplateName(active) < 0 ||
        display->GetTemplateNames(names.Out()) < 0 || !names)
        return out;
    plat::Variant id;
    QelPtr<QelCompoundTemplate> compounds;
    if (names->GetTemplateId(active.c_str(), &id) < 0 || id.vt != plat::VT_BSTR ||
        display->OpenTemplate(id.bstrVal, compounds.Out()) < 0 || !compounds)
        return out;
    // Stops before kElementLightElements, so the light-element group gets no compound.
    for (int z = 1; z < kElementLightElements; ++z) {
        plat::Variant formula;
        if (compounds->GetElementCompound(z, &formula) < 0 || formula.vt != plat::VT_BSTR) continue;
        ExportCompound c;
        c.formula = formula.bstrVal;
        // A formula whose factor cannot be calculated is left out, so each entry in the map has a
        // usable factor.
        if (CalculateCompoundFactor(c.formula, c.factor)) out[z] = c;
    }
    return out;
}

// The list's first reference passes to the caller, who must release it; the getters below put it
// straight into their out parameter.
QelCollection* ListOf(const std::vector<plat::Variant>& values) {
    auto* list = new VariantList();
    for (const plat::Variant& v : values)
        list->Add(v);
    return list;
}

plat::Variant Unknown(QelObject* object) {
    plat::VARIANT v;
    v.vt = plat::VT_UNKNOWN;
    v.punkVal = object;
    return plat::Variant(v);  // copies, adding a reference of its own
}

} // namespace

// Answers for the named-item interface only; every other IID gets a null pointer and
// E_NOINTERFACE. The AddRef is the caller's reference.
plat::HRESULT ExportField::QueryInterface(const plat::IID& iid, void** out) {
    if (!out) return plat::E_POINTER;
    if (!(iid == kQelNamedItemIid)) {
        *out = nullptr;
        return plat::E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<QelNamedItem*>(this);
    return plat::S_OK;
}

plat::HRESULT ExportField::GetName(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    *out = plat::SysAllocString(name_.c_str());
    return plat::S_OK;
}

// The pointer is borrowed from the store's list, and null for an unknown id. Callers that pass it
// on must add a reference, as Unknown does.
ExportField* ExportStore::Field(int id) const {
    for (const auto& f : fields)
        if (f->Id() == id) return f.Get();
    return nullptr;
}

// ---- a template ----

namespace {
// The template's name as a named item, held apart so the template keeps one interface.
class TemplateName final : public ServiceObject<QelNamedItem> {
public:
    // Shares ownership of the template, so the template lives at least as long as its name object.
    // The name itself is a copy.
    TemplateName(QelExportTemplate* owner, std::u16string name)
        : ServiceObject(nullptr), owner_(QelPtr<QelExportTemplate>::Share(owner)), name_(std::move(name)) {}
    plat::HRESULT GetName(plat::BSTR* out) override {
        if (!out) return plat::E_POINTER;
        *out = plat::SysAllocString(name_.c_str());
        return plat::S_OK;
    }
    // The name is also the profile under which the template's settings are stored, so it cannot be
    // changed through this object.
    plat::HRESULT SetName(const char16_t*) override { return plat::E_NOTIMPL; }

private:
    QelPtr<QelExportTemplate> owner_;
    std::u16string name_;
};
} // namespace

ExportTemplateObject::ExportTemplateObject(std::shared_ptr<ExportStore> store, std::u16string name, bool builtIn)
    : ServiceObject(nullptr), store_(std::move(store)), name_(std::move(name)), builtIn_(builtIn) {}

// Each call creates a new name object, so two queries give different pointers. Its first reference
// goes to the caller, which is why no AddRef follows.
plat::HRESULT ExportTemplateObject::QueryInterface(const plat::IID& iid, void** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!(iid == kQelNamedItemIid)) return plat::E_NOINTERFACE;
    *out = static_cast<QelNamedItem*>(new TemplateName(this, name_));
    return plat::S_OK;
}

// Gives empty text once the template is forgotten or the system detached. Callers that must tell a
// missing setting from an empty one pass `found`.
std::u16string ExportTemplateObject::Read(const char16_t* key, bool* found) {
    std::lock_guard lock(store_->mutex);
    std::u16string value;
    const bool ok = !forgotten_ && store_->system &&
                    store_->system->GetSettingText(kTemplateSection, name_.c_str(), key, value);
    if (found) *found = ok;
    return ok ? value : std::u16string();
}

plat::HRESULT ExportTemplateObject::Write(const char16_t* key, const std::u16string& value) {
    std::lock_guard lock(store_->mutex);
    // Without the forgotten check, a caller still holding a deleted template could write its
    // settings back.
    if (forgotten_ || !store_->system) return plat::E_FAIL;
    return store_->system->SetSetting(kTemplateSection, name_.c_str(), key, value.c_str(), true);
}

// A missing or unreadable number is no error: the result is S_OK with the fallback. Text that
// merely starts with digits counts as a number, since std::stoi reads "12ab" as 12.
plat::HRESULT ExportTemplateObject::GetInt(const char16_t* key, int fallback, int* out) {
    if (!out) return plat::E_POINTER;
    bool found = false;
    const std::u16string text = Read(key, &found);
    *out = fallback;
    if (found) {
        try {
            *out = std::stoi(plat::ToUtf8(text));
        } catch (...) {
        }
    }
    return plat::S_OK;
}

plat::HRESULT ExportTemplateObject::GetBool(const char16_t* key, bool fallback, bool* out) {
    if (!out) return plat::E_POINTER;
    int v = fallback ? 1 : 0;
    GetInt(key, v, &v);
    *out = v != 0;
    return plat::S_OK;
}

plat::HRESULT ExportTemplateObject::GetText(const char16_t* key, plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    *out = plat::SysAllocString(Read(key).c_str());
    return plat::S_OK;
}

// Keeps the stored order, which is the column order, and drops unknown ids, repeats and pieces
// that are no number: "3,1,3,20" gives 3 and 1, as no field has id 20.
std::vector<int> ExportTemplateObject::FieldIds() {
    std::vector<int> ids;
    for (const std::u16string& piece : Split(Read(u"Fields"), u','))
        try {
            const int id = std::stoi(plat::ToUtf8(piece));
            if (store_->Field(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        } catch (...) {
        }
    return ids;
}

// Replaces the whole selection at once, in list order. Items that are not this engine's fields are
// skipped without an error, and an empty list stores a template without columns. Repeats are
// written as given; FieldIds removes them when reading.
plat::HRESULT ExportTemplateObject::SetExportedFields(QelVariantList* fields) {
    if (!fields) return plat::E_POINTER;
    int count = 0;
    fields->GetCount(&count);
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        plat::Variant v;
        if (fields->GetItem(i, &v) < 0 || v.vt != plat::VT_UNKNOWN || !v.punkVal) continue;
        // Only this engine's field objects name a column.
        auto* field = dynamic_cast<ExportField*>(v.punkVal);
        if (!field) continue;
        if (!text.empty()) text += u',';
        text += Number(field->Id());
    }
    return Write(u"Fields", text);
}

plat::HRESULT ExportTemplateObject::GetExportedFields(QelCollection** out) {
    if (!out) return plat::E_POINTER;
    std::vector<plat::Variant> values;
    // FieldIds has already dropped ids without a field object, so Field cannot return null here.
    for (int id : FieldIds())
        values.push_back(Unknown(store_->Field(id)));
    *out = ListOf(values);
    return plat::S_OK;
}

plat::HRESULT ExportTemplateObject::GetUnexportedFields(QelCollection** out) {
    if (!out) return plat::E_POINTER;
    const std::vector<int> ids = FieldIds();
    std::vector<plat::Variant> values;
    // Follows the store's order, catalogue fields first and then the information fields, not the
    // order of the template.
    for (const auto& f : store_->fields)
        if (std::find(ids.begin(), ids.end(), f->Id()) == ids.end()) values.push_back(Unknown(f.Get()));
    *out = ListOf(values);
    return plat::S_OK;
}

plat::HRESULT ExportTemplateObject::SetElementList(QelVariantList* elements) {
    if (!elements) return plat::E_POINTER;
    int count = 0;
    elements->GetCount(&count);
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        plat::Variant v;
        std::u16string symbol;
        if (elements->GetItem(i, &v) < 0 || !v.ToString(symbol)) continue;
        symbol = plat::Trim(symbol);
        // A symbol containing a comma would come back as two elements, because the list is stored
        // comma-separated. Symbols are not checked against the known elements.
        if (symbol.empty() || symbol.find(u',') != std::u16string::npos) continue;
        if (!text.empty()) text += u',';
        text += symbol;
    }
    return Write(u"Elements", text);
}

plat::HRESULT ExportTemplateObject::GetElementList(QelCollection** out) {
    if (!out) return plat::E_POINTER;
    std::vector<plat::Variant> values;
    for (const std::u16string& symbol : Split(Read(u"Elements"), u','))
        values.push_back(plat::Variant::FromString(symbol));
    *out = ListOf(values);
    return plat::S_OK;
}

// The field and element lists are written as soon as they are set, so this only makes sure a
// "Fields" entry exists. It fails for a forgotten template.
plat::HRESULT ExportTemplateObject::Commit() {
    bool found = false;
    Read(u"Fields", &found);
    return found || forgotten_ ? (forgotten_ ? plat::E_FAIL : plat::S_OK) : Write(u"Fields", u"");
}

// Writes the starting settings of a new template. The built-in one gets its fields as
// "1,3,4,5,8,10,11"; another starts without columns and with automatic inclusion off.
void ExportTemplateObject::WriteDefaults() {
    std::u16string fields;
    if (builtIn_)
        for (int id : kBuiltInFields)
            fields += (fields.empty() ? u"" : u",") + Number(id);
    Write(u"Fields", fields);
    Write(u"Elements", u"");
    SetUnicode(builtIn_ ? 1 : 0);
    // Character codes: 44 is the comma between columns and 46 the full stop in numbers, so the two
    // do not clash.
    SetSeparator(44);
    SetDecimalSeparator(46);
    SetExportName(true);
    // A first export carries the measured elements without any setup.
    SetAutoInclude(builtIn_);
    SetAutoExportFileName(u"AutoExportResult.csv");
}

ExportLayout ExportTemplateObject::Layout() {
    ExportLayout layout;
    // Fetched once, so the column titles and the compounds below come from the same mode. It may
    // be null, and titles then fall back to the numbered default.
    QelPtr<QelMode> mode = store_->currentMode ? store_->currentMode() : QelPtr<QelMode>();
    for (int id : FieldIds()) {
        ExportColumn c;
        c.id = id;
        if (id >= kFirstInfoField) {
            c.title = InfoTitle(id, mode.Get());
            // Id 39 becomes "info1" and id 54 "info16".
            c.column = "info" + std::to_string(id - kFirstInfoField + 1);
        } else {
            for (const CatalogueEntry& e : kCatalogue)
                if (e.id == id) {
                    c.title = e.title;
                    c.column = e.column;
                    c.number = e.number;
                }
        }
        layout.fields.push_back(std::move(c));
    }
    layout.elements = Split(Read(u"Elements"), u',');
    int v = 0;
    GetDecimalSeparator(&v);
    // Only 44 selects the comma; any other stored value means a full stop.
    layout.decimal = v == 44 ? u',' : u'.';
    GetUnicode(&v);
    layout.unicode = v == 1;
    GetExportName(&layout.header);
    GetErrorColumn(&layout.errorColumn);
    GetPassFail(&layout.passFail);
    GetNominalChemistry(&layout.nominal);
    GetLevelOption(&layout.levelOption);
    GetUnits(&layout.units);
    GetAutoInclude(&layout.autoInclude);
    GetAutoExclude(&layout.autoExclude);
    GetElementCompound(&layout.elementCompound);
    // With the option at 0, or without a mode, the compound map stays empty.
    if (layout.elementCompound != 0 && mode) layout.compounds = CompoundsOf(mode.Get());
    return layout;
}

// ---- the set ----

ExportTemplateSetObject::ExportTemplateSetObject(QelSystem* system, std::function<QelPtr<QelMode>()> currentMode)
    : ServiceObject(nullptr), store_(std::make_shared<ExportStore>()) {
    // A plain pointer without a reference: the system must stay alive until Detach clears it.
    store_->system = system;
    store_->currentMode = std::move(currentMode);
    for (const CatalogueEntry& e : kCatalogue)
        store_->fields.push_back(QelPtr<ExportField>::Adopt(new ExportField(e.id, e.title)));
    QelPtr<QelMode> mode = store_->currentMode ? store_->currentMode() : QelPtr<QelMode>();
    // These titles come from the mode current at construction. Layout asks again, so an export
    // made after a mode change can carry other titles than the field objects.
    for (int n = kFirstInfoField; n < kFirstInfoField + kInfoFieldCount; ++n)
        store_->fields.push_back(QelPtr<ExportField>::Adopt(new ExportField(n, InfoTitle(n, mode.Get()))));
    std::vector<std::u16string> names = Names();
    // Makes sure the built-in template exists, at the head of the list. Its name must be stored
    // before Find is called, because Find looks only among the stored names. Existing settings of
    // the built-in template are left as they are.
    if (std::none_of(names.begin(), names.end(), [](const std::u16string& n) { return plat::EqualsNoCase(n, kBuiltInName); })) {
        names.insert(names.begin(), kBuiltInName);
        StoreNames(names);
        Find(kBuiltInName)->WriteDefaults();
    }
}

// Templates that callers still hold survive this: their reads then give empty text or fallbacks
// and their writes fail. Taking the lock lets a settings call in progress finish first.
void ExportTemplateSetObject::Detach() {
    std::lock_guard lock(store_->mutex);
    store_->system = nullptr;
}

std::vector<std::u16string> ExportTemplateSetObject::Names() {
    std::lock_guard lock(store_->mutex);
    std::u16string text;
    if (store_->system) store_->system->GetSettingText(kSetSection, kSetProfile, u"Names", text);
    // Names are separated by line feeds, which is why AddTemplate refuses a name with a line
    // break.
    return Split(text, u'\n');
}

void ExportTemplateSetObject::StoreNames(const std::vector<std::u16string>& names) {
    std::u16string text;
    for (const std::u16string& n : names)
        text += (text.empty() ? u"" : u"\n") + n;
    std::lock_guard lock(store_->mutex);
    if (store_->system) store_->system->SetSetting(kSetSection, kSetProfile, u"Names", text.c_str(), true);
}

// Returns an empty pointer for a name not in the stored list, even if an object for it is cached.
// The object is created on first use and then reused, so the same template is the same pointer
// each time, which DeleteTemplate relies on when it compares with the current one. It takes the
// stored spelling of the name, not the caller's.
QelPtr<ExportTemplateObject> ExportTemplateSetObject::Find(const std::u16string& name) {
    for (const std::u16string& n : Names()) {
        if (!plat::EqualsNoCase(n, name)) continue;
        auto& slot = templates_[plat::ToLower(n)];
        if (!slot) slot = QelPtr<ExportTemplateObject>::Adopt(new ExportTemplateObject(store_, n, plat::EqualsNoCase(n, kBuiltInName)));
        return slot;
    }
    return {};
}

// Falls back to the built-in template when no choice is stored or the stored name is no longer
// listed.
QelPtr<ExportTemplateObject> ExportTemplateSetObject::Current() {
    std::u16string current;
    {
        // The lock is held only for this read, because Find takes it again through Names.
        std::lock_guard lock(store_->mutex);
        if (store_->system) store_->system->GetSettingText(kSetSection, kSetProfile, u"Current", current);
    }
    QelPtr<ExportTemplateObject> t = Find(current.empty() ? std::u16string(kBuiltInName) : current);
    return t ? t : Find(kBuiltInName);
}

plat::HRESULT ExportTemplateSetObject::SetCurrentTemplate(QelExportTemplate* exportTemplate) {
    auto* t = dynamic_cast<ExportTemplateObject*>(exportTemplate);
    // A template already deleted is still a valid object for its holder, but its name is no longer
    // listed, so it cannot become current.
    if (!t || !Find(t->Name())) return plat::E_INVALIDARG;
    std::lock_guard lock(store_->mutex);
    if (!store_->system) return plat::E_FAIL;
    return store_->system->SetSetting(kSetSection, kSetProfile, u"Current", t->Name().c_str(), true);
}

plat::HRESULT ExportTemplateSetObject::GetCurrentTemplate(QelExportTemplate** out) {
    if (!out) return plat::E_POINTER;
    QelPtr<ExportTemplateObject> t = Current();
    *out = t.Get();
    // Without any template the result is S_FALSE and a null pointer, so callers must check more
    // than a failure code.
    if (!t) return plat::S_FALSE;
    t->AddRef();
    return plat::S_OK;
}

plat::HRESULT ExportTemplateSetObject::DeleteTemplate(QelExportTemplate* exportTemplate) {
    auto* t = dynamic_cast<ExportTemplateObject*>(exportTemplate);
    if (!t) return plat::E_INVALIDARG;
    if (t->IsBuiltIn()) return plat::E_ACCESSDENIED;
    std::vector<std::u16string> names = Names();
    auto it = std::find_if(names.begin(), names.end(), [&](const std::u16string& n) { return plat::EqualsNoCase(n, t->Name()); });
    if (it == names.end()) return QEL_E_NOT_FOUND;
    // Asked before the name leaves the list; afterwards Current would already fall back to the
    // built-in template and the comparison would be false.
    const bool wasCurrent = Current().Get() == t;
    names.erase(it);
    StoreNames(names);
    // A new template setting belongs in this list too. WriteDefaults sets only some of the keys,
    // so a value left behind would show up in a later template of the same name.
    for (const char16_t* key : {u"Fields", u"Elements", u"Separator", u"EditorMark", u"ErrorColumn", u"PassFail",
                                u"NominalChemistry", u"LevelOption", u"ElementCompound", u"Units", u"AutoInclude",
                                u"AutoExclude", u"ExportName", u"AutoExportFolder", u"AutoExportFileName", u"Unicode",
                                u"DecimalSeparator"}) {
        std::lock_guard lock(store_->mutex);
        if (store_->system) store_->system->DeleteSetting(t->Name().c_str(), kTemplateSection, key);
    }
    // Callers may still hold the object; once forgotten, it no longer reads or writes settings.
    t->Forget();
    // Without this, adding a template of the same name again would make Find return the forgotten
    // object.
    templates_.erase(plat::ToLower(t->Name()));
    if (wasCurrent) {
        std::lock_guard lock(store_->mutex);
        if (store_->system) store_->system->SetSetting(kSetSection, kSetProfile, u"Current", kBuiltInName, true);
    }
    return plat::S_OK;
}

plat::HRESULT ExportTemplateSetObject::GetTemplateList(QelCollection** out) {
    if (!out) return plat::E_POINTER;
    std::vector<plat::Variant> values;
    // Every list item holds a reference of its own, so the templates outlast the local pointer.
    for (const std::u16string& n : Names())
        if (QelPtr<ExportTemplateObject> t = Find(n)) values.push_back(Unknown(t.Get()));
    *out = ListOf(values);
    return plat::S_OK;
}

plat::HRESULT ExportTemplateSetObject::AddTemplate(const char16_t* name, QelExportTemplate** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    // Blanks around the name are removed before the checks, so " A " and "a" count as the same
    // template.
    const std::u16string text = plat::Trim(name ? name : u"");
    if (text.empty() || text.find_first_of(u"\r\n") != std::u16string::npos) return plat::E_INVALIDARG;
    std::vector<std::u16string> names = Names();
    if (std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return plat::EqualsNoCase(n, text); }))
        return QEL_E_ALREADY_EXISTS;
    names.push_back(text);
    // Stored before Find, which only knows listed names; the defaults follow once the object
    // exists.
    StoreNames(names);
    QelPtr<ExportTemplateObject> t = Find(text);
    if (!t) return plat::E_FAIL;
    t->WriteDefaults();
    *out = t.Get();
    t->AddRef();
    return plat::S_OK;
}

// Off when the setting was never stored or the system is detached.
bool ExportTemplateSetObject::IsAutoExportEnabled() {
    std::lock_guard lock(store_->mutex);
    return store_->system && store_->system->GetSettingInt(kSetProfile, kSetSection, u"AutoExport", 0) != 0;
}

plat::HRESULT ExportTemplateSetObject::SetAutoExportEnabled(bool on) {
    std::lock_guard lock(store_->mutex);
    if (!store_->system) return plat::E_FAIL;
    return store_->system->SetSettingInt(kSetProfile, kSetSection, u"AutoExport", on ? 1 : 0);
}

// ---- a job ----

plat::HRESULT ExporterObject::SetFilePath(const char16_t* path) {
    std::lock_guard lock(mutex_);
    path_ = path ? path : u"";
    return plat::S_OK;
}

plat::HRESULT ExporterObject::GetFilePath(plat::BSTR* out) {
    if (!out) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    *out = plat::SysAllocString(path_.c_str());
    return plat::S_OK;
}

// Stored as given; the order of start and end date is not checked here.
plat::HRESULT ExporterObject::SetStartDate(plat::SYSTEMTIME day) {
    std::lock_guard lock(mutex_);
    start_ = day;
    return plat::S_OK;
}

plat::HRESULT ExporterObject::SetEndDate(plat::SYSTEMTIME day) {
    std::lock_guard lock(mutex_);
    end_ = day;
    return plat::S_OK;
}

plat::SYSTEMTIME ExporterObject::GetStartDate() {
    std::lock_guard lock(mutex_);
    // Copied out under the lock, so a reader never sees a date half replaced by another thread.
    return start_;
}

plat::SYSTEMTIME ExporterObject::GetEndDate() {
    std::lock_guard lock(mutex_);
    return end_;
}

plat::HRESULT ExporterObject::SetSeparator(char16_t separator) {
    // Quotes and line ends carry the structure of a delimited file, so they cannot also separate
    // columns. A refused character leaves the previous separator in force.
    if (separator == 0 || separator == u'"' || separator == u'\r' || separator == u'\n') return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    separator_ = separator;
    return plat::S_OK;
}

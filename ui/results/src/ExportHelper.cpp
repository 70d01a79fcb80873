// The export pages' shared part.
#include "results/ExportHelper.h"
#include "pages/PageText.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "results/ItemHelpers.h"
#include <QComboBox>
#include <QListWidget>
#include <algorithm>
#include <set>

namespace {


// Moves export settings between the current export template and a page's widgets, and adds the
// small conversions an export job needs. LoadExportSettings has to run before the template and
// field lists are filled, because it fetches the template set, the current template and the
// template list they read. Template and field rows carry their object's address as a plain
// integer, which ItemObject turns back into a pointer. Such an address holds no reference, so the
// object must outlive the row. SaveExportSettings writes the plain values back, while the field
// and element lists go through the two Copy methods.
QVariant ObjectData(QelObject* object) { return QVariant::fromValue(reinterpret_cast<quintptr>(object)); }

// Gives an empty name for an object that has no named-item interface or returns a null string.
std::u16string NameOf(QelObject* object) {
    QelPtr<QelNamedItem> named = QueryNamedItem(object);
    if (!named) return {};
    plat::BSTR b = nullptr;
    named->GetName(&b);
    std::u16string name = b ? b : u"";
    plat::SysFreeString(b);
    return name;
}

// Takes ownership: b is freed here and must not be used afterwards. Null gives an empty text.
std::u16string TakeText(plat::BSTR b) {
    std::u16string s = b ? b : u"";
    plat::SysFreeString(b);
    return s;
}

// The symbol of a list: aluminium as "Al", 99 as "LE".
std::u16string ListSymbol(int z) { return ElementSymbol(z, true); }

} // namespace

CExportHelper::CExportHelper(const PageContext& context) : exportContext_(context) {}

// Reverses ObjectData. Data without such an integer reads as 0 and gives a null pointer; no
// reference is added for the caller.
QelObject* CExportHelper::ItemObject(const QVariant& data) {
    return reinterpret_cast<QelObject*>(data.value<quintptr>());
}

// The template set is fetched once and kept, while the current template and the list are fetched
// anew on each call. Without a current template the value members keep what they held before.
void CExportHelper::LoadExportSettings() {
    if (!templateSet_ && exportContext_.system) exportContext_.system->GetExportTemplateSet(templateSet_.Out());
    modified_ = false;
    currentTemplate_ = {};
    templateList_ = {};
    if (!templateSet_) return;
    templateSet_->GetCurrentTemplate(currentTemplate_.Out());
    templateSet_->GetTemplateList(templateList_.Out());
    if (!currentTemplate_) return;
    currentTemplate_->GetEditorMark(&editorMark_);
    currentTemplate_->GetSeparator(&separatorCode_);
    currentTemplate_->GetDecimalSeparator(&decimalSeparatorCode_);
    currentTemplate_->GetUnicode(&unicode_);
    plat::BSTR folder = nullptr;
    currentTemplate_->GetAutoExportFolder(&folder);
    autoExportFolder_ = TakeText(folder);
    currentTemplate_->GetExportName(&exportName_);
}

// Writes to whichever template is current now. After AddTemplate has made a new one current, the
// values still held here go into that one unless LoadExportSettings runs in between.
void CExportHelper::SaveExportSettings() {
    modified_ = false;
    if (!currentTemplate_) return;
    currentTemplate_->SetSeparator(separatorCode_);
    currentTemplate_->SetDecimalSeparator(decimalSeparatorCode_);
    currentTemplate_->SetUnicode(unicode_);
    currentTemplate_->SetEditorMark(editorMark_);
    currentTemplate_->SetAutoExportFolder(autoExportFolder_.c_str());
    currentTemplate_->SetExportName(exportName_);
}

void CExportHelper::FillTemplateCombo(QComboBox& combo) {
    combo.clear();
    if (!templateList_) return;
    int count = 0;
    templateList_->GetCount(&count);
    for (int i = 0; i < count; ++i) {
        plat::Variant item;
        if (templateList_->GetItem(i, &item) < 0 || item.vt != plat::VT_UNKNOWN || !item.punkVal) continue;
        auto* object = static_cast<QelObject*>(item.punkVal);
        if (!QueryNamedItem(object)) continue;
        // The list holds the set's own template objects, so the current one compares equal.
        combo.addItem(Q(NameOf(object)), ObjectData(object));
        // The row is taken from the combo, not from i, since skipped entries shift it: if entry 0
        // has no name interface, entry 1 lands in row 0.
        if (object == static_cast<QelObject*>(currentTemplate_.Get())) combo.setCurrentIndex(combo.count() - 1);
    }
}

// The table ends at the first entry whose stringId is 0; a null table leaves the combo empty. With
// duplicate values the first match is selected, and with no match row 0 is.
void CExportHelper::FillComboFromTable(QComboBox& combo, const ComboEntry* table, int value) {
    combo.clear();
    int selected = -1;
    for (const ComboEntry* e = table; e && e->stringId != 0; ++e) {
        combo.addItem(Q(exportContext_.String(e->stringId)), e->value);
        if (selected < 0 && e->value == value) selected = combo.count() - 1;
    }
    combo.setCurrentIndex(selected >= 0 ? selected : combo.count() > 0 ? 0 : -1);
}

void CExportHelper::FillComboFromCountedTable(const ComboEntry* table, int count, QComboBox& combo, int value) {
    combo.setUpdatesEnabled(false);
    combo.clear();
    int selected = -1;
    for (int i = 0; i < count; ++i) {
        combo.addItem(Q(exportContext_.String(table[i].stringId)), table[i].value);
        if (selected < 0 && table[i].value == value) selected = i;
    }
    // No match sets -1 and so clears the selection, unlike FillComboFromTable. It has to be set
    // explicitly because Qt may select the first item added to an empty combo by itself.
    combo.setCurrentIndex(selected);
    combo.setUpdatesEnabled(true);
}

// No selection gives 0, the same result as a selected entry whose value is 0.
int CExportHelper::GetComboSelectionData(const QComboBox& combo) {
    return combo.currentIndex() < 0 ? 0 : combo.currentData().toInt();
}

// Without a current template both collections stay null, so both lists end up cleared and empty.
void CExportHelper::FillFieldLists(QListWidget& unexportedList, QListWidget& exportedList) {
    exportedFields_ = {};
    unexportedFields_ = {};
    if (currentTemplate_) {
        currentTemplate_->GetExportedFields(exportedFields_.Out());
        currentTemplate_->GetUnexportedFields(unexportedFields_.Out());
    }
    for (auto [list, fields] : {std::pair{&unexportedList, unexportedFields_.Get()}, std::pair{&exportedList, exportedFields_.Get()}}) {
        list->clear();
        int count = 0;
        if (fields) fields->GetCount(&count);
        for (int i = 0; i < count; ++i) {
            plat::Variant item;
            if (fields->GetItem(i, &item) < 0 || item.vt != plat::VT_UNKNOWN || !item.punkVal) continue;
            auto* object = static_cast<QelObject*>(item.punkVal);
            auto* line = new QListWidgetItem(Q(NameOf(object)));
            // CopyListBoxObjectsToCurve reads this pointer back, so a row moved between the lists
            // must keep its user data.
            line->setData(Qt::UserRole, ObjectData(object));
            list->addItem(line);
        }
    }
}

// The exported list is filled first because FillAvailableElements leaves out what it finds there.
void CExportHelper::FillElementLists(QListWidget& availableList, QListWidget& exportedList, bool showMore) {
    exportedList.clear();
    QelPtr<QelCollection> elements;
    if (currentTemplate_) currentTemplate_->GetElementList(elements.Out());
    int count = 0;
    if (elements) elements->GetCount(&count);
    for (int i = 0; i < count; ++i) {
        std::u16string symbol;
        if (GetItemCString(elements.Get(), i, symbol) >= 0) exportedList.addItem(Q(symbol));
    }
    FillAvailableElements(availableList, exportedList, showMore);
}

// Offers either the whole element range or the user's stored detectable elements, minus the
// exported ones. Exported symbols are matched by exact text, before the candidate is turned into a
// number.
void CExportHelper::FillAvailableElements(QListWidget& availableList, const QListWidget& exportedList, bool showMore) {
    std::vector<std::u16string> candidates;
    if (showMore)
        for (int z = 1; z <= kElementLightElements; ++z)
            candidates.push_back(ListSymbol(z));
    else
        ReadUserSettingList(exportContext_.system, u"General", u"DetectableElements", candidates);
    // The set sorts by atomic number and drops duplicates: a setting of "Cu,Fe,Cu" becomes 26, 29
    // and is listed as Fe, Cu. Symbols without a positive number are dropped.
    std::set<int> numbers;
    for (const std::u16string& c : candidates) {
        bool exported = false;
        for (int i = 0; i < exportedList.count() && !exported; ++i)
            exported = exportedList.item(i)->text().toStdU16String() == c;
        if (exported) continue;
        const int z = ElementNumberFromSymbol(c, true, true);
        if (z > 0) numbers.insert(z);
    }
    availableList.setUpdatesEnabled(false);
    availableList.clear();
    for (int z : numbers)
        availableList.addItem(Q(ListSymbol(z)));
    availableList.setUpdatesEnabled(true);
}

// Replaces the template's exported fields with the rows in their present order. An empty list is
// passed on too, which is how removing the last field reaches the template.
void CExportHelper::CopyListBoxObjectsToCurve(const QListWidget& exportedList) {
    QelPtr<QelVariantList> list;
    CreateVariantList(list.Out());
    if (!list) return;
    for (int i = 0; i < exportedList.count(); ++i) {
        plat::VARIANT v;
        v.vt = plat::VT_UNKNOWN;
        // The pointer is borrowed from the row without taking a reference; rows without an object
        // are skipped.
        v.punkVal = ItemObject(exportedList.item(i)->data(Qt::UserRole));
        if (v.punkVal) list->Add(v);  // the list keeps a reference of its own
    }
    if (currentTemplate_) currentTemplate_->SetExportedFields(list.Get());
}

void CExportHelper::CopyListBoxStringsToCurve(const QListWidget& exportedElementList) {
    QelPtr<QelVariantList> list;
    CreateVariantList(list.Out());
    if (!list) return;
    for (int i = 0; i < exportedElementList.count(); ++i)
        list->Add(plat::Variant::FromString(exportedElementList.item(i)->text().toStdU16String()));
    if (currentTemplate_) currentTemplate_->SetElementList(list.Get());
}

// A failed add leaves the combo and the current template as they were. Otherwise the new row is
// appended, and with makeCurrent the helper, the set and the combo all switch to it together.
void CExportHelper::AddTemplate(const std::u16string& name, QComboBox& combo, bool makeCurrent) {
    if (!templateSet_) return;
    QelPtr<QelExportTemplate> added;
    if (templateSet_->AddTemplate(name.c_str(), added.Out()) < 0 || !added) return;
    combo.addItem(Q(name), ObjectData(added.Get()));
    // The combo's item data stays valid: the set keeps its template objects.
    if (makeCurrent) {
        currentTemplate_ = added;
        templateSet_->SetCurrentTemplate(added.Get());
        combo.setCurrentIndex(combo.count() - 1);
    }
}

namespace exportconv {

char16_t SeparatorFromCode(int code) {
    switch (code) {
    case 1: return u'\t';
    case 2: return u';';
    default: return u',';
    }
}

// Both a missing mode and a missing setting fall back to code 1, which SeparatorFromCode turns
// into a tab.
char16_t ReadSeparator(const PageContext& context) {
    QelPtr<QelMode> mode = context.CurrentMode();
    return SeparatorFromCode(mode ? mode->GetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", 1)
                                  : 1);
}

// The serial is cut down to ASCII letters and digits, so no path separator can get into the name.
// Serial "AB-12/3" on 5 March 2024 gives "ExportData-AB123-03-05-2024.csv", month before day; an
// empty serial is left out together with its dash.
std::u16string ExportFileName(bool spectra, const std::u16string& serial, const plat::SYSTEMTIME& day) {
    std::u16string safe;
    for (char16_t c : serial)
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) safe += c;
    const std::u16string stem = spectra ? u"ExportSpm" : u"ExportData";
    if (safe.empty()) return plat::Format(u"%s-%02u-%02u-%04u.csv", stem.c_str(), day.wMonth, day.wDay, day.wYear);
    return plat::Format(u"%s-%s-%02u-%02u-%04u.csv", stem.c_str(), safe.c_str(), day.wMonth, day.wDay, day.wYear);
}

// An empty folder gives the bare name, without a leading backslash that would point at the drive's
// root.
std::u16string InFolder(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return folder + name;
    return folder + u'\\' + name;
}

// "report" and "report." both become "report.csv", while "report.txt" keeps its extension. Without
// a dot, substr gets npos as its length and copies the whole path.
std::u16string WithCsvExtension(const std::u16string& path) {
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || dot + 1 == path.size()) return path.substr(0, dot) + u".csv";
    return path;
}

std::u16string FileNameSerial(const PageContext& context, bool useSerial) {
    std::u16string serial;
    if (useSerial && context.system) context.system->GetSerialNumberText(serial, 0);
    return serial;
}

QelPtr<QelExporter> CreateExporter(bool exportImage) {
    QelObject* created = nullptr;
    if (CreateObjectById(kQelExporterId, &created) < 0 || !created) return {};
    // Adopt takes over the reference that creation returned, so the exporter is released with its
    // last QelPtr.
    auto job = QelPtr<QelExporter>::Adopt(static_cast<QelExporter*>(created));
    job->SetExportImage(exportImage);
    job->SetReservedOption(false);
    return job;
}

// An empty result means there is nothing to show: no event, an unreadable state, or a state other
// than 2. The count is read only after that check.
std::u16string ProgressText(const PageContext& context, QelObject* event) {
    auto* e = static_cast<QelEvent*>(event);
    plat::Variant state, progress;
    if (!e || e->GetProperty(kExportProgressState, &state) < 0) return {};
    int s = 0, n = 0;
    if (!state.ToInt(s) || s != 2) return {};
    e->GetProperty(kExportProgressCount, &progress);
    progress.ToInt(n);
    return plat::Format(u"%s %d", context.String(394).c_str(), n);
}

std::u16string ProfilesFolderText() { return common::PlatformPathText(GetProfilesFolder()); }

// Call it with failure codes only, since any code not listed, even a success, gets the general
// error text.
std::u16string FailureText(plat::HRESULT hr) {
    if (hr == QEL_E_EXPORT_NO_FOLDER) return u"Ошибка экспорта: папка не найдена";
    if (hr == QEL_E_EXPORT_ENCODING) return u"Ошибка экспорта: текст не записать в Windows-1251, включите Юникод";
    if (hr == QEL_E_EXPORT_WRITE) return u"Ошибка записи файла экспорта";
    return u"Ошибка экспорта данных";
}

} // namespace exportconv

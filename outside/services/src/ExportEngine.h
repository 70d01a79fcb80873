// The export engine of the system service: export fields, templates kept as named settings of the
// settings database, the template set with the current template and the auto export switch, and
// the export job objects.
#pragma once
#include "ExportWriter.h"
#include "ServiceObject.h"
#include "interfaces/QelExport.h"
#include "interfaces/QelNamedItem.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelMode.h"
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One column source of the catalogue; the same object for a field id while the set lives.
class ExportField final : public ServiceObject<QelNamedItem> {
public:
    // The id and the name are set here once; SetName refuses with E_NOTIMPL, so a field keeps its
    // identity and its column title for as long as it lives.
    ExportField(int id, std::u16string name) : ServiceObject(nullptr), id_(id), name_(std::move(name)) {}
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
    plat::HRESULT GetName(plat::BSTR* out) override;
    plat::HRESULT SetName(const char16_t*) override { return plat::E_NOTIMPL; }
    int Id() const { return id_; }

private:
    int id_;
    std::u16string name_;
};

// What the templates and the set share: the system whose settings hold them (cleared when it goes).
struct ExportStore {
    std::mutex mutex;
    // A raw pointer that holds no reference, so the store does not keep the system alive. Code
    // that uses it has to allow for null.
    QelSystem* system = nullptr;
    // Fetches the mode at the moment of the call, so no copy of it is kept here that could go
    // stale. Test it before use: calling an empty std::function throws.
    std::function<QelPtr<QelMode>()> currentMode;
    std::vector<QelPtr<ExportField>> fields;  // the catalogue, by id order
    ExportField* Field(int id) const;
};

// The object holds no property values of its own. Each simple getter names a settings key and the
// fallback for it, and each simple setter turns its value into text for the same key. A new
// property therefore needs the same key string in both halves of its pair.
class ExportTemplateObject final : public ServiceObject<QelExportTemplate> {
public:
    // The store is shared, not borrowed, so a template that a caller still holds keeps a valid
    // store even after the set that created it is destroyed.
    ExportTemplateObject(std::shared_ptr<ExportStore> store, std::u16string name, bool builtIn);
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;

    plat::HRESULT SetExportedFields(QelVariantList* fields) override;
    plat::HRESULT GetExportedFields(QelCollection** out) override;
    plat::HRESULT GetUnexportedFields(QelCollection** out) override;
    plat::HRESULT SetElementList(QelVariantList* elements) override;
    plat::HRESULT GetElementList(QelCollection** out) override;
    // Separators are kept as decimal character codes, not as characters: the fallback 44 is a
    // comma, and SetSeparator(9) would store the text "9" for a tab.
    plat::HRESULT GetSeparator(int* out) override { return GetInt(u"Separator", 44, out); }
    plat::HRESULT SetSeparator(int code) override { return SetInt(u"Separator", code); }
    plat::HRESULT GetEditorMark(int* out) override { return GetInt(u"EditorMark", 0, out); }
    plat::HRESULT SetEditorMark(int mark) override { return SetInt(u"EditorMark", mark); }
    plat::HRESULT GetErrorColumn(bool* out) override { return GetBool(u"ErrorColumn", false, out); }
    // Switches go through SetInt, where the bool becomes an int, so the settings hold "1" or "0"
    // and not a word such as "true".
    plat::HRESULT SetErrorColumn(bool on) override { return SetInt(u"ErrorColumn", on); }
    plat::HRESULT GetPassFail(bool* out) override { return GetBool(u"PassFail", false, out); }
    plat::HRESULT SetPassFail(bool on) override { return SetInt(u"PassFail", on); }
    plat::HRESULT GetNominalChemistry(bool* out) override { return GetBool(u"NominalChemistry", false, out); }
    plat::HRESULT SetNominalChemistry(bool on) override { return SetInt(u"NominalChemistry", on); }
    plat::HRESULT GetLevelOption(int* out) override { return GetInt(u"LevelOption", 0, out); }
    plat::HRESULT SetLevelOption(int option) override { return SetInt(u"LevelOption", option); }
    plat::HRESULT GetElementCompound(int* out) override { return GetInt(u"ElementCompound", 0, out); }
    plat::HRESULT SetElementCompound(int option) override { return SetInt(u"ElementCompound", option); }
    plat::HRESULT GetUnits(int* out) override { return GetInt(u"Units", 0, out); }
    plat::HRESULT SetUnits(int units) override { return SetInt(u"Units", units); }
    plat::HRESULT Commit() override;
    plat::HRESULT SetAutoInclude(bool on) override { return SetInt(u"AutoInclude", on); }
    // The fallback depends on the template: the built-in one includes detected elements by
    // default, one made by a user does not.
    plat::HRESULT GetAutoInclude(bool* out) override { return GetBool(u"AutoInclude", builtIn_, out); }
    plat::HRESULT SetAutoExclude(bool on) override { return SetInt(u"AutoExclude", on); }
    plat::HRESULT GetAutoExclude(bool* out) override { return GetBool(u"AutoExclude", false, out); }
    plat::HRESULT SetExportName(bool on) override { return SetInt(u"ExportName", on); }
    // The fallback is true here, unlike the other switches with a constant fallback, which are off
    // until set.
    plat::HRESULT GetExportName(bool* out) override { return GetBool(u"ExportName", true, out); }
    plat::HRESULT GetAutoExportFolder(plat::BSTR* out) override { return GetText(u"AutoExportFolder", out); }
    plat::HRESULT SetAutoExportFolder(const char16_t* folder) override { return SetText(u"AutoExportFolder", folder); }
    plat::HRESULT GetAutoExportFileName(plat::BSTR* out) override { return GetText(u"AutoExportFileName", out); }
    plat::HRESULT SetAutoExportFileName(const char16_t* name) override {
        return SetText(u"AutoExportFileName", name);
    }
    plat::HRESULT SetUnicode(int unicode) override { return SetInt(u"Unicode", unicode); }
    plat::HRESULT GetUnicode(int* out) override { return GetInt(u"Unicode", 0, out); }
    plat::HRESULT GetDecimalSeparator(int* out) override { return GetInt(u"DecimalSeparator", 46, out); }
    plat::HRESULT SetDecimalSeparator(int code) override { return SetInt(u"DecimalSeparator", code); }

    // Returns a reference into this object. Copy the string if it must outlive the template.
    const std::u16string& Name() const { return name_; }
    bool IsBuiltIn() const { return builtIn_; }
    // The template's columns and formats for a run.
    ExportLayout Layout();
    // Stores the values of a new template (the built-in one: Unicode, all but the info fields).
    void WriteDefaults();
    // Only raises the flag; it does not touch the stored settings itself, so removing those is a
    // separate step.
    void Forget() { forgotten_ = true; }

private:
    std::u16string Read(const char16_t* key, bool* found = nullptr);
    // Numbers, switches and texts all reach the settings through this one call, already converted
    // to text.
    plat::HRESULT Write(const char16_t* key, const std::u16string& value);
    plat::HRESULT GetInt(const char16_t* key, int fallback, int* out);
    plat::HRESULT GetBool(const char16_t* key, bool fallback, bool* out);
    plat::HRESULT GetText(const char16_t* key, plat::BSTR* out);
    // The number is written in plain decimal form, with a minus sign where needed, so 46 is stored
    // as "46".
    plat::HRESULT SetInt(const char16_t* key, int value) { return Write(key, plat::FromUtf8(std::to_string(value))); }
    // A null text is stored as an empty string, so callers can pass null to clear a folder or a
    // file name.
    plat::HRESULT SetText(const char16_t* key, const char16_t* value) { return Write(key, value ? value : u""); }
    std::vector<int> FieldIds();

    std::shared_ptr<ExportStore> store_;
    std::u16string name_;
    bool builtIn_;
    bool forgotten_ = false;
};

class ExportTemplateSetObject final : public ServiceObject<QelExportTemplateSet> {
public:
    // This name marks the built-in template and is also text a user can read, so changing it
    // affects both what is shown and what is looked up by name.
    static constexpr const char16_t* kBuiltInName = u"Стандартный";
    ExportTemplateSetObject(QelSystem* system, std::function<QelPtr<QelMode>()> currentMode);

    plat::HRESULT SetCurrentTemplate(QelExportTemplate* exportTemplate) override;
    plat::HRESULT GetCurrentTemplate(QelExportTemplate** out) override;
    plat::HRESULT DeleteTemplate(QelExportTemplate* exportTemplate) override;
    plat::HRESULT GetTemplateList(QelCollection** out) override;
    plat::HRESULT AddTemplate(const char16_t* name, QelExportTemplate** out) override;
    bool IsAutoExportEnabled() override;
    plat::HRESULT SetAutoExportEnabled(bool on) override;

    // The current template as this engine's object (null when none).
    QelPtr<ExportTemplateObject> Current();
    // The system is going away: the objects handed out answer failures from now on.
    void Detach();

private:
    std::vector<std::u16string> Names();
    void StoreNames(const std::vector<std::u16string>& names);
    QelPtr<ExportTemplateObject> Find(const std::u16string& name);

    std::shared_ptr<ExportStore> store_;
    // Holds a reference to each object, so repeated lookups of one name can hand out the same
    // object. With lower-case keys, "Steel" and "STEEL" share one entry.
    std::map<std::u16string, QelPtr<ExportTemplateObject>> templates_;  // by lower-case name
};

// Holds the parameters of an export job in memory only; unlike a template, nothing in this class
// refers to the settings. The simple switches all go through Set.
class ExporterObject final : public ServiceObject<QelExporter> {
public:
    ExporterObject() : ServiceObject(kQelExporterId) {}
    plat::HRESULT SetFilePath(const char16_t* path) override;
    bool IsDataExport() override { return data_; }
    plat::HRESULT SetDataExport(bool data) override { return Set(data_, data); }
    plat::HRESULT SetDeleteMode(bool on) override { return Set(delete_, on); }
    plat::HRESULT SetAppend(bool on) override { return Set(append_, on); }
    plat::HRESULT SetReservedOption(bool on) override { return Set(reserved_, on); }
    plat::HRESULT SetStartDate(plat::SYSTEMTIME day) override;
    plat::HRESULT SetEndDate(plat::SYSTEMTIME day) override;
    plat::HRESULT SetSeparator(char16_t separator) override;
    plat::HRESULT SetExportImage(bool on) override { return Set(image_, on); }
    plat::HRESULT GetFilePath(plat::BSTR* out) override;
    bool IsDeleteMode() override { return delete_; }
    bool IsAppend() override { return append_; }
    bool IsExportImage() override { return image_; }
    plat::SYSTEMTIME GetStartDate() override;
    plat::SYSTEMTIME GetEndDate() override;
    char16_t GetSeparator() override { return separator_; }

private:
    // Takes the member itself by reference, so one helper serves all the switches. It locks
    // mutex_, which is not recursive: do not call it with that mutex already held.
    plat::HRESULT Set(bool& field, bool value) {
        std::lock_guard lock(mutex_);
        field = value;
        return plat::S_OK;
    }
    std::mutex mutex_;
    std::u16string path_;
    // A new job exports data and not an image, and starts a file afresh instead of appending to
    // it.
    bool data_ = true, delete_ = false, append_ = false, reserved_ = false, image_ = false;
    // Both dates are all zero until set, which is no real calendar day (month 0), so a job for a
    // period needs both setters called first.
    plat::SYSTEMTIME start_{}, end_{};
    // The default is a tab, while a template falls back to character code 44, so the two do not
    // agree unless the separator is set on the job.
    char16_t separator_ = u'\t';
};

// The export engine: named export templates (which fields and elements a CSV export holds, in which
// order, and how values are formatted), the template set with the current template and the auto
// export switch, and the export job that one run writes (or deletes) the stored results of a day with.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelCollection.h"
#include "interfaces/QelVariantList.h"
#include "platform/Time.h"

// Failures of a run: the target folder is missing; the text holds a character Windows-1251 has
// not (a non-Unicode export); writing the file failed (disk full, no right).
inline constexpr plat::HRESULT QEL_E_EXPORT_NO_FOLDER = static_cast<plat::HRESULT>(0x80070003u);
inline constexpr plat::HRESULT QEL_E_EXPORT_ENCODING = static_cast<plat::HRESULT>(0x80070459u);
inline constexpr plat::HRESULT QEL_E_EXPORT_WRITE = static_cast<plat::HRESULT>(0x8007001Du);

inline constexpr const char16_t* kQelExporterId = u"{F71A663E-C23E-4f02-B4F8-61176EFDF6BB}";

// Texts are new BSTRs the caller frees; collections are add-referenced for the caller.
class QelExportTemplate : public QelObject {
public:
    // Field objects (VT_UNKNOWN, each answering the named-item query) in column order.
    virtual plat::HRESULT SetExportedFields(QelVariantList* fields) = 0;
    virtual plat::HRESULT GetExportedFields(QelCollection** out) = 0;
    virtual plat::HRESULT GetUnexportedFields(QelCollection** out) = 0;
    // Element symbols (VT_BSTR) in column order ("LE" for light elements).
    virtual plat::HRESULT SetElementList(QelVariantList* elements) = 0;
    virtual plat::HRESULT GetElementList(QelCollection** out) = 0;
    // Character codes: 9 tab, 44 comma, 59 semicolon.
    virtual plat::HRESULT GetSeparator(int* out) = 0;
    virtual plat::HRESULT SetSeparator(int code) = 0;
    virtual plat::HRESULT GetEditorMark(int* out) = 0;
    virtual plat::HRESULT SetEditorMark(int mark) = 0;
    virtual plat::HRESULT GetErrorColumn(bool* out) = 0;
    virtual plat::HRESULT SetErrorColumn(bool on) = 0;
    virtual plat::HRESULT GetPassFail(bool* out) = 0;
    virtual plat::HRESULT SetPassFail(bool on) = 0;
    virtual plat::HRESULT GetNominalChemistry(bool* out) = 0;
    virtual plat::HRESULT SetNominalChemistry(bool on) = 0;
    // 0 detected, 1 detected and LOD, 2 chemistry below LOD.
    virtual plat::HRESULT GetLevelOption(int* out) = 0;
    virtual plat::HRESULT SetLevelOption(int option) = 0;
    // 0 elements only, 1 compounds only, 2 both.
    virtual plat::HRESULT GetElementCompound(int* out) = 0;
    virtual plat::HRESULT SetElementCompound(int option) = 0;
    // 0 normal, 1 percent, 2 PPM, 3 mixed, 4 g/l.
    virtual plat::HRESULT GetUnits(int* out) = 0;
    virtual plat::HRESULT SetUnits(int units) = 0;
    virtual plat::HRESULT Commit() = 0;
    virtual plat::HRESULT SetAutoInclude(bool on) = 0;
    virtual plat::HRESULT GetAutoInclude(bool* out) = 0;
    virtual plat::HRESULT SetAutoExclude(bool on) = 0;
    virtual plat::HRESULT GetAutoExclude(bool* out) = 0;
    // A header row of column titles.
    virtual plat::HRESULT SetExportName(bool on) = 0;
    virtual plat::HRESULT GetExportName(bool* out) = 0;
    virtual plat::HRESULT GetAutoExportFolder(plat::BSTR* out) = 0;
    virtual plat::HRESULT SetAutoExportFolder(const char16_t* folder) = 0;
    virtual plat::HRESULT GetAutoExportFileName(plat::BSTR* out) = 0;
    virtual plat::HRESULT SetAutoExportFileName(const char16_t* name) = 0;
    // 1: UTF-8 with a byte-order mark; 0: Windows-1251.
    virtual plat::HRESULT SetUnicode(int unicode) = 0;
    virtual plat::HRESULT GetUnicode(int* out) = 0;
    // 46 point, 44 comma.
    virtual plat::HRESULT GetDecimalSeparator(int* out) = 0;
    virtual plat::HRESULT SetDecimalSeparator(int code) = 0;

protected:
    ~QelExportTemplate() = default;
};

class QelExportTemplateSet : public QelObject {
public:
    virtual plat::HRESULT SetCurrentTemplate(QelExportTemplate* exportTemplate) = 0;
    // *out null (S_FALSE) when there is none.
    virtual plat::HRESULT GetCurrentTemplate(QelExportTemplate** out) = 0;
    // Negative for a built-in template, which stays.
    virtual plat::HRESULT DeleteTemplate(QelExportTemplate* exportTemplate) = 0;
    // Every template (VT_UNKNOWN items answering the named-item query), in the order they were added.
    virtual plat::HRESULT GetTemplateList(QelCollection** out) = 0;
    // QEL_E_ALREADY_EXISTS for a name in use (letter case ignored), E_INVALIDARG for an empty one.
    virtual plat::HRESULT AddTemplate(const char16_t* name, QelExportTemplate** out) = 0;
    virtual bool IsAutoExportEnabled() = 0;
    virtual plat::HRESULT SetAutoExportEnabled(bool on) = 0;

protected:
    ~QelExportTemplateSet() = default;
};

// One run: the stored results (or spectra) of one day into one file, or their deletion.
class QelExporter : public QelObject {
public:
    virtual plat::HRESULT SetFilePath(const char16_t* path) = 0;
    virtual bool IsDataExport() = 0;
    virtual plat::HRESULT SetDataExport(bool data) = 0;
    virtual plat::HRESULT SetDeleteMode(bool on) = 0;
    virtual plat::HRESULT SetAppend(bool on) = 0;
    virtual plat::HRESULT SetReservedOption(bool on) = 0;
    virtual plat::HRESULT SetStartDate(plat::SYSTEMTIME day) = 0;
    virtual plat::HRESULT SetEndDate(plat::SYSTEMTIME day) = 0;
    virtual plat::HRESULT SetSeparator(char16_t separator) = 0;
    virtual plat::HRESULT SetExportImage(bool on) = 0;
    // What the engine reads back.
    virtual plat::HRESULT GetFilePath(plat::BSTR* out) = 0;
    virtual bool IsDeleteMode() = 0;
    virtual bool IsAppend() = 0;
    virtual bool IsExportImage() = 0;
    virtual plat::SYSTEMTIME GetStartDate() = 0;
    virtual plat::SYSTEMTIME GetEndDate() = 0;
    virtual char16_t GetSeparator() = 0;

protected:
    ~QelExporter() = default;
};

// ExportProgressEvent (kExportProgressEventId): values "State" (2 while rows are written) and
// "Progress" (the rows written so far), both VT_I4.
inline constexpr const char16_t* kExportProgressState = u"State";
inline constexpr const char16_t* kExportProgressCount = u"Progress";

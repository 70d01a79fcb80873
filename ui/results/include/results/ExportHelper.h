// The part the export page and the export template editor share: loading and storing the current
// export template, filling the template, option, field and element lists from it, and the
// conventions of every export caller (the separator setting, file names, progress texts).
#pragma once
#include "interfaces/QelCollection.h"
#include "interfaces/QelExport.h"
#include "interfaces/QelPtr.h"
#include "pages/PageContext.h"
#include "platform/Time.h"
#include <string>

#include <QVariant>

class QComboBox;
class QListWidget;

class CExportHelper {
public:
    // A combo entry: the string id of its text and its item data.
    struct ComboEntry {
        int stringId;
        int value;
    };

    explicit CExportHelper(const PageContext& context);

    void LoadExportSettings();
    void SaveExportSettings();
    void FillTemplateCombo(QComboBox& combo);
    // The table ends with a zero string id; no entry with the value: the first is selected.
    void FillComboFromTable(QComboBox& combo, const ComboEntry* table, int value);
    // No entry with the value: none is selected.
    void FillComboFromCountedTable(const ComboEntry* table, int count, QComboBox& combo, int value);
    static int GetComboSelectionData(const QComboBox& combo);
    void FillFieldLists(QListWidget& unexportedList, QListWidget& exportedList);
    void FillElementLists(QListWidget& availableList, QListWidget& exportedList, bool showMore);
    void FillAvailableElements(QListWidget& availableList, const QListWidget& exportedList, bool showMore);
    // The exported fields (the lines' field objects) and elements (the lines' texts) in list order.
    void CopyListBoxObjectsToCurve(const QListWidget& exportedList);
    void CopyListBoxStringsToCurve(const QListWidget& exportedElementList);
    void SaveFieldOrder(const QListWidget& exportedList) { CopyListBoxObjectsToCurve(exportedList); }
    void SaveElementList(const QListWidget& exportedElementList) { CopyListBoxStringsToCurve(exportedElementList); }
    void AddTemplate(const std::u16string& name, QComboBox& combo, bool makeCurrent);

    // The field or template object a list line or combo entry holds.
    static QelObject* ItemObject(const QVariant& data);

protected:
    const PageContext& exportContext_;
    QelPtr<QelExportTemplateSet> templateSet_;
    QelPtr<QelExportTemplate> currentTemplate_;
    QelPtr<QelCollection> templateList_;
    QelPtr<QelCollection> exportedFields_;
    QelPtr<QelCollection> unexportedFields_;
    int editorMark_ = 1;
    int separatorCode_ = 9;
    int decimalSeparatorCode_ = 0;
    int unicode_ = 0;
    bool exportName_ = true;
    bool modified_ = true;
    std::u16string autoExportFolder_;
};

namespace exportconv {

// The profiles' folder as this machine writes paths: the export folder while none is set, and
// the logo's folder while none is chosen.
std::u16string ProfilesFolderText();

// "CSVSeparator" of the current mode (default 1) as the character: 0 comma, 1 tab, 2 semicolon,
// anything else comma.
char16_t SeparatorFromCode(int code);
char16_t ReadSeparator(const PageContext& context);
// "ExportData-%02u-%02u-%04u.csv" ("ExportSpm-..." for spectra), with the serial number after
// the first dash when given; only its letters and digits enter the name.
std::u16string ExportFileName(bool spectra, const std::u16string& serial, const plat::SYSTEMTIME& day);
// The folder, a backslash unless it ends in a separator already (an empty folder stays empty),
// and the name.
std::u16string InFolder(const std::u16string& folder, const std::u16string& name);
// The export page's rule: no dot in the whole path, or its last dot at the end: ".csv" there.
std::u16string WithCsvExtension(const std::u16string& path);
// The analyser serial number when "Export.UseSNInFilename" is on, else empty.
std::u16string FileNameSerial(const PageContext& context, bool useSerial);
// The job of every run: made through the factory with the reserved option off.
QelPtr<QelExporter> CreateExporter(bool exportImage);
// "%s %d" of string 394 and the count for a progress event of state 2, else empty.
std::u16string ProgressText(const PageContext& context, QelObject* event);
// The message for a failed run or deletion.
std::u16string FailureText(plat::HRESULT hr);

} // namespace exportconv

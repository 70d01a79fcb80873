// The test-information entry page (page 2): the values of the 16 fields for the next test of the
// current mode, or the values and labels stored with one result; Configure opens the field setup,
// Import replaces every field definition with the rows of a CSV file.
#pragma once
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelCsvTable.h"
#include "interfaces/QelTestInfoList.h"
#include "pages/PageContext.h"
#include "pages/BindingSet.h"
#include "pages/ServiceSettingStore.h"
#include "pages/SetupBaseFormView.h"
#include <memory>
#include "pages/TestInfoEntry.h"
#include <array>
#include <string>
#include <utility>
#include <vector>

class CK73Button;
class CPromptEdit;
class QComboBox;
class QLabel;

class CTestInfoEdit : public CSetupBaseFormView, public TestInfoEntry {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 2;
    static constexpr int kDialogId = 723;
    static constexpr int kSetupPage = 6;
    enum Control {
        kConfigureButton = 1019,
        kSaveButton = 1020,
        kBackButton = 1021,
        kImportButton = 1028,
        kInactiveNote = 1118,
        kTitle = 1151,
        kFirstListCombo = 1210,
    };
    static constexpr int kValueEdits[kTestInfoFieldCount] = {1009, 1011, 1012, 1013, 1014, 1015, 1016, 1017,
                                                             1010, 1018, 1022, 1023, 1024, 1025, 1026, 1027};
    static constexpr int kLabelEdits[kTestInfoFieldCount] = {1110, 1111, 1112, 1113, 1114, 1115, 1116, 1117,
                                                             1119, 1120, 1121, 1122, 1123, 1124, 1125, 1126};
    static constexpr int kMaxListEntries = 50;
    static constexpr const char16_t* kImportFolder = u"\\My Documents\\Quelva";

    // One row of the CSV import before it is written.
    struct ImportRow {
        std::u16string label;
        std::u16string defaultValue;
        int type = 0;
        bool valid = false;
        std::vector<std::u16string> entries;
        int step = 0;
    };
    using ImportTable = std::array<ImportRow, kTestInfoFieldCount>;

    CTestInfoEdit(const PageContext& context, QWidget* parent);

    // Every control is painted on white.
    std::optional<QColor> GetBackgroundBrush(QWidget*) override { return QColor(Qt::white); }

    void ShowBackButton(bool show) override;
    void ShowConfigureButton(bool show) override;
    void SetResult(QelObject* result) override;

    // The page's fields are one custom binding: a fill shows them, Save writes the fields whose
    // value or label the user changed (an unedited one keeps what is stored).
    void FillFields();
    void SaveValues();
    BindingSet& Fields() { return *fields_; }

    void ImportDefinitions();
    bool ChooseImportFile();
    // (go on, row count)
    std::pair<bool, int> ParseImportFile();
    void ApplyImport(int rowCount);

    bool IsBound() const { return bound_; }
    bool IsEditable() const { return editable_; }
    const ImportTable& ImportRows() const { return import_; }
    const std::u16string& ImportPath() const { return csvPath_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnShowWindow(bool show);
    QelPtr<QelTestInfoList> List();
    void Ask(const std::u16string& text, unsigned type = 0);
    bool ParseRow(QelCsvTable* table, int row, ImportRow& into);

    const PageContext& context_;
    QLabel* title_;
    std::array<CPromptEdit*, kTestInfoFieldCount> values_{};
    std::array<CPromptEdit*, kTestInfoFieldCount> labels_{};
    std::array<QComboBox*, kTestInfoFieldCount> combos_{};
    CK73Button* save_;
    CK73Button* configure_;
    CK73Button* back_;
    CK73Button* importButton_;
    QLabel* inactiveNote_;

    QelPtr<QelAnalysisResult> result_;
    bool bound_ = false;
    bool editable_ = true;
    QelPtr<QelMode> mode_;
    int modeId_ = -1;
    std::array<int, kTestInfoFieldCount> types_{};
    // A list value no entry begins with: kept when the list shows no choice.
    std::array<std::u16string, kTestInfoFieldCount> unmatched_{};
    std::u16string csvPath_;
    ImportTable import_;
    // The binding's parts: what the fields show, and the write of the changed ones (two texts a
    // field, its value and its label).
    void ShowFields();
    std::vector<QString> FieldTexts() const;
    void WriteFields(const std::vector<bool>& changed);
    std::unique_ptr<ServiceSettingStore> store_;
    std::unique_ptr<BindingSet> fields_;
};

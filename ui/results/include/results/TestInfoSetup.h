// The test-information field setup page (page 6): which of the 16 fields of the current mode are
// active, each one's label and type, a fixed list's entries and an auto-increment field's step.
// Its controls are bindings written at once in the mode's section "res_test_info"; the editors
// are bound to the field the field combo selects. Showing the page and loading a field store
// nothing; Back returns to the entry page without undoing (the page has no save step).
#pragma once
#include "pages/PageContext.h"
#include "pages/SetupPage.h"
#include "interfaces/QelTestInfoList.h"
#include <array>
#include <string>

class CK73Button;
class CPromptEdit;
class QComboBox;
class QLabel;
class QListWidget;

class CTestInfoSetup : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = 6;
    static constexpr int kDialogId = 724;
    static constexpr int kEntryPage = 2;
    enum Control {
        kSaveButton = 1027,
        kBackButton = 1028,
        kAddButton = 1046,
        kDeleteButton = 1092,
        kListLabel = 1093,
        kNameLabel = 1094,
        kEntryLabel = 1095,
        kTypeCombo = 1078,
        kFieldCombo = 1079,
        kNameEdit = 1269,
        kEntryEdit = 1270,
        kEntryList = 1271,
        kStepEdit = 1273,
    };
    static constexpr int kUsedButtons[kTestInfoFieldCount] = {1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026,
                                                              1040, 1041, 1042, 1043, 1044, 1045, 1047, 1048};

    CTestInfoSetup(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void RefreshPage() override;
    // After a field's Used button changed (its binding stored Used): the field combo follows, the
    // editors show the selected field, and a field switched on stores its definition.
    void ToggleField(int index);
    // Stores the definition of field index (every field for -1) as the editors show it; a field
    // that is off stores Used = 0 only.
    void SaveField(int index);
    // The editors show the selected field (the bindings fill again).
    void LoadSelectedField();
    void StoreStep(int index);
    void OnAdd();
    void OnDelete();

    int SelectedField() const;
    int SelectedType() const;
    static std::u16string FieldLabel(int index);

protected:
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void BindFields();
    // A section value of the selected field (format filled with its number); the binding's
    // setter does nothing while no field is selected.
    SettingRef SelectedValue(const char16_t* format, bool text);
    // The field combo lists the fields stored as active; the last of them is selected.
    void ListActiveFields();
    void ShowTypeText();
    int ReadInt(const std::u16string& key, int fallback);
    std::u16string ReadText(const std::u16string& key);
    void TakeMode();
    void UpdateButtons();
    void WriteSection(int n, const char16_t* format, plat::Variant value, int k = 0);
    void SaveMode();
    void ShowEntries();
    void OnHiddenSave();

    QelPtr<QelMode> mode_;
    int modeId_ = -1;
    std::array<CK73Button*, kTestInfoFieldCount> used_{};
    QComboBox* fields_;
    QComboBox* types_;
    CPromptEdit* name_;
    CPromptEdit* entry_;
    CPromptEdit* step_;
    QListWidget* entries_;
    CK73Button* add_;
    CK73Button* delete_;
    CK73Button* save_;
    QLabel* entryLabel_;
    // The field whose definition the editors show; -1 none.
    int shownField_ = -1;
};

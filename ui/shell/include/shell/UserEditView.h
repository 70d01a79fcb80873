// The account edit page (setup page 11): a new password and, where the logged-in level allows,
// the access level of the account selected on the user list.
#pragma once
#include "shell/SetupBaseFormView.h"
#include "interfaces/QelSystem.h"
#include <string>

class CKeyBoardEdit;
class CK73Button;
class QComboBox;
class QFormLayout;
class QLabel;

class CUserEditView : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kDialogId = 730;
    static constexpr int kBackButton = 1021;
    static constexpr int kSaveButton = 1020;
    static constexpr int kPasswordEdit = 1010;
    static constexpr int kConfirmEdit = 1011;
    static constexpr int kLevelCombo = 1162;
    static constexpr int kNameStatic = 1183;

    CUserEditView(int ignored, QWidget* parent = nullptr);

    void OnInitialUpdate();
    // The levels the logged-in user may give.
    static void FillLevels(QComboBox* combo);
    // What the edit and add pages share: masked password fields with their keyboard prompts, and
    // the page layout with the form above the Back and action buttons (Back returns to page 8).
    static void PreparePasswordFields(CKeyBoardEdit* password, CKeyBoardEdit* confirm);
    static void LayOutAccountPage(CSetupBaseFormView* page, QFormLayout* form, CK73Button* back, CK73Button* action);
    void LoadAccount();
    void UpdateSaveButton();
    void OnSave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QelSystem* system_ = nullptr;
    CKeyBoardEdit* password_;
    CKeyBoardEdit* confirm_;
    QComboBox* level_;
    QLabel* name_;
    CK73Button* back_;
    CK73Button* save_;
};

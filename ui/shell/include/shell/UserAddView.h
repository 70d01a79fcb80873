// The add-account page (setup page 12): name, password twice and the access level.
#pragma once
#include "shell/SetupBaseFormView.h"
#include "interfaces/QelSystem.h"

class CKeyBoardEdit;
class CK73Button;
class QComboBox;

class CUserAddView : public CSetupBaseFormView {
    Q_OBJECT
public:
    static constexpr int kDialogId = 731;
    static constexpr int kBackButton = 1021;
    static constexpr int kAddButton = 1020;
    static constexpr int kNameEdit = 1009;
    static constexpr int kPasswordEdit = 1010;
    static constexpr int kConfirmEdit = 1011;
    static constexpr int kLevelCombo = 1162;
    // "A user of this name exists".
    static constexpr int kNameExistsString = 9101;

    explicit CUserAddView(QWidget* parent = nullptr);

    void OnInitialUpdate();
    void Reset();
    void UpdateAddButton();
    void OnAdd();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QelSystem* system_ = nullptr;
    CKeyBoardEdit* name_;
    CKeyBoardEdit* password_;
    CKeyBoardEdit* confirm_;
    QComboBox* level_;
    CK73Button* back_;
    CK73Button* add_;
};

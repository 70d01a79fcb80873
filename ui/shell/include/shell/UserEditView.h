// The account edit page (setup page 11): a new password and, where the logged-in level allows,
// the access level of the account selected on the user list.
#pragma once
#include "shell/AccountPage.h"

class CUserEditView : public CAccountPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 730;
    static constexpr int kSaveButton = kActionButton;

    CUserEditView(const PageContext& context, int ignored, QWidget* parent = nullptr);

    bool EnterPage() override;
    // The account selected on the user list; nothing of another one stays when it is gone.
    void LoadAccount();
    void UpdateSaveButton() { Bindings().ApplyRules(); }
    void OnSave() override;

private:
    bool found_ = false;
};

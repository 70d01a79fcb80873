// The add-account page (setup page 12): name, password twice and the access level.
#pragma once
#include "shell/AccountPage.h"

class CUserAddView : public CAccountPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 731;
    static constexpr int kAddButton = kActionButton;

    explicit CUserAddView(const PageContext& context, QWidget* parent = nullptr);

    // Empty fields and the lowest level offered.
    bool EnterPage() override;
    void Reset();
    void UpdateAddButton() { Bindings().ApplyRules(); }
    void OnAdd();
    void OnSave() override { OnAdd(); }
};

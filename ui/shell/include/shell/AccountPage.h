// What the add-account and edit-account pages share: the account form (the name, password and
// confirmation fields with their keyboard prompts, the access levels the logged-in user may
// give), its bindings onto the account being edited, and Back to the user list.
#pragma once
#include "pages/SetupPage.h"
#include "interfaces/QelSystem.h"
#include <string>

class CKeyBoardEdit;
class QComboBox;
class QLabel;

class CAccountPage : public CSetupPage {
    Q_OBJECT
public:
    static constexpr int kBackButton = 1021;
    static constexpr int kActionButton = 1020;
    static constexpr int kNameEdit = 1009;
    static constexpr int kPasswordEdit = 1010;
    static constexpr int kConfirmEdit = 1011;
    static constexpr int kLevelCombo = 1162;
    static constexpr int kNameStatic = 1183;
    static constexpr int kUserListPage = 8;
    // "A user of this name exists"; "The account could not be stored".
    static constexpr int kNameExistsString = 9101;
    static constexpr int kNotStoredString = 9107;

    // The levels the logged-in user may give.
    static void FillLevels(QComboBox* combo, int loginLevel);

    void OnInitialUpdate();
    void OnBack() override;

protected:
    // The add page has a name field, the edit page shows the name; action is "Добавить" or "Сохранить".
    CAccountPage(const PageContext& context, int templateId, bool nameField, const QString& action, QWidget* parent);

    // The login's system service (a test's, else the context's).
    QelSystem* System() const;
    // Stores the account with the store's operation; a failure is shown and the page stays.
    void Store(plat::HRESULT (QelSystem::*operation)(UserAccount));
    // The levels and the bound fields shown again for account_.
    void ShowAccount();
    bool PasswordsMatch() const { return account_.password == confirm_; }
    bool TextsMatch() const;

    UserAccount account_;
    std::u16string confirm_;
    CKeyBoardEdit* name_ = nullptr;
    QLabel* nameStatic_ = nullptr;
    CKeyBoardEdit* password_;
    CKeyBoardEdit* confirmEdit_;
    QComboBox* level_;
};

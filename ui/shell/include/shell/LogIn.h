// The login page (main page 0): user name and password, the login decision, leaving the program
// and the press-twice Off switch.
#pragma once
#include "pages/BaseForm.h"
#include "pages/PageContext.h"
#include "interfaces/QelSystem.h"
#include <QFont>
#include <QTimer>
#include <string>

class CKeyBoardEdit;
class CK73Button;
class QLabel;

class CLogIn : public CBaseForm {
    Q_OBJECT
public:
    static constexpr int kDialogId = 101;
    static constexpr int kUserNameEdit = 1009;
    static constexpr int kPasswordEdit = 1010;
    static constexpr int kLoginButton = 1060;
    static constexpr int kClearButton = 1055;
    static constexpr int kExitButton = 1051;
    static constexpr int kOffButton = 1052;
    static constexpr int kNameLabel = 1061;
    static constexpr int kPasswordLabel = 1062;
    static constexpr int kWarningText = 1152;
    static constexpr int kPicture = 1196;
    static constexpr int kOffTimer = 101;
    static constexpr int kOffArmedMs = 2000;
    // Named setting (store "user", section "General") that allows Off to switch the computer off.
    static constexpr const char16_t* kAllowPowerOffKey = u"AllowPowerOff";

    explicit CLogIn(const PageContext& context, QWidget* parent = nullptr);

    void OnInitialUpdate();
    // The level a name and password log in with, -1 when they do not (letter case counts except
    // for a stored account's password).
    static int DecideLevel(QelSystem* system, const std::u16string& name, const std::u16string& password);
    // Takes the typed texts; on success sets the login level and name.
    bool CheckLogin();

    void OnLogin();
    void OnClear();
    void OnExit();
    void OnOff();
    void OnOffTimer();
    bool IsOffArmed() const { return offArmed_; }

    CKeyBoardEdit* UserNameEdit() const { return userName_; }
    CKeyBoardEdit* PasswordEdit() const { return password_; }
    CK73Button* LoginButton() const { return login_; }
    CK73Button* OffButton() const { return off_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void SetDefaultColors(CK73Button* button);

    const PageContext& context_;
    QFont loginFont_;
    CKeyBoardEdit* userName_;
    CKeyBoardEdit* password_;
    CK73Button* login_;
    CK73Button* clear_;
    CK73Button* exit_;
    CK73Button* off_;
    QLabel* nameLabel_;
    QLabel* passwordLabel_;
    QLabel* label1870_;
    QLabel* warning_;
    QLabel* picture_;
    std::u16string countryCode_;
    bool offArmed_ = false;
    QTimer offTimer_;
};

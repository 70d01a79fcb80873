// A text field that, on the touch platform, opens the on-screen keyboard when tapped and takes
// back what was typed; elsewhere it is an ordinary edit field.
#pragma once
#include <QLineEdit>
#include <string>

class CKeyBoardEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CKeyBoardEdit(QWidget* parent = nullptr);

    // The keyboard shows '*' for each character; the field hides its text too.
    void SetPasswordMode(bool on);
    bool IsPasswordMode() const { return passwordMode_; }
    void SetKeyboardEnabled(bool on) { keyboardEnabled_ = on; }
    bool IsKeyboardEnabled() const { return keyboardEnabled_; }

    // Shown above the keyboard's edit line; the owning page fills it.
    std::u16string m_strPrompt;

    // Runs the keyboard for any edit field (the file dialog's name field too), when no other
    // field's keyboard is open; writes the result back and gives the focus to the field's parent.
    // False when it did not open or the user cancelled it.
    static bool EditWithKeyboard(QLineEdit* field, const std::u16string& prompt, bool password);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool passwordMode_ = false;
    bool keyboardEnabled_ = true;
};

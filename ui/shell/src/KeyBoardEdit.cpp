// Keyboard field: a tap opens the on-screen keyboard on the touch platform.
#include "shell/KeyBoardEdit.h"
#include "pages/BaseForm.h"
#include "shell/Keyboard.h"
#include <QMouseEvent>

namespace {
// One keyboard opened from a field at a time.
bool gKeyboardFree = true;
} // namespace

CKeyBoardEdit::CKeyBoardEdit(QWidget* parent) : QLineEdit(parent) {}

void CKeyBoardEdit::SetPasswordMode(bool on) {
    passwordMode_ = on;
    setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

bool CKeyBoardEdit::EditWithKeyboard(QLineEdit* field, const std::u16string& prompt, bool password) {
    if (!gKeyboardFree || !field || !field->isVisible()) return false;
    gKeyboardFree = false;
    CKeyboard keyboard(nullptr);
    keyboard.SetPrompt(prompt);
    keyboard.SetText(field->text().toStdU16String());
    keyboard.SetPasswordMode(password);
    keyboard.FitWithin(field->window());
    const bool confirmed = keyboard.DoModal() == QDialog::Accepted;
    field->setText(QString::fromStdU16String(keyboard.GetText()));
    if (QWidget* parent = field->parentWidget()) parent->setFocus();
    gKeyboardFree = true;
    return confirmed;
}

void CKeyBoardEdit::mousePressEvent(QMouseEvent* event) {
    if (!CBaseForm::IsTouchPlatform()) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // On the touch platform the tap never reaches the field itself.
    event->accept();
    if (keyboardEnabled_) EditWithKeyboard(this, m_strPrompt, passwordMode_);
}

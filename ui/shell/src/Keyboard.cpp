// The on-screen keyboard dialog.
#include "shell/Keyboard.h"
#include "platform/gui/ModalRunner.h"
#include "pages/PageFont.h"
#include "pages/K73Button.h"
#include "keyboard/KeyboardControl.h"
#include "platform/gui/Controls.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

// Runs a one-line text editor as a modal dialog with on-screen keys. Callers set prompt, text and
// password mode first, because DoModal starts with InitDialog, which fills the controls from those
// values, and then runs the dialog through ModalRunner, whose runner SetRunner replaces. Enter
// from the key control, from the edit line or from the dialog itself ends in OnKeyboardKey(13) and
// Confirm. Confirm copies the edit line into text_ before accepting; Cancel rejects without
// touching text_, so a cancelled edit still holds the text it was given.
CKeyboard::Runner CKeyboard::SetRunner(Runner runner) {
    return plat::gui::ModalRunner<CKeyboard>::Set(std::move(runner));
}

CKeyboard::CKeyboard(QWidget* parent)
    : QDialog(parent), textFont_(PageFont(20)), promptFont_(PageFont(22, QFont::Bold)) {
    setModal(true);
    resize(plat::gui::DluToPixelsX(508), plat::gui::DluToPixelsY(151));
    auto* layout = new QVBoxLayout(this);
    promptLabel_ = new QLabel(this);
    plat::gui::SetControlId(promptLabel_, kPromptLabel);
    edit_ = new QLineEdit(this);
    plat::gui::SetControlId(edit_, kEditLine);
    control_ = new KeyboardControl(this);
    plat::gui::SetControlId(control_, kKeyboardControl);
    cancel_ = new CK73Button(this);
    cancel_->setText(QStringLiteral("Отмена"));
    plat::gui::SetControlId(cancel_, kCancelButton);
    layout->addWidget(promptLabel_);
    layout->addWidget(edit_);
    layout->addWidget(control_, 1);
    layout->addWidget(cancel_);
    // The keys share the width the keyboard has: a style's smallest button (80 pixels in some)
    // would make a row of eleven keys wider than the analyser's 800-pixel screen.
    for (QPushButton* key : control_->findChildren<QPushButton*>()) {
        QSizePolicy policy = key->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        key->setSizePolicy(policy);
    }
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(control_, &KeyboardControl::keyReported, this, [this](int key) { OnKeyboardKey(key); });
    edit_->installEventFilter(this);
}

void CKeyboard::InitDialog() {
    promptLabel_->setFont(promptFont_);
    promptLabel_->setText(QString::fromStdU16String(prompt_));
    cancel_->setFont(textFont_);
    control_->SetReportEnter(true);
    control_->SetTarget(edit_);
    if (password_) edit_->setEchoMode(QLineEdit::Password);
    edit_->setText(QString::fromStdU16String(text_));
    edit_->setFont(textFont_);
    edit_->setCursorPosition(edit_->text().size());
    edit_->setFocus();
    // The whole text starts selected, so the first character typed replaces it.
    edit_->selectAll();
}

std::optional<std::u16string> CKeyboard::Edit(const std::u16string& prompt, const std::u16string& text) {
    CKeyboard keyboard;
    keyboard.SetPrompt(prompt);
    keyboard.SetText(text);
    keyboard.SetPasswordMode(false);
    if (keyboard.DoModal() != QDialog::Accepted) return std::nullopt;
    return keyboard.GetText();
}

void CKeyboard::FitWithin(const QWidget* window) {
    // Tells DoModal that a caller has chosen the window, so it does not fit the keyboard again to
    // the active one.
    fitted_ = true;
    if (!window) window = QApplication::activeWindow();
    // A field of a small prompt (the password dialog) types on a keyboard of the main window's size.
    while (window && window->parentWidget()) window = window->parentWidget()->window();
    if (!window || window == this) return;
    const QRect room = window->frameGeometry();
    // The keyboard shrinks to the window but is not enlarged: 900 pixels wide over a 792-pixel
    // window becomes 792, and 700 stays 700. The move then centres it.
    resize(std::min(width(), room.width()), std::min(height(), room.height()));
    move(room.center() - rect().center());
}

int CKeyboard::DoModal() {
    InitDialog();
    if (!fitted_) FitWithin(nullptr);
    const int result = plat::gui::ModalRunner<CKeyboard>::Run(*this);
    // Anything but acceptance comes back as 2, so callers compare with QDialog::Accepted, which is
    // 1.
    return result == QDialog::Accepted ? 1 : 2;
}

int CKeyboard::OnKeyboardKey(int key) {
    if (key == 13) Confirm();
    return 0;
}

void CKeyboard::Confirm() {
    text_ = edit_->text().toStdU16String();
    accept();
}

bool CKeyboard::IsKeyboardWindow(const QWidget* widget) {
    return widget && widget->windowTitle() == QLatin1String(KeyboardControl::kWindowTitle);
}

bool CKeyboard::eventFilter(QObject* watched, QEvent* event) {
    // Enter typed into the edit line confirms, as the control's report does.
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Confirm closes the dialog, so it is queued until the edit line's event has been
            // dealt with. Returning true keeps the release from reaching keyReleaseEvent, which
            // would confirm a second time.
            QMetaObject::invokeMethod(this, [this]() { OnKeyboardKey(13); }, Qt::QueuedConnection);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The dialog's default button must not end it before the release confirms.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CKeyboard::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnKeyboardKey(13);
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// The modal on-screen keyboard dialog: a prompt, an edit line and the keyboard control that types
// into it. Enter (typed or reported by the control) confirms; Cancel leaves the text as given.
#pragma once
#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class KeyboardControl;
class CK73Button;

class CKeyboard : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 162;
    static constexpr int kPromptLabel = 1054;
    static constexpr int kEditLine = 1009;
    static constexpr int kCancelButton = 1055;
    static constexpr int kKeyboardControl = 1074;
    // The control's (and a posted) key report; wParam 13 confirms.
    static constexpr unsigned UM_KEYBOARD_KEY = 0x464;

    // How a modal run happens: the default runs the dialog's own loop; a test puts in a runner
    // that plays the user on the initialised dialog and answers QDialog::Accepted or Rejected.
    using Runner = std::function<int(CKeyboard&)>;
    static Runner SetRunner(Runner runner);

    explicit CKeyboard(QWidget* parent = nullptr);

    void SetPrompt(const std::u16string& prompt) { prompt_ = prompt; }
    void SetText(const std::u16string& text) { text_ = text; }
    void SetPasswordMode(bool on) { password_ = on; }
    // After DoModal: the typed text when confirmed, else the text given to SetText.
    std::u16string GetText() const { return text_; }
    int DoModal();
    // Keeps the keyboard inside the window it types for (the active window when none is given),
    // centred over it, so that no key lies outside the analyser's screen.
    void FitWithin(const QWidget* window);
    // A text typed on the keyboard (plain, starting from the given text); none on Cancel.
    static std::optional<std::u16string> Edit(const std::u16string& prompt, const std::u16string& text);

    // UM_KEYBOARD_KEY: 13 confirms, other keys are ignored; answers 0.
    int OnKeyboardKey(int key);
    void Confirm();

    QLineEdit* EditLine() const { return edit_; }
    KeyboardControl* Control() const { return control_; }

    // Whether a widget receiving the focus is the keyboard control (its window title), so an
    // editor losing the focus to it stays open.
    static bool IsKeyboardWindow(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void InitDialog();

    std::u16string prompt_;
    bool password_ = false;
    // FitWithin ran: DoModal leaves the placement alone.
    bool fitted_ = false;
    std::u16string text_;
    QFont textFont_;
    QFont promptFont_;
    QLabel* promptLabel_;
    QLineEdit* edit_;
    KeyboardControl* control_;
    CK73Button* cancel_;
};

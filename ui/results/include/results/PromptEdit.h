// A text field whose keyboard prompt and keyboard use change while the page runs: with the
// keyboard on, a tap on the touch platform edits it on the on-screen keyboard.
#pragma once
#include <QLineEdit>
#include <string>

class CPromptEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CPromptEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    void SetPrompt(const std::u16string& prompt);
    const std::u16string& Prompt() const { return prompt_; }
    // On: editable and the keyboard opens; off: read-only.
    void SetKeyboard(bool on);
    bool HasKeyboard() const { return keyboard_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::u16string prompt_;
    bool keyboard_ = true;
};

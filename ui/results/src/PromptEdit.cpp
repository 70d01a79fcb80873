// Text fields with a changing keyboard prompt.
#include "results/PromptEdit.h"
#include "pages/BaseForm.h"
#include "pages/FieldKeyboard.h"
#include <QMouseEvent>

void CPromptEdit::SetPrompt(const std::u16string& prompt) {
    prompt_ = prompt;
    setToolTip(QString::fromStdU16String(prompt));
}

void CPromptEdit::SetKeyboard(bool on) {
    keyboard_ = on;
    setReadOnly(!on);
}

void CPromptEdit::mousePressEvent(QMouseEvent* event) {
    // On the touch platform the tap never reaches the field itself.
    if (CBaseForm::IsTouchPlatform() && isEnabled()) {
        if (keyboard_ && !isReadOnly()) EditWithFieldKeyboard(this, prompt_);
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

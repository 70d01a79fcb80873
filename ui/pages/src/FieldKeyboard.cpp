// Taps on edit fields that open the on-screen keyboard.
#include "pages/FieldKeyboard.h"
#include "pages/BaseForm.h"
#include <QEvent>
#include <QLineEdit>

namespace {

// Holds one keyboard function for all fields and calls it either directly or from an event filter
// on a field. The function is looked up at each tap, so it may be set after the filters are
// installed.
FieldKeyboard& TheKeyboard() {
    static FieldKeyboard keyboard;
    return keyboard;
}

class TapToKeyboard final : public QObject {
public:
    // The field is the filter's parent and deletes it, so field_ cannot outlive its target.
    TapToKeyboard(QLineEdit* field, std::u16string prompt) : QObject(field), field_(field), prompt_(std::move(prompt)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || event->type() != QEvent::MouseButtonPress || !CBaseForm::IsTouchPlatform())
            return false;
        // On the touch platform the tap never reaches the field itself.
        if (TheKeyboard() && field_->isEnabled() && !field_->isReadOnly()) TheKeyboard()(field_, prompt_);
        return true;
    }

private:
    QLineEdit* field_;
    std::u16string prompt_;
};

} // namespace

void SetFieldKeyboard(FieldKeyboard keyboard) {
    TheKeyboard() = std::move(keyboard);
}

// False means a null field, no keyboard set, or a keyboard that itself returned false.
bool EditWithFieldKeyboard(QLineEdit* field, const std::u16string& prompt) {
    return field && TheKeyboard() && TheKeyboard()(field, prompt);
}

void UseFieldKeyboard(QLineEdit* field, const std::u16string& prompt) {
    if (field) field->installEventFilter(new TapToKeyboard(field, prompt));
}

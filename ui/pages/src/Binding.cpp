// Showing and taking back one bound control.
#include "pages/Binding.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "pages/PageText.h"
#include "pages/StringIds.h"
#include "pages/VariantConversions.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLineEdit>
#include <cmath>

using plat::Variant;

namespace {

// A CK73Button is asked through its own IsChecked, the counterpart of the SetChecked used below,
// so Show and Take work on the same state.
bool IsChecked(const QAbstractButton* button) {
    if (const auto* k73 = qobject_cast<const CK73Button*>(button)) return k73->IsChecked();
    return button->isChecked();
}

void SetChecked(QAbstractButton* button, bool checked) {
    if (auto* k73 = qobject_cast<CK73Button*>(button)) {
        k73->SetChecked(checked);
        return;
    }
    // Radio buttons of one parent exclude each other: clearing all needs that off for a moment.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

} // namespace

Binding Binding::Bool(int id, SettingRef ref) { return Binding(Type::Bool, id, std::move(ref)); }
Binding Binding::Int(int id, SettingRef ref) { return Binding(Type::Int, id, std::move(ref)); }
Binding Binding::Double(int id, SettingRef ref) { return Binding(Type::Double, id, std::move(ref)); }
Binding Binding::Text(int id, SettingRef ref) { return Binding(Type::Text, id, std::move(ref)); }

// The map goes from stored value to radio control ID. With the pair 2 and 1005, a stored 2 checks
// control 1005, and Take turns a checked 1005 back into 2.
Binding Binding::Choice(int id, SettingRef ref, ChoiceMap valueToRadio) {
    Binding b(Type::Radio, id, std::move(ref));
    b.choices_ = std::move(valueToRadio);
    return b;
}

// The map goes from stored value to item index. Left empty, the stored value is itself the index,
// both in Show and in Take.
Binding Binding::Combo(int id, SettingRef ref, ChoiceMap valueToIndex) {
    Binding b(Type::Combo, id, std::move(ref));
    b.choices_ = std::move(valueToIndex);
    return b;
}

// The reference is an empty placeholder: reading and writing go through the functions in
// CustomBinding. Copies of the binding share that one constant object.
Binding Binding::Custom(int id, CustomBinding custom) {
    Binding b(Type::Custom, id, SettingRef::FieldOf({}, {}));
    b.custom_ = std::make_shared<const CustomBinding>(std::move(custom));
    return b;
}

Binding& Binding::Default(Variant value) {
    default_ = std::move(value);
    return *this;
}
Binding& Binding::Default(double value) { return Default(Variant::FromDouble(value)); }
Binding& Binding::Range(double low, double high) {
    range_ = std::make_pair(low, high);
    return *this;
}
Binding& Binding::Format(std::u16string format) {
    format_ = std::move(format);
    return *this;
}
// Show multiplies the stored number by the factor. For a Double, Take divides again: with factor
// 100 a stored 0.5 shows as 50, and 50 is taken as 0.5.
Binding& Binding::Scale(double factor) {
    scale_ = factor;
    return *this;
}
// Used when nothing usable is stored or the stored value is not among the choices: a control ID
// for radio buttons, an item index for a combo box.
Binding& Binding::Fallback(int radioOrIndex) {
    fallback_ = radioOrIndex;
    return *this;
}
Binding& Binding::Inverted() {
    inverted_ = true;
    return *this;
}
Binding& Binding::Required() {
    required_ = true;
    return *this;
}
// A number field left blank then yields neither value nor error in Take, so the stored setting
// stays as it is.
Binding& Binding::EmptyKeeps() {
    emptyKeeps_ = true;
    return *this;
}
Binding& Binding::Truncated() {
    truncated_ = true;
    return *this;
}
Binding& Binding::WriteAtOnce() {
    atOnce_ = true;
    return *this;
}

// Implies writing at once, so the end of the edit still goes through OnChanged, which reports a
// text that was passed over silently while typing.
Binding& Binding::WriteAsTyped() {
    asTyped_ = true;
    return WriteAtOnce();
}

Binding& Binding::Named(std::u16string name) {
    name_ = std::move(name);
    return *this;
}

Binding& Binding::Refusal(int stringId) {
    refusal_ = stringId;
    return *this;
}

// For radio buttons these are the buttons in the map, not id_. Controls the page does not have are
// left out, so the list can be empty.
std::vector<QWidget*> Binding::Controls(const QWidget& page) const {
    std::vector<QWidget*> controls;
    if (type_ == Type::Radio) {
        for (const auto& [value, radio] : choices_)
            if (auto* w = plat::gui::FindControl<QWidget>(&page, radio)) controls.push_back(w);
    } else if (auto* w = plat::gui::FindControl<QWidget>(&page, id_)) {
        controls.push_back(w);
    }
    return controls;
}

// Whole numbers ignore format_. 2.7 gives 3 by rounding, or 2 when truncated; halves round away
// from zero, so 2.5 gives 3 and -2.5 gives -3.
std::u16string Binding::FormatNumber(double value) const {
    if (type_ != Type::Int) return plat::Format(format_.c_str(), value);
    return plat::Format(u"%d", static_cast<int>(truncated_ ? std::trunc(value) : std::lround(value)));
}

QString Binding::EditText(const QWidget& page) const {
    if (!IsEdit()) return {};
    auto* edit = plat::gui::FindControl<QLineEdit>(&page, id_);
    return edit ? edit->text() : QString();
}

// Only changes the controls, never the store. A null stored means there is no value, and the
// default takes its place.
void Binding::Show(QWidget& page, const Variant* stored) const {
    const Variant& v = stored ? *stored : default_;
    switch (type_) {
    case Type::Bool: {
        bool on = false;
        FromVariant(v, on);
        // Comparing with inverted_ flips the state: a stored true shows unchecked when inverted.
        // Take applies the same comparison, so the value survives the round trip.
        if (auto* button = plat::gui::FindControl<QAbstractButton>(&page, id_)) SetChecked(button, on != inverted_);
        return;
    }
    case Type::Int:
    case Type::Double: {
        // A stored text that is no number shows the default.
        double number = 0.0;
        if (v.vt == plat::VT_EMPTY || FAILED(FromVariant(v, number))) {
            number = 0.0;
            // With no default either, the field shows 0.
            if (default_.vt != plat::VT_EMPTY) FromVariant(default_, number);
        }
        // The ID belongs to a line edit or to a slider; the lookup by type finds the one that is
        // there and skips the other.
        if (auto* edit = plat::gui::FindControl<QLineEdit>(&page, id_)) edit->setText(Q(FormatNumber(number * scale_)));
        if (auto* slider = plat::gui::FindControl<QAbstractSlider>(&page, id_))
            slider->setValue(static_cast<int>(std::lround(number * scale_)));
        return;
    }
    case Type::Text: {
        std::u16string text;
        if (v.vt != plat::VT_EMPTY) FromVariant(v, text);
        if (auto* edit = plat::gui::FindControl<QLineEdit>(&page, id_)) edit->setText(Q(text));
        return;
    }
    case Type::Radio: {
        int value = 0;
        const bool known = v.vt != plat::VT_EMPTY && SUCCEEDED(FromVariant(v, value));
        // Starts from the fallback; a readable stored value that is in the map replaces it.
        std::optional<int> radio = fallback_;
        for (const auto& [choice, id] : choices_)
            if (known && choice == value) radio = id;
        // With neither a match nor a fallback the ID is 0. As long as no choice uses 0, this
        // clears the whole group.
        SelectRadio(page, radio.value_or(0));
        return;
    }
    case Type::Combo: {
        auto* combo = plat::gui::FindControl<QComboBox>(&page, id_);
        if (!combo) return;
        int value = 0;
        const bool known = v.vt != plat::VT_EMPTY && SUCCEEDED(FromVariant(v, value));
        int index = fallback_.value_or(-1);
        if (choices_.empty()) {
            // Without a map the value must be a valid item index: with 3 items a stored 5 is
            // passed over and the fallback stands.
            if (known && value >= 0 && value < combo->count()) index = value;
        } else {
            for (const auto& [choice, item] : choices_)
                if (known && choice == value) index = item;
        }
        // An index past the last item becomes -1, which leaves the combo box without a selection.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
        return;
    }
    case Type::Custom:
        if (custom_->fill) custom_->fill(page);
        return;
    }
}

// Sets each button of the map one by one, so the group stays exclusive even if its buttons have
// different parents.
void Binding::SelectRadio(QWidget& page, int radioId) const {
    for (const auto& [choice, id] : choices_)
        if (auto* button = plat::gui::FindControl<QAbstractButton>(&page, id)) SetChecked(button, id == radioId);
}

// The name is put in only if the string has a place for it; other strings are returned
// unformatted.
std::u16string Binding::RefusalText(const PageContext& context) const {
    const std::u16string text = context.String(refusal_);
    return text.find(u"%s") == std::u16string::npos ? text : plat::Format(text.c_str(), name_.c_str());
}

// The range is meant for the number as the user sees it, because Take applies the scale only after
// ReadField. With factor 100, a range of 0 to 100 covers stored values from 0 to 1.
NumberRule Binding::Rule() const {
    NumberRule rule;
    rule.integer = type_ == Type::Int;
    rule.range = range_;
    rule.format = format_;
    rule.name = name_;
    return rule;
}

// There are three outcomes: a value to store, an error to show, or neither, which means there is
// nothing to store. Callers must test the error first and then whether there is a value.
Binding::Taken Binding::Take(const QWidget& page, const PageContext& context) const {
    Taken taken;
    if (emptyKeeps_ && (type_ == Type::Int || type_ == Type::Double))
        if (auto* edit = plat::gui::FindControl<QLineEdit>(&page, id_); edit && edit->text().trimmed().isEmpty())
            return taken;
    switch (type_) {
    case Type::Bool:
        if (auto* button = plat::gui::FindControl<QAbstractButton>(&page, id_))
            taken.value = Variant::FromBool(IsChecked(button) != inverted_);
        return taken;
    case Type::Int:
        // A slider has no text to parse, so its position is divided by the scale, the reverse of
        // Show: position 20 with factor 10 gives 2. Without a slider the Int case shares the text
        // parsing below.
        if (auto* slider = plat::gui::FindControl<QAbstractSlider>(&page, id_)) {
            taken.value = IntVariant(static_cast<int>(std::lround(slider->value() / scale_)));
            return taken;
        }
        [[fallthrough]];
    case Type::Double: {
        auto* edit = plat::gui::FindControl<QLineEdit>(&page, id_);
        if (!edit) return taken;
        const NumberField field = ReadField(edit->text(), Rule(), context);
        if (!field.value) {
            // The binding's own refusal string takes precedence over the message from ReadField.
            taken.error = refusal_ ? RefusalText(context) : field.error;
            return taken;
        }
        taken.value = type_ == Type::Int ? IntVariant(static_cast<int>(*field.value))
                                         : Variant::FromDouble(*field.value / scale_);
        return taken;
    }
    case Type::Text: {
        auto* edit = plat::gui::FindControl<QLineEdit>(&page, id_);
        if (!edit) return taken;
        // Spaces alone count as empty here, but an accepted text is stored with its spaces.
        if (required_ && edit->text().trimmed().isEmpty()) {
            taken.error = context.String(strid::FieldRequired);
            return taken;
        }
        taken.value = Variant::FromString(edit->text().toStdU16String());
        return taken;
    }
    case Type::Radio:
        for (const auto& [choice, id] : choices_)
            if (auto* button = plat::gui::FindControl<QAbstractButton>(&page, id); button && IsChecked(button)) {
                taken.value = IntVariant(choice);
                return taken;
            }
        // No button is checked: nothing is taken and the setting stays as it is.
        return taken;
    case Type::Combo: {
        auto* combo = plat::gui::FindControl<QComboBox>(&page, id_);
        if (!combo || combo->currentIndex() < 0) return taken;
        if (choices_.empty()) {
            taken.value = IntVariant(combo->currentIndex());
            return taken;
        }
        for (const auto& [choice, item] : choices_)
            if (item == combo->currentIndex()) {
                taken.value = IntVariant(choice);
                return taken;
            }
        // The selected item stands for no mapped value, so nothing is taken.
        return taken;
    }
    case Type::Custom:
        // Custom bindings are checked and written by BindingSet through their own functions.
        return taken;
    }
    return taken;
}

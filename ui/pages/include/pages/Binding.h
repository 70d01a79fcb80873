// One control of a setup page bound to where its value lives: a check button (bool), a number
// field (int, or double with a range and a format; an int may be a slider), a choice (a radio group or a combo box by a
// value map, with a fallback and a "none selected" state) or a text field. A binding shows a
// value and takes it back from its control; the binding set decides when. What these cannot
// express (a table, a list of records) is a custom binding: the page says how its control is
// filled, checked and written, and the set runs it with the others.
#pragma once
#include "pages/SettingRef.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QWidget;
struct NumberRule;
struct PageContext;

// A control of items (a table's cells row after row, a list's records) that reads and writes
// where its values live itself. The set compares the items' texts with those of the last fill
// or save: a custom binding none of whose items changed is neither checked nor written, and
// check and write learn which items changed, so an item left as shown keeps its stored value.
struct CustomBinding {
    // Shows the stored values (the fill, and the revert).
    std::function<void(QWidget& page)> fill;
    // The items' texts as the control shows them now.
    std::function<std::vector<QString>(const QWidget& page)> texts;
    // Empty when the changed items are acceptable, else the message for the user.
    std::function<std::u16string(const QWidget& page, const std::vector<bool>& changed)> check;
    // Stores the changed items (check accepted them); false when the write failed.
    std::function<bool(const QWidget& page, const std::vector<bool>& changed)> write;
    // Values of the current mode: a write needs the mode saved.
    bool inMode = false;
    // What the control shows is the value: written on every save, also when its items look as
    // the fill showed them (a stored choice the control cannot show goes as shown).
    bool alwaysWritten = false;
};
// A custom binding written at once (Binding::WriteAtOnce) is checked and written each time its
// page reports a change of its items (BindingSet::ControlChanged): a refusal shows its message
// and the stored values again.

class Binding {
public:
    enum class Type { Bool, Int, Double, Radio, Combo, Text, Custom };
    // Value to radio button id, or value to combo item index.
    using ChoiceMap = std::vector<std::pair<int, int>>;

    static Binding Bool(int id, SettingRef ref);
    static Binding Int(int id, SettingRef ref);
    static Binding Double(int id, SettingRef ref);
    static Binding Text(int id, SettingRef ref);
    // Radio buttons by value; id names the group (for rules and Value).
    static Binding Choice(int id, SettingRef ref, ChoiceMap valueToRadio);
    // A combo box by value; an empty map makes the item index the value.
    static Binding Combo(int id, SettingRef ref, ChoiceMap valueToIndex = {});
    // The control with the id, filled, checked and written by the page's functions.
    static Binding Custom(int id, CustomBinding custom);

    // Shown when the store has no value (0, false or empty otherwise).
    Binding& Default(plat::Variant value);
    Binding& Default(double value);
    // Accepted values of a number field, as shown; others are refused with a message naming them.
    Binding& Range(double low, double high);
    // printf format of a real (default "%g").
    Binding& Format(std::u16string format);
    // Shown = stored × factor (a percent shown as ppm, for example).
    Binding& Scale(double factor);
    // The radio id or combo index chosen when the value maps to none; without it none is selected.
    Binding& Fallback(int radioOrIndex);
    // A check button that is set when the value is zero.
    Binding& Inverted();
    // A text field that must not be empty.
    Binding& Required();
    // A number field left empty keeps the stored value (nothing is written), not a refusal.
    Binding& EmptyKeeps();
    // A whole-number field that shows a stored real cut toward zero (12.7 as 12), not rounded.
    Binding& Truncated();
    // Written as soon as the user changes the control (a click, or an edit finished), not on Save;
    // a custom binding at each change its page reports.
    Binding& WriteAtOnce();
    // A field written at once at every change of its text (typed, or put there by the on-screen
    // keyboard) that leaves an accepted value; a text it refuses is not written, and is refused
    // with its message when the edit is finished.
    Binding& WriteAsTyped();
    // The field's name, put before its refusal messages ("K1: Введите число").
    Binding& Named(std::u16string name);
    // The text (by string id) a refused number gets instead of the range message; a "%s" in it
    // takes the field's name.
    Binding& Refusal(int stringId);

    Type type() const { return type_; }
    int Id() const { return id_; }
    const SettingRef& Ref() const { return ref_; }
    bool AtOnce() const { return atOnce_; }
    bool AsTyped() const { return asTyped_; }
    // A text field (number or text) whose text is the value's display.
    bool IsEdit() const { return type_ == Type::Int || type_ == Type::Double || type_ == Type::Text; }
    // The text an edit holds now; empty for other controls.
    QString EditText(const QWidget& page) const;
    // The line edit of a number or text binding: the control, or the edit of an editable combo box
    // (a value typed or picked from offered ones); null for other controls.
    QLineEdit* EditControl(const QWidget& page) const;
    const CustomBinding* CustomControl() const { return custom_.get(); }
    // Every control of the binding (one, or the group's radios); missing ones are left out.
    std::vector<QWidget*> Controls(const QWidget& page) const;

    // Shows a stored value, or the default when there is none.
    void Show(QWidget& page, const plat::Variant* stored) const;
    // What the control holds, as it would be stored. No value and no error: nothing is chosen
    // (the store keeps what it has). An error is the message for the user.
    struct Taken {
        std::optional<plat::Variant> value;
        std::u16string error;
    };
    Taken Take(const QWidget& page, const PageContext& context) const;
    // A radio of the group was pressed: it alone is set (touch buttons do not exclude each other).
    void SelectRadio(QWidget& page, int radioId) const;

private:
    Binding(Type type, int id, SettingRef ref) : type_(type), id_(id), ref_(std::move(ref)) {}
    NumberRule Rule() const;
    std::u16string FormatNumber(double value) const;
    std::u16string RefusalText(const PageContext& context) const;

    Type type_;
    int id_;
    SettingRef ref_;
    plat::Variant default_;
    std::optional<std::pair<double, double>> range_;
    std::u16string format_ = u"%g";
    double scale_ = 1.0;
    ChoiceMap choices_;
    std::optional<int> fallback_;
    bool inverted_ = false;
    bool required_ = false;
    bool emptyKeeps_ = false;
    bool atOnce_ = false;
    bool asTyped_ = false;
    bool truncated_ = false;
    std::u16string name_;
    int refusal_ = 0;
    std::shared_ptr<const CustomBinding> custom_;
};

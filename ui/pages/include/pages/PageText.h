// The pages' text helpers: the one conversion between the system's UTF-16 texts and Qt's, and
// the one reader of a number field with the message of its refusal.
#pragma once
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct PageContext;

inline QString Q(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline QString Q(const std::u16string& text) { return Q(std::u16string_view(text)); }
inline QString Q(const char16_t* text) { return text ? Q(std::u16string_view(text)) : QString(); }
inline std::u16string U(const QString& text) { return text.toStdU16String(); }

// What a number field accepts.
struct NumberRule {
    // A whole number within int ("12.5" is refused); a real otherwise.
    bool integer = false;
    // Accepted values, limits included.
    std::optional<std::pair<double, double>> range;
    // printf format of a real limit in the message ("%g"); whole numbers show as such.
    std::u16string format = u"%g";
    // Put before the message ("K1: Введите число").
    std::u16string name;
};

// The number of the whole text (blanks around it allowed), read in the C locale; none for an
// empty text, a number followed by anything ("12abc"), a number that is not finite, or a real
// where a whole number is wanted. No range is checked.
std::optional<double> ReadNumber(const QString& text, bool integer = false);

// Only where a page's rule says so (a value read at each keystroke, as the C library reads a
// number): the number at the start of the text after blanks, with an optional sign; 0 when there
// is none. A whole integer is kept within int.
double LeadingNumber(const QString& text);
int LeadingInteger(const QString& text);

struct NumberField {
    std::optional<double> value;
    // For the user when there is no value: "Введите число от 1 до 600", "Введите число".
    std::u16string error;
};
// The field's number when the rule accepts it, else the rule's message from the context's texts.
NumberField ReadField(const QString& text, const NumberRule& rule, const PageContext& context);
// The message a refused field of the rule gets.
std::u16string NumberMessage(const NumberRule& rule, const PageContext& context);

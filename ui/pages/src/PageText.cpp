// Reading number fields.
#include "pages/PageText.h"
#include "pages/PageContext.h"
#include "pages/StringIds.h"
#include "platform/Text.h"
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

// Gives no value for text that does not parse. An integer must also fit an int, and a double holds
// each int exactly, so one return type serves both cases.
std::optional<double> ReadNumber(const QString& text, bool integer) {
    const std::u16string whole = U(text);
    if (integer) {
        long long number = 0;
        // The wider type lets 2147483648 parse and then fail the range test instead of wrapping.
        if (!plat::ParseInt(whole, number) || number < INT_MIN || number > INT_MAX) return std::nullopt;
        return static_cast<double>(number);
    }
    double number = 0.0;
    // An infinity or NaN would otherwise get through a rule that has no range.
    if (!plat::ParseDouble(whole, number) || !std::isfinite(number)) return std::nullopt;
    return number;
}

// Reads as far as the text is a number: "12.5 kV" gives 12.5, "1,5" gives 1 and "abc" gives 0. The
// decimal point does not depend on the locale.
double LeadingNumber(const QString& text) {
    std::string utf8 = text.trimmed().toStdString();
    // std::from_chars takes a leading minus but not a plus.
    if (!utf8.empty() && utf8[0] == '+') utf8.erase(0, 1);
    double value = 0.0;
    const auto result = std::from_chars(utf8.data(), utf8.data() + utf8.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

// Skips spaces, takes one sign, then digits up to the first other character: " -12abc" gives -12,
// and no digits give 0.
int LeadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    // Capping at INT_MAX + 1 in each step keeps a long run of digits from overflowing. The extra
    // one lets -2147483648 through, while the positive side is clamped to 2147483647 below.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - u'0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

namespace {

std::u16string Limit(const NumberRule& rule, double value) {
    if (rule.integer) return plat::Format(u"%d", static_cast<int>(std::lround(value)));
    return plat::Format(rule.format.c_str(), value);
}

} // namespace

std::u16string NumberMessage(const NumberRule& rule, const PageContext& context) {
    const std::u16string prefix = rule.name.empty() ? std::u16string() : rule.name + u": ";
    if (!rule.range) return prefix + context.String(strid::EnterNumber);
    const std::u16string format = context.String(rule.integer ? strid::IntegerRange : strid::NumberRange);
    // Both limits go in as finished texts, lower first, so the format string needs two text
    // placeholders.
    return prefix + plat::Format(format.c_str(), Limit(rule, rule.range->first).c_str(),
                                 Limit(rule, rule.range->second).c_str());
}

// Fills either value or error, never both. The range includes both of its ends.
NumberField ReadField(const QString& text, const NumberRule& rule, const PageContext& context) {
    NumberField field;
    const std::optional<double> number = ReadNumber(text, rule.integer);
    if (number && (!rule.range || (*number >= rule.range->first && *number <= rule.range->second)))
        field.value = number;
    else
        field.error = NumberMessage(rule, context);
    return field;
}

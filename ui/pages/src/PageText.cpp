// Reading number fields.
#include "pages/PageText.h"
#include "pages/PageContext.h"
#include "pages/StringIds.h"
#include "platform/Text.h"
#include <climits>
#include <cmath>

std::optional<double> ReadNumber(const QString& text, bool integer) {
    const std::u16string whole = U(text);
    if (integer) {
        long long number = 0;
        if (!plat::ParseInt(whole, number) || number < INT_MIN || number > INT_MAX) return std::nullopt;
        return static_cast<double>(number);
    }
    double number = 0.0;
    if (!plat::ParseDouble(whole, number) || !std::isfinite(number)) return std::nullopt;
    return number;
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
    return prefix + plat::Format(format.c_str(), Limit(rule, rule.range->first).c_str(),
                                 Limit(rule, rule.range->second).c_str());
}

NumberField ReadField(const QString& text, const NumberRule& rule, const PageContext& context) {
    NumberField field;
    const std::optional<double> number = ReadNumber(text, rule.integer);
    if (number && (!rule.range || (*number >= rule.range->first && *number <= rule.range->second)))
        field.value = number;
    else
        field.error = NumberMessage(rule, context);
    return field;
}

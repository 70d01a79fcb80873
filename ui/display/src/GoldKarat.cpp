// The gold karat and fineness line of the result header.
#include "display/GoldKarat.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"
#include <algorithm>
#include <cmath>

namespace {
// Finds the gold row by its symbol in any letter case and words its content as karat or fineness.
// Format picks the wording, and a missing gold row or null list counts as 0 karat.
const ElementResultRow* FindGold(const ElementResultRow* rows, int count) {
    for (int i = 0; rows && i < count; ++i) {
        const std::u16string_view symbol(rows[i].symbol, std::find(rows[i].symbol, rows[i].symbol + 3, u'\0') - rows[i].symbol);
        if (plat::EqualsNoCase(symbol, u"Au")) return &rows[i];
    }
    return nullptr;
}
} // namespace

bool GoldKarat::HasGold(const ElementResultRow* rows, int count) {
    const ElementResultRow* gold = FindGold(rows, count);
    // A value of 1 marks a row below its limit, which does not count as gold present.
    return gold && gold->value != 1 && gold->concentration > 0.0;
}

double GoldKarat::Karat(const ElementResultRow* rows, int count) {
    const ElementResultRow* gold = FindGold(rows, count);
    // Pure gold is 24 karat, so 75 percent gives 18.
    return gold ? gold->concentration * 24.0 / 100.0 : 0.0;
}

int GoldKarat::Fineness(double percent) {
    // Cut off, never rounded up: 91.67 percent gives 916. NaN gives 0 like zero and negative
    // input.
    if (!(percent > 0.0)) return 0;
    // Above 99.9 % (and at 100 %) the truncated value would reach 1000, which is not a fineness.
    return static_cast<int>(std::min(999.0, std::trunc(percent * 10.0)));
}

std::u16string GoldKarat::Format(const ElementResultRow* rows, int count, bool finenessOption, int decimals) {
    const ElementResultRow* gold = FindGold(rows, count);
    if (gold && finenessOption) return plat::Format(u"%d %s", Fineness(gold->concentration), u"Fineness");
    const double k = Karat(rows, count);
    const std::u16string label = plat::gui::LoadStringById(751);
    // Unknown decimal counts mean none.
    if (decimals < 0 || decimals > 2) decimals = 0;
    const char16_t* format = (decimals == 0 || k == 0.0) ? u"%2.0f %s" : decimals == 1 ? u"%2.1f %s" : u"%2.2f %s";
    return plat::Format(format, k, label.c_str());
}

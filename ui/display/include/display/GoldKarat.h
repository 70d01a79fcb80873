// The gold line of the result header: the karat (or the fineness) of the first Au row.
#pragma once
#include "interfaces/QelElementList.h"
#include <string>

class GoldKarat {
public:
    // Karat of the first Au row (concentration in percent × 24 / 100), 0 without one.
    static double Karat(const ElementResultRow* rows, int count);
    // Whether the first Au row holds detected gold: only then has the result a karat.
    static bool HasGold(const ElementResultRow* rows, int count);
    // The fineness in thousandths, truncated; never above 999 (pure gold reads 999) nor below 0.
    static int Fineness(double percent);
    // "%d %s" of the fineness with "Fineness" when the fineness option is on and an Au row exists;
    // otherwise the karat with "Карат" and 0, 1 or 2 decimals (others count as 0).
    static std::u16string Format(const ElementResultRow* rows, int count, bool finenessOption, int decimals);
};

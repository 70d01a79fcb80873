#include "calc/CalcRCRoHSWEEE.h"
#include <algorithm>

namespace {
// Screening limits in mg/kg for the regulated elements of IEC 62321-3-1:2013, Table 1 ("Screening
// limits in mg/kg for regulated elements in various matrices"). The table gives the pass level
// as (limit - 3 sigma) and the fail level as (limit + 3 sigma); the levels kept here are the
// limits, the module applies the sigma. Cd in composites passes only below the detection limit
// and Br and Cr have no fail level (a result above the pass level is inconclusive); Br has no
// entry for metals. Rows: (symbol, fail, pass).
struct IecRow {
    const char* symbol;
    int fail;
    int pass;
};
constexpr int kNo = CCalcRCRoHSWEEEScreening::kUnset;
constexpr IecRow kMetals[] = {{"Cd", 130, 70}, {"Pb", 1300, 700}, {"Hg", 1300, 700}, {"Cr", kNo, 700}};
constexpr IecRow kPolymers[] = {{"Cd", 130, 70}, {"Pb", 1300, 700}, {"Hg", 1300, 700}, {"Br", kNo, 300}, {"Cr", kNo, 700}};
constexpr IecRow kComposites[] = {{"Cd", 150, kNo}, {"Pb", 1500, 500}, {"Hg", 1500, 500}, {"Br", kNo, 250}, {"Cr", kNo, 500}};

template <std::size_t N>
RoHSLimitTable ToTable(const IecRow (&rows)[N]) {
    RoHSLimitTable table;
    for (const IecRow& row : rows) table[row.symbol] = {row.fail, row.pass};
    return table;
}

const RoHSLimitTable kEmptyLimits;
const RoHSCutoffTable kEmptyCutoffs;
} // namespace

RoHSLimitTable CCalcRCRoHSWEEEScreening::IecLimits(int kind) {
    switch (kind) {
    case 0: return ToTable(kMetals);
    case 1: return ToTable(kPolymers);
    case 2: return ToTable(kComposites);
    default: return {};
    }
}

CCalcRCRoHSWEEEScreening::CCalcRCRoHSWEEEScreening() {
    for (int kind = 0; kind < 3; ++kind) tables_[kIecAlloy + kind] = IecLimits(kind);
}

const RoHSLimitTable& CCalcRCRoHSWEEEScreening::GetTable(int table) const {
    return table >= 0 && table < kTableCount ? tables_[table] : kEmptyLimits;
}

bool CCalcRCRoHSWEEEScreening::SetTable(int table, RoHSLimitTable limits) {
    if (!IsUserTable(table)) return false;
    tables_[table] = std::move(limits);
    return true;
}

const RoHSCutoffTable& CCalcRCRoHSWEEEClassification::GetRule(int rule) const {
    return rule >= 0 && rule < kRuleCount ? rules_[rule] : kEmptyCutoffs;
}

bool CCalcRCRoHSWEEEClassification::SetRule(int rule, RoHSCutoffTable table) {
    if (rule < 0 || rule >= kRuleCount) return false;
    rules_[rule] = std::move(table);
    return true;
}

bool CCalcRCRoHSWEEEClassification::operator==(const CCalcRCRoHSWEEEClassification& other) const {
    return std::equal(std::begin(rules_), std::end(rules_), std::begin(other.rules_));
}

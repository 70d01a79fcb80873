// Element symbols and emission lines from the physics tables.
#include "calc/ElementLines.h"
#include <xraylib.h>
#include <algorithm>
#include <cctype>

namespace {

// Turns xraylib's tables into element symbols, atomic numbers and emission lines. Lines goes
// through kLineCodes one series at a time, and AnalysisLine picks from its result the line that
// MeasuredByK selects. AnalysisEnergy reads the tables directly. The library's error argument is
// null throughout, so an absent line shows only as zero energy or rate.
struct LineCode {
    int code;
    const char* name;
    int series;  // 0 K, 1 L, 2 M
};

constexpr LineCode kLineCodes[] = {
    {KL3_LINE, "Ka1", 0}, {KL2_LINE, "Ka2", 0}, {KM3_LINE, "Kb1", 0}, {KM2_LINE, "Kb3", 0},
    {L3M5_LINE, "La1", 1}, {L3M4_LINE, "La2", 1}, {L2M4_LINE, "Lb1", 1}, {L3N5_LINE, "Lb2", 1},
    {L2N4_LINE, "Lg1", 1}, {L3M1_LINE, "Ll", 1}, {L1M3_LINE, "Lb3", 1},
    {M5N7_LINE, "Ma1", 2}, {M4N6_LINE, "Mb", 2},
};

}  // namespace

std::string CElementLines::Symbol(int z) {
    if (z < 1 || z > 103)
        return {};
    char* s = AtomicNumberToSymbol(z, nullptr);
    std::string out = s ? s : "";
    // xraylib allocates the symbol, so it is copied before being released with xraylib's own
    // function.
    xrlFree(s);
    return out;
}

// Letter case is normalised first, so FE and fe both give 26; an unknown symbol gives 0.
int CElementLines::AtomicNumber(const std::string& symbol) {
    if (symbol.empty() || symbol.size() > 2)
        return 0;
    std::string normal;
    normal += static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
    if (symbol.size() == 2)
        normal += static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[1])));
    int z = SymbolToAtomicNumber(normal.c_str(), nullptr);
    return z > 0 && z <= 103 ? z : 0;
}

std::vector<EmissionLine> CElementLines::Lines(int z, double minKeV) {
    std::vector<EmissionLine> lines;
    if (z < 1 || z > 103)
        return lines;
    for (int series = 0; series < 3; ++series) {
        std::vector<EmissionLine> part;
        double strongest = 0.0;
        for (const LineCode& code : kLineCodes) {
            if (code.series != series)
                continue;
            double energy = LineEnergy(z, code.code, nullptr);
            double rate = RadRate(z, code.code, nullptr);
            if (energy < minKeV || rate <= 0.0)
                continue;
            part.push_back({z, code.code, energy, rate, code.name});
            strongest = std::max(strongest, rate);
        }
        // Strengths are relative to the strongest line kept in this series, so minKeV can change
        // them. Kept rates are above zero, and an empty series skips the division.
        for (EmissionLine& l : part)
            l.relative /= strongest;
        std::stable_sort(part.begin(), part.end(),
                         [](const EmissionLine& a, const EmissionLine& b) { return a.relative > b.relative; });
        // The result runs K, L, M, strongest first within each series but not across them.
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

bool CElementLines::MeasuredByK(int z) {
    return z <= kLastKSeriesElement;
}

EmissionLine CElementLines::AnalysisLine(int z) {
    int code = MeasuredByK(z) ? KL3_LINE : L3M5_LINE;
    for (const EmissionLine& l : Lines(z, 0.0))
        if (l.line == code)
            return l;
    // A line the tables lack comes back with zero energy and strength, so callers must test for
    // that.
    return {z, code, 0.0, 0.0, MeasuredByK(z) ? "Ka1" : "La1"};
}

double CElementLines::AnalysisEnergy(int z) {
    int first = MeasuredByK(z) ? KL3_LINE : L3M5_LINE;
    int second = MeasuredByK(z) ? KL2_LINE : L3M4_LINE;
    double e1 = LineEnergy(z, first, nullptr), e2 = LineEnergy(z, second, nullptr);
    double r1 = RadRate(z, first, nullptr), r2 = RadRate(z, second, nullptr);
    if (e1 <= 0.0)
        return 0.0;
    if (e2 <= 0.0 || r1 + r2 <= 0.0)
        return e1;
    // The mean of the two alpha lines weighted by rate: 6.404 and 6.391 keV at rates of 2 to 1
    // give about 6.400 keV.
    return (e1 * r1 + e2 * r2) / (r1 + r2);
}

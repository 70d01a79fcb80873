// Concentrations to element rows.
#include "calc/MeasuredRows.h"
#include "calc/CalculationModule.h"
#include <algorithm>

// Filters and sorts the caller's list in place, then refills rows and limits from it in step, so
// the limit at an index belongs to the row at that index. Fractions, errors and limits are all
// multiplied by the same unit.
void MeasuredRows(std::vector<ElementConcentration>& concentrations, bool lightElements, double unit,
                  std::vector<ElementResultRow>& rows, std::vector<double>& limits) {
    if (!lightElements)
        std::erase_if(concentrations, [](const ElementConcentration& c) { return CCalculationModule::IsLightElement(c.z); });
    std::stable_sort(concentrations.begin(), concentrations.end(), [](const auto& a, const auto& b) {
        // Rows below their limit go last whatever their fraction; equal fractions keep the order
        // they came in.
        if (a.belowLod != b.belowLod) return !a.belowLod;
        return a.fraction > b.fraction;
    });
    rows.clear();
    limits.clear();
    for (const ElementConcentration& c : concentrations) {
        ElementResultRow r{};
        for (std::size_t k = 0; k < c.symbol.size() && k < 2; ++k)
            r.symbol[k] = r.name[k] = static_cast<char16_t>(static_cast<unsigned char>(c.symbol[k]));
        r.atomicNumber = static_cast<std::int16_t>(c.z);
        r.concentration = c.fraction * unit;
        r.error = c.error2s * unit;
        r.value = c.belowLod ? 1 : 0;
        rows.push_back(r);
        limits.push_back(c.lod * unit);
    }
}

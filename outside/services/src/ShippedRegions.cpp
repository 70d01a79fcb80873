#include "ShippedRegions.h"
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "platform/Text.h"
#include "simulator/PureElementCalibration.h"
#include <algorithm>

namespace {
constexpr int kAlloyPlusMode = 15;
}  // namespace

std::vector<CalcRegion> ShippedMethodRegions(const sim::SpectrumSynthesizer& synthesizer, const sim::BeamSettings& beam,
                                             const std::string& filterName, bool preciousMetal,
                                             const std::vector<int>& alsoMeasured) {
    std::vector<CalcRegion> regions;
    for (const AnalysisRegion& r : sim::PureElementCalibration::ShippedRegions(synthesizer, beam, alsoMeasured)) {
        const EmissionLine line = CElementLines::AnalysisLine(r.z);
        regions.push_back({plat::FormatA("%02d", r.z) + std::string(line.name).substr(0, 2), CElementLines::Symbol(r.z),
                           line.energyKeV, r.lowKeV, r.highKeV});
    }
    // Only the precious-metal method's table holds Pt and Pd, so the other methods' calibrations stay.
    if (preciousMetal) {
        const CSensitivityCalibration widths(synthesizer.Detector().fwhmAtMnKaKeV);
        CCalculationModule::UsePreciousMetalLines(regions, {beam.kV, filterName, beam.uA},
                                                  [&widths](double e) { return widths.FwhmAt(e); });
    }
    return regions;
}

bool HoldsPreciousMetalLines(const CRegionTable& table) {
    std::string id;
    return table.GetRegionID(78, id) && id == "78Lb";
}

std::vector<int> ModeElementsBeyondCalibration(int modeId, const std::u16string& modeElements) {
    // W by its L-alpha line, clear of Au L-alpha; its neighbours' lines the deconvolution separates.
    // Not yet in the two-beam alloy mode: there its L-alpha beside Ni K-beta doubles the scatter
    // of Cu and Ni in a cupronickel beyond the errors the calculation reports.
    static const std::vector<int> candidates = {74};
    std::vector<int> out;
    if (modeId != kAlloyPlusMode) return out;
    std::u16string symbol;
    auto take = [&] {
        for (int z : candidates)
            if (plat::ToUtf8(symbol) == CElementLines::Symbol(z) &&
                std::find(out.begin(), out.end(), z) == out.end())
                out.push_back(z);
        symbol.clear();
    };
    for (char16_t c : modeElements) {
        if (c == u';' || c == u',')
            take();
        else if (c != u' ')
            symbol += c;
    }
    take();
    return out;
}

#include "ShippedRegions.h"
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "platform/Text.h"
#include "simulator/PureElementCalibration.h"
#include <algorithm>

namespace {
constexpr int kAlloyMode = 5, kAlloyPlusMode = 15, kPd = 46, kW = 74, kAu = 79;

// W by its L-beta1 line: its L-alpha lies under the K-beta of Ni (and the K-alpha of Cu and Zn),
// which leaves a nickel alloy's W a limit of about 1 %; its L-beta1 lies on nothing there. Au's
// L-alpha lies on W L-beta1, so Au goes to its own L-beta1.
void MeasureTungstenByLBeta(std::vector<CalcRegion>& regions, const CSensitivityCalibration& widths) {
    for (CalcRegion& region : regions) {
        const int z = CElementLines::AtomicNumber(region.element);
        if (z != kW && z != kAu) continue;
        for (const EmissionLine& line : CElementLines::Lines(z, 0.0)) {
            if (std::string(line.name) != "Lb1") continue;
            const double half = widths.FwhmAt(line.energyKeV);
            region = {plat::FormatA("%02dLb", z), region.element, line.energyKeV, line.energyKeV - half,
                      line.energyKeV + half};
        }
    }
}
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
    const CSensitivityCalibration widths(synthesizer.Detector().fwhmAtMnKaKeV);
    if (std::find(alsoMeasured.begin(), alsoMeasured.end(), kW) != alsoMeasured.end()) MeasureTungstenByLBeta(regions, widths);
    // Only the precious-metal method's table holds Pt and Pd, so the other methods' calibrations stay.
    if (preciousMetal) {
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
    // Both alloy modes: their 40 kV beam excites W's L lines, which left unmeasured read as Au,
    // Hg and a loss of the majors, and its M lines as Si, Al, P and S on the 15 kV beam; and Pd's
    // K lines, clear of Ag and Cd, whose absence in a white gold or a dental alloy is taken up by
    // phantom light elements and the normalisation.
    static const std::vector<int> candidates = {kPd, kW};
    std::vector<int> out;
    if (modeId != kAlloyMode && modeId != kAlloyPlusMode) return out;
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

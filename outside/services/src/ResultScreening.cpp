// The restricted-substance screening of a result.
#include "ResultScreening.h"
#include "interfaces/QelMode.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace screening {

namespace {
// IEC 62321-3-1 sets its screening levels at three standard deviations of the measurement.
constexpr double kIecNSigma = 3.0;

bool IsMetal(int z) {
    // Metals a screened alloy is made of (Mg to Bi, without the non-metals and halogens).
    switch (z) {
    case 14: case 15: case 16: case 17: case 33: case 34: case 35: case 52: case 53:
        return false;
    default:
        return z >= 12 && z <= 83;
    }
}

bool SameSymbol(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

namespace {
// The (cutoff, second value) pair of an element in a rule table; none when the table lacks it.
const std::pair<double, double>* CutoffOf(const RoHSCutoffTable& table, const std::string& symbol) {
    for (const auto& [name, cutoff] : table)
        if (SameSymbol(name, symbol)) return &cutoff;
    return nullptr;
}

// True when a detected element listed in the rule reaches its cutoff.
bool ReachesCutoff(const std::vector<ElementConcentration>& concentrations, const RoHSCutoffTable& table) {
    for (const ElementConcentration& e : concentrations) {
        if (e.belowLod || e.fraction <= 0.0) continue;
        const auto* cutoff = CutoffOf(table, e.symbol);
        // The cutoffs are in percent.
        if (cutoff && e.fraction * 100.0 >= cutoff->first) return true;
    }
    return false;
}
}  // namespace

int MaterialClassOf(const std::vector<ElementConcentration>& concentrations,
                    const CCalcRCRoHSWEEEClassification* cutoffs) {
    static const CCalcRCRoHSWEEEClassification kShipped;
    const CCalcRCRoHSWEEEClassification& rules = cutoffs ? *cutoffs : kShipped;
    const RoHSCutoffTable& alloySum = rules.GetRule(CCalcRCRoHSWEEEClassification::kAlloySum);
    // The page lists every region element with 0; only a table that enables one replaces the metals.
    const bool ownSum = std::any_of(alloySum.begin(), alloySum.end(), [](const auto& entry) { return entry.second.first != 0.0; });
    double metals = 0.0, chlorine = 0.0;
    for (const ElementConcentration& e : concentrations) {
        if (e.belowLod || e.fraction <= 0.0) continue;
        const auto* enabled = ownSum ? CutoffOf(alloySum, e.symbol) : nullptr;
        if (ownSum ? enabled && enabled->first != 0.0 : IsMetal(e.z)) metals += e.fraction;
        if (e.z == 17) chlorine += e.fraction;
    }
    if (metals >= 0.5) return kAlloy;
    const RoHSCutoffTable& pvc = rules.GetRule(CCalcRCRoHSWEEEClassification::kPVC);
    if (pvc.empty() ? chlorine >= 0.2 : ReachesCutoff(concentrations, pvc)) return kPvc;
    const RoHSCutoffTable& mixed = rules.GetRule(CCalcRCRoHSWEEEClassification::kMixed);
    if (mixed.empty() ? metals >= 0.05 : ReachesCutoff(concentrations, mixed)) return kMixed;
    return kPolymer;
}

int FixedSampleType(int modeId, int optionSetting) {
    if (modeId == kModeRohsElectronics) {
        if (optionSetting >= 6 && optionSetting <= 8) return kPolymer;
        if (optionSetting >= 9 && optionSetting <= 11) return kAlloy;
        return 0;
    }
    if (optionSetting == 1) return kPolymer;
    if (optionSetting == 2) return kAlloy;
    return 0;
}

int ElementVerdict(const ElementConcentration& element, std::pair<int, int> failPass, double nSigma) {
    const double ppm = std::max(element.fraction, 0.0) * 1.0e6;
    const double sigma = element.error2s / 2.0 * 1.0e6;
    const auto [fail, pass] = failPass;
    if (pass > 0) {
        if (ppm + nSigma * sigma < pass) return kPassed;
        // An element not detected passes when its detection limit lies under the pass level.
        if (element.belowLod && element.lod * 1.0e6 < pass) return kPassed;
    } else if (element.belowLod && fail > 0 && element.lod * 1.0e6 < fail) {
        return kPassed;
    }
    if (fail > 0 && ppm - nSigma * sigma > fail) return kFailed;
    return kUndetermined;
}

Outcome Screen(const std::vector<ElementConcentration>& concentrations, int modeId, int optionSetting,
               const CCalcRCRoHSWEEEScreening& settings, const CCalcRCRoHSWEEEClassification* cutoffs) {
    Outcome out;
    const int fixed = FixedSampleType(modeId, optionSetting);
    out.classified = fixed == 0;
    out.materialClass = fixed ? fixed : MaterialClassOf(concentrations, cutoffs);
    // The limit kind of the class: 0 metals, 1 polymers (PVC among them), 2 mixed.
    const int kind = out.materialClass == kAlloy ? 0 : out.materialClass == kMixed ? 2 : 1;
    RoHSLimitTable table = settings.GetTable(CCalcRCRoHSWEEEScreening::kIecAlloy + kind);
    double nSigma = kIecNSigma;
    if (!settings.GetUseIEC()) {
        const RoHSLimitTable& user = settings.GetTable(CCalcRCRoHSWEEEScreening::kUserAlloy + kind);
        if (!user.empty()) table = user;
        nSigma = settings.GetUserNSigma() >= 0.0f ? settings.GetUserNSigma() : kIecNSigma;
    }
    bool undetermined = false, failed = false;
    for (const auto& [symbol, levels] : table) {
        for (const ElementConcentration& e : concentrations) {
            if (!SameSymbol(e.symbol, symbol)) continue;
            const int verdict = ElementVerdict(e, levels, nSigma);
            out.byElement[e.z] = verdict;
            failed |= verdict == kFailed;
            undetermined |= verdict == kUndetermined;
        }
    }
    out.verdict = failed ? kFailed : undetermined ? kUndetermined : kPassed;
    return out;
}

}  // namespace screening

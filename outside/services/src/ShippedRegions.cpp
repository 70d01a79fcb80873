#include "ShippedRegions.h"
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "platform/Text.h"
#include "simulator/PureElementCalibration.h"

std::vector<CalcRegion> ShippedMethodRegions(const sim::SpectrumSynthesizer& synthesizer, const sim::BeamSettings& beam,
                                             const std::string& filterName, bool preciousMetal) {
    std::vector<CalcRegion> regions;
    for (const AnalysisRegion& r : sim::PureElementCalibration::ShippedRegions(synthesizer, beam)) {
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

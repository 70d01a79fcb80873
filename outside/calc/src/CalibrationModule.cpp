// The calibration module: its libraries and the line-type derivation from the emission lines.
#include "calc/CalibrationModule.h"
#include "calc/BeamRegionTable.h"
#include "calc/ElementLines.h"
#include "platform/Files.h"

namespace {

constexpr int kLightElements = 99;

} // namespace

bool CCalibrationModule::OpenSettingsFolder(const std::filesystem::path& folder) {
    return regions_.Load(folder / CCalRegionsTableLibrary::kFileName);
}

ERegionLineType CCalibrationModule::GetLineType(int element, double low, double high) const {
    ERegionLineType best = kLineXx;
    // 99 stands for the light elements, not einsteinium.
    if (element == kLightElements) return best;
    double strongest = 0.0;
    // Lines come by series (K, L, M), strongest first within each: the first strongest wins.
    for (const EmissionLine& line : CElementLines::Lines(element, 0.0)) {
        const ERegionLineType type = CBeamRegionTable::LineTypeOfName(line.name);
        if (type == kLineXx || line.energyKeV < low || line.energyKeV > high) continue;
        if (line.relative > strongest) {
            strongest = line.relative;
            best = type;
        }
    }
    return best;
}

bool CCalibrationModule::InitLibraries(bool withRegions, CCalibrationProcedureLibrary* procedures,
                                       CCalibrationShotLibrary* shots, CCalRegionsTableLibrary* regions) {
    // The steps point into the procedure library: the current step goes with it.
    currentStep_ = nullptr;
    bool ok = true;
    if (procedures)
        procedures_ = std::move(*procedures);
    else
        ok = procedures_.Load() && ok;
    if (shots)
        shots_ = std::move(*shots);
    else
        ok = shots_.Load() && ok;
    if (regions) {
        regions_ = std::move(*regions);
    } else if (withRegions && !procedures_.m_filePath.empty()) {
        const std::filesystem::path folder = plat::NativePath(procedures_.m_filePath).parent_path();
        ok = regions_.Load(folder / CCalRegionsTableLibrary::kFileName) && ok;
    }
    return ok;
}

void CCalibrationModule::SetCurrentStepForCalibration(CCalibrationStep* step, int repeat, int timeType) {
    currentStep_ = step;
    currentRepeat_ = repeat;
    currentTimeType_ = timeType;
}

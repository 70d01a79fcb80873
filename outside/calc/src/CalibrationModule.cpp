// The calibration module: its libraries and the line-type derivation from the emission lines.
#include "calc/CalibrationModule.h"
#include "calc/ElementLines.h"
#include <cstring>

namespace {

constexpr int kLightElements = 99;

// The line type of an emission line by its name ("Ka1", "Lb3", "Ma1" ...); Xx for others.
ERegionLineType TypeOfLine(const char* name) {
    if (std::strncmp(name, "Ka", 2) == 0) return kLineKa;
    if (std::strncmp(name, "Kb", 2) == 0) return kLineKb;
    if (std::strncmp(name, "La", 2) == 0) return kLineLa;
    if (std::strncmp(name, "Lb", 2) == 0) return kLineLb;
    if (std::strncmp(name, "Lg", 2) == 0) return kLineLg;
    if (name[0] == 'M') return kLineMx;
    return kLineXx;
}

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
        const ERegionLineType type = TypeOfLine(line.name);
        if (type == kLineXx || line.energyKeV < low || line.energyKeV > high) continue;
        if (line.relative > strongest) {
            strongest = line.relative;
            best = type;
        }
    }
    return best;
}

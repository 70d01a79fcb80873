// The regions a shipped method measures with a beam, as the shipped region tables hold them.
#pragma once
#include "calc/RegionTable.h"
#include "simulator/SpectrumSynthesizer.h"
#include <string>
#include <vector>

// What the instrument's pure-element calibration measures with the beam, each in its window, and
// for the precious-metal method the precious metals by their clear lines in place of their own.
// `alsoMeasured` are the mode's own elements beyond the calibration's (ModeElementsBeyondCalibration);
// with W among them W and Au are measured by their L-beta1 lines.
std::vector<CalcRegion> ShippedMethodRegions(const sim::SpectrumSynthesizer& synthesizer, const sim::BeamSettings& beam,
                                             const std::string& filterName, bool preciousMetal,
                                             const std::vector<int>& alsoMeasured = {});
// The elements a mode's element list ("Ti;V;W;") names that the instrument's calibration leaves
// out but the mode measures: W and Pd in the two alloy modes (W's M lines would read as Si and
// its L lines as Au, Hg, Cu and Zn in a tool steel were it not measured; a white gold's Pd as
// light elements).
std::vector<int> ModeElementsBeyondCalibration(int modeId, const std::u16string& modeElements);
// Whether a beam's regions are the precious-metal method's: Pt by its Lb line.
bool HoldsPreciousMetalLines(const CRegionTable& table);

// The regions a shipped method measures with a beam, as the shipped region tables hold them.
#pragma once
#include "calc/RegionTable.h"
#include "simulator/SpectrumSynthesizer.h"
#include <vector>

// What the instrument's pure-element calibration measures with the beam, each in its window, and
// for the precious-metal method the precious metals by their clear lines in place of their own.
std::vector<CalcRegion> ShippedMethodRegions(const sim::SpectrumSynthesizer& synthesizer, const sim::BeamSettings& beam,
                                             const std::string& filterName, bool preciousMetal);
// Whether a beam's regions are the precious-metal method's: Pt by its Lb line.
bool HoldsPreciousMetalLines(const CRegionTable& table);

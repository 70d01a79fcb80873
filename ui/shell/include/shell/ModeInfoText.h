// The mode page's information text: which elements each beam of a mode's active method
// analyses, as the calculation library reports them, and the text built from those records.
#pragma once
#include "calc/CalculationModule.h"
#include <string>
#include <vector>

// One beam of the information text: voltage, the elements it reports (source) and the further
// elements it also measures.
struct BeamInfoRecord {
    double kV = 0.0;
    std::vector<std::u16string> also;
    std::vector<std::u16string> source;
};

// Records from beam 0 up; only as many beams as voltages (the mode's enabled beams) are listed.
std::vector<BeamInfoRecord> BuildBeamInfo(const std::vector<double>& voltages, const CCalculationModule& calc);
// A voltage as the default formatting of a double writes it: six significant digits, no
// trailing zeros ("40", "12.5", "7.12346").
std::u16string FormatKilovolts(double kV);
// The text of the information static (headings from strings 500, 501 and 504).
std::u16string BuildModeInfoText(const std::u16string& methodName, const std::vector<BeamInfoRecord>& beams);

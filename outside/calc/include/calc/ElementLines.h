// Element symbols and X-ray emission lines (energies and relative intensities) for the
// calculations, and the line each element is measured by.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

struct EmissionLine {
    int z = 0;
    int line = 0;          // line code of the physics tables (negative numbers)
    double energyKeV = 0.0;
    double relative = 0.0; // relative intensity within the element's series, strongest 1
    const char* name = ""; // "Ka1", "Kb1", "La1" ...
};

class QUELVA_EXPORT CElementLines {
public:
    // "Fe" for 26; empty outside 1..103.
    static std::string Symbol(int z);
    // 26 for "Fe" (letter case as written: "Fe", "fe" and "FE" all read as iron); 0 when unknown.
    static int AtomicNumber(const std::string& symbol);
    // The element's main lines with energy at least minKeV (K, L and M series), strongest first
    // within each series; relative intensities within a series.
    static std::vector<EmissionLine> Lines(int z, double minKeV = 0.5);
    // The line an element is measured by: Ka1 up to tin, La1 above. Silver to tin by their K
    // lines: 40 and 50 kV beams excite them well, where their L lines sit at 3 keV among
    // potassium's and each other's and are mostly absorbed in the sample. Heavier elements by
    // La1 (keeps their regions clear of the tube's scatter peaks).
    static EmissionLine AnalysisLine(int z);
    static bool MeasuredByK(int z);
    static constexpr int kLastKSeriesElement = 50;
    // The unresolved Ka (or La) doublet's intensity-weighted energy.
    static double AnalysisEnergy(int z);
};

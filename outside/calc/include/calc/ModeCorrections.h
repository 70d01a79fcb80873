// The mode's own corrections of its calculation, as the corrections tab stores them in the
// mode's numbered values:
// - "Корр.Si-W Луч 1/2" (21, 22) and "Корр.S-Mo Луч 1/2" (19, 20), the alloy-plus mode only:
//   the W M lines under Si K-alpha and the Mo L lines under S K-alpha, for Si and S read from
//   beam index 1 (beam 2) or 2 (beam 3): the analyte's reading less the factor times the
//   interferer's (percent per percent), taken as the method's overlap table takes its entries.
// - "Рацион.функция" (18; modes 4, 5, 15, 16): the rational (influence-coefficient) function
//   C_i = R_i (1 + sum_j a_ij C_j), its coefficients from the FP model's binaries: never, for the
//   first estimate (the one that picks the base's own tables and starts the dilution passes),
//   or always (it gives the readings in place of the FP iteration).
// - "ФП инф.свертка" (24, every mode): overlapping lines separated with the line ratios the FP
//   model gives the sample; off, with the pure elements' (the calibration's overlap table).
//   A method written before the switch existed has no value 24 and keeps the FP separation.
// - "Вкл. коррекцию Mg" (23, the alloy-plus mode only): the detector's low-energy tail, fitted
//   on the spectrum, taken off the low end of each beam that measures Mg before its regions are
//   counted (MagnesiumCorrection.h).
#pragma once
#include "calc/ElementConcentration.h"
#include "platform/Types.h"
#include <map>
#include <string>
#include <utility>
#include <vector>

class QelMode;
class CXrfModel;

struct QUELVA_EXPORT CalcModeCorrections {
    enum Rational { kNever = 0, kFirstEstimate = 1, kAlways = 2 };
    // By beam index 1 and 2.
    double siW[2] = {0.0, 0.0};
    double sMo[2] = {0.0, 0.0};
    int rational = kNever;
    bool fpDeconvolution = true;
    bool magnesiumTail = false;
    bool operator==(const CalcModeCorrections&) const = default;

    // The values of the mode's current method; those of another mode than theirs stay at rest.
    static CalcModeCorrections Of(QelMode* mode);
    static bool HasBeamCorrections(int modeId) { return modeId == 15; }
    static bool HasRationalFunction(int modeId) { return modeId == 4 || modeId == 5 || modeId == 15 || modeId == 16; }
    // The Si-W and S-Mo entries of a beam index's overlap table (region codes as the table's).
    void AddOverlaps(int beamIndex, std::map<std::string, std::pair<double, double>>& table) const;
};

// One beam's relative intensities for the rational function: each region's intensity relative
// to the pure element (in the order of `regions`, its element's atomic number) and the model of
// the beam.
struct CalcRationalBeam {
    const CXrfModel* model = nullptr;
    std::vector<int> regions;
    std::vector<double> relative;
};

// The rows (each from its beam, `beamOf`) by the rational function: the relative intensities
// of the detected rows solved together with coefficients a_ij = (C_i / R_i - 1) / C_j of the
// model's binary of i and j in the proportion the rows (the FP reading) give them, then scaled to the sum the rows had (the method's balance or
// normalisation); rows below their limit keep their FP reading and stay out of the matrix. The
// errors and limits of the detected rows follow their readings' scale. False (rows untouched) when the system cannot be solved.
QUELVA_EXPORT bool ApplyRationalFunction(const std::vector<CalcRationalBeam>& beams, const std::vector<std::size_t>& beamOf,
                                         std::vector<ElementConcentration>& rows);

// The method's corrections of a test's readings after its FP calculation, each by the factor
// table of the beam the element is read from (region line code to two numbers; percent are mass
// percent):
// - Compton ("Луч-Комптон"): the light-matrix calibration of an element by Compton
//   normalisation: its net rate over the net rate of the anode's Compton peak in the same
//   spectrum, times the factor (percent per unit of that ratio), plus the offset (percent); it
//   replaces the FP reading.
// - Cl exponential ("ClExp"): the absorption that chlorine adds in polymers and oils: the reading
//   times exp(factor x (Cl - offset)), with the sample's chlorine in percent; nothing while the
//   chlorine stays at or below the offset.
// - Low-Pb solder ("Низк.Содерж.Pb"): a reading below 1 % (lead in lead-free solder) is taken
//   times the factor; a main constituent stays.
// - Surface ("Surface-Beam"): the calibration of surface measurements (coatings, small spots):
//   the reading times the factor plus the offset (percent).
// A factor that is not a positive number leaves its element alone. Errors and limits follow the
// reading's scale.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementConcentration.h"
#include "platform/Types.h"
#include <cstddef>
#include <vector>

class CCalculationModule;
class CSensitivityCalibration;
class CXrfModel;

struct CalcCorrectedBeam {
    int beam = 0;  // the method's beam index
    const CSensitivityCalibration* calibration = nullptr;
    const CalcSpectrum* spectrum = nullptr;
    const CXrfModel* model = nullptr;
};

// `beamOf` gives each row's place in `beams`. The chlorine the Cl correction takes is the
// sample's reading before any of these corrections.
QUELVA_EXPORT void ApplyMethodCorrections(const CCalculationModule& method, const std::vector<CalcCorrectedBeam>& beams,
                                          const std::vector<std::size_t>& beamOf, std::vector<ElementConcentration>& rows);

// Below this mass fraction the low-Pb solder factors apply.
inline constexpr double kLowContentFraction = 0.01;


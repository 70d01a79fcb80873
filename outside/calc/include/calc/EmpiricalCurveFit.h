// The empirical curve of a calibration: a weighted least-squares line or parabola through the
// standards' (assay, rate) points, its predicted rate and its inverse, the concentration.
#pragma once
#include "platform/Types.h"
#include <vector>

namespace calc {

enum EmpiricalFitStatus { kEmpiricalFitOk = 0, kEmpiricalFitSingular = 1, kEmpiricalFitTooFewPoints = 2 };

// Coefficients c0 (offset), c1 and, for a quadratic, c2 of y = c0 + c1 x + c2 x². Each point is
// weighted by 1 / error² when every error is positive, else all weigh the same. zeroOffset holds
// c0 at 0 (the curve passes through the origin). Status 2 with fewer points than coefficients
// (always below two), 1 when the points cannot fix them (all at one assay).
QUELVA_EXPORT std::vector<double> FitEmpiricalCurve(const std::vector<double>& x, const std::vector<double>& y,
                                                    const std::vector<double>& error, bool linear,
                                                    bool zeroOffset, int& status);

// y at x; a missing coefficient counts as 0 (a linear curve ignores c2).
QUELVA_EXPORT double PredictEmpiricalRate(const std::vector<double>& coefficients, double x, bool linear);

// The x ≥ 0 at which the curve gives y (the root nearer the curve's rising branch for a
// parabola); false when the curve never reaches y there or is flat.
QUELVA_EXPORT bool InvertEmpiricalRate(const std::vector<double>& coefficients, double y, bool linear, double& x);

}  // namespace calc

// The lead-paint reading of a spectrum: the areal density of lead in the paint under the window
// (mg/cm2) from the Pb L-alpha and L-beta lines, its error and its class against the action level.
//
// The net counts of the Pb L-alpha, L-beta and L-gamma groups (with Zn K and a quadratic
// background) come from a weighted least-squares fit of 8-16.5 keV. Each group reads a thin-layer
// areal density through the beam's physics (a lead film's response per mg/cm2), times its
// surface constant (calibration on a 1.0 mg/cm2 film). Lead's own absorption in thicker layers is
// undone along the film's saturation curve, its attenuation scaled by the saturation constant of
// the line (K1 L-alpha, K2 L-beta, K3 L-gamma). With a shielding table of two or more points
// (the relative La, Lb, Lg responses of a lead layer under growing cover, point by point), the
// measured La/Lb ratio locates the cover between two points and each reading is divided by its
// line's response there. The reading is the error-weighted mean of the L-alpha and L-beta ones.
#pragma once
#include "calc/CalcRCLeadPaint.h"
#include "interfaces/QelMode.h"
#include "simulator/SpectrumSynthesizer.h"

namespace leadpaint {

// The system value of the action level (mg/cm2), and the level while none is set.
constexpr int kActionLevelValue = 4002;
constexpr float kDefaultActionLevel = 1.0f;
// The system value of the test end: 0 ends when the class is decided, 1 at the set time.
constexpr int kTestEndValue = 4003;

// Classes as the lead-paint mode names them.
constexpr int kNegative = 0;
constexpr int kPositive = 1;
constexpr int kInconclusive = 3;
constexpr int kAboveRange = 7;
// Readings above this are beyond the L lines' saturation.
constexpr double kRangeMgPerCm2 = 10.0;

struct Reading {
    bool valid = false;
    double value = 0.0;  // mg/cm2
    double sigma = 0.0;  // 1 sigma, mg/cm2
    int leadClass = kInconclusive;
    // The L-alpha and L-beta readings apart (mg/cm2, 1 sigma): lead on the surface reads the same
    // in both, lead in a bulk reads less in the more absorbed L-alpha.
    double alpha = 0.0, alphaSigma = 0.0, beta = 0.0, betaSigma = 0.0;
};

// The mode's nSigma of the class decision ("NSigmaLOD", 2 when unset).
double NSigmaOf(QelMode& mode);

Reading Read(const sim::SimulatedSpectrum& spectrum, const sim::BeamSettings& beam,
             const sim::SpectrumSynthesizer& instrument, const CCalcRCLeadPaint& routine, double actionLevel,
             double nSigma);

// The class of a reading against the action level at nSigma standard deviations.
int ClassOf(double value, double sigma, double actionLevel, double nSigma);

}  // namespace leadpaint

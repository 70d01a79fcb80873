// An empirical curve fitted to simulated standards recovers the simulator's own sensitivity.
#include "calc/EmpiricalCurveFit.h"
#include "calc/EmpiricalRates.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Copper in a carbon matrix, dilute enough that the matrix barely changes with it.
sim::ReferenceSample CopperIn(double percent) {
    return {"Cu standard", "polymer", {{29, percent / 100.0}, {6, 1.0 - percent / 100.0}}};
}

struct LineFit {
    double slope = 0, slopeError = 0;
};

// The weighted line's slope and its standard error (from the normal equations).
LineFit FitLine(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& e) {
    int status = -1;
    const std::vector<double> c = calc::FitEmpiricalCurve(x, y, e, true, false, status);
    EXPECT_EQ(status, calc::kEmpiricalFitOk);
    double sw = 0, swx = 0, swxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 1.0 / (e[i] * e[i]);
        sw += w, swx += w * x[i], swxx += w * x[i] * x[i];
    }
    return {c.size() == 2 ? c[1] : 0.0, std::sqrt(sw / (sw * swxx - swx * swx))};
}

}  // namespace

TEST(EmpiricalCurveSimulation, AFitOfThreeStandardsRecoversTheSimulatorsSensitivity) {
    const sim::SpectrumSynthesizer synthesizer;
    const sim::BeamSettings beam{40.0, 10.0, 30.0};
    const std::vector<double> percents = {0.1, 0.3, 0.6};
    std::mt19937_64 rng(2026);
    std::vector<double> measured, errors, expected, expectedErrors;
    for (double p : percents) {
        EmpiricalRate rate;
        const CalcSpectrum spectrum = sim::PureElementCalibration::ToCalc(synthesizer.Measure(CopperIn(p), beam, rng));
        ASSERT_TRUE(EmpiricalElementRate(spectrum, 29, 1, false, false, rate));
        measured.push_back(rate.value);
        errors.push_back(rate.error);
        // The simulator's own, noise-free answer for the same standard.
        CalcSpectrum truth = spectrum;
        const std::vector<double> mean = synthesizer.Expected(CopperIn(p), beam);
        truth.counts.assign(mean.begin(), mean.end());
        ASSERT_TRUE(EmpiricalElementRate(truth, 29, 1, false, false, rate));
        expected.push_back(rate.value);
        expectedErrors.push_back(rate.error);
    }
    const LineFit truth = FitLine(percents, expected, expectedErrors);
    // In the light matrix Cu absorbs its own radiation: the sensitivity falls as Cu rises, by
    // less than a quarter over these standards.
    for (std::size_t i = 1; i < percents.size(); ++i) {
        EXPECT_LT(expected[i] / percents[i], expected[i - 1] / percents[i - 1]) << percents[i];
        EXPECT_GT(expected[i] / percents[i], 0.75 * expected[0] / percents[0]) << percents[i];
    }
    const LineFit fit = FitLine(percents, measured, errors);
    EXPECT_GT(fit.slopeError, 0.0);
    EXPECT_LT(fit.slopeError, 0.1 * fit.slope) << "the standards fix the slope";
    EXPECT_NEAR(fit.slope, truth.slope, 3.0 * fit.slopeError);
}

// Sensitivity calibration from pure-element spectra and concentrations with errors and limits.
#include "CalcTestSpectra.h"
#include "calc/SensitivityCalibration.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Cr, Mn and Fe: Cr Kb lies on Mn Ka, Mn Kb on Fe Ka.
const std::vector<int> kElements = {24, 25, 26, 28};

// Feeds one noise-free pure spectrum per element and then calls Finish, the order that leaves the
// calibration usable. The checks are EXPECT and not ASSERT because an ASSERT can only be used in a
// function that returns void.
CSensitivityCalibration Calibrated() {
    CSensitivityCalibration cal;
    cal.SetElements(kElements);
    for (int z : kElements)
        EXPECT_TRUE(cal.AddPureElementSpectrum(z, calctest::Mixture({{z, 1.0}}, 100.0, 5.0)));
    std::string error;
    EXPECT_TRUE(cal.Finish(error)) << error;
    return cal;
}

}  // namespace

TEST(SensitivityCalibration, OverlappingLinesAreSeparated) {
    CSensitivityCalibration cal = Calibrated();
    // Mn is the hard case: its 0.02 sits between 0.18 Cr and 0.70 Fe, whose lines overlap it. The
    // spectrum carries no noise, so the tolerance can be as tight as 1e-6.
    std::map<int, double> truth = {{24, 0.18}, {25, 0.02}, {26, 0.70}, {28, 0.10}};
    std::vector<ElementConcentration> result = cal.Quantify(calctest::Mixture(truth, 10.0, 5.0));
    // Must stop the test here, since the loop below would pass without checking anything on an
    // empty result.
    ASSERT_EQ(result.size(), kElements.size());
    for (const ElementConcentration& e : result) {
        EXPECT_NEAR(e.fraction, truth[e.z], 1e-6) << e.symbol;
        EXPECT_FALSE(e.belowLod) << e.symbol;
    }
}

TEST(SensitivityCalibration, NoisyConcentrationsScatterAsTheirTwoSigmaErrorsSay) {
    CSensitivityCalibration cal = Calibrated();
    std::map<int, double> truth = {{24, 0.18}, {25, 0.02}, {26, 0.70}, {28, 0.10}};
    CalcSpectrum clean = calctest::Mixture(truth, 2.0, 5.0);
    int within = 0, total = 0;
    // Fixed seeds make the scatter repeatable. With four elements per spectrum, 50 seeds give 200
    // readings.
    for (unsigned seed = 1; seed <= 50; ++seed) {
        for (const ElementConcentration& e : cal.Quantify(calctest::WithNoise(clean, seed))) {
            ++total;
            within += std::fabs(e.fraction - truth[e.z]) <= e.error2s;
            // error2s is already two sigma, so this bounds a single reading at four sigma.
            EXPECT_LE(std::fabs(e.fraction - truth[e.z]), 2.0 * e.error2s) << e.symbol << " seed " << seed;
        }
    }
    // 2 sigma covers about 95 %.
    EXPECT_GE(within, total * 88 / 100);
    // The upper bound catches errors reported too large. With 200 readings the accepted count runs
    // from 176 to 198.
    EXPECT_LE(within, total * 99 / 100);
}

TEST(SensitivityCalibration, AnAbsentElementReadsBelowItsDetectionLimit) {
    CSensitivityCalibration cal = Calibrated();
    std::vector<ElementConcentration> result =
        cal.Quantify(calctest::WithNoise(calctest::Mixture({{26, 0.9}, {28, 0.1}}, 10.0, 50.0), 3));
    for (const ElementConcentration& e : result) {
        EXPECT_GT(e.lod, 0.0) << e.symbol;
        // Cr and Mn are in the calibration but not in this spectrum, so noise alone makes up their
        // readings.
        if (e.z == 24 || e.z == 25) {
            EXPECT_TRUE(e.belowLod) << e.symbol << " " << e.fraction << " lod " << e.lod;
            EXPECT_LT(e.lod, 0.01) << e.symbol;
        }
    }
    // More continuum, higher limit.
    std::vector<ElementConcentration> noisy =
        cal.Quantify(calctest::Mixture({{26, 0.9}, {28, 0.1}}, 10.0, 500.0));
    // Both results start with the same element. Counting noise grows with the square root of the
    // background, so ten times the continuum suggests about 3.2 times the limit, and 2 leaves a
    // margin.
    EXPECT_GT(noisy[0].lod, 2.0 * result[0].lod);
}

TEST(SensitivityCalibration, RefusesIncompleteOrUnusableInput) {
    CSensitivityCalibration cal;
    std::string error;
    // Without a set of elements there is nothing to finish.
    EXPECT_FALSE(cal.Finish(error));
    // The repeated 26 counts once, and 0 and 200 are dropped as no usable elements, which leaves
    // regions for 26 and 28.
    cal.SetElements({26, 26, 0, 200, 28});
    ASSERT_EQ(cal.Regions().size(), 2u);
    EXPECT_FALSE(cal.AddPureElementSpectrum(24, calctest::Mixture({{24, 1.0}}, 10.0, 1.0)));  // not in the set
    // A rate needs a live time to divide by, so zero must be refused.
    CalcSpectrum noTime = calctest::Mixture({{26, 1.0}}, 10.0, 1.0);
    noTime.liveTimeSeconds = 0.0;
    EXPECT_FALSE(cal.AddPureElementSpectrum(26, noTime));
    EXPECT_TRUE(cal.AddPureElementSpectrum(26, calctest::Mixture({{26, 1.0}}, 10.0, 1.0)));
    // Fe has its spectrum but Ni has none; the message must name the missing element.
    EXPECT_FALSE(cal.Finish(error));
    EXPECT_NE(error.find("Ni"), std::string::npos) << error;
    EXPECT_TRUE(cal.Quantify(calctest::Mixture({{26, 1.0}}, 10.0, 1.0)).empty());
    // A "pure" spectrum without its element's peak cannot be used.
    EXPECT_TRUE(cal.AddPureElementSpectrum(28, calctest::Mixture({}, 10.0, 1.0)));
    // The peakless Ni spectrum is accepted when added and makes only Finish fail, so callers have
    // to check both results.
    EXPECT_FALSE(cal.Finish(error));
    EXPECT_FALSE(cal.IsReady());
}

TEST(SensitivityCalibration, SensitivityIsTheNetRateOfThePureElement) {
    CSensitivityCalibration cal = Calibrated();
    // Most of Ka1+Ka2 lies within +-1 FWHM of the doublet.
    double s = cal.Sensitivity(26);
    // The accepted band is 45000 to 80000.
    EXPECT_GT(s, 0.9 * 5.0e4);
    EXPECT_LT(s, 1.6 * 5.0e4);
    // An element outside the set answers exactly zero.
    EXPECT_EQ(cal.Sensitivity(29), 0.0);
}

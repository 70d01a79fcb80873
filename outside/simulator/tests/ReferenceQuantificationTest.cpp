// The simulated instrument and the calculation library together: concentrations computed from
// the spectra of every reference sample agree with its true composition within their errors.
#include "calc/CalcSpectrum.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using sim::PureElementCalibration;

class ReferenceQuantification : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        calibration_ = new CSensitivityCalibration(synth_.Detector().fwhmAtMnKaKeV);
        std::string error;
        ASSERT_TRUE(PureElementCalibration::Build(synth_, {40.0, 10.0, 30.0}, *calibration_, error)) << error;
        ASSERT_EQ(calibration_->Regions().size(), PureElementCalibration::MeasuredElements().size());
    }
    static void TearDownTestSuite() { delete calibration_; }

    static inline sim::SpectrumSynthesizer synth_;
    static inline CSensitivityCalibration* calibration_ = nullptr;
};

CalcSpectrum ExpectedSpectrum(const sim::SpectrumSynthesizer& synth, const sim::ReferenceSample& sample,
                              const sim::BeamSettings& beam) {
    CalcSpectrum c;
    c.counts = synth.Expected(sample, beam);
    c.offsetKeV = synth.Detector().offsetKeV;
    c.gainKeV = synth.Detector().gainKeV;
    c.liveTimeSeconds = beam.liveTimeSeconds;
    return c;
}

// Without noise, what is left is the method's own bias: well inside the counting error.
TEST_F(ReferenceQuantification, TheMethodAddsNoBiasBeyondHalfTheCountingError) {
    sim::BeamSettings beam{40.0, 10.0, 30.0};
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
        SCOPED_TRACE(sample.name);
        for (const ElementConcentration& e : calibration_->Quantify(ExpectedSpectrum(synth_, sample, beam)))
            EXPECT_LE(std::fabs(e.fraction - sample.FractionOf(e.z)), 0.5 * e.error2s) << e.symbol;
    }
}

TEST_F(ReferenceQuantification, EveryReferenceSampleComesBackWithinItsErrors) {
    std::mt19937_64 rng(2024);
    sim::BeamSettings beam{40.0, 10.0, 30.0};
    int within = 0, total = 0;
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<ElementConcentration> result = calibration_->Quantify(PureElementCalibration::ToCalc(synth_.Measure(sample, beam, rng)));
        ASSERT_EQ(result.size(), calibration_->Regions().size());
        for (const ElementConcentration& e : result) {
            double truth = sample.FractionOf(e.z);
            EXPECT_GT(e.error2s, 0.0) << e.symbol;
            // Every value within twice its 2-sigma error; about 95 % within it.
            EXPECT_LE(std::fabs(e.fraction - truth), 2.0 * e.error2s) << e.symbol;
            ++total;
            within += std::fabs(e.fraction - truth) <= e.error2s;
            if (truth >= 0.001) {
                EXPECT_FALSE(e.belowLod) << e.symbol;
            }
        }
    }
    EXPECT_GE(within, total * 90 / 100) << within << " of " << total;
}

}  // namespace

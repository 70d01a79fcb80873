// The simulated instrument and the calculation library together: concentrations computed from
// the spectra of every reference sample agree with its true composition within their errors.
#include "calc/CalcSpectrum.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

const std::vector<int> kMeasured = {11, 12, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                    35, 38, 40, 41, 42, 47, 48, 50, 79, 80, 82};

CalcSpectrum ToCalc(const sim::SimulatedSpectrum& s) {
    CalcSpectrum c;
    c.counts.assign(s.counts.begin(), s.counts.end());
    c.offsetKeV = s.offsetKeV;
    c.gainKeV = s.gainKeV;
    c.liveTimeSeconds = s.liveTimeSeconds;
    return c;
}

class ReferenceQuantification : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        calibration_ = new CSensitivityCalibration(synth_.Detector().fwhmAtMnKaKeV);
        calibration_->SetElements(kMeasured);
        std::mt19937_64 rng(7);
        sim::BeamSettings pureBeam{40.0, 10.0, 200.0};
        for (int z : kMeasured)
            ASSERT_TRUE(calibration_->AddPureElementSpectrum(
                z, ToCalc(synth_.Measure(sim::ReferenceSampleSet::PureElement(z), pureBeam, rng))));
        std::string error;
        ASSERT_TRUE(calibration_->Finish(error)) << error;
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
        std::vector<ElementConcentration> result = calibration_->Quantify(ToCalc(synth_.Measure(sample, beam, rng)));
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

// The simulated instrument and the calculation library together: concentrations computed from
// the spectra of every reference sample agree with its true composition within their errors.
#include "calc/CalcSpectrum.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "calc/XrfPhysics.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {

using sim::PureElementCalibration;

class ReferenceQuantification : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        calibration_ = new CSensitivityCalibration(synth_.Detector().fwhmAtMnKaKeV);
        std::string error;
        ASSERT_TRUE(PureElementCalibration::Build(synth_, Beam(), *calibration_, error)) << error;
        ASSERT_EQ(calibration_->Regions().size(), PureElementCalibration::MeasuredElements().size());
    }
    static void TearDownTestSuite() { delete calibration_; }
    static sim::BeamSettings Beam() { return {40.0, 10.0, 30.0}; }

    // The calibration's relative intensities turned into concentrations as the sample's kind
    // asks: alloys normalised, soil with an oxygen balance, polymers with the balance the
    // Compton-to-Rayleigh ratio picks.
    static bool Concentrations(const sim::ReferenceSample& sample, const CalcSpectrum& spectrum,
                               std::vector<ElementConcentration>& rows, std::string& error, int maxIterations = 20) {
        rows = calibration_->Quantify(spectrum);
        const auto model = synth_.Model(Beam());
        XrfFpSettings settings;
        settings.maxIterations = maxIterations;
        if (sample.kind == "soil" || sample.kind == "polymer") {
            settings.normalise = false;
            settings.SetBalance(sample.kind == "soil" ? 8 : kXrfLightElementZ);
            settings.comptonToRayleigh = XrfMeasuredComptonToRayleigh(*model, spectrum);
        }
        return XrfQuantifyRows(*model, settings, rows, error);
    }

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
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<ElementConcentration> rows;
        std::string error;
        ASSERT_TRUE(Concentrations(sample, ExpectedSpectrum(synth_, sample, Beam()), rows, error)) << error;
        for (const ElementConcentration& e : rows)
            EXPECT_LE(std::fabs(e.fraction - sample.FractionOf(e.z)), 0.5 * e.error2s) << e.symbol;
    }
}

TEST_F(ReferenceQuantification, EveryReferenceSampleComesBackWithinItsErrors) {
    std::mt19937_64 rng(2024);
    int within = 0, total = 0;
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
        SCOPED_TRACE(sample.name);
        std::vector<ElementConcentration> result;
        std::string error;
        ASSERT_TRUE(Concentrations(sample, PureElementCalibration::ToCalc(synth_.Measure(sample, Beam(), rng)), result, error))
            << error;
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
namespace {
TEST_F(ReferenceQuantification, DISABLED_Dump) {
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
        std::vector<ElementConcentration> raw = calibration_->Quantify(ExpectedSpectrum(synth_, sample, Beam()));
        std::vector<ElementConcentration> rows;
        std::string error;
        bool ok = Concentrations(sample, ExpectedSpectrum(synth_, sample, Beam()), rows, error);
        printf("%s ok %d %s CR %g\n", sample.name.c_str(), ok, error.c_str(), XrfMeasuredComptonToRayleigh(*synth_.Model(Beam()), ExpectedSpectrum(synth_, sample, Beam())));
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::fabs(rows[i].fraction - sample.FractionOf(rows[i].z)) > 0.5 * rows[i].error2s)
                printf("  %s R %.5f c %.5f true %.5f err2s %.5f\n", rows[i].symbol.c_str(), raw[i].fraction, rows[i].fraction, sample.FractionOf(rows[i].z), rows[i].error2s);
    }
}
}  // namespace

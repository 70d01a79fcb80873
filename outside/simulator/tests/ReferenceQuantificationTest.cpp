// The simulated instrument and the calculation library together: concentrations computed from
// the spectra of every reference sample agree with its true composition within their errors.
#include "calc/CalcRCSherman.h"
#include "calc/CalcSpectrum.h"
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "calc/XrfPhysics.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <algorithm>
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

    // How a sample's rest is taken: alloys normalised to 100 %, light matrices with the light
    // elements (H to Ne) the sample declares as its balance, or with the balance the
    // Compton-to-Rayleigh ratio picks from polymer and oxide.
    enum class Balance { Declared, FromScatter };
    static XrfFpSettings SettingsFor(const sim::ReferenceSample& sample, Balance how, int maxIterations = 20) {
        XrfFpSettings settings;
        settings.maxIterations = maxIterations;
        if (sample.kind != "soil" && sample.kind != "polymer")
            return settings;
        settings.normalise = false;
        if (how == Balance::FromScatter) {
            settings.SetBalance(kXrfLightElementZ);
            return settings;
        }
        double light = 0.0;
        for (const sim::ElementFraction& e : sample.elements)
            if (e.z <= 10)
                light += e.massFraction;
        for (const sim::ElementFraction& e : sample.elements)
            if (e.z <= 10)
                settings.balance.push_back({e.z, e.massFraction / light});
        return settings;
    }
    static bool Concentrations(const sim::ReferenceSample& sample, const CalcSpectrum& spectrum,
                               std::vector<ElementConcentration>& rows, std::string& error,
                               Balance how = Balance::Declared, int maxIterations = 20) {
        return calibration_->QuantifyFp(spectrum, *synth_.Model(Beam()), SettingsFor(sample, how, maxIterations), rows,
                                        error);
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
        // A painted layer on a substrate is no bulk sample for the bulk calculation.
        if (sample.layerMgPerCm2 > 0.0) continue;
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
        // A painted layer on a substrate is no bulk sample for the bulk calculation.
        if (sample.layerMgPerCm2 > 0.0) continue;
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
            // Na is barely excited at 40 kV and its line barely leaves the soil: its limit is high.
            if (truth >= 0.001 && e.z > 11) {
                EXPECT_FALSE(e.belowLod) << e.symbol;
            }
        }
    }
    EXPECT_GE(within, total * 90 / 100) << within << " of " << total;
}

// Twenty runs of every shipped sample: its main elements within 2 % of their value in every
// run, minor and trace elements within their reported 2-sigma in at least 16 of 20. The 2-sigma
// of an honest error covers 95 % of runs; 15 or fewer of 20 would happen once in 300 samples.
TEST_F(ReferenceQuantification, TwentyRunsOfEverySampleStayWithinTheirLimits) {
    constexpr int kRuns = 20;
    struct Case {
        const char* sample;
        std::vector<int> mains;
    } cases[] = {
        {"SS 316", {26, 24, 28}}, {"Brass C360", {29, 30}}, {"Ti-6Al-4V", {22}}, {"Inconel 625", {28, 24}},
        {"Soil SL-1", {14}},      {"PE RoHS", {}},          {"Gold 18K", {79, 29}},
    };
    for (const Case& c : cases) {
        const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(c.sample);
        ASSERT_NE(sample, nullptr) << c.sample;
        SCOPED_TRACE(sample->name);
        std::map<int, int> within;  // minor and trace elements: runs within 2 sigma
        std::mt19937_64 rng(100);
        for (int run = 0; run < kRuns; ++run) {
            std::vector<ElementConcentration> rows;
            std::string error;
            ASSERT_TRUE(Concentrations(*sample, PureElementCalibration::ToCalc(synth_.Measure(*sample, Beam(), rng)), rows,
                                       error))
                << error;
            for (const ElementConcentration& e : rows) {
                const double truth = sample->FractionOf(e.z);
                if (std::find(c.mains.begin(), c.mains.end(), e.z) != c.mains.end())
                    EXPECT_NEAR(e.fraction, truth, 0.02 * truth) << e.symbol << " run " << run;
                else if (truth > 0.0)
                    within[e.z] += std::fabs(e.fraction - truth) <= e.error2s;
            }
        }
        for (const auto& [z, n] : within)
            EXPECT_GE(n, kRuns * 8 / 10) << CElementLines::Symbol(z) << ": " << n << " of " << kRuns;
    }
}

// The ratio of the tube line's Compton and Rayleigh peaks tells a polymer from an oxide: the
// balance it picks gives the elements right, where the other balance would not.
TEST_F(ReferenceQuantification, TheScatterRatioPicksThePolymerOrOxideBalance) {
    struct Case {
        const char* sample;
        int z;
        int wrongBalance;  // the Compton element of the other choice
    } cases[] = {{"PE RoHS", 82, 8}, {"PE RoHS", 35, 8}, {"Soil SL-1", 14, 6}, {"Soil SL-1", 26, 6}};
    for (const Case& c : cases) {
        const sim::ReferenceSample& sample = *sim::ReferenceSampleSet::Shipped().Find(c.sample);
        SCOPED_TRACE(sample.name + " " + CElementLines::Symbol(c.z));
        const CalcSpectrum spectrum = ExpectedSpectrum(synth_, sample, Beam());
        const double truth = sample.FractionOf(c.z);
        auto value = [&](const XrfFpSettings& settings) {
            std::vector<ElementConcentration> rows;
            std::string error;
            EXPECT_TRUE(calibration_->QuantifyFp(spectrum, *synth_.Model(Beam()), settings, rows, error)) << error;
            for (const ElementConcentration& e : rows)
                if (e.z == c.z)
                    return e.fraction;
            return -1.0;
        };
        EXPECT_NEAR(value(SettingsFor(sample, Balance::FromScatter)), truth, 0.02 * truth);
        XrfFpSettings wrong = SettingsFor(sample, Balance::FromScatter);
        wrong.SetBalance(c.wrongBalance);
        EXPECT_GT(std::fabs(value(wrong) - truth), 0.1 * truth);
    }
}

// A quantification that does not converge within the routine's iteration limit fails: no
// concentrations come back, only the reason.
TEST_F(ReferenceQuantification, AnIterationLimitTooLowFailsTheQuantification) {
    const sim::ReferenceSample& steel = *sim::ReferenceSampleSet::Shipped().Find("SS 316");
    const CalcSpectrum spectrum = ExpectedSpectrum(synth_, steel, Beam());
    for (int limit : {0, 1, 2}) {
        std::vector<ElementConcentration> rows(3);
        std::string error;
        EXPECT_FALSE(Concentrations(steel, spectrum, rows, error, Balance::Declared, limit)) << limit;
        EXPECT_TRUE(rows.empty());
        EXPECT_NE(error.find("did not converge within " + std::to_string(limit)), std::string::npos) << error;
    }
    std::vector<ElementConcentration> rows;
    std::string error;
    XrfFpSettings settings = XrfFpSettings::FromSherman(CCalcRCSherman());
    EXPECT_TRUE(calibration_->QuantifyFp(spectrum, *synth_.Model(Beam()), settings, rows, error)) << error;
}

}  // namespace

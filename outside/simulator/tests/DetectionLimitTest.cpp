// Detection limits of the simulated instrument's results: an absent element reaches its 3-sigma
// limit as rarely as counting statistics say, also where a neighbour's line is subtracted from
// its region, and the limit a light matrix gives agrees with a hand calculation.
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {

using sim::PureElementCalibration;

// The shipped modes' first beams: alloys, and the soil and RoHS modes.
const sim::BeamSettings kAlloyBeam{40.0, 10.0, 10.0};
const sim::BeamSettings kLightMatrixBeam{50.0, 20.0, 30.0};

const sim::BeamSettings& BeamFor(const sim::ReferenceSample& sample) {
    return sample.kind == "soil" || sample.kind == "polymer" ? kLightMatrixBeam : kAlloyBeam;
}

// As the modes quantify: alloys normalised, light matrices with their balance.
XrfFpSettings SettingsFor(const sim::ReferenceSample& sample) {
    XrfFpSettings settings;
    if (sample.kind == "polymer" || sample.kind == "soil") {
        settings.normalise = false;
        settings.SetBalance(sample.kind == "soil" ? 8 : 6);
    }
    return settings;
}

class DetectionLimits : public ::testing::Test {
protected:
    static const CSensitivityCalibration& Calibration(const sim::BeamSettings& beam) {
        static std::map<std::pair<double, double>, std::unique_ptr<CSensitivityCalibration>> cache;
        auto& slot = cache[{beam.kV, beam.uA}];
        if (!slot) {
            slot = std::make_unique<CSensitivityCalibration>(synth_.Detector().fwhmAtMnKaKeV);
            std::string error;
            EXPECT_TRUE(PureElementCalibration::Build(synth_, beam, *slot, error)) << error;
        }
        return *slot;
    }

    struct Runs {
        // Per element: runs at or above the limit, and the concentrations in units of their sigma.
        std::map<int, int> detected;
        std::map<int, std::vector<double>> zScores;
        int absentRuns = 0;
        int absentDetected = 0;
    };

    // The sample's runs, once per sample: the expected spectrum is synthesised once and only its
    // counting noise is drawn for each seed.
    static const Runs& RunsOf(const sim::ReferenceSample& sample) {
        static std::map<std::string, Runs> cache;
        if (auto it = cache.find(sample.name); it != cache.end())
            return it->second;
        Runs& runs = cache[sample.name];
        const sim::BeamSettings& beam = BeamFor(sample);
        const CSensitivityCalibration& calibration = Calibration(beam);
        CalcSpectrum expected;
        expected.counts = synth_.Expected(sample, beam);
        expected.gainKeV = synth_.Detector().gainKeV;
        expected.offsetKeV = synth_.Detector().offsetKeV;
        expected.liveTimeSeconds = beam.liveTimeSeconds;
        CalcSpectrum measured = expected;
        const std::shared_ptr<const CXrfModel> model = synth_.Model(beam);
        const auto matrixOf = CSensitivityCalibration::FpMatrix(model, SettingsFor(sample));
        std::vector<ElementConcentration> rows;
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            std::mt19937_64 rng(seed);
            for (std::size_t i = 0; i < expected.counts.size(); ++i)
                measured.counts[i] = expected.counts[i] > 0.0
                                         ? static_cast<double>(std::poisson_distribution<long long>(expected.counts[i])(rng))
                                         : 0.0;
            rows = calibration.Quantify(measured, *model, matrixOf, beam.uA);
            for (const ElementConcentration& e : rows) {
                if (sample.FractionOf(e.z) > 0.0)
                    continue;
                ++runs.absentRuns;
                runs.absentDetected += !e.belowLod;
                runs.detected[e.z] += !e.belowLod;
                runs.zScores[e.z].push_back(e.lod > 0.0 ? 3.0 * e.fraction / e.lod : 0.0);
            }
        }
        return runs;
    }

    static constexpr int kSeeds = 1000;
    static inline sim::SpectrumSynthesizer synth_;
};

const sim::ReferenceSample& Sample(const char* name) {
    const sim::ReferenceSample* s = sim::ReferenceSampleSet::Shipped().Find(name);
    EXPECT_NE(s, nullptr) << name;
    return *s;
}

// Each of these sits under a line the calculation subtracts: Cr Kb under Mn Ka, V Kb under Cr Ka,
// Mo La under S Ka. Their limits used to leave that line's counting noise out.
TEST_F(DetectionLimits, AnAbsentElementUnderAnOverlapIsDetectedAsRarelyAsThreeSigmaAllows) {
    struct Case {
        const char* sample;
        const char* element;
    };
    for (const Case& c : {Case{"Inconel 625", "Mn"}, Case{"Ti-6Al-4V", "Cr"}, Case{"SS 316", "S"}}) {
        SCOPED_TRACE(std::string(c.sample) + " " + c.element);
        const Runs& runs = RunsOf(Sample(c.sample));
        const int z = CElementLines::AtomicNumber(c.element);
        ASSERT_EQ(runs.zScores.at(z).size(), static_cast<std::size_t>(kSeeds));
        // 0.13 % expected: 4 of 1,000 is the 0.4 % bound.
        EXPECT_LE(runs.detected.at(z), 4);
        // The concentration scatters around zero by the sigma its limit is made of.
        double mean = 0.0, square = 0.0;
        for (double score : runs.zScores.at(z)) {
            mean += score;
            square += score * score;
        }
        mean /= kSeeds;
        const double sd = std::sqrt(square / kSeeds - mean * mean);
        EXPECT_LT(std::fabs(mean), 0.15);
        EXPECT_GT(sd, 0.9);
        EXPECT_LT(sd, 1.1);
    }
}

TEST_F(DetectionLimits, TheSampleSetsAbsentElementsAreDetectedInAboutOnePermilleOfRuns) {
    int runs = 0, detected = 0;
    for (const sim::ReferenceSample& sample : sim::ReferenceSampleSet::Shipped().Samples()) {
        // A painted layer on a substrate is no bulk sample for the bulk calculation.
        if (sample.layerMgPerCm2 > 0.0) continue;
        const Runs& r = RunsOf(sample);
        runs += r.absentRuns;
        detected += r.absentDetected;
        // No absent element of any sample is anywhere near the faulty rates of several percent.
        for (const auto& [z, count] : r.detected)
            EXPECT_LE(count, 8) << sample.name << " " << CElementLines::Symbol(z);
    }
    ASSERT_GT(runs, 50 * kSeeds);
    const double rate = static_cast<double>(detected) / runs;
    EXPECT_GE(rate, 0.0005) << detected << " of " << runs;
    EXPECT_LE(rate, 0.004) << detected << " of " << runs;
}

}  // namespace

namespace {

// The polymer mode's first beam (50 kV, 20 µA, 30 s), open and with the mode's molybdenum
// filter as the filter wheel holds it, which takes the tube's continuum just above Cd K-alpha out
// of the Compton background and passes what excites Cd's K shell (above 26.7 keV) ten times better.
TEST_F(DetectionLimits, CdInPolyethyleneIsDetectableWellBelowTheRohsLimit) {
    // By L-alpha at 3.1 keV (among K K-alpha and Ag L-alpha, and mostly absorbed) Cd cannot
    // reach its limit; its K-alpha is the line for a 50 kV beam.
    if (!CElementLines::MeasuredByK(48))
        GTEST_SKIP() << "Cd is measured by its L-alpha line";
    const sim::ReferenceSample& polymer = Sample("PE RoHS");
    sim::ReferenceSample withoutCd = polymer;
    for (sim::ElementFraction& e : withoutCd.elements)
        if (e.z == 48)
            e.z = 6;  // the same fraction of polymer instead
    const double cd = polymer.FractionOf(48);
    for (const XrfFilter& filter : {XrfFilter{}, *sim::FilterNamed("Mo")}) {
        SCOPED_TRACE(filter.z);
        const sim::BeamSettings beam{50.0, 20.0, 30.0, filter};
        CSensitivityCalibration calibration(synth_.Detector().fwhmAtMnKaKeV);
        std::string error;
        ASSERT_TRUE(PureElementCalibration::Build(synth_, beam, calibration, error)) << error;
        const auto model = synth_.Model(beam);
        XrfFpSettings settings = SettingsFor(polymer);
        CalcSpectrum spectrum = PureElementCalibration::ToCalc(synth_.Measure(polymer, beam, *std::make_unique<std::mt19937_64>(5)));
        std::vector<ElementConcentration> rows;
        ASSERT_TRUE(calibration.QuantifyFp(spectrum, *model, settings, rows, error)) << error;
        const auto row = std::find_if(rows.begin(), rows.end(), [](const ElementConcentration& e) { return e.z == 48; });
        ASSERT_NE(row, rows.end());

        // By hand: B the background counts the net peak is made of (the spectrum without Cd):
        // those under Cd K-alpha's window and those beside it, in half as wide a band on each
        // side, that estimate them; S the counts per second per unit fraction that Cd adds to
        // the window in this matrix.
        const auto region = std::find_if(calibration.Regions().begin(), calibration.Regions().end(),
                                         [](const AnalysisRegion& r) { return r.z == 48; });
        ASSERT_NE(region, calibration.Regions().end());
        const std::vector<double> with = synth_.Expected(polymer, beam), without = synth_.Expected(withoutCd, beam);
        const double band = (region->highKeV - region->lowKeV) / 2.0;
        double b = 0.0, net = 0.0;
        for (std::size_t i = 0; i < with.size(); ++i) {
            const double e = spectrum.EnergyOf(static_cast<double>(i));
            if (e >= region->lowKeV && e <= region->highKeV) {
                b += without[i];
                net += with[i] - without[i];
            } else if (e >= region->lowKeV - band && e <= region->highKeV + band) {
                b += without[i];
            }
        }
        const double t = beam.liveTimeSeconds;
        const double s = net / (cd * t);
        const double byHand = 3.0 * std::sqrt(b) / (s * t);
        // Within 15 %: the side windows are whole channels (a little wider than half the
        // window each) and the fraction comes from the FP model with a CH2 balance.
        EXPECT_NEAR(row->lod, byHand, 0.15 * byHand);
        EXPECT_LT(row->lod, 30e-6);
        // 150 ppm is well above the limit: detected and near its true value.
        EXPECT_FALSE(row->belowLod);
        EXPECT_NEAR(row->fraction, cd, row->error2s);
    }
}

}  // namespace

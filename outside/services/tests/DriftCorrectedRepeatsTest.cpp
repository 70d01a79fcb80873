// Repeated runs on a drifted detector with the mode's peak location on, through the engine's
// calculation in the shipped alloy mode, beside the same seeds on a detector that did not drift
// and is not corrected: the scale found must be good enough that absent elements are detected at
// the 3-sigma rule's rate and the sample's elements read as without drift within their errors.
#include "EngineTest.h"
#include "calc/EnergyScaleCorrection.h"
#include "simulator/DetectorDrift.h"
#include "simulator/ReferenceSampleSet.h"
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace {

using DriftCorrectedRepeats = EngineTest;

// One run per seed from 1 on, each spectrum counted as the drifted detector places its lines.
std::vector<EngineRun> DriftedRuns(MeasurementEngine& engine, const sim::SpectrumSynthesizer& synth, QelMode* mode,
                                   const std::vector<sim::BeamSettings>& beams, const sim::ReferenceSample& sample,
                                   const sim::DetectorDrift& drift, int count) {
    std::vector<EngineRun> runs(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int r = next++; r < count; r = next++) {
                std::mt19937_64 rng(static_cast<std::uint64_t>(r + 1));
                std::vector<sim::SimulatedSpectrum> spectra;
                for (const sim::BeamSettings& beam : beams) {
                    if (!(beam.liveTimeSeconds > 0.0)) continue;
                    std::vector<double> expected = synth.Expected(sample, beam);
                    if (drift.Any()) expected = drift.Applied(expected, synth.Detector(), beam.liveTimeSeconds);
                    spectra.push_back(synth.Counted(expected, beam, rng));
                }
                EngineRun& run = runs[static_cast<std::size_t>(r)];
                if (!engine.Calculate(mode, beams, spectra, run.rows, run.error)) run.rows.clear();
            }
        });
    for (std::thread& w : workers) w.join();
    return runs;
}

sim::DetectorDrift Drift(double gainError, double offsetKeV) {
    sim::DetectorDrift drift;
    drift.gainError = gainError;
    drift.offsetErrorKeV = offsetKeV;
    return drift;
}

// A brass (its Zn Kb under W Lb1, Pb L next to Br K, Pb M on S and P) and a stainless steel,
// with the drifts the peak-correction test sets and none: every peak located, the policy silent.
// The scale found used to take a weak or crowded peak as surely as Cu Ka, let two peaks taken
// for the wrong lines bend it, and hold the light-element beam's offset where the drift left it:
// the brass's absent elements were detected in 0.6 % of their results (0.9 % with no drift at
// all), its Cu moved by 4.5 of its sigma (rms) and Mg read 2.8 sigma high on average.
TEST_F(DriftCorrectedRepeats, ALocatedScaleReadsAsWithoutDrift) {
    constexpr int kSeeds = 200;
    constexpr double kFalseDetectionShare = 0.003;
    constexpr double kMeanMove = 0.5, kRmsMove = 1.5;  // in the drift-free run's sigma
    struct Case {
        const char* sample;
        sim::DetectorDrift drift;
    };
    const Case cases[] = {
        {"Brass C360", Drift(-0.01, -0.02)},
        {"Brass C360", Drift(0.0, 0.0)},
        {"SS 316", Drift(0.012, 0.03)},
    };
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    ASSERT_TRUE(mode);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + plat::FormatA(", gain %+.3f, offset %+.3f keV", c.drift.gainError,
                                                          c.drift.offsetErrorKeV));
        const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(c.sample);
        ASSERT_NE(sample, nullptr);
        ASSERT_TRUE(plat::Succeeded(mode->SetPeakLocationSettings(PeakCorrectionSettings::kLocationNone, 0)));
        const std::vector<EngineRun> plain = DriftedRuns(*engine_, synth_, mode.Get(), beams, *sample, {}, kSeeds);
        ASSERT_TRUE(plat::Succeeded(
            mode->SetPeakLocationSettings(PeakCorrectionSettings::kLocationMulti, PeakCorrectionSettings::kPolicySilent)));
        const std::vector<EngineRun> drifted = DriftedRuns(*engine_, synth_, mode.Get(), beams, *sample, c.drift, kSeeds);
        long absent = 0, detected = 0;
        std::string phantoms;
        std::map<int, std::pair<double, double>> moves;  // sum and sum of squares, in sigma
        for (int r = 0; r < kSeeds; ++r) {
            const EngineRun& a = plain[static_cast<std::size_t>(r)];
            const EngineRun& b = drifted[static_cast<std::size_t>(r)];
            ASSERT_FALSE(a.rows.empty()) << "seed " << r + 1 << ": " << a.error;
            ASSERT_FALSE(b.rows.empty()) << "seed " << r + 1 << ": " << b.error;
            for (const ElementConcentration& row : b.rows) {
                if (sample->FractionOf(row.z) == 0.0) {
                    ++absent;
                    if (!row.belowLod) {
                        ++detected;
                        phantoms += plat::FormatA(" %s (seed %d)", row.symbol.c_str(), r + 1);
                    }
                    continue;
                }
                if (sample->FractionOf(row.z) < 0.01) continue;
                for (const ElementConcentration& ref : a.rows)
                    if (ref.z == row.z && ref.error2s > 0.0) {
                        const double z = (row.fraction - ref.fraction) / (0.5 * ref.error2s);
                        moves[row.z].first += z;
                        moves[row.z].second += z * z;
                    }
            }
        }
        ASSERT_GT(absent, 0);
        EXPECT_LE(detected, kFalseDetectionShare * static_cast<double>(absent))
            << detected << " of " << absent << " absent-element results detected:" << phantoms;
        ASSERT_FALSE(moves.empty());
        for (const auto& [z, sums] : moves) {
            const double mean = sums.first / kSeeds, rms = std::sqrt(sums.second / kSeeds);
            EXPECT_LE(std::fabs(mean), kMeanMove) << "element " << z << " moved by " << mean << " sigma on average";
            EXPECT_LE(rms, kRmsMove) << "element " << z << " moved by " << rms << " sigma (rms)";
        }
    }
}

}  // namespace

// A sample measured over many noise seeds on a drifted detector with the mode's peak location on,
// beside the same seeds without drift: per seed the scale each beam's location found against the
// true one, and every absent element reported as detected. Arguments: sample, mode, gain error,
// offset error (keV), seeds, first seed.
#include "BenchFolder.h"
#include "EngineRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "calc/EnergyScaleCorrection.h"
#include "platform/Text.h"
#include "simulator/DetectorDrift.h"
#include "simulator/ReferenceSampleSet.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Shows what detector drift does to results when peak location is on, by measuring one sample
// twice per seed: undrifted with location off, then drifted with location on. Each measurement
// synthesizes the beams' spectra, runs the engine and hands its rows, beams and peak corrections
// back in one record. Main tallies these by element over the seeds, prints the seeds with false
// detections as it goes, and ends with detection counts and the shift of the present elements. An
// empty row list marks a failed measurement.
struct Run {
    std::vector<ElementConcentration> rows;
    std::vector<int> beamOf;
    std::vector<MeasurementEngine::BeamPeakCorrection> peaks;
    std::string error;
};

// The generator is seeded once and runs on through the beams, so a beam's noise depends on those
// before it. Calling this twice with one seed starts both runs from the same random state.
Run Measure(MeasurementEngine& engine, const sim::SpectrumSynthesizer& synth, QelMode* mode,
            const std::vector<sim::BeamSettings>& beams, const sim::ReferenceSample& sample,
            const sim::DetectorDrift& drift, std::uint64_t seed) {
    std::vector<sim::SimulatedSpectrum> spectra;
    std::mt19937_64 rng(seed);
    for (const sim::BeamSettings& beam : beams) {
        // Written as a negation so that a NaN time is skipped too. A skipped beam adds no
        // spectrum, so there can be fewer spectra than beams.
        if (!(beam.liveTimeSeconds > 0.0)) continue;
        std::vector<double> expected = synth.Expected(sample, beam);
        // Drift changes the expected spectrum before the counts are drawn from it, so the noise
        // belongs to the drifted shape.
        if (drift.Any()) expected = drift.Applied(expected, synth.Detector(), beam.liveTimeSeconds);
        spectra.push_back(synth.Counted(expected, beam, rng));
    }
    Run run;
    // Rows are cleared on failure because main tells a failed run by its empty rows; the error
    // text stays for its message.
    if (!engine.Calculate(mode, beams, spectra, run.rows, run.error, &run.beamOf, &run.peaks)) run.rows.clear();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "Brass C360";
    const int modeId = argc > 2 ? std::atoi(argv[2]) : kModeAlloy;
    sim::DetectorDrift drift;
    drift.gainError = argc > 3 ? std::atof(argv[3]) : -0.01;
    drift.offsetErrorKeV = argc > 4 ? std::atof(argv[4]) : -0.02;
    const int seeds = argc > 5 ? std::atoi(argv[5]) : 200;
    const int first = argc > 6 ? std::atoi(argv[6]) : 1;
    // Being set is enough, even to an empty value.
    const bool verbose = std::getenv("QUELVA_DRIFT_VERBOSE") != nullptr;

    std::shared_ptr<TestContext> context = MakeContext(bench::ScratchFolder("quelva_drift_sweep"));
    auto modes = context->Get<QelModeManager>(kQelModeManagerId);
    auto engineObject = context->Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    auto& engine = *static_cast<MeasurementEngine*>(engineObject.Get());
    sim::SpectrumSynthesizer synth;
    const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(name);
    if (!sample) {
        std::fprintf(stderr, "no sample %s\n", name.c_str());
        return 1;
    }
    QelPtr<QelMode> mode;
    std::vector<sim::BeamSettings> beams;
    std::u16string why;
    // The order matters: the mode is made current, then fetched, and its beams are read from it.
    // The first failure stops the chain.
    if (!plat::Succeeded(modes->SetCurrentMode(modeId, -1)) || !plat::Succeeded(modes->GetCurrentMode(mode.Out())) ||
        !MeasurementEngine::BeamsOf(*mode.Get(), 0.0, beams, why)) {
        std::fprintf(stderr, "mode %d cannot measure\n", modeId);
        return 1;
    }
    const double offset = synth.Detector().offsetKeV;
    // A line at E lands in the channel where E = offset + offsetError + channel * gain * (1 +
    // gainError). Read on the undrifted scale, that channel gives trueK * E + trueB. With the
    // defaults, trueK is 1 / 0.99 = 1.010101, and the offset error adds 0.020202 keV to trueB.
    const double trueK = 1.0 / (1.0 + drift.gainError);
    const double trueB = offset * (1.0 - trueK) - drift.offsetErrorKeV * trueK;
    std::printf("true scale: lines at %.6f x E %+.5f keV\n", trueK, trueB);

    struct Tally {
        long absent = 0, detected = 0, present = 0;
        double sumZ = 0.0, sumZ2 = 0.0;  // of (drifted - plain) / plain error
    };
    std::map<std::string, Tally> plainBy, driftBy;
    std::map<std::string, double> moveSum, moveSq;
    long failed = 0;
    for (int s = first; s < first + seeds; ++s) {
        // Both runs use the same mode object, so the location setting is put in place before each
        // one; otherwise the second seed's plain run would keep the drifted run's setting.
        mode->SetPeakLocationSettings(PeakCorrectionSettings::kLocationNone, 0);
        const Run plain = Measure(engine, synth, mode.Get(), beams, *sample, {}, static_cast<std::uint64_t>(s));
        mode->SetPeakLocationSettings(PeakCorrectionSettings::kLocationMulti, PeakCorrectionSettings::kPolicySilent);
        const Run drifted = Measure(engine, synth, mode.Get(), beams, *sample, drift, static_cast<std::uint64_t>(s));
        // If either run fails, the seed is dropped from both tallies, so the two columns cover the
        // same seeds.
        if (plain.rows.empty() || drifted.rows.empty()) {
            ++failed;
            std::printf("seed %d failed: %s %s\n", s, plain.error.c_str(), drifted.error.c_str());
            continue;
        }
        std::string line;
        // Differences from the true scale are printed in thousandths, which makes the offset eV: a
        // gain of 1.010201 against 1.010101 shows as +0.10000. The number in brackets is the count
        // of peaks used.
        for (const auto& p : drifted.peaks)
            line += plat::FormatA(" B%d k %+.5f b %+.5f (%d)", p.modeBeam, (p.outcome.apparentGain - trueK) * 1e3,
                                  (p.outcome.apparentOffsetKeV - trueB) * 1e3, p.outcome.peaksUsed);
        std::string phantoms;
        // An element the sample contains is only counted as present. An absent one counts as a
        // false detection when its row is not below the detection limit, and is spelled out only
        // if the caller passes a string.
        auto tally = [&](const Run& run, std::map<std::string, Tally>& by, std::string* what) {
            for (const ElementConcentration& row : run.rows) {
                Tally& t = by[row.symbol];
                if (sample->FractionOf(row.z) > 0.0) {
                    ++t.present;
                    continue;
                }
                ++t.absent;
                if (!row.belowLod) {
                    ++t.detected;
                    if (what)
                        *what += plat::FormatA(" %s %.4f%% (lod %.4f%%)", row.symbol.c_str(), 100 * row.fraction,
                                               100 * row.lod);
                }
            }
        };
        tally(plain, plainBy, nullptr);
        tally(drifted, driftBy, &phantoms);
        for (const ElementConcentration& row : drifted.rows) {
            for (const ElementConcentration& ref : plain.rows) {
                if (ref.z != row.z || sample->FractionOf(row.z) <= 0.0 || !(ref.error2s > 0.0)) continue;
                // Half of the two-sigma error is one sigma: a move from 0.020 to 0.023 with an
                // error2s of 0.004 is +1.5. Only the plain run's error is used.
                const double z = (row.fraction - ref.fraction) / (0.5 * ref.error2s);
                moveSum[row.symbol] += z;
                moveSq[row.symbol] += z * z;
            }
        }
        if (verbose || !phantoms.empty()) {
            std::printf("seed %d:%s%s%s\n", s, line.c_str(), phantoms.empty() ? "" : " PHANTOM", phantoms.c_str());
            // Each absent element's reading over its sigma at zero, and the beam it came from.
            for (const Run* run : {&plain, &drifted}) {
                // A false detection alone prints just the seed's line; the readings below need the
                // verbose setting.
                if (!verbose) break;
                std::string absentZ;
                // A third of the detection limit serves as sigma: a fraction of 0.0002 with a
                // limit of 0.0003 prints +2.00. Rows without a limit are left out, and the beam is
                // 0 when none is recorded for the row.
                for (std::size_t i = 0; i < run->rows.size(); ++i)
                    if (const ElementConcentration& row = run->rows[i]; sample->FractionOf(row.z) <= 0.0 && row.lod > 0.0)
                        absentZ += plat::FormatA(" %s/%d %+.2f", row.symbol.c_str(), i < run->beamOf.size() ? run->beamOf[i] : 0,
                                                 row.fraction / (row.lod / 3.0));
                std::printf("    %s z:%s\n", run == &plain ? "plain" : "drift", absentZ.c_str());
            }
        }
    }
    long absent[2] = {}, detected[2] = {};
    std::printf("\n%-3s %14s %14s\n", "el", "plain det", "drifted det");
    for (const auto& [el, t] : driftBy) {
        // Indexing adds an empty tally if the plain runs never reported the element, so its counts
        // read as zero.
        const Tally& p = plainBy[el];
        if (t.absent) std::printf("%-3s %7ld/%-6ld %7ld/%-6ld\n", el.c_str(), p.detected, p.absent, t.detected, t.absent);
        absent[0] += p.absent, absent[1] += t.absent, detected[0] += p.detected, detected[1] += t.detected;
    }
    for (const auto& [el, sum] : moveSum) {
        const double n = static_cast<double>(driftBy[el].present);
        // The rms is taken about zero, not about the mean: moves of +1 and -1 give a mean of 0 but
        // an rms of 1. A steady bias therefore shows in both figures, scatter only in the rms.
        std::printf("%-3s drifted - plain: mean %+.3f sigma, rms %.3f sigma\n", el.c_str(), sum / n, std::sqrt(moveSq[el] / n));
    }
    // The divisors are held to at least 1, so a sweep with no absent elements prints 0 % instead
    // of dividing by zero.
    std::printf("false detections: plain %.3f %% (%ld/%ld), drifted %.3f %% (%ld/%ld); %ld failed\n",
                100.0 * detected[0] / std::max(absent[0], 1L), detected[0], absent[0],
                100.0 * detected[1] / std::max(absent[1], 1L), detected[1], absent[1], failed);
    return 0;
}

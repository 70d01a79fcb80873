// W in the alloy-plus mode over nickel alloys, through the engine as a user runs the mode: W is
// taken from its L-beta1 line, since its L-alpha lies under Ni K-beta. The same seeds read with W
// (and Au) back on L-alpha, as the region-table page can set them, show what that choice gains
// and that the other elements lose nothing by it.
#include "EngineTest.h"
#include "calc/CalibrationModule.h"
#include "calc/ElementLines.h"
#include "calc/RegionsTableData.h"
#include "calc/SensitivityCalibration.h"
#include "interfaces/QelEngine.h"
#include "simulator/ReferenceSampleSet.h"
#include <cmath>
#include <map>

namespace {

constexpr int kNi = 28, kW = 74, kAu = 79, kHg = 80, kSeeds = 100;

// Inconel 625, Hastelloy C-276, a W-free Ni 200, a T1 tool steel and a Ni-Cr-Mo-W alloy.
const std::vector<sim::ReferenceSample>& Samples() {
    static const std::vector<sim::ReferenceSample> samples = {
        *sim::ReferenceSampleSet::Shipped().Find("Inconel 625"),
        {"C-276", "alloy", {{28, 0.5775}, {42, 0.16}, {24, 0.155}, {26, 0.055}, {74, 0.0375}, {27, 0.015}}},
        {"Ni 200", "alloy", {{28, 0.9935}, {26, 0.0025}, {25, 0.002}, {29, 0.0015}, {14, 0.0005}}},
        {"T1", "alloy",
         {{26, 0.756}, {74, 0.18}, {24, 0.041}, {23, 0.011}, {14, 0.003}, {25, 0.003}, {28, 0.002}, {42, 0.004}}},
        {"Ni-Cr-Mo-W", "alloy", {{28, 0.584}, {24, 0.212}, {42, 0.134}, {74, 0.031}, {26, 0.03}, {27, 0.009}}},
    };
    return samples;
}

// One element over the runs of a sample: its results, reported 1-sigma errors and limits.
struct Readings {
    std::vector<double> values, sigmas, limits;
    int detected = 0;
    double Sigma() const { return SpreadOf(sigmas).mean; }
};
using ByElement = std::map<int, Readings>;

class TungstenOverNickel : public EngineTest {
protected:
    // Each sample's runs in the alloy-plus mode, the same seeds for every call.
    std::vector<ByElement> ReadSamples() {
        std::vector<ByElement> out;
        for (const sim::ReferenceSample& sample : Samples()) {
            ByElement by;
            for (const EngineRun& run : Runs(kModeAlloyPlus, sample, 1, kSeeds)) {
                EXPECT_FALSE(run.rows.empty()) << sample.name << ": " << run.error;
                for (const ElementConcentration& e : run.rows) {
                    Readings& r = by[e.z];
                    r.values.push_back(e.fraction);
                    r.sigmas.push_back(e.error2s / 2.0);
                    r.limits.push_back(e.lod);
                    r.detected += !e.belowLod;
                }
            }
            out.push_back(std::move(by));
        }
        return out;
    }
    // The first beam's table with W and Au by their L-alpha lines, +-1 FWHM, as the page stores it.
    void MeasureTungstenAndGoldByLAlpha() {
        auto engine = Get<QelEngine>(kQelEngineId);
        CCalRegionsTableLibrary& library = *static_cast<CCalibrationModule*>(engine->GetCalibrationModule())->GetRegionsTableLibrary();
        const std::u16string name = library.GetSelectedRegionsTableName(kModeAlloyPlus, 1);
        QelRegionsTableData rows, changed;
        ASSERT_TRUE(library.GetRegionTableData(name, rows));
        const CSensitivityCalibration widths(synth_.Detector().fwhmAtMnKaKeV);
        int moved = 0;
        for (const QelRegion& r : rows.Regions()) {
            if (r.element != kW && r.element != kAu) {
                changed.AddRegion(r.element, r.min, r.max, r.lineType, r.extra[0], r.extra[1], r.extra[2]);
                continue;
            }
            const double la = CElementLines::AnalysisEnergy(r.element), half = widths.FwhmAt(la);
            changed.AddRegion(r.element, static_cast<float>(la - half), static_cast<float>(la + half), kLineLa, 0, 0, 0);
            ++moved;
        }
        ASSERT_EQ(moved, 2);
        ASSERT_TRUE(library.UpdateRegionTableData(name, changed)) << plat::ToUtf8(library.LastError());
        ASSERT_TRUE(library.Save());
    }
};

std::string Name(std::size_t sample, int z) { return Samples()[sample].name + " " + CElementLines::Symbol(z); }

// W where present reads its value within its errors: no bias beyond 3 standard errors, at most
// one run in 100 beyond 3 sigma, every run detected. Where absent (Inconel 625, Ni 200) it is
// below its limit in every run, never below -3 sigma, below -2 sigma about as often as noise
// (2.3 %) puts it there, and its limit is under 0.2 % (by L-alpha, under Ni K-beta, 1.2 % in
// Inconel and 2.3 % in Ni 200).
TEST_F(TungstenOverNickel, NickelAlloysReadTheirTungstenWithinItsErrors) {
    const std::vector<ByElement> read = ReadSamples();
    for (std::size_t s = 0; s < Samples().size(); ++s) {
        const std::string name = Name(s, kW);
        ASSERT_TRUE(read[s].count(kW)) << name;
        const Readings& w = read[s].at(kW);
        ASSERT_EQ(w.values.size(), static_cast<std::size_t>(kSeeds)) << name;
        const double truth = Samples()[s].FractionOf(kW);
        const Spread spread = SpreadOf(w.values);
        int beyond2 = 0, beyond3 = 0;
        for (std::size_t i = 0; i < w.values.size(); ++i) {
            const double z = (w.values[i] - truth) / w.sigmas[i];
            beyond2 += z < -2.0;
            beyond3 += std::fabs(z) > 3.0;
        }
        EXPECT_LT(std::fabs(spread.mean - truth), 3.0 * spread.deviation / std::sqrt(kSeeds) + 1e-5)
            << name << ": mean " << spread.mean << " against " << truth;
        if (truth > 0.0) {
            EXPECT_EQ(w.detected, kSeeds) << name;
            EXPECT_LE(beyond3, 1) << name;
        } else {
            EXPECT_EQ(w.detected, 0) << name;
            EXPECT_EQ(beyond3, 0) << name;
            EXPECT_LE(beyond2, 5) << name;
            EXPECT_LT(SpreadOf(w.limits).mean, 0.002) << name;
        }
    }
}

// W by L-alpha on the same seeds: W's errors are more than 3 times those by L-beta1 in the
// nickel alloys, and every other element present at 0.1 % or more scatters no more and sits no
// further from its value than it does there. Au, moved to its L-beta1, and Hg beside W L-beta2
// scatter as their errors say and are detected in at most one of the 500 runs (the 3-sigma
// rule's 0.13 % with its margin; by L-alpha Au scattered twice its errors and was detected in
// 10 runs).
TEST_F(TungstenOverNickel, TheOtherElementsReadAsWellAsWithTungstenByLAlpha) {
    const std::vector<ByElement> byLBeta = ReadSamples();
    MeasureTungstenAndGoldByLAlpha();
    const std::vector<ByElement> byLAlpha = ReadSamples();
    int falseDetections = 0;
    for (std::size_t s = 0; s < Samples().size(); ++s) {
        const sim::ReferenceSample& sample = Samples()[s];
        ASSERT_TRUE(byLBeta[s].count(kW) && byLAlpha[s].count(kW)) << sample.name;
        if (sample.FractionOf(kNi) > 0.5) {
            EXPECT_LT(byLBeta[s].at(kW).Sigma(), byLAlpha[s].at(kW).Sigma() / 3.0) << Name(s, kW);
        }
        for (int z : {kAu, kHg}) {
            ASSERT_TRUE(byLBeta[s].count(z)) << Name(s, z);
            const Readings& r = byLBeta[s].at(z);
            falseDetections += r.detected;
            const double ratio = SpreadOf(r.values).deviation / r.Sigma();
            EXPECT_TRUE(ratio > 1.0 / 1.3 && ratio < 1.3) << Name(s, z) << ": spread over reported sigma " << ratio;
        }
        for (const auto& [z, now] : byLBeta[s]) {
            const double truth = sample.FractionOf(z);
            if (z == kW || truth < 0.001) continue;
            ASSERT_TRUE(byLAlpha[s].count(z)) << Name(s, z);
            const Spread a = SpreadOf(now.values), b = SpreadOf(byLAlpha[s].at(z).values);
            const double error = b.deviation / std::sqrt(kSeeds);
            EXPECT_LT(a.deviation, 1.1 * b.deviation) << Name(s, z);
            // 1e-5 absolute: a base element scatters so little that a shared bias moved by a few
            // ppm would otherwise count.
            EXPECT_LT(std::fabs(a.mean - truth), std::fabs(b.mean - truth) + 2.0 * error + 1e-5) << Name(s, z);
        }
    }
    EXPECT_LE(falseDetections, 1) << "Au and Hg detected in runs of alloys that hold none";
}

}  // namespace

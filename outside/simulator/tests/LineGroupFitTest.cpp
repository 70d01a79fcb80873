// A heavy element's L lines of another subshell than its analysis line's taken by the region fit
// at an excess over the model's ratio, known to a spread: a thin gold layer on brass, Au and W
// read by their L-beta1 lines (an L2 line) on the alloy modes' 40 kV beam. Au L-alpha (L3) lies
// under W L-beta1, so the layer's L3 excess reads as W unless the fit takes it; the spread's noise
// falls on each row as far as the excess moves it, and not at all on a row it does not reach.
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace {

constexpr int kCr = 24, kW = 74, kAu = 79;

class LineGroupFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<AnalysisRegion> regions = sim::PureElementCalibration::ShippedRegions(synth_, Beam(), {kW});
        for (AnalysisRegion& r : regions)
            if (r.z == kW || r.z == kAu)
                for (const EmissionLine& line : CElementLines::Lines(r.z, 0.0))
                    if (std::string(line.name) == "Lb1") {
                        const double half = r.highKeV - r.energyKeV;
                        r = {r.z, line.energyKeV, line.energyKeV - half, line.energyKeV + half};
                    }
        calibration_ = new CSensitivityCalibration(synth_.Detector().fwhmAtMnKaKeV);
        std::string error;
        ASSERT_TRUE(sim::PureElementCalibration::Build(synth_, Beam(), regions, *calibration_, error)) << error;
    }
    static void TearDownTestSuite() {
        delete calibration_;
        calibration_ = nullptr;
    }
    static sim::BeamSettings Beam() { return {40.0, 10.0, 10.0, *sim::FilterNamed("Cu")}; }

    // The noise-free spectrum of the shipped plated brass, quantified with the line group given.
    static std::vector<ElementConcentration> Read(const CSensitivityCalibration::FpMeasurement::LineGroup& group) {
        const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find("Gold plated brass");
        EXPECT_NE(sample, nullptr);
        CalcSpectrum spectrum;
        spectrum.counts = synth_.Expected(*sample, Beam());
        spectrum.gainKeV = synth_.Detector().gainKeV;
        spectrum.offsetKeV = synth_.Detector().offsetKeV;
        spectrum.liveTimeSeconds = Beam().liveTimeSeconds;
        const std::shared_ptr<const CXrfModel> model = synth_.Model(Beam());
        std::vector<ElementConcentration> rows;
        std::string error;
        EXPECT_TRUE(CSensitivityCalibration::QuantifyBeams({{calibration_, spectrum, model.get(), {}, {}, true, group}},
                                                           XrfFpSettings{}, rows, error))
            << error;
        return rows;
    }
    static const ElementConcentration& Row(const std::vector<ElementConcentration>& rows, int z) {
        for (const ElementConcentration& e : rows)
            if (e.z == z) return e;
        static const ElementConcentration none;
        ADD_FAILURE() << "no row of " << z;
        return none;
    }

    static inline sim::SpectrumSynthesizer synth_;
    static inline CSensitivityCalibration* calibration_ = nullptr;
};

// Taken at the model's ratio, the layer's L-alpha reads as W well above its limit; as the excess
// the fit takes grows, W falls through zero, and the excess at which it reads none lies within
// what a layer's L lines can keep (a quarter to a half over a bulk's).
TEST_F(LineGroupFit, TheExcessTakenFromWAsTheFitTakesIt) {
    const ElementConcentration bulk = Row(Read({}), kW);
    EXPECT_GT(bulk.fraction, bulk.lod);
    double previous = bulk.fraction, zeroAt = -1.0;
    for (const double excess : {0.1, 0.2, 0.3, 0.4, 0.5}) {
        const double w = Row(Read({kAu, excess, 0.0}), kW).fraction;
        EXPECT_LT(w, previous) << "excess " << excess;
        if (previous > 0.0 && w <= 0.0) zeroAt = excess - 0.1 * w / (w - previous);
        previous = w;
    }
    EXPECT_GT(zeroAt, 0.1);
    EXPECT_LT(zeroAt, 0.5);
}

// The spread's variance on W is the square of how far the excess moves W times the spread (the
// slope from a step either side, within 30 %: the slope also carries the matrix and the sum's
// share that the excess moves), and Cr, whose region no Au line reaches, keeps its error and limit.
TEST_F(LineGroupFit, TheSpreadFallsOnEachRowAsFarAsTheExcessMovesIt) {
    constexpr double kExcess = 0.25, kStep = 0.02, kSpread = 0.05;
    const double slope =
        (Row(Read({kAu, kExcess + kStep, 0.0}), kW).fraction - Row(Read({kAu, kExcess - kStep, 0.0}), kW).fraction) /
        (2.0 * kStep);
    const std::vector<ElementConcentration> plain = Read({kAu, kExcess, 0.0});
    const std::vector<ElementConcentration> spread = Read({kAu, kExcess, kSpread});
    const double added = std::pow(Row(spread, kW).error2s / 2.0, 2) - std::pow(Row(plain, kW).error2s / 2.0, 2);
    EXPECT_NEAR(std::sqrt(std::max(added, 0.0)), std::fabs(slope) * kSpread, 0.3 * std::fabs(slope) * kSpread);
    EXPECT_GT(Row(spread, kW).lod, Row(plain, kW).lod);
    EXPECT_NEAR(Row(spread, kCr).error2s, Row(plain, kCr).error2s, 1e-6 * Row(plain, kCr).error2s);
    EXPECT_NEAR(Row(spread, kCr).lod, Row(plain, kCr).lod, 1e-6 * Row(plain, kCr).lod);
}

}  // namespace

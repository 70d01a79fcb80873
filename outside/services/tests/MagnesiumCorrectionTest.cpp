// The detector's low-energy tail and the alloy-plus mode's Mg correction ("Вкл. коррекцию Mg",
// value 23 of the mode as the corrections tab writes it), measured through the engine on
// aluminium alloys (compositions the calculation was not tuned to) whose Mg K-alpha lies under
// the tail of their Al K-alpha.
#include "MethodMeasurementFixture.h"
#include "calc/DetectorTail.h"
#include "calc/MagnesiumCorrection.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <vector>

namespace {

constexpr int kMg = 12;
// A detector with a thick partial-collection layer, as Si(Li) and early drift detectors have:
// 5 % of Al K-alpha in its tail. A typical 0.1 um layer moves Mg by a fifth of one reading's error.
constexpr const char16_t* kThickLayerNm = u"400";

struct Alloy {
    const char* name;
    std::map<int, double> percent;
};
const Alloy kAlloys[] = {
    {"Al 6061", {{13, 97.25}, {12, 1.0}, {14, 0.6}, {26, 0.35}, {29, 0.28}, {24, 0.2}, {30, 0.12}, {25, 0.08}, {22, 0.07}}},
    {"Al 5083", {{13, 93.98}, {12, 4.5}, {25, 0.7}, {26, 0.25}, {14, 0.2}, {24, 0.15}, {30, 0.1}, {22, 0.07}, {29, 0.05}}},
};

struct Readings {
    std::vector<double> mg, error;  // percent; 2-sigma
    double Mean() const {
        double sum = 0.0;
        for (double v : mg) sum += v;
        return sum / static_cast<double>(mg.size());
    }
    // The standard deviation of the mean, from the readings' own errors.
    double SigmaOfMean() const {
        double sum = 0.0;
        for (double e : error) sum += e / 2.0;
        return sum / static_cast<double>(error.size()) / std::sqrt(static_cast<double>(error.size()));
    }
};

class MagnesiumCorrectionTest : public MethodMeasurementTest {
protected:
    int TestMode() const override { return kModeAlloyPlus; }
    void SetMagnesiumCorrection(bool on) {
        plat::Variant v;
        v.vt = plat::VT_INT;
        v.intVal = on ? 1 : 0;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(23, v)));
    }
    Readings Read(const std::string& sample, int seeds) {
        Readings r;
        for (int seed = 1; seed <= seeds; ++seed) {
            const std::map<int, double> read = Measure(sample, seed);
            std::lock_guard g(results_.lock);
            EXPECT_TRUE(read.count(kMg)) << sample;
            r.mg.push_back(read.count(kMg) ? read.at(kMg) : 0.0);
            r.error.push_back(results_.error[kMg]);
        }
        return r;
    }
};

}  // namespace

// With the thick layer's tail the alloys read Mg low beyond three standard deviations of the mean
// of 30 tests (the tail in the side windows and the Al and Na regions the Mg reading leans on
// outweighs what falls in its own window); with value 23 the mean comes back within them and
// every test reads within three of its own.
TEST_F(MagnesiumCorrectionTest, TheTailMisreadsMagnesiumUntilValue23TakesItOff) {
    constexpr int kSeeds = 30;
    Simulation(u"LowEnergyTailNm", kThickLayerNm);
    for (const Alloy& alloy : kAlloys) {
        SCOPED_TRACE(alloy.name);
        const std::string sample = Standard(alloy.name, alloy.percent);
        const double certified = alloy.percent.at(kMg);
        SetMagnesiumCorrection(false);
        const Readings tailed = Read(sample, kSeeds);
        EXPECT_LT(tailed.Mean(), certified - 3.0 * tailed.SigmaOfMean()) << "sigma of the mean " << tailed.SigmaOfMean();
        SetMagnesiumCorrection(true);
        const Readings corrected = Read(sample, kSeeds);
        EXPECT_NEAR(corrected.Mean(), certified, 3.0 * corrected.SigmaOfMean());
        for (std::size_t i = 0; i < corrected.mg.size(); ++i)
            EXPECT_NEAR(corrected.mg[i], certified, 1.5 * corrected.error[i]) << "seed " << i + 1;
        SetMagnesiumCorrection(false);
        EXPECT_EQ(Read(sample, 3).mg, std::vector<double>(tailed.mg.begin(), tailed.mg.begin() + 3));
    }
}

// Without the tail (the simulated detector's default) every reading is as before, and value 23
// finds no shelf to take off: Mg moves by far less than its error.
TEST_F(MagnesiumCorrectionTest, WithoutTheTailReadingsStayAsTheyWere) {
    const std::string sample = Standard(kAlloys[1].name, kAlloys[1].percent);
    SetMagnesiumCorrection(false);
    const Readings before = Read(sample, 4);
    Simulation(u"LowEnergyTailNm", u"0");
    EXPECT_EQ(Read(sample, 4).mg, before.mg);
    SetMagnesiumCorrection(true);
    const Readings corrected = Read(sample, 4);
    for (std::size_t i = 0; i < before.mg.size(); ++i) EXPECT_NEAR(corrected.mg[i], before.mg[i], 0.01 * before.error[i]);
}

// Through the one quantification path on the expected spectra of the three beams: the fitted
// layer is the detector's, and value 23 gives back the reading of the detector without a tail
// (within a hundredth of a percent Mg) for a typical layer and a thick one; another mode's
// corrections leave it alone.
TEST_F(MagnesiumCorrectionTest, TheQuantificationOfExpectedSpectraGetsBackTheTailFreeReading) {
    Measure("SS 316", 1);
    CCalculationModule* calc = Live();
    const sim::SpectrumSynthesizer synthesizer;
    const sim::BeamSettings beams[] = {
        {40.0, 10.0, 10.0, *sim::FilterNamed("Cu")}, {15.0, 30.0, 10.0, *sim::FilterNamed("Al")}, {8.0, 50.0, 20.0, {}}};
    for (const Alloy& alloy : kAlloys) {
        sim::ReferenceSample sample;
        sample.name = alloy.name;
        sample.kind = "alloy";
        for (const auto& [z, percent] : alloy.percent) sample.elements.push_back({z, percent / 100.0});
        auto mgOf = [&](double layerNm, bool corrected) {
            std::vector<CCalculationModule::MeasuredBeam> measured;
            for (int b = 0; b < 3; ++b) {
                const std::vector<double> counts = CalcDetectorTail{layerNm}.Applied(
                    synthesizer.Expected(sample, beams[b]), synthesizer.Detector().offsetKeV, synthesizer.Detector().gainKeV);
                measured.push_back({b, CalcSpectrum{counts, synthesizer.Detector().offsetKeV, synthesizer.Detector().gainKeV,
                                                    beams[b].liveTimeSeconds}});
            }
            if (layerNm > 0.0) {
                EXPECT_NEAR(FittedTailLayerNm(measured[2].spectrum), layerNm, 0.01 * layerNm);
            }
            CalcModeCorrections corrections = calc->GetModeCorrections();
            corrections.magnesiumTail = corrected;
            calc->SetModeCorrections(corrections);
            std::vector<ElementConcentration> out;
            std::string error;
            EXPECT_TRUE(calc->QuantifyTest(measured, out, nullptr, error)) << error;
            for (const ElementConcentration& e : out)
                if (e.z == kMg) return e.fraction * 100.0;
            ADD_FAILURE() << "no Mg";
            return 0.0;
        };
        SCOPED_TRACE(alloy.name);
        const double clean = mgOf(0.0, false);
        for (double layer : {100.0, 400.0}) {
            SCOPED_TRACE(layer);
            EXPECT_LT(mgOf(layer, false), clean - 0.05 * layer / 100.0);
            EXPECT_NEAR(mgOf(layer, true), clean, 0.01);
        }
    }
}

// What the physics model and a finished calibration keep between asks (a thread's line answers,
// a composition's sums, a region's own lines per energy scale) must give exactly what they would
// compute afresh, whatever was asked between: another composition, another element or line list,
// a thin sample, a trace, another spectrum's scale or live time.
#include "CalcTestSpectra.h"
#include "calc/SensitivityCalibration.h"
#include "calc/XrfPhysics.h"
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// One ask of the model: a composition's lines of an element, thick, thin or as a trace.
struct Ask {
    std::string what;
    XrfComposition composition;
    int z = 0;
    std::vector<int> lines;
    double massThickness = 0.0;
    bool trace = false;
};

std::vector<double> Answer(const CXrfModel& model, const Ask& a) {
    return a.trace ? model.LineIntensitiesPerFraction(a.composition, a.z, a.lines)
                   : model.LineIntensities(a.composition, a.z, a.lines, a.massThickness);
}

// The answer of a model on a thread of its own: what a thread keeps, it keeps from its own asks.
std::vector<double> FreshAnswer(const CXrfModel& model, const Ask& a) {
    std::vector<double> out;
    std::thread([&] { out = Answer(model, a); }).join();
    return out;
}

std::vector<int> Codes(int z) {
    std::vector<int> codes;
    for (const XrfLine& l : CXrfModel::LinesOf(z, 1e-3, 1.0))
        codes.push_back(l.line);
    return codes;
}

TEST(KeptAnswers, TheModelAnswersAsAFreshOneWhateverWasAskedBetween) {
    const std::shared_ptr<const CXrfModel> model = CXrfModel::For({40.0, {29, 25.0}});
    const CXrfModel& kept = *model;
    const int alpha1 = XrfAnalysisLines(26).front(), lAlpha1 = XrfAnalysisLines(82).front();
    const XrfComposition steel = {{26, 0.70}, {24, 0.18}, {28, 0.10}, {42, 0.02}};
    const XrfComposition soil = {{8, 0.50}, {14, 0.30}, {13, 0.08}, {26, 0.05}, {20, 0.04}, {19, 0.02}, {82, 0.01}};
    const XrfComposition polymer = {{6, 0.85}, {1, 0.14}, {35, 0.005}, {82, 0.005}};
    // The same composition and element with other lines, thin, and elements it holds none of.
    const std::vector<Ask> asks = {
        {"Fe, all lines", steel, 26, Codes(26)},
        {"Fe K-alpha1 alone", steel, 26, {alpha1}},
        {"Fe thin", steel, 26, Codes(26), 0.005},
        {"Cr, all lines", steel, 24, Codes(24)},
        {"Zn trace in steel", steel, 30, Codes(30), 0.0, true},
        {"Pb in soil", soil, 82, Codes(82)},
        {"Pb L-alpha1 alone in soil", soil, 82, {lAlpha1}},
        {"Ca in soil", soil, 20, Codes(20)},
        {"Cd trace in polymer", polymer, 48, Codes(48), 0.0, true},
        {"Br in polymer", polymer, 35, Codes(35)},
        {"Br thin", polymer, 35, Codes(35), 0.01},
    };
    std::vector<std::vector<double>> expected;
    for (const Ask& a : asks)
        expected.push_back(FreshAnswer(kept, a));
    auto check = [&](const char* when) {
        for (std::size_t i = 0; i < asks.size(); ++i) {
            const std::vector<double> got = Answer(kept, asks[i]);
            ASSERT_EQ(got.size(), expected[i].size()) << asks[i].what << ", " << when;
            for (std::size_t l = 0; l < got.size(); ++l)
                EXPECT_EQ(got[l], expected[i][l]) << asks[i].what << ", line " << asks[i].lines[l] << ", " << when;
        }
    };
    check("asked first");
    check("asked again");
    // More compositions between than a generation of kept answers holds.
    for (int k = 1; k <= 1500; ++k) {
        XrfComposition other = steel;
        other[0].massFraction += 1e-7 * k;
        Answer(kept, {"", other, 24, {alpha1}});
    }
    check("after 1500 other compositions");
}

constexpr int kMg = 12;

CalcSpectrum MgSpectrum(double gainKeV, double seconds) {
    CalcSpectrum s;
    s.counts.assign(256, 5.0 * seconds / 100.0);
    s.gainKeV = gainKeV;
    s.liveTimeSeconds = seconds;
    for (const EmissionLine& l : CElementLines::Lines(kMg, 1.0))
        calctest::AddLine(s, l.energyKeV, 2.0e4 * seconds * l.relative);
    return s;
}

CSensitivityCalibration CalibratedForMg() {
    CSensitivityCalibration cal;
    cal.SetElements({kMg});
    EXPECT_TRUE(cal.AddPureElementSpectrum(kMg, MgSpectrum(0.02, 100.0)));
    std::string error;
    EXPECT_TRUE(cal.Finish(error)) << error;
    return cal;
}

TEST(KeptAnswers, ACalibrationsOwnLinesFollowTheSpectrumsScaleAndLiveTime) {
    const struct {
        const char* what;
        CalcSpectrum spectrum;
    } spectra[] = {
        {"20 eV, 100 s", MgSpectrum(0.02, 100.0)},
        {"20 eV, 10 s", MgSpectrum(0.02, 10.0)},
        {"21 eV, 100 s", MgSpectrum(0.021, 100.0)},
    };
    const CSensitivityCalibration kept = CalibratedForMg();
    for (int round = 0; round < 2; ++round)
        for (const auto& s : spectra) {
            const std::vector<ElementConcentration> got = kept.Quantify(s.spectrum);
            const std::vector<ElementConcentration> fresh = CalibratedForMg().Quantify(s.spectrum);
            ASSERT_EQ(got.size(), 1u) << s.what;
            ASSERT_EQ(fresh.size(), 1u) << s.what;
            EXPECT_EQ(got[0].fraction, fresh[0].fraction) << s.what;
            EXPECT_EQ(got[0].error2s, fresh[0].error2s) << s.what;
            EXPECT_EQ(got[0].lod, fresh[0].lod) << s.what << ", round " << round;
        }
}

} // namespace

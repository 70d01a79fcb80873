// The region fit's line shapes of an element the trial holds none of: what its lines put into
// its neighbours' regions must be what a first trace of it puts there (the stand-in's spectra
// say what that is), and its neighbours' intensities must not step as its content crosses zero.
#include "calc/ElementLines.h"
#include "calc/SensitivityCalibration.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {

using sim::PureElementCalibration;

const sim::BeamSettings kAlloyBeam{40.0, 10.0, 10.0};
const sim::BeamSettings kPolymerBeam{40.0, 10.0, 10.0, *sim::FilterNamed("Cu")};

const sim::ReferenceSample kPolyethylene{"PE", "polymer", {{6, 0.8563}, {1, 0.1437}}};
const sim::ReferenceSample kAl7075{"Al 7075", "alloy", {{13, 0.9}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}}};

class AbsentLineShape : public ::testing::Test {
protected:
    static const sim::SpectrumSynthesizer& Synth() {
        static const sim::SpectrumSynthesizer synth;
        return synth;
    }
    // The stand-in's pure-element calibration of a beam, W among its elements.
    static const CSensitivityCalibration& Calibration(const sim::BeamSettings& beam) {
        static std::map<int, std::unique_ptr<CSensitivityCalibration>> cache;
        auto& slot = cache[beam.filter.z];
        if (!slot) {
            slot = std::make_unique<CSensitivityCalibration>(Synth().Detector().fwhmAtMnKaKeV);
            std::string error;
            const auto regions = PureElementCalibration::ShippedRegions(Synth(), beam, {74});
            EXPECT_TRUE(PureElementCalibration::Build(Synth(), beam, regions, *slot, error)) << error;
        }
        return *slot;
    }
    static CalcSpectrum Expected(const sim::ReferenceSample& sample, const sim::BeamSettings& beam) {
        CalcSpectrum s;
        s.counts = Synth().Expected(sample, beam);
        s.gainKeV = Synth().Detector().gainKeV;
        s.offsetKeV = Synth().Detector().offsetKeV;
        s.liveTimeSeconds = beam.liveTimeSeconds;
        return s;
    }
    static std::size_t RegionOf(const CSensitivityCalibration& calibration, int z) {
        const auto& regions = calibration.Regions();
        for (std::size_t i = 0; i < regions.size(); ++i)
            if (regions[i].z == z) return i;
        return regions.size();
    }
};

XrfComposition CompositionOf(const sim::ReferenceSample& sample) {
    XrfComposition c;
    for (const sim::ElementFraction& e : sample.elements) c.push_back({e.z, e.massFraction});
    return c;
}

// Net counts of a region as the fit counts one: its channels less the background interpolated
// from side windows of half its width.
double Net(const CalcSpectrum& s, const AnalysisRegion& r) {
    const int first = static_cast<int>(std::ceil(s.ChannelOf(r.lowKeV)));
    const int last = static_cast<int>(std::floor(s.ChannelOf(r.highKeV)));
    const int side = std::max((last - first + 1) / 2, 1);
    auto sum = [&](int a, int b) {
        double t = 0.0;
        for (int k = std::max(a, 0); k <= std::min(b, static_cast<int>(s.counts.size()) - 1); ++k) t += s.counts[k];
        return t;
    };
    return sum(first, last) - (sum(first - side, first - 1) + sum(last + 1, last + side)) *
                                  static_cast<double>(last - first + 1) / (2.0 * side);
}

// What an absent element's lines put into a neighbour's region, as the fit models it, against a
// trace of it in the same matrix: the pure element's line ratios were 5 to 17 times off where its
// L or M lines reach a light element's region (self-absorption cuts a pure element's L lines).
// In polyethylene and for Au in the aluminium alloy, the stand-in's own spectra with and without
// the trace say what the share is; W's own region lies on the flank of the alloy's Zn K-alpha,
// whose absorption by the trace would come into its share.
TEST_F(AbsentLineShape, AnAbsentElementsLinesFallInItsNeighboursAsATracesDo) {
    constexpr double kTrace = 1e-4;
    constexpr double kWithin = 0.2;
    struct Case {
        const sim::ReferenceSample* matrix;
        const sim::BeamSettings* beam;
        int z, neighbour;
        bool againstStandIn;
    };
    const std::vector<Case> cases = {
        {&kPolyethylene, &kPolymerBeam, 47, 19, true}, {&kPolyethylene, &kPolymerBeam, 48, 19, true},
        {&kPolyethylene, &kPolymerBeam, 48, 20, true}, {&kPolyethylene, &kPolymerBeam, 50, 19, true},
        {&kPolyethylene, &kPolymerBeam, 50, 20, true}, {&kPolyethylene, &kPolymerBeam, 79, 16, true},
        {&kAl7075, &kAlloyBeam, 79, 15, true},         {&kAl7075, &kAlloyBeam, 79, 16, true},
        {&kAl7075, &kAlloyBeam, 74, 14, false},        {&kAl7075, &kAlloyBeam, 74, 15, false},
        {&kAl7075, &kAlloyBeam, 74, 35, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix->name + ": " + CElementLines::Symbol(c.z) + " into " + CElementLines::Symbol(c.neighbour));
        const CSensitivityCalibration& calibration = Calibration(*c.beam);
        const std::shared_ptr<const CXrfModel> model = Synth().Model(*c.beam);
        sim::ReferenceSample traced = *c.matrix;
        traced.elements.push_back({c.z, kTrace});
        const CalcSpectrum without = Expected(*c.matrix, *c.beam), with = Expected(traced, *c.beam);
        const std::size_t k = RegionOf(calibration, c.z), j = RegionOf(calibration, c.neighbour);
        ASSERT_LT(std::max(k, j), calibration.Regions().size()) << "both are calibrated";
        const auto absent = calibration.LineShapes(without, *model, CompositionOf(*c.matrix));
        const auto present = calibration.LineShapes(with, *model, CompositionOf(traced));
        ASSERT_FALSE(absent.empty());
        ASSERT_FALSE(present.empty());
        EXPECT_NEAR(absent[k][j], present[k][j], kWithin * std::fabs(present[k][j]));
        if (c.againstStandIn) {
            const AnalysisRegion& own = calibration.Regions()[k];
            const AnalysisRegion& other = calibration.Regions()[j];
            const double share = (Net(with, other) - Net(without, other)) / (Net(with, own) - Net(without, own));
            EXPECT_NEAR(absent[k][j], share, kWithin * std::fabs(share)) << "the stand-in's share";
        }
    }
}

// The sample's elements as the fit reads them with a trace of an absent one at plus or minus
// 1e-8 and without it: the same to a millionth. The absent element reads its noise, and what its
// lines put into the others' regions is taken off them in proportion: with the pure element's
// line ratios at zero and the trace's above it they stepped by up to 0.3 %.
TEST_F(AbsentLineShape, NeighboursDoNotStepAsAnElementsContentCrossesZero) {
    constexpr double kStep = 1e-8;
    constexpr double kRelative = 1e-6;
    struct Case {
        const sim::ReferenceSample* sample;
        const sim::BeamSettings* beam;
        int z;
    };
    const sim::ReferenceSample pe{"PE Br Pb", "polymer", {{6, 0.855}, {1, 0.143}, {35, 0.001}, {82, 0.001}}};
    const std::vector<Case> cases = {{&kAl7075, &kAlloyBeam, 79}, {&kAl7075, &kAlloyBeam, 74},
                                     {&kAl7075, &kAlloyBeam, 50}, {&pe, &kPolymerBeam, 48},
                                     {&pe, &kPolymerBeam, 47},    {&pe, &kPolymerBeam, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample->name + " with " + CElementLines::Symbol(c.z));
        const CSensitivityCalibration& calibration = Calibration(*c.beam);
        const std::shared_ptr<const CXrfModel> model = Synth().Model(*c.beam);
        // Counted: the absent element reads its noise, and its lines' share is taken off its
        // neighbours in proportion.
        std::mt19937_64 rng(7);
        const CalcSpectrum spectrum = PureElementCalibration::ToCalc(Synth().Measure(*c.sample, *c.beam, rng));
        const XrfComposition trial = CompositionOf(*c.sample);
        const std::vector<double> at = calibration.RelativeIntensities(spectrum, *model, trial);
        ASSERT_EQ(at.size(), calibration.Regions().size());
        for (const double step : {kStep, -kStep}) {
            XrfComposition stepped = trial;
            stepped.push_back({c.z, step});
            const std::vector<double> moved = calibration.RelativeIntensities(spectrum, *model, stepped);
            ASSERT_EQ(moved.size(), at.size());
            for (const sim::ElementFraction& e : c.sample->elements) {
                const std::size_t i = RegionOf(calibration, e.z);
                if (i >= at.size()) continue;  // not measured on this beam (C, H)
                EXPECT_NEAR(moved[i], at[i], kRelative * std::fabs(at[i]))
                    << CElementLines::Symbol(e.z) << " with " << step;
            }
        }
    }
}

}  // namespace

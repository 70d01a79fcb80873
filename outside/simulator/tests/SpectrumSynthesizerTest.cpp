// The simulated instrument's spectra: lines at the physics tables' energies, resolution,
// scatter, continuum and counting noise.
#include "calc/SpectrumFitting.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <xraylib.h>
#include <cmath>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

double Weighted(int z, int first, int second) {
    double r1 = RadRate(z, first, nullptr), r2 = RadRate(z, second, nullptr);
    return (LineEnergy(z, first, nullptr) * r1 + LineEnergy(z, second, nullptr) * r2) / (r1 + r2);
}

// Centroid and standard deviation of the counts within +-window keV of an energy, over the
// straight line joining the window's ends.
void Moments(const std::vector<double>& counts, const sim::DetectorSettings& d, double energy, double window,
             double& centroid, double& sigma) {
    int lo = static_cast<int>(std::lround((energy - window - d.offsetKeV) / d.gainKeV));
    int hi = static_cast<int>(std::lround((energy + window - d.offsetKeV) / d.gainKeV));
    double s0 = 0, s1 = 0, s2 = 0;
    for (int i = lo; i <= hi; ++i) {
        double base = counts[lo] + (counts[hi] - counts[lo]) * (i - lo) / (hi - lo);
        double y = counts[i] - base;
        double e = i * d.gainKeV + d.offsetKeV;
        s0 += y;
        s1 += y * e;
        s2 += y * e * e;
    }
    centroid = s1 / s0;
    sigma = std::sqrt(s2 / s0 - centroid * centroid);
}

}  // namespace

TEST(SpectrumSynthesizer, PeaksSitAtThePhysicsTablesEnergiesOnAnyEnergyScale) {
    struct Case {
        int z;
        int first, second;
    } cases[] = {{22, KL3_LINE, KL2_LINE}, {26, KL3_LINE, KL2_LINE}, {29, KL3_LINE, KL2_LINE},
                 {42, KL3_LINE, KL2_LINE}, {82, L3M5_LINE, L3M4_LINE}, {79, L3M5_LINE, L3M4_LINE}};
    for (double offset : {0.0, -0.05}) {
        sim::DetectorSettings d;
        d.offsetKeV = offset;
        d.gainKeV = offset == 0.0 ? 0.02 : 0.0195;
        sim::SpectrumSynthesizer synth(d);
        for (const Case& c : cases) {
            std::vector<double> s = synth.Expected(sim::ReferenceSampleSet::PureElement(c.z), {40.0, 10.0, 10.0});
            double energy = Weighted(c.z, c.first, c.second), centroid = 0, sigma = 0;
            Moments(s, d, energy, std::max(0.2, 2.0 * synth.FwhmAt(energy)), centroid, sigma);
            EXPECT_NEAR(centroid, energy, 0.005) << c.z << " offset " << offset;
        }
    }
}

TEST(SpectrumSynthesizer, FittedPeaksOfAMeasuredSpectrumSitAtTheLineEnergies) {
    sim::SpectrumSynthesizer synth;
    std::mt19937_64 rng(17);
    const sim::ReferenceSample& brass = *sim::ReferenceSampleSet::Shipped().Find("brass c360");
    sim::SimulatedSpectrum s = synth.Measure(brass, {40.0, 10.0, 10.0}, rng);
    CSpectrumFitting fit;
    fit.SetSpectrum(std::vector<double>(s.counts.begin(), s.counts.end()), 2048, s.offsetKeV, s.gainKeV);
    int n = fit.FindPeaks(10, 0.1);
    fit.FitAllPeaks(n);
    for (double energy : {Weighted(29, KL3_LINE, KL2_LINE), Weighted(30, KL3_LINE, KL2_LINE),
                          Weighted(82, L3M5_LINE, L3M4_LINE), LineEnergy(29, KM3_LINE, nullptr)}) {
        double best = 1e9;
        for (const CSpectrumFitting::Peak& p : fit.Peaks())
            if (p.fitted && std::fabs(p.energyKeV - energy) < std::fabs(best - energy))
                best = p.energyKeV;
        EXPECT_NEAR(best, energy, 0.01) << energy;
    }
    for (const char* symbol : {"Cu", "Zn", "Pb"})
        EXPECT_TRUE(fit.MatchPeaksToElement(n, std::string(symbol), false)) << symbol;
    for (const char* symbol : {"Au", "Ni", "Sn"})
        EXPECT_FALSE(fit.MatchPeaksToElement(n, std::string(symbol), false)) << symbol;
}

TEST(SpectrumSynthesizer, ResolutionGrowsWithEnergy) {
    sim::SpectrumSynthesizer synth;
    double last = 0.0;
    for (int z : {22, 26, 29, 40}) {
        std::vector<double> s = synth.Expected(sim::ReferenceSampleSet::PureElement(z), {40.0, 10.0, 10.0});
        double energy = LineEnergy(z, KL3_LINE, nullptr), centroid = 0, sigma = 0;
        // Ka1 alone: Ka2 is close enough to count with the line at this resolution.
        Moments(s, synth.Detector(), energy, 0.3, centroid, sigma);
        double fwhm = synth.FwhmAt(energy);
        EXPECT_GT(fwhm, last) << z;
        EXPECT_NEAR(sigma * 2.3548, fwhm, 0.25 * fwhm) << z;
        last = fwhm;
    }
    EXPECT_NEAR(synth.FwhmAt(5.895), 0.150, 1e-9);
}

TEST(SpectrumSynthesizer, TubeLinesScatterMoreFromLightMatrices) {
    sim::SpectrumSynthesizer synth;
    const auto& samples = sim::ReferenceSampleSet::Shipped();
    const sim::DetectorSettings& d = synth.Detector();
    auto at = [&](const std::vector<double>& s, double e) { return s[static_cast<std::size_t>(std::lround(e / d.gainKeV))]; };
    double rayleigh = LineEnergy(45, KL3_LINE, nullptr);
    double compton = rayleigh / (1.0 + rayleigh / 511.0);
    std::vector<double> polymer = synth.Expected(*samples.Find("PE RoHS"), {40.0, 10.0, 10.0});
    std::vector<double> steel = synth.Expected(*samples.Find("SS 316"), {40.0, 10.0, 10.0});
    // Both peaks stand above their surroundings.
    for (const auto* s : {&polymer, &steel}) {
        EXPECT_GT(at(*s, rayleigh), 2.0 * at(*s, rayleigh + 1.0));
        EXPECT_GT(at(*s, compton), 1.5 * at(*s, compton - 1.5));
    }
    // Compton over Rayleigh, each above the scattered continuum around it: the light matrix's
    // ratio of cross-sections is many times iron's (the steel's Mo K-beta sits on its Compton peak).
    auto ratio = [&](const std::vector<double>& s) {
        return (at(s, compton) - at(s, compton - 1.5)) / (at(s, rayleigh) - at(s, rayleigh + 1.0));
    };
    std::vector<double> iron = synth.Expected(sim::ReferenceSampleSet::PureElement(26), {40.0, 10.0, 10.0});
    EXPECT_GT(ratio(polymer), 3.0 * ratio(iron)) << ratio(polymer) << " " << ratio(iron);
    EXPECT_GT(at(polymer, 15.0), 5.0 * at(steel, 15.0));
    // Below the anode's K edge there is no tube line to scatter, and nothing above the voltage.
    std::vector<double> low = synth.Expected(*samples.Find("PE RoHS"), {15.0, 10.0, 10.0});
    for (double e : {15.5, rayleigh, compton})
        EXPECT_EQ(at(low, e), 0.0) << e;
    EXPECT_GT(at(low, 8.0), 0.0);
}

TEST(SpectrumSynthesizer, CountsArePoissonAndReproducibleFromTheSeed) {
    sim::SpectrumSynthesizer synth;
    const sim::ReferenceSample& soil = *sim::ReferenceSampleSet::Shipped().Find("Soil SL-1");
    sim::BeamSettings beam{40.0, 10.0, 10.0};
    std::mt19937_64 a(5), b(5), c(6);
    sim::SimulatedSpectrum sa = synth.Measure(soil, beam, a), sb = synth.Measure(soil, beam, b), sc = synth.Measure(soil, beam, c);
    EXPECT_EQ(sa.counts, sb.counts);
    EXPECT_NE(sa.counts, sc.counts);
    ASSERT_EQ(sa.counts.size(), 2048u);
    EXPECT_DOUBLE_EQ(sa.gainKeV, 0.02);
    EXPECT_DOUBLE_EQ(sa.liveTimeSeconds, 10.0);
    EXPECT_GT(sa.realTimeSeconds, sa.liveTimeSeconds);
    // Pearson's statistic over the channels with counts: about one per channel.
    std::vector<double> expected = synth.Expected(soil, beam);
    double chi2 = 0.0;
    int used = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] < 20.0)
            continue;
        double d = sa.counts[i] - expected[i];
        chi2 += d * d / expected[i];
        ++used;
    }
    ASSERT_GT(used, 500);
    EXPECT_NEAR(chi2 / used, 1.0, 0.1);
}

TEST(SpectrumSynthesizer, CountsScaleWithLiveTimeAndCurrent) {
    sim::SpectrumSynthesizer synth;
    const sim::ReferenceSample& gold = *sim::ReferenceSampleSet::Shipped().Find("Gold 18K");
    auto total = [&](sim::BeamSettings b) {
        std::vector<double> s = synth.Expected(gold, b);
        return std::accumulate(s.begin(), s.end(), 0.0);
    };
    double base = total({40.0, 10.0, 5.0});
    EXPECT_NEAR(total({40.0, 10.0, 10.0}), 2.0 * base, 1e-6 * base);
    EXPECT_NEAR(total({40.0, 20.0, 5.0}), 2.0 * base, 1e-6 * base);
    EXPECT_EQ(total({40.0, 10.0, 0.0}), 0.0);
    EXPECT_EQ(total({0.0, 10.0, 5.0}), 0.0);
}

namespace {

// Philibert and Duncumb's absorption of radiation of energy e generated in the rhodium anode
// (threshold ec, 20 degree take-off).
double AnodeAbsorption(double e, double ec, double kV) {
    const double chi = CS_Total(45, e, nullptr) / std::sin(20.0 * M_PI / 180.0);
    const double sigma = 4.5e5 / (std::pow(kV, 1.65) - std::pow(ec, 1.65));
    const double h = 1.2 * AtomicWeight(45, nullptr) / (45.0 * 45.0);
    return 1.0 / ((1.0 + chi / sigma) * (1.0 + h / (1.0 + h) * chi / sigma));
}

// A thick sample's line intensity relative to the pure element's, evaluated here on its own
// from the physics tables: a Kramers continuum and the rhodium K lines, absorbed in the anode
// and the tube's beryllium window, primary fluorescence only, 45 degree incidence and take-off.
double ThickTargetRelative(const sim::ReferenceSample& sample, int z, int line, double kV) {
    auto mu = [](const std::vector<sim::ElementFraction>& elements, double e) {
        double m = 0.0;
        for (const sim::ElementFraction& x : elements)
            m += x.massFraction * CS_Total(x.z, e, nullptr);
        return m;
    };
    const double el = LineEnergy(z, line, nullptr);
    auto intensity = [&](const std::vector<sim::ElementFraction>& elements, double w) {
        auto term = [&](double e, double photons, double ec) {
            const double window = std::exp(-CS_Total(4, e, nullptr) * 1.848 * 0.01) * AnodeAbsorption(e, ec, kV);
            return photons * window * w * CS_FluorLine_Kissel_Cascade(z, line, e, nullptr) / (mu(elements, e) + mu(elements, el));
        };
        double sum = 0.0;
        for (double e = 1.025; e < kV; e += 0.05)
            sum += term(e, 45.0 * (kV / e - 1.0) * 0.05, e);
        // Rh K-alpha and K-beta, about 110 and 19 keV's worth of the continuum's constant.
        const double edge = EdgeEnergy(45, K_SHELL, nullptr);
        sum += term(LineEnergy(45, KA_LINE, nullptr), 111.0, edge) + term(LineEnergy(45, KB_LINE, nullptr), 19.0, edge);
        return sum;
    };
    return intensity(sample.elements, sample.FractionOf(z)) / intensity({{z, 1.0}}, 1.0);
}

}  // namespace

TEST(SpectrumSynthesizer, LineIntensitiesFollowTheMatrixAsAThickTargetEvaluationGivesThem) {
    sim::SpectrumSynthesizer synth;
    const sim::BeamSettings beam{40.0, 10.0, 10.0};
    const auto& samples = sim::ReferenceSampleSet::Shipped();
    struct Case {
        const char* sample;
        int z, line;
    } cases[] = {{"PE RoHS", 82, L3M5_LINE}, {"PE RoHS", 35, KL3_LINE}, {"Soil SL-1", 26, KL3_LINE},
                 {"SS 316", 28, KL3_LINE},   {"Brass C360", 30, KL3_LINE}, {"Brass C360", 30, KM3_LINE}};
    for (const Case& c : cases) {
        const sim::ReferenceSample& sample = *samples.Find(c.sample);
        const double simulated = synth.LineRate(sample, c.z, c.line, beam) /
                                 synth.LineRate(sim::ReferenceSampleSet::PureElement(c.z), c.z, c.line, beam);
        const double expected = ThickTargetRelative(sample, c.z, c.line, beam.kV);
        EXPECT_NEAR(simulated / expected, 1.0, 0.05) << c.sample << " Z " << c.z << " line " << c.line << ": "
                                                     << simulated << " against " << expected;
    }
    // Matrix effects, not proportionality: lead in polyethylene gives far more than its share.
    EXPECT_GT(synth.LineRate(*samples.Find("PE RoHS"), 82, L3M5_LINE, beam),
              20.0 * 0.001 * synth.LineRate(sim::ReferenceSampleSet::PureElement(82), 82, L3M5_LINE, beam));
}

TEST(SpectrumSynthesizer, ThickIronsKAlphaOverKBetaLiesBelowTheRadiativeRatio) {
    // K-alpha is absorbed more in iron than K-beta, which lies nearer the K edge's low side.
    sim::SpectrumSynthesizer synth;
    const sim::ReferenceSample iron = sim::ReferenceSampleSet::PureElement(26);
    auto rate = [&](int line) { return synth.LineRate(iron, 26, line, {40.0, 10.0, 10.0}); };
    const double measured = (rate(KL3_LINE) + rate(KL2_LINE)) / (rate(KM3_LINE) + rate(KM2_LINE));
    const double emitted = (RadRate(26, KL3_LINE, nullptr) + RadRate(26, KL2_LINE, nullptr)) /
                           (RadRate(26, KM3_LINE, nullptr) + RadRate(26, KM2_LINE, nullptr));
    EXPECT_LT(measured, 0.95 * emitted) << measured << " " << emitted;
    EXPECT_GT(measured, 0.7 * emitted);
}

// The filters the modes name reach the tube's spectrum as the physics tables' transmission of
// their metal: exp(-mu/rho * rho * t) at every energy of the continuum and of the anode's lines.
TEST(SpectrumSynthesizer, TheModesFiltersTransmitAsTheirMetalAbsorbs) {
    struct Case {
        const char* name;
        int z;
        double microns;
    } cases[] = {{"None", 0, 0.0}, {"", 0, 0.0}, {"Al", 13, 25.0}, {"Cu", 29, 25.0}, {"Mo", 42, 100.0}};
    sim::SpectrumSynthesizer synth;
    const CXrfModel::Excitation& open = synth.Model({50.0, 20.0, 30.0})->Spectrum();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<XrfFilter> filter = sim::FilterNamed(c.name);
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(filter->z, c.z);
        EXPECT_DOUBLE_EQ(filter->thicknessUm, c.microns);
        const CXrfModel::Excitation& through = synth.Model({50.0, 20.0, 30.0, *filter})->Spectrum();
        ASSERT_EQ(through.photons.size(), open.photons.size());
        auto expected = [&](double e) {
            return c.z == 0 ? 1.0 : std::exp(-CS_Total(c.z, e, nullptr) * ElementDensity(c.z, nullptr) * c.microns * 1e-4);
        };
        for (double e : {8.0, 15.0, 25.0, 40.0}) {
            const std::size_t k = static_cast<std::size_t>(
                std::min_element(open.energyKeV.begin(), open.energyKeV.end(),
                                 [e](double a, double b) { return std::fabs(a - e) < std::fabs(b - e); }) -
                open.energyKeV.begin());
            EXPECT_NEAR(through.photons[k] / open.photons[k], expected(open.energyKeV[k]), 1e-9) << e;
        }
        for (std::size_t l = 0; l < open.linePhotons.size(); ++l)
            EXPECT_NEAR(through.linePhotons[l] / open.linePhotons[l], expected(open.lineEnergyKeV[l]), 1e-9);
    }
    // Mo: what excites Cd's K shell (35 keV, above its 26.7 keV edge) passes some ten times
    // better than the continuum at Cd K-alpha (23.2 keV), whose Compton scatter lies under it.
    const double mo = 100e-4 * ElementDensity(42, nullptr);
    const double exciting = std::exp(-CS_Total(42, 35.0, nullptr) * mo);
    EXPECT_GT(exciting, 0.1);
    EXPECT_GT(exciting, 10.0 * std::exp(-CS_Total(42, 23.2, nullptr) * mo));
    // A name the wheel does not hold is no filter, not an open beam.
    EXPECT_FALSE(sim::FilterNamed("Zr").has_value());
    EXPECT_FALSE(sim::FilterNamed("mo ").has_value());
}

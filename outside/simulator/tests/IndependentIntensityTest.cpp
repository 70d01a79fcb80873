// The physics of the shipped modes' beams against a separate evaluation from the physics tables:
// each line's intensity in a sample relative to the pure element, primary fluorescence plus the
// enhancement by every other element's lines (Sherman's thick-sample equations), on every bin
// of the beam's excitation. Only the beam's excitation spectrum is taken from the model.
#include "simulator/SpectrumSynthesizer.h"
#include <gtest/gtest.h>
#include <xraylib.h>
#include <cmath>

namespace {

constexpr double kSinPsi = 0.70710678118654752440;  // 45 degrees in and out

double Mu(const XrfComposition& c, double e) {
    double mu = 0.0;
    for (const XrfComponent& x : c) mu += x.massFraction * CS_Total(x.z, e, nullptr);
    return mu;
}

// The lines an enhancer excites with.
const int kEnhancerLines[] = {KL2_LINE, KL3_LINE, KM2_LINE, KM3_LINE, L3M4_LINE, L3M5_LINE, L2M4_LINE,
                              L1M2_LINE, L1M3_LINE, L3N5_LINE, L2N4_LINE, L1N3_LINE};

double Reference(const CXrfModel& model, const XrfComposition& c, int z, int line) {
    const CXrfModel::Excitation& x = model.Spectrum();
    std::vector<double> energy = x.energyKeV, photons = x.photons;
    energy.insert(energy.end(), x.lineEnergyKeV.begin(), x.lineEnergyKeV.end());
    photons.insert(photons.end(), x.linePhotons.begin(), x.linePhotons.end());
    double w = 0.0;
    for (const XrfComponent& e : c)
        if (e.z == z) w += e.massFraction;
    const double ei = LineEnergy(z, line, nullptr);
    const double muOut = Mu(c, ei) / kSinPsi;
    double sum = 0.0;
    for (std::size_t k = 0; k < energy.size(); ++k) {
        const double in = Mu(c, energy[k]) / kSinPsi;
        const double base = photons[k] / (kSinPsi * (in + muOut));
        double intensity = CS_FluorLine_Kissel_Cascade(z, line, energy[k], nullptr);
        for (const XrfComponent& j : c) {
            if (j.z == z || j.z < 3) continue;
            for (int l : kEnhancerLines) {
                const double ej = LineEnergy(j.z, l, nullptr);
                if (ej <= 0.0) continue;
                const double tauI = CS_FluorLine_Kissel_Cascade(z, line, ej, nullptr);
                const double tauJ = CS_FluorLine_Kissel_Cascade(j.z, l, energy[k], nullptr);
                if (tauI <= 0.0 || tauJ <= 0.0) continue;
                const double muJ = Mu(c, ej);
                const double paths = std::log(1.0 + in / muJ) / in + std::log(1.0 + muOut / muJ) / muOut;
                intensity += 0.5 * j.massFraction * tauJ * tauI * paths;
            }
        }
        sum += base * intensity;
    }
    return w * sum;
}

TEST(IndependentIntensity, LinesOfTheModesBeamsAgreeWithTheShermanEquationsWithinThreePercent) {
    const sim::SpectrumSynthesizer synth;
    struct Case {
        const char* what;
        sim::BeamSettings beam;
        XrfComposition sample;
        std::vector<int> elements;
    };
    const Case cases[] = {
        {"duplex steel, alloy beam", {40.0, 10.0, 10.0, *sim::FilterNamed("Cu")},
         {{26, 0.675}, {24, 0.22}, {28, 0.055}, {42, 0.031}, {25, 0.015}, {14, 0.004}}, {24, 26, 28}},
        {"brass, alloy beam", {40.0, 10.0, 10.0, *sim::FilterNamed("Cu")}, {{29, 0.6}, {30, 0.37}, {82, 0.03}}, {29, 30}},
        {"polymer with Br and Pb, RoHS beam", {50.0, 20.0, 30.0, *sim::FilterNamed("Mo")},
         {{6, 0.855}, {1, 0.1428}, {35, 0.0012}, {82, 0.001}, {24, 0.0001}}, {24, 35}},
        {"laterite, light-element beam", {15.0, 40.0, 30.0, *sim::FilterNamed("Al")},
         {{8, 0.43}, {26, 0.35}, {13, 0.1}, {14, 0.08}, {28, 0.015}, {24, 0.015}, {20, 0.01}}, {13, 14, 20, 24}},
        // Al K-alpha excites Mg, Si K-alpha excites Al and Mg; Zn and Cu L absorb them all.
        {"aluminium 7075, light-element beam", {15.0, 30.0, 10.0, *sim::FilterNamed("Al")},
         {{13, 0.8897}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {26, 0.005}, {25, 0.003}, {24, 0.0023}, {22, 0.002}, {14, 0.001}},
         {12, 13, 14}},
        {"aluminium casting alloy, light-element beam", {15.0, 30.0, 10.0, *sim::FilterNamed("Al")},
         {{13, 0.9235}, {14, 0.07}, {12, 0.0035}, {26, 0.002}, {22, 0.001}}, {12, 13, 14}},
    };
    for (const Case& c : cases) {
        const auto model = synth.Model(c.beam);
        for (int z : c.elements) {
            SCOPED_TRACE(std::string(c.what) + ", Z " + std::to_string(z));
            const double reference = Reference(*model, c.sample, z, KL3_LINE) / Reference(*model, {{z, 1.0}}, z, KL3_LINE);
            const double modelled =
                model->LineIntensity(c.sample, z, KL3_LINE) / model->LineIntensity({{z, 1.0}}, z, KL3_LINE);
            EXPECT_NEAR(modelled, reference, 0.03 * reference);
        }
    }
}

}  // namespace

// The gold-plating check of a gold-bearing result: how far its Au L lines depart from the ratio
// a bulk of the measured make-up would give them. A thin gold layer over a base metal keeps the
// L-alpha its matrix would absorb, so its L-alpha/L-beta ratio exceeds the bulk's.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementConcentration.h"
#include "simulator/SpectrumSynthesizer.h"
#include <optional>
#include <vector>

namespace goldplating {

inline constexpr int kGold = 79, kTungsten = 74;

struct Misfit {
    bool valid = false;   // Au measured, and its lines counted in both spectra
    double excess = 0.0;  // measured L-alpha/L-beta ratio over the bulk's, less 1
    double sigma = 0.0;   // the excess's counting standard deviation
    double gold = 0.0;    // the measured Au mass fraction
    // Under a gold layer: the measured Ag L-alpha's shortfall against the bulk's, as a share of
    // the bulk's, its counting standard deviation, and the measured Ag mass fraction.
    double silverShortfall = 0.0;
    double silverSigma = 0.0;
    double silver = 0.0;
};

// The bulk's spectrum is the instrument's for the measured make-up at the spectrum's beam.
Misfit Measure(const std::vector<ElementConcentration>& concentrations, const CalcSpectrum& spectrum,
               const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument);

// Possibly plated: the excess is over 5 % and three standard deviations.
bool Possible(const Misfit& misfit);

// How far a gold layer's L3 lines depart from the ratio to its L2 lines a bulk of the measured
// make-up gives them: the L-alpha/L-beta misfit, valid only where its excess is beyond three
// times its noise (within it, a bulk's) and the Au read ten times its limit. The bulk leaves
// out W, whose L-beta1 lies under Au L-alpha: a W read from the layer's excess would explain
// the excess away.
Misfit LayerMisfit(const std::vector<ElementConcentration>& concentrations, const CalcSpectrum& spectrum,
                   const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument);

// The Pt, Hg, Pb, Br and Sr the misfit can explain: a uniform calculation gives the Au lines a
// bulk's ratios, and what they lack or keep lands on the lines beside and among them. The
// misfit beyond its counting noise, times the Au read, enters those rows' errors and limits as
// a systematic standard deviation, so a reading it explains is under its limit. The silver
// L-alpha's shortfall beyond its noise, times the Ag read, does so for the K and Ca above it.
// `layerByLBeta`: the LayerMisfit of a method that reads Au by its L-beta1 (beside W in the
// alloy modes), whose Br it widens where valid.
void AddToNeighbourErrors(const Misfit& misfit, std::vector<ElementConcentration>& concentrations,
                          const Misfit& layerByLBeta = {});

// Under a gold layer the base's K lines leave through the gold, which takes more of their K-alpha
// than of their K-beta: their ratio exceeds the one the uniform calculation gives them, and the
// excess reads as the element whose K-alpha lies under that K-beta (Co under Fe K-beta).
// `LayeredItemOf`: where `misfit` shows a layer, the main rows' make-up read as even and the same
// make-up under a gold layer of the mass most likely to give the Au L-alpha and L-beta counts
// of `spectrum`, with that mass's counting standard deviation. `CorrectUnderKBeta`: with the
// calculation's readings of the two items' expected spectra, a row under the K-beta of a base element read higher is taken down by what
// the layered item reads of it beyond the even one, and a quarter of that enters its error and
// limit as a systematic standard deviation (a real layer is no ideal one).
struct LayeredItem {
    sim::ReferenceSample even, layered;
    double massSigma = 0.0;  // the layer mass's counting standard deviation (mg/cm2)
};
std::optional<LayeredItem> LayeredItemOf(const Misfit& misfit, const std::vector<ElementConcentration>& concentrations,
                                         const CalcSpectrum& spectrum, const sim::BeamSettings& beam,
                                         const sim::SpectrumSynthesizer& instrument);
void CorrectUnderKBeta(const LayeredItem& item, const std::vector<ElementConcentration>& plated,
                       const std::vector<ElementConcentration>& even, std::vector<ElementConcentration>& concentrations);

}  // namespace goldplating

// Hand-made spectra for the calculation tests: Gaussian lines of given elements on a continuum.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/ElementLines.h"
#include <cmath>
#include <map>
#include <random>

namespace calctest {

inline double Sigma(double e) { return std::sqrt(0.0117 + 0.000967 * e) / 2.3548; }

inline void AddLine(CalcSpectrum& s, double energy, double counts) {
    double sigma = Sigma(energy);
    for (std::size_t i = 0; i < s.counts.size(); ++i) {
        double lo = (s.EnergyOf(i - 0.5) - energy) / (std::sqrt(2.0) * sigma);
        double hi = (s.EnergyOf(i + 0.5) - energy) / (std::sqrt(2.0) * sigma);
        s.counts[i] += counts * 0.5 * (std::erf(hi) - std::erf(lo));
    }
}

// Every line of each element (K and L series) in proportion to its relative intensity, the
// strongest with `rate` counts per second per unit fraction, over a sloping continuum.
inline CalcSpectrum Mixture(const std::map<int, double>& fractions, double seconds, double continuumPerChannel,
                            double rate = 5.0e4) {
    CalcSpectrum s;
    s.counts.assign(2048, 0.0);
    s.gainKeV = 0.02;
    s.offsetKeV = 0.0;
    s.liveTimeSeconds = seconds;
    for (std::size_t i = 0; i < s.counts.size(); ++i) {
        double e = s.EnergyOf(i);
        s.counts[i] = continuumPerChannel * seconds * (1.0 + 0.02 * e);
    }
    for (auto [z, c] : fractions)
        for (const EmissionLine& l : CElementLines::Lines(z, 1.0))
            AddLine(s, l.energyKeV, rate * c * seconds * l.relative);
    return s;
}

inline CalcSpectrum WithNoise(CalcSpectrum s, unsigned seed) {
    std::mt19937_64 rng(seed);
    for (double& c : s.counts)
        c = c > 0.0 ? static_cast<double>(std::poisson_distribution<long long>(c)(rng)) : 0.0;
    return s;
}

}  // namespace calctest

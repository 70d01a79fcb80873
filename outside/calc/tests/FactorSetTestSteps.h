// The shots and steps of the factor-set stage's tests: a pure element's spectrum of 100 live
// seconds (or as given), and a step of the factor calculation with its certified composition.
#pragma once
#include "CalcTestSpectra.h"
#include "calc/FactorSetProcedure.h"
#include <utility>
#include <vector>

namespace calctest {

// A pure element's shot of the given live seconds and count rate.
inline CalShotSpectrum PureShot(int z, double seconds, double rate, unsigned seed) {
    const CalcSpectrum s = WithNoise(Mixture({{z, 1.0}}, seconds, 2.0, rate), seed);
    CalShotSpectrum shot;
    shot.counts.assign(s.counts.begin(), s.counts.end());
    shot.offsetKeV = s.offsetKeV;
    shot.gainKeV = s.gainKeV;
    shot.liveSeconds = seconds;
    shot.realSeconds = seconds;
    return shot;
}

inline CalShotSpectrum Shot(int z, unsigned seed, double seconds = 100) { return PureShot(z, seconds, 5.0e4, seed); }

inline CalcPureStepShots Step(const char16_t* name, int z, std::vector<CalShotSpectrum> spectra,
                              std::vector<std::pair<int, double>> certified = {}) {
    CalcPureStepShots step;
    step.step = name;
    step.element = z;
    step.spectra = std::move(spectra);
    step.certified = std::move(certified);
    return step;
}

}  // namespace calctest

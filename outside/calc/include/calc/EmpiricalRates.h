// The rate of an element that an empirical curve is built on: counts per live second in the
// region of its analysis line, gross or net of the background under it, optionally divided by
// the spectrum's total rate or by the rate of the tube line's Compton peak.
#pragma once
#include "calc/CalcSpectrum.h"
#include "platform/Types.h"

struct EmpiricalRate {
    double value = 0.0;
    double error = 0.0;  // the counting (Poisson) error of the value
};

// rateType: 2 raw (gross counts), 1 net, 3 adjusted (net; nothing further to adjust here).
// False for an element without an analysis line, a spectrum without live time or energy
// scale, or a normalising rate of 0.
QUELVA_EXPORT bool EmpiricalElementRate(const CalcSpectrum& spectrum, int z, int rateType, bool normaliseToTotal,
                                        bool compton, EmpiricalRate& out, int anodeZ = 45,
                                        double fwhmAtMnKaKeV = 0.150);

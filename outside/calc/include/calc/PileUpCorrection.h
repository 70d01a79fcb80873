// Pulse pile-up: two photons that reach the detector within its resolving interval are counted
// once, at the sum of their energies. To first order, with r(E) the true rate spectrum, R its
// total and tau the interval, a spectrum counts r(1 - 2 tau R) + tau (r * r): the sum peaks and
// the continuum's self-convolution come in, and each line loses 2 tau R of its counts.
//
// The mode's pile-up settings correct that before the regions are counted:
// - value 5 "Наложение": 0 none; 1 the interval of value 6; 2 the interval that matches the
//   strongest sum peak the spectrum shows (a detector whose real interval differs from value 6);
// - value 6 "Налож.Инт.(нс)": the resolving interval, seconds;
// - value 7 "Мин.Налож.": the least pile-up, in percent of the spectrum's counts (the piled
//   events over all), that is corrected; below it the spectrum stays as measured.
#pragma once
#include "calc/CalcSpectrum.h"
#include "platform/Types.h"
#include <vector>

class QelMode;

// The self-convolution of a spectrum by energy: the channel of E1 + E2 gets counts(E1) x
// counts(E2) over every ordered pair, a sum that falls between channels shared between the two.
// Sums past the last channel are lost.
QUELVA_EXPORT std::vector<double> PileUpSelfConvolution(const std::vector<double>& counts, double offsetKeV,
                                                        double gainKeV);

struct PileUpSettings {
    enum Kind { None = 0, Interval = 1, PeakMatch = 2 };
    int kind = None;
    double intervalSeconds = 0.0;  // value 6
    double minimumPercent = 0.0;   // value 7

    // The mode's values 5, 6 and 7; a value the mode cannot deliver counts as 0.
    QUELVA_EXPORT static PileUpSettings OfMode(QelMode* mode);
};

struct PileUpOutcome {
    bool corrected = false;
    double intervalSeconds = 0.0;  // the interval the correction took (the fitted one for a peak match)
    double percent = 0.0;          // the expected pile-up of the measured spectrum, percent of its counts
};

// The spectrum less its expected pile-up, with the counts pile-up took from its lines given back;
// the difference goes to its `takenOff`, so that the counting errors stay those of what was
// measured. Nothing changes for kind None, a spectrum without live time or a pile-up below the
// minimum.
QUELVA_EXPORT PileUpOutcome CorrectPileUp(CalcSpectrum& spectrum, const PileUpSettings& settings);

// The low-energy tail of a silicon detector's lines (incomplete charge collection). A photon
// absorbed in the thin layer behind the entrance contact, where the field does not sweep every
// charge into the signal, is counted below its energy: partly in an exponential tail close under
// the line, partly in a flat shelf reaching down to zero. The share of photons so absorbed is
// 1 - exp(-mu(E) rho d) for a layer of thickness d, so it rises toward low energies and jumps
// just above the Si K edge, where silicon stops photons closest to the entrance.
//
// The shape follows the response functions measured on silicon drift and Si(Li) detectors with
// monochromatic synchrotron radiation (Gaussian, exponential tail, shelf): a tail whose slope is
// about the detector's resolution at 1 to 2 keV and a shelf of similar weight; a layer of about
// 0.1 um gives a few percent of the counts below 2 keV and some tenths of a percent at 6 keV.
#pragma once
#include "platform/Types.h"
#include <vector>

struct QUELVA_EXPORT CalcDetectorTail {
    // The partial-collection layer, nm; 0 or less: no tail.
    double layerNm = 0.0;
    // Of the photons the layer absorbs, the share in the exponential tail (the rest in the shelf)
    // and the tail's slope.
    static constexpr double kExponentialShare = 0.5;
    static constexpr double kSlopeKeV = 0.08;

    bool Any() const { return layerNm > 0.0; }
    // The share of photons of this energy counted in the tail and shelf.
    double Fraction(double energyKeV) const { return FractionAt(SiliconAttenuation(energyKeV)); }
    // The same from silicon's mass attenuation at the energy (cm2/g).
    double FractionAt(double attenuation) const;
    static double SiliconAttenuation(double energyKeV);
    // How counts taken off each channel (`amounts`, by channel of the energy scale) come down in
    // the channels below it: the exponential tail and the shelf, whatever falls below channel 0 lost.
    static std::vector<double> Spread(const std::vector<double>& amounts, double offsetKeV, double gainKeV);
    // The same gathered from the top channel down: Next(k, a) is what channel k gets once channel
    // k + 1 lost `a` (every channel above having been given before), so that a channel's own
    // loss can depend on what it got.
    class Below {
    public:
        Below(double offsetKeV, double gainKeV);
        double Next(int k, double amountAbove);

    private:
        double r_ = 0.0, tail_ = 0.0, shelf_ = 0.0;
        int zero_ = 0;
    };
    // The counts by channel a detector with this tail gives for photons that would all be counted
    // at their energy.
    std::vector<double> Applied(const std::vector<double>& photons, double offsetKeV, double gainKeV) const;
};

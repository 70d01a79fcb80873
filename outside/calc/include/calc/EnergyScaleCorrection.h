// The energy-scale corrections of a measured spectrum, made before its regions are counted: the
// count-rate-dependent shift of the peaks and the re-calibration of the scale from the spectrum's
// own peaks (the mode's peak-deviation and peak-location settings). The corrected counts are put
// back on the spectrum's own scale, so whatever counts the regions needs no change.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/RegionTable.h"
#include "platform/Types.h"
#include <functional>
#include <string>
#include <vector>

class QelMode;
class CCalculationModule;
struct CalShotSpectrum;

// The counts moved on the spectrum's own scale: what ends at energy E is what the input held at
// sourceKeV(E), which must not fall as E rises. Counts are taken as spread evenly over a channel.
QUELVA_EXPORT std::vector<double> XrfResampledCounts(const std::vector<double>& counts, double offsetKeV,
                                                     double gainKeV, const std::function<double(double)>& sourceKeV);

// The mode's settings of both corrections.
struct PeakCorrectionSettings {
    static constexpr int kLocationNone = 0, kLocationSpecific = 1, kLocationMulti = 6;
    static constexpr int kPolicyError = 15, kPolicyCalCheck = 31, kPolicySilent = 0x1000001F;
    static constexpr int kShiftNever = 0, kShiftLocatingModes = 1, kShiftAlways = 2;

    // Peak deviation (values 12, 8, 9, 11): shift = factor x (count rate, kcps)^power keV for
    // energies at or above the minimum.
    int useShift = kShiftNever;
    double shiftFactorKeV = 0.0, shiftPower = 1.0, shiftMinKeV = 0.0;
    // Peak location (type and policy; values 2, 3, 4).
    int locationType = kLocationNone;
    int policy = 0;
    double peakKeV = 0.0, maxKeV = 0.0, minRealSeconds = 0.0;

    // A value the mode cannot give counts as 0.
    QUELVA_EXPORT static PeakCorrectionSettings Of(QelMode& mode);
    // "Назнач. режимы": the modes that locate their peaks.
    bool ShiftOn() const {
        return shiftFactorKeV != 0.0 &&
               (useShift == kShiftAlways || (useShift == kShiftLocatingModes && locationType != kLocationNone));
    }
};

// A peak the spectrum may show: a line (or an unresolved group of lines) of an element of the
// beam's regions or of the tube's anode, and its share within its series.
struct ReferencePeak {
    double keV = 0.0;
    double weight = 0.0;
};

// What the corrections did to one spectrum.
struct PeakCorrectionOutcome {
    bool shifted = false;
    double rateKcps = 0.0, shiftKeV = 0.0;
    bool locationTried = false, located = false;
    // The scale found: a line of energy E sat at apparentGain x E + apparentOffsetKeV.
    double apparentGain = 1.0, apparentOffsetKeV = 0.0;
    int peaksUsed = 0;
    // The largest deviation of a peak used and the tolerance it was held to (half the detector's
    // resolution at it); exceeded when the deviation is larger, or the scale could not be found.
    double deviationKeV = 0.0, toleranceKeV = 0.0, deviationAtKeV = 0.0;
    bool exceeded = false;
    std::string problem;  // why the scale was not found (then the spectrum keeps its scale)
    std::string skipped;  // why no location was tried
    // One line per correction applied or refused, for the calculation journal.
    QUELVA_EXPORT std::vector<std::string> JournalLines() const;
};

class QUELVA_EXPORT CEnergyScaleCorrection {
public:
    // The peaks of the region elements and the anode below the beam's voltage, each element's of
    // the series it is measured by.
    static std::vector<ReferencePeak> ReferencePeaks(const CRegionTable& regions, int anodeZ, double kV);
    // Both corrections on a spectrum of this real time: the shift first (a model of the rate), then
    // the scale the remaining peaks give (type 1: the one peak at the set energy, gain only; type
    // 6: every peak up to the set maximum, gain and offset). A beam of a lower voltage (kV; 0:
    // any) than the specific peak's energy cannot show it and is not located (a peak beyond the
    // spectrum is a fault on every beam).
    static PeakCorrectionOutcome Apply(CalcSpectrum& spectrum, double realTimeSeconds,
                                       const PeakCorrectionSettings& settings, const std::vector<ReferencePeak>& peaks,
                                       double beamKV = 0.0);
    // One measured spectrum of a test and what its beam was run at.
    struct TestBeam {
        CalcSpectrum* spectrum = nullptr;
        double realTimeSeconds = 0.0;
        double kV = 0.0;
    };
    // Both corrections on every spectrum of a test, each against the peaks of every region of the
    // method (a beam's spectrum shows the lines of the elements any beam measures). One outcome per
    // beam, in order; none when the mode corrects nothing.
    static std::vector<PeakCorrectionOutcome> ApplyToTest(const CCalculationModule& method,
                                                          const PeakCorrectionSettings& settings, int anodeZ,
                                                          const std::vector<TestBeam>& beams);
    // Every correction the mode makes of measured spectra before their regions are counted: the
    // peak shift and location of ApplyToTest (against the peaks of the method's regions, or of the
    // elements the sample is known to hold, a calibration standard's, where given, and the shipped
    // tube's anode), then the pile-up. A live test, a re-run of its stored spectra, an empirical
    // reading and a calibration's shots all go through here, so that they read alike. The peak
    // outcomes as ApplyToTest gives them; none without a mode.
    static std::vector<PeakCorrectionOutcome> CorrectTest(const CCalculationModule& method, QelMode* mode,
                                                          const std::vector<TestBeam>& beams,
                                                          const std::vector<int>& sampleElements = {});
    // A calibration shot of the method's measuring beam (index) as a test of that beam reads it;
    // the standard's elements (atomic numbers) give the peaks its scale is found by.
    static CalcSpectrum CorrectedShot(const CCalculationModule& method, QelMode* mode, int beam,
                                      const CalShotSpectrum& shot, const std::vector<int>& standardElements);
    // The detector resolution (FWHM, keV) the search assumes: 150 eV at Mn Ka.
    static double FwhmKeV(double energyKeV);
};

// What the mode's re-calibration policy makes of a test whose energy scale was off by more than
// its tolerance on some beam, or could not be checked: "Нет Cal Check" goes on with the corrected
// spectra, "Мин Cal check" keeps the result and asks for a calibration check before the next
// calibration, "Погрешность" (and a policy no entry gives) fails the result. A live test and a
// re-run take it alike.
struct PeakPolicyVerdict {
    bool setsStatus = false;  // the result's status and text become these
    int status = 0;
    std::u16string text;
    bool calCheckNeeded = false;  // the passed calibration check no longer stands
    QUELVA_EXPORT static PeakPolicyVerdict Of(int policy, const std::vector<PeakCorrectionOutcome>& outcomes);
};

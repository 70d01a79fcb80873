// Fingerprint matching: a measured spectrum's count rates in the regions of the current region
// table compared with the fingerprints of the selected libraries. A region's distance counts in nSigma standard deviations of the two
// rates' counting errors; the match value is the mean squared distance, and a fingerprint
// matching worse than the match cut-off is not reported.
#pragma once
#include "calc/CalcSpectrum.h"
#include "calc/RegionTable.h"
#include "interfaces/QelFingerprint.h"
#include "platform/Types.h"
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QUELVA_EXPORT CFingerprintMatch {
public:
    using Source = std::function<std::vector<CFingerprint>()>;
    // Where LoadFingerprints reads from (the system's selected libraries).
    void SetSource(Source source);
    // Reads the fingerprints again; false without a source.
    bool LoadFingerprints();
    void SetFingerprints(std::vector<CFingerprint> records);
    std::size_t Count() const;

    bool SetFPMatchCutoff(double cutoff);
    bool SetFPSigmaCutoff(double sigmas);
    double GetFPMatchCutoff() const;
    double GetFPSigmaCutoff() const;

    // Region values of a spectrum: the count rate (counts per second of live time) in the window
    // of each region of the table, as wide as a shipped region table's. False (record unchanged) when the record was not made for the
    // table's region count, the table is empty or the spectrum has no energy scale or live time.
    static bool CreateFingerprints(const CalcSpectrum& spectrum, const CRegionTable& regions, CFingerprint& record);
    static double MatchValue(const CFingerprint& measured, const CFingerprint& reference, double nSigma);
    // The best `count` fingerprints of the measured record's beam within the cut-off, best first.
    std::vector<std::pair<std::u16string, double>> BestMatches(const CFingerprint& measured, int count) const;

private:
    mutable std::mutex mutex_;
    Source source_;
    std::vector<CFingerprint> records_;
    double matchCutoff_ = 3.0;
    double sigmaCutoff_ = 2.0;
};

// Fingerprint matching: a measured spectrum's region count rates compared with the fingerprints
// of the selected libraries. A region's distance counts in nSigma standard deviations of the two
// rates' counting errors; the match value is the mean squared distance, and a fingerprint
// matching worse than the match cut-off is not reported.
#pragma once
#include "interfaces/QelFingerprint.h"
#include "platform/Types.h"
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QUELVA_EXPORT CFingerprintMatch {
public:
    // Regions of a fingerprint made from a spectrum.
    static constexpr int kRegionCount = 64;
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

    // Region values of a spectrum: the count rate (counts per second of live time) in each of
    // record's region count windows of equal width over the channels.
    static bool CreateFingerprints(const std::vector<double>& channelCounts, double liveTimeSeconds, CFingerprint& record);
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

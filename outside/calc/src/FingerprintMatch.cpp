// Fingerprint matching.
#include "calc/FingerprintMatch.h"
#include "calc/CalRegionsTableLibrary.h"
#include "calc/RegionIntegral.h"
#include <algorithm>
#include <cmath>

// Only stores the source; the records stay as they are until LoadFingerprints calls it.
void CFingerprintMatch::SetSource(Source source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

// The source is copied under the lock but called without it, so a slow one does not hold up other
// callers. Its records replace the old ones as a whole, even when it returns none; false means
// only that no source is set.
bool CFingerprintMatch::LoadFingerprints() {
    Source source;
    {
        std::lock_guard lock(mutex_);
        source = source_;
    }
    if (!source) return false;
    std::vector<CFingerprint> records = source();
    std::lock_guard lock(mutex_);
    records_ = std::move(records);
    return true;
}

void CFingerprintMatch::SetFingerprints(std::vector<CFingerprint> records) {
    std::lock_guard lock(mutex_);
    records_ = std::move(records);
}

std::size_t CFingerprintMatch::Count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

// The negated comparison also refuses NaN; 0 is allowed and accepts only exact matches.
bool CFingerprintMatch::SetFPMatchCutoff(double cutoff) {
    if (!(cutoff >= 0.0)) return false;
    std::lock_guard lock(mutex_);
    matchCutoff_ = cutoff;
    return true;
}

// Zero is refused because MatchValue divides by this number.
bool CFingerprintMatch::SetFPSigmaCutoff(double sigmas) {
    if (!(sigmas > 0.0)) return false;
    std::lock_guard lock(mutex_);
    sigmaCutoff_ = sigmas;
    return true;
}

double CFingerprintMatch::GetFPMatchCutoff() const {
    std::lock_guard lock(mutex_);
    return matchCutoff_;
}

double CFingerprintMatch::GetFPSigmaCutoff() const {
    std::lock_guard lock(mutex_);
    return sigmaCutoff_;
}

// The record must already have as many regions as the table. On failure it is left untouched.
bool CFingerprintMatch::CreateFingerprints(const CalcSpectrum& spectrum, const CRegionTable& regions,
                                           CFingerprint& record) {
    const std::vector<CalcRegion>& table = regions.Regions();
    if (table.empty() || record.GetRegionCount() != static_cast<int>(table.size()) || !(spectrum.gainKeV > 0.0) ||
        !(spectrum.liveTimeSeconds > 0.0))
        return false;
    constexpr double kHalfWidth = CCalRegionsTableLibrary::kShippedHalfWidthKeV;
    const std::vector<double> noBackground(spectrum.counts.size(), 0.0);
    std::vector<double> rates;
    rates.reserve(table.size());
    for (const CalcRegion& region : table) {
        const RegionCounts counts = CRegionIntegral::Integrate(spectrum, noBackground, region.energyKeV - kHalfWidth,
                                                               region.energyKeV + kHalfWidth);
        // Dividing by live time makes spectra of different lengths comparable; the live time is
        // stored too, since MatchValue needs it for the variance.
        rates.push_back(counts.gross / spectrum.liveTimeSeconds);
    }
    record.SetRegionValues(std::move(rates));
    record.SetLiveTime(spectrum.liveTimeSeconds);
    return true;
}

// The mean over the regions of the squared rate difference, in units of nSigma standard
// deviations. Rates of 100 and 110, each over 10 s, have the variance 10 + 11 = 21; with nSigma 2
// the difference is 10 / 9.17 = 1.09 and adds 1.19. Records that cannot be compared give HUGE_VAL,
// which no finite cutoff accepts.
double CFingerprintMatch::MatchValue(const CFingerprint& measured, const CFingerprint& reference, double nSigma) {
    const auto& a = measured.GetRegionValues();
    const auto& b = reference.GetRegionValues();
    const double ta = measured.GetLiveTime(), tb = reference.GetLiveTime();
    if (a.empty() || a.size() != b.size() || ta <= 0.0 || tb <= 0.0 || nSigma <= 0.0) return HUGE_VAL;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Poisson: a rate r measured for t seconds has the variance r / t.
        const double variance = std::max(a[i] / ta + b[i] / tb, 1e-12);
        // The floor on the variance keeps two zero rates from giving 0 / 0; such a region adds 0.
        const double d = (a[i] - b[i]) / (nSigma * std::sqrt(variance));
        sum += d * d;
    }
    return sum / static_cast<double>(a.size());
}

// Only records of the measured beam compete, and the lock is held throughout so that records and
// cutoffs belong together. The closest come first, ties stay in record order, and a negative count
// returns all within the cutoff.
std::vector<std::pair<std::u16string, double>> CFingerprintMatch::BestMatches(const CFingerprint& measured,
                                                                             int count) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::u16string, double>> within;
    for (const CFingerprint& reference : records_) {
        if (reference.GetBeamIndex() != measured.GetBeamIndex()) continue;
        const double value = MatchValue(measured, reference, sigmaCutoff_);
        if (value <= matchCutoff_) within.emplace_back(reference.GetName(), value);
    }
    std::stable_sort(within.begin(), within.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    if (count >= 0 && within.size() > static_cast<std::size_t>(count)) within.resize(static_cast<std::size_t>(count));
    return within;
}

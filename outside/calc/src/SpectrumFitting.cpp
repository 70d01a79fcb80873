// Peak search, Gaussian fits and line matching.
#include "calc/SpectrumFitting.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumBackground.h"
#include "calc/XrfPhysics.h"
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Expected detector width for the search and the fit's starting value.
double NominalSigma(double energyKeV) {
    // The squared width grows linearly with energy: at 6 keV the root gives about 0.132 keV full
    // width, so a sigma near 0.056 keV. Negative energies count as 0.
    double fwhm = std::sqrt(0.0117 + 0.000967 * std::max(energyKeV, 0.0));
    return fwhm / 2.3548;
}

}  // namespace

CSpectrumFitting::CSpectrumFitting() = default;
CSpectrumFitting::~CSpectrumFitting() = default;

// Stores exactly the given number of channels, padding short input with zeros, dropping any excess
// and raising negative counts to 0. Background and peaks are cleared because they index the
// previous counts.
void CSpectrumFitting::SetSpectrum(const std::vector<double>& counts, int channels, double offset, double gain) {
    counts_.assign(static_cast<std::size_t>(std::max(channels, 0)), 0.0);
    for (std::size_t i = 0; i < counts_.size() && i < counts.size(); ++i)
        counts_[i] = std::max(counts[i], 0.0);
    offset_ = offset;
    gain_ = gain;
    background_.clear();
    peaks_.clear();
}

// Fills the peak list in ascending channel order and returns its size. Spectra under 8 channels or
// a gain that is not positive give 0 and leave the list empty.
int CSpectrumFitting::FindPeaks(int minSignificance, double minEnergyKeV) {
    peaks_.clear();
    const int n = static_cast<int>(counts_.size());
    if (n < 8 || gain_ <= 0.0)
        return 0;
    // The clipping window is twice the full width at 10 keV, in channels: 0.292 keV at a gain of
    // 0.02 keV gives 15.
    int window = std::max(2, static_cast<int>(std::lround(2.0 * NominalSigma(10.0) * 2.3548 / gain_)));
    background_ = CSpectrumBackground::Estimate(counts_, window);
    // Smoothing with the negated second derivative of a Gaussian as wide as the detector's line
    // (zero sum, so a sloping continuum answers 0); its own Poisson variance gives the significance.
    std::vector<double> response(counts_.size(), 0.0), significance(counts_.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        double e = i * gain_ + offset_;
        double w = std::max(NominalSigma(e) / gain_, 1.0);
        int reach = static_cast<int>(std::ceil(3.0 * w));
        // The kernel must fit whole inside the spectrum; channels nearer an end keep response 0
        // and so cannot become peaks.
        if (i - reach < 0 || i + reach >= n)
            continue;
        double sumK = 0.0;
        std::vector<double> k(2 * reach + 1);
        for (int x = -reach; x <= reach; ++x) {
            double u = x / w;
            k[x + reach] = (1.0 - u * u) * std::exp(-0.5 * u * u);
            sumK += k[x + reach];
        }
        double r = 0.0, v = 0.0;
        for (int x = -reach; x <= reach; ++x) {
            // Subtracting the mean removes the small sum left by cutting the kernel at three sigma
            // and sampling it per channel.
            double kk = k[x + reach] - sumK / (2 * reach + 1);
            r += kk * counts_[i + x];
            // A Poisson count's variance equals the count, so the weighted sum's variance takes
            // the squared weights.
            v += kk * kk * counts_[i + x];
        }
        response[i] = r;
        significance[i] = v > 0.0 ? r / std::sqrt(v) : 0.0;
    }
    for (int i = 1; i + 1 < n; ++i) {
        double e = i * gain_ + offset_;
        if (e < minEnergyKeV || significance[i] < minSignificance)
            continue;
        // The comparison is strict on the right only, so a plateau of equal responses yields one
        // peak, at its last channel.
        if (response[i] < response[i - 1] || response[i] <= response[i + 1])
            continue;
        Peak p;
        p.channel = i;
        p.energyKeV = e;
        // Energy and height are first estimates at whole-channel precision; a successful fit in
        // FitAllPeaks replaces them.
        p.height = counts_[i] - background_[i];
        p.significance = significance[i];
        peaks_.push_back(p);
    }
    return static_cast<int>(peaks_.size());
}

// Refines the first count peaks in place and returns how many fits succeeded. A peak whose fit is
// rejected keeps the values from the search.
int CSpectrumFitting::FitAllPeaks(int count) {
    int fitted = 0;
    const int n = static_cast<int>(counts_.size());
    count = std::min<int>(count, static_cast<int>(peaks_.size()));
    for (int k = 0; k < count; ++k) {
        Peak& p = peaks_[k];
        // Weighted log-parabola fit of the top of the peak (Gaussian in closed form).
        double sigmaCh = std::max(NominalSigma(p.energyKeV) / gain_, 0.7);
        // At 6 keV and 0.02 keV per channel sigma is 2.8 channels, so half is 3 and seven channels
        // enter the fit. The minimum of 2 leaves five channels for three unknowns.
        int half = std::max(2, static_cast<int>(std::lround(1.2 * sigmaCh)));
        double s[5] = {0, 0, 0, 0, 0}, t[3] = {0, 0, 0};
        for (int i = std::max(p.channel - half, 0); i <= std::min(p.channel + half, n - 1); ++i) {
            double y = counts_[i] - (background_.empty() ? 0.0 : background_[i]);
            if (y <= 0.0)
                continue;
            // The logarithm turns an error in y into one of about 1/y its size; weighting by y
            // squared offsets this, so faint flank channels do not steer the fit. Measuring x from
            // the peak channel keeps the power sums small.
            double x = i - p.channel, w = y * y, ly = std::log(y);
            double xp = 1.0;
            for (double& sk : s) {
                sk += w * xp;
                xp *= x;
            }
            t[0] += w * ly;
            t[1] += w * x * ly;
            t[2] += w * x * x * ly;
        }
        // Normal equations of ln y = a + b x + c x^2.
        double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};
        bool ok = true;
        // Gauss-Jordan elimination with row pivoting clears each column above and below the pivot,
        // so every unknown can then be read from its own row.
        for (int c = 0; c < 3 && ok; ++c) {
            int piv = c;
            for (int r = c + 1; r < 3; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[piv][c]))
                    piv = r;
            // A vanishing pivot means the points do not determine a parabola, as when fewer than
            // three channels rise above the background.
            if (std::fabs(m[piv][c]) < 1e-300) {
                ok = false;
                break;
            }
            for (int j = 0; j < 4; ++j)
                std::swap(m[c][j], m[piv][j]);
            for (int r = 0; r < 3; ++r) {
                if (r == c)
                    continue;
                double f = m[r][c] / m[c][c];
                for (int j = 0; j < 4; ++j)
                    m[r][j] -= f * m[c][j];
            }
        }
        if (!ok)
            continue;
        double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
        // Only a downward parabola is a Gaussian; the negated test also rejects NaN.
        if (!(c < 0.0))
            continue;
        double centre = -b / (2.0 * c);
        // A vertex outside the fitted channels would be an extrapolation, so the search result
        // stands.
        if (std::fabs(centre) > half)
            continue;
        // Comparing coefficients with the log of a Gaussian gives these formulas: c = -0.125 means
        // sigma 2 channels, and b = 0.125 then puts the centre 0.5 channel to the right.
        double sigma = std::sqrt(-1.0 / (2.0 * c));
        double amplitude = std::exp(a - b * b / (4.0 * c));
        p.energyKeV = (p.channel + centre) * gain_ + offset_;
        p.sigmaKeV = sigma * gain_;
        p.height = amplitude;
        // Sigma is still in channels here, so the area comes out in counts, not counts times keV.
        p.area = amplitude * sigma * std::sqrt(2.0 * M_PI);
        p.fitted = true;
        ++fitted;
    }
    return fitted;
}

// Returns the index of the first peak within tolerance, which need not be the nearest, or -1. Only
// the first count peaks are considered.
int CSpectrumFitting::PeakAt(int count, double energyKeV) const {
    count = std::min<int>(count, static_cast<int>(peaks_.size()));
    for (int k = 0; k < count; ++k) {
        const Peak& p = peaks_[k];
        double sigma = p.fitted ? p.sigmaKeV : NominalSigma(p.energyKeV);
        // At 6.4 keV the nominal sigma allows about 0.068 keV either way; the floor of 0.03 keV
        // keeps a very narrow fit from missing its line.
        double tolerance = std::max(1.2 * sigma, 0.03);
        if (std::fabs(p.energyKeV - energyKeV) <= tolerance)
            return k;
    }
    return -1;
}

bool CSpectrumFitting::OnPeak(int count, double energyKeV) const {
    return PeakAt(count, energyKeV) >= 0;
}

// Accepts elements up to bismuth except technetium (43) and promethium (61).
bool CSpectrumFitting::HasStableIsotope(int z) {
    return z >= 1 && z <= 83 && z != 43 && z != 61;
}

// Works in two stages: collect elements whose K or L lines agree with the peaks in position and
// size, then accept them in rank order while they still explain something new. FindPeaks must have
// run; fitted peaks are compared by area, unfitted ones by height.
std::vector<int> CSpectrumFitting::IdentifyElements(int count, bool includeUnstable) const {
    struct Candidate {
        int z = 0;
        double mainArea = 0.0;
        std::vector<int> peaks;
    };
    std::vector<Candidate> candidates;
    if (peaks_.empty() || gain_ <= 0.0) return {};
    count = std::min<int>(count, static_cast<int>(peaks_.size()));
    // Energy of the last channel; lines above it cannot be expected to show.
    const double top = (static_cast<double>(counts_.size()) - 1) * gain_ + offset_;
    auto areaOf = [&](int k) {
        const Peak& p = peaks_[static_cast<std::size_t>(k)];
        return p.fitted && p.area > 0.0 ? p.area : std::max(p.height, 0.0);
    };
    for (int z = 1; z <= 98; ++z) {
        if (!includeUnstable && !HasStableIsotope(z)) continue;
        const std::vector<EmissionLine> lines = CElementLines::Lines(z, 1.0);
        // K is tried first and L only when K does not fit, so an element enters the candidates at
        // most once.
        for (const char series : {'K', 'L'}) {
            std::vector<EmissionLine> part;
            for (const EmissionLine& l : lines)
                if (l.name[0] == series && l.energyKeV <= top && l.relative >= 0.1) part.push_back(l);
            if (part.empty()) continue;
            // The first remaining line serves as the main one, so the result relies on the order
            // in which the lines are supplied.
            const EmissionLine& main = part.front();
            const int mainPeak = PeakAt(count, main.energyKeV);
            if (mainPeak < 0 || !(areaOf(mainPeak) > 0.0)) continue;
            Candidate c{z, areaOf(mainPeak), {mainPeak}};
            // Each line goes to the peak it lies on, or to that of a stronger line it is not
            // resolved from; the peaks' shares of the main peak must fit the lines' sums.
            std::map<int, double> expected{{mainPeak, 0.0}};
            bool fits = true;
            for (std::size_t i = 0; i < part.size() && fits; ++i) {
                int k = PeakAt(count, part[i].energyKeV);
                for (std::size_t j = 0; k < 0 && j < i; ++j)
                    if (std::fabs(part[i].energyKeV - part[j].energyKeV) < 1.5 * 2.3548 * NominalSigma(part[j].energyKeV))
                        k = PeakAt(count, part[j].energyKeV);
                // A weak line too faint to make a peak of its own proves nothing either way.
                if (k < 0 && part[i].relative < 0.25 * main.relative) continue;
                // A line of at least a quarter of the main line's strength that finds no peak
                // rules the series out.
                fits = k >= 0;
                if (fits) expected[k] += part[i].relative;
            }
            for (const auto& [k, lines] : expected) {
                if (!fits || k == mainPeak) continue;
                // The main peak's key was inserted beforehand, so this lookup does not add to the
                // map being walked.
                const double share = areaOf(k) / c.mainArea, due = lines / std::max(expected[mainPeak], 1e-9);
                // With line sums of 1.0 on the main peak and 0.2 on this one, a share from 0.067
                // to 1.0 is accepted.
                fits = share >= due / 3.0 && share <= due * 5.0;
                c.peaks.push_back(k);
            }
            if (fits) {
                candidates.push_back(c);
                break;
            }
        }
    }
    // The fuller series first (a lone line on another element's peak proves least), then the
    // larger main peak.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.peaks.size() != b.peaks.size() ? a.peaks.size() > b.peaks.size() : a.mainArea > b.mainArea;
    });
    std::vector<bool> explained(static_cast<std::size_t>(count), false);
    std::vector<int> found;
    for (const Candidate& c : candidates) {
        // A candidate is dropped only when all its peaks are already taken; a single unexplained
        // peak is enough to keep it.
        if (std::all_of(c.peaks.begin(), c.peaks.end(), [&](int k) { return explained[static_cast<std::size_t>(k)]; }))
            continue;
        // Every peak one of its lines lies on (of any series) is this element's from now on.
        for (const XrfLine& l : CXrfModel::LinesOf(c.z, 0.005, 0.5)) {
            const int k = l.energyKeV <= top ? PeakAt(count, l.energyKeV) : -1;
            if (k >= 0) explained[static_cast<std::size_t>(k)] = true;
        }
        // Includes peaks credited through an unresolved neighbour, which the line-by-line lookup
        // above can miss.
        for (int k : c.peaks) explained[static_cast<std::size_t>(k)] = true;
        found.push_back(c.z);
    }
    // Ranking has done its work; callers get atomic numbers in ascending order.
    std::sort(found.begin(), found.end());
    return found;
}

// Compares positions only, not areas. One series suffices: its main line must lie on a peak, and
// so must the next resolved line, or every resolved line when allLines is set. An unknown symbol
// gives false.
bool CSpectrumFitting::MatchPeaksToElement(int count, const std::string& symbol, bool allLines) {
    int z = CElementLines::AtomicNumber(symbol);
    if (z == 0 || peaks_.empty() || gain_ <= 0.0)
        return false;
    const double top = (static_cast<double>(counts_.size()) - 1) * gain_ + offset_;
    std::vector<EmissionLine> lines = CElementLines::Lines(z, 1.0);
    for (const char series : {'K', 'L'}) {
        std::vector<EmissionLine> part;
        for (const EmissionLine& l : lines)
            if (l.name[0] == series && l.energyKeV <= top && l.relative >= 0.1)
                part.push_back(l);
        if (part.empty())
            continue;
        const EmissionLine& main = part.front();
        if (!OnPeak(count, main.energyKeV))
            continue;
        bool match = true;
        bool secondChecked = false;
        for (std::size_t i = 1; i < part.size() && match; ++i) {
            // Lines closer than the detector resolves are one peak.
            if (std::fabs(part[i].energyKeV - main.energyKeV) < 2.3548 * NominalSigma(main.energyKeV))
                continue;
            // If no other line is resolved from the main one, this is never reached and the main
            // line alone decides.
            if (!allLines && secondChecked)
                break;
            match = OnPeak(count, part[i].energyKeV);
            secondChecked = true;
        }
        if (match)
            return true;
    }
    return false;
}

// Characters beyond ASCII become '?' because plain narrowing could forge a symbol: U+0143 would
// turn into 'C'.
bool CSpectrumFitting::MatchPeaksToElement(int count, const std::u16string& symbol, bool allLines) {
    std::string narrow;
    for (char16_t c : symbol)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return MatchPeaksToElement(count, narrow, allLines);
}

// A null pointer still yields a spectrum of the requested length, filled with zeros by the other
// overload.
void CSpectrumFitting::SetSpectrum(const std::uint32_t* counts, int channels, double offset, double gain) {
    std::vector<double> values;
    if (counts && channels > 0) values.assign(counts, counts + channels);
    SetSpectrum(values, channels, offset, gain);
}

// Runs the search and fit itself, replacing any earlier peaks, so only SetSpectrum has to come
// first.
bool CSpectrumFitting::MatchPureElement(const std::u16string& element) {
    std::string symbol;
    for (char16_t c : element) symbol += c < 0x80 ? static_cast<char>(c) : '?';
    const int z = CElementLines::AtomicNumber(symbol);
    if (z == 0) return false;
    const int found = FindPeaks(5, 1.0);
    if (found == 0) return false;
    FitAllPeaks(found);
    if (!MatchPeaksToElement(found, symbol, false)) return false;
    // The strongest fluorescence peak must be the element's: a pure standard of another element
    // that happens to share a weak line does not pass. Peaks above the element's lines are left
    // to the tube's scatter.
    double topLine = 0.0;
    const std::vector<EmissionLine> lines = CElementLines::Lines(z, 1.0);
    // Every line counts here, even the weak ones, so the limit sits above the element's highest
    // line of any series.
    for (const EmissionLine& l : lines) topLine = std::max(topLine, l.energyKeV);
    const Peak* strongest = nullptr;
    for (const Peak& p : peaks_)
        if (p.energyKeV <= topLine + 0.5 && (!strongest || p.area > strongest->area)) strongest = &p;
    if (!strongest) return false;
    // The strongest peak may belong to any series, but the line it lies on needs a relative
    // strength of at least 0.1; the tolerance is the one PeakAt uses.
    for (const EmissionLine& l : lines) {
        const double sigma = strongest->fitted ? strongest->sigmaKeV : NominalSigma(strongest->energyKeV);
        if (l.relative >= 0.1 && std::fabs(l.energyKeV - strongest->energyKeV) <= std::max(1.2 * sigma, 0.03)) return true;
    }
    return false;
}

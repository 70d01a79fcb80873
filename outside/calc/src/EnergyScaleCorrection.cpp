// Peak shift and peak location on a measured spectrum: the counts are moved back to where the
// lines of their energies belong on the spectrum's own scale.
#include "calc/EnergyScaleCorrection.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationShot.h"
#include "calc/ElementLines.h"
#include "calc/PileUpCorrection.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelMode.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Si: Fano factor 0.115 at 3.65 eV per pair, as FWHM squared per keV.
constexpr double kFanoKeV = 2.3548 * 2.3548 * 0.115 * 0.00365;
// How far a peak's centre may lie from its lines' weighted energy, whatever its counts: its
// lines' shares differ a little from sample to sample and other lines lie under it.
constexpr double kCentreSpreadKeV = 0.0015;

double ModeReal(QelMode& mode, int index) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (plat::Failed(mode.GetIndexedValue(index, &value)) || value.vt != plat::VT_R8 || !std::isfinite(value.dblVal))
        return 0.0;
    return value.dblVal;
}

std::vector<double> Smoothed(const std::vector<double>& counts) {
    std::vector<double> out = counts;
    for (std::size_t c = 1; c + 1 < counts.size(); ++c) out[c] = 0.25 * (counts[c - 1] + 2.0 * counts[c] + counts[c + 1]);
    return out;
}

struct FoundPeak {
    bool ok = false;
    double keV = 0.0;
    double net = 0.0;
    double varianceKeV2 = 0.0;  // of the centre, from the counts of its window and background
};

// The strongest peak whose maximum lies within searchKeV of an energy: its centre from a Gaussian
// (a parabola in the log of the net counts) over its top, on a straight background between the
// counts 1.5 FWHM either side. None for a flank, a shape that is no peak or too few counts.
FoundPeak PeakNear(const CalcSpectrum& spectrum, const std::vector<double>& smooth, double centreKeV, double searchKeV) {
    const int n = static_cast<int>(spectrum.counts.size());
    const double fwhm = CEnergyScaleCorrection::FwhmKeV(centreKeV);
    const int width = std::max(2, static_cast<int>(std::lround(fwhm / spectrum.gainKeV)));
    const int side = (3 * width + 1) / 2;
    const int lo = std::max(static_cast<int>(std::ceil(spectrum.ChannelOf(centreKeV - searchKeV))), 2 * width);
    const int hi = std::min(static_cast<int>(std::floor(spectrum.ChannelOf(centreKeV + searchKeV))), n - 1 - 2 * width);
    if (lo > hi) return {};
    int m = lo;
    for (int c = lo; c <= hi; ++c)
        if (smooth[static_cast<std::size_t>(c)] > smooth[static_cast<std::size_t>(m)]) m = c;
    auto at = [&smooth](int c) { return smooth[static_cast<std::size_t>(c)]; };
    if (!(at(m) > at(m - 1) && at(m) >= at(m + 1))) return {};
    const double left = at(m - side), right = at(m + side);
    auto background = [&](int c) { return left + (right - left) * (c - (m - side)) / (2.0 * side); };
    const int half = std::max(2, static_cast<int>(std::lround(0.6 * fwhm / spectrum.gainKeV)));
    double s[5] = {}, t[3] = {};
    for (int c = m - half; c <= m + half; ++c) {
        const double net = spectrum.counts[static_cast<std::size_t>(c)] - background(c);
        if (net <= 1.0) continue;
        const double x = c - m, y = std::log(net);
        double p = net;
        for (int k = 0; k < 5; ++k, p *= x) {
            s[k] += p;
            if (k < 3) t[k] += p * y;
        }
    }
    // Cramer's rule on the normal equations of a + b x + c x^2.
    auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double d = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (!(std::fabs(d) > 1e-12)) return {};
    const double b = det3(s[0], t[0], s[2], s[1], t[1], s[3], s[2], t[2], s[4]) / d;
    const double c = det3(s[0], s[1], t[0], s[1], s[2], t[1], s[2], s[3], t[2]) / d;
    if (!(c < 0.0)) return {};
    double centre = m - b / (2.0 * c);
    if (!(std::fabs(centre - m) <= half)) return {};
    // The top of a group of lines leans to its strongest; their mean over a FWHM either side is
    // the group's weighted energy.
    double net = 0.0, gross = 0.0;
    int from = 0, to = 0;
    for (int pass = 0; pass < 3; ++pass) {
        from = static_cast<int>(std::lround(centre)) - width, to = static_cast<int>(std::lround(centre)) + width;
        if (from < m - side || to > m + side) return {};
        double sum = 0.0;
        net = gross = 0.0;
        for (int ch = from; ch <= to; ++ch) {
            const double counts = spectrum.counts[static_cast<std::size_t>(ch)];
            gross += counts;
            net += counts - background(ch);
            sum += (counts - background(ch)) * ch;
        }
        if (!(net > 0.0)) return {};
        centre = sum / net;
    }
    if (net < 100.0 || net < 5.0 * std::sqrt(gross)) return {};
    // The centre's variance: each channel's counts, and the two background points (smoothed over
    // three channels, a variance of 3/8 of their counts) that tilt the net counts under it.
    double variance = 0.0, byLeft = 0.0, byRight = 0.0;
    for (int ch = from; ch <= to; ++ch) {
        const double arm = ch - centre, u = (ch - (m - side)) / (2.0 * side);
        variance += spectrum.counts[static_cast<std::size_t>(ch)] * arm * arm;
        byLeft -= (1.0 - u) * arm;
        byRight -= u * arm;
    }
    variance += 0.375 * (byLeft * byLeft * std::max(left, 1.0) + byRight * byRight * std::max(right, 1.0));
    return {true, spectrum.EnergyOf(centre), net, variance / (net * net) * spectrum.gainKeV * spectrum.gainKeV};
}

struct ScalePoint {
    double trueKeV, foundKeV, weight;
};

// The weighted straight line found = k x true + b. Peaks within a factor of two of each other's
// energy leave the offset to chance (a little more gain and less offset fits them as well): they
// give the gain alone, the offset kept, as one peak does.
void FitScale(const std::vector<ScalePoint>& points, double offsetKeV, double& k, double& b) {
    const auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(), [](const ScalePoint& p, const ScalePoint& q) { return p.trueKeV < q.trueKeV; });
    if (highest->trueKeV < 2.0 * lowest->trueKeV) {
        double sxx = 0, sxy = 0;
        for (const ScalePoint& p : points) {
            sxx += p.weight * (p.trueKeV - offsetKeV) * (p.trueKeV - offsetKeV);
            sxy += p.weight * (p.trueKeV - offsetKeV) * (p.foundKeV - offsetKeV);
        }
        k = sxy / sxx;
        b = offsetKeV * (1.0 - k);
        return;
    }
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const ScalePoint& p : points) {
        sw += p.weight;
        sx += p.weight * p.trueKeV;
        sy += p.weight * p.foundKeV;
        sxx += p.weight * p.trueKeV * p.trueKeV;
        sxy += p.weight * p.trueKeV * p.foundKeV;
    }
    const double d = sw * sxx - sx * sx;
    k = (sw * sxy - sx * sy) / d;
    b = (sy - k * sx) / sw;
}

// A point's distance from the line in its own standard deviations.
double Misfit(const ScalePoint& p, double k, double b) {
    return std::fabs(p.foundKeV - (k * p.trueKeV + b)) * std::sqrt(p.weight);
}

// The points that lie within three standard deviations of the line through them. Started from the
// line through a pair of them that the most points agree with (least misfit among equals), so
// that two peaks taken for the wrong lines cannot bend the line to themselves and push the right
// ones out; then the farthest goes while one lies beyond.
void WithoutOutliers(std::vector<ScalePoint>& points, double offsetKeV) {
    if (points.size() > 3) {
        std::vector<ScalePoint> best;
        double bestMisfit = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                double k = 1.0, b = 0.0;
                FitScale({points[i], points[j]}, offsetKeV, k, b);
                std::vector<ScalePoint> agree;
                double misfit = 0.0;
                for (const ScalePoint& p : points)
                    if (const double m = Misfit(p, k, b); m <= 3.0) {
                        agree.push_back(p);
                        misfit += m * m;
                    }
                if (agree.size() > best.size() || (agree.size() == best.size() && misfit < bestMisfit)) {
                    best = std::move(agree);
                    bestMisfit = misfit;
                }
            }
        if (best.size() >= 2) points = std::move(best);
    }
    while (points.size() > 2) {
        double fitK = 1.0, fitB = 0.0;
        FitScale(points, offsetKeV, fitK, fitB);
        std::size_t worst = 0;
        double worstRatio = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double ratio = Misfit(points[i], fitK, fitB) / 3.0;
            if (ratio > worstRatio) {
                worstRatio = ratio;
                worst = i;
            }
        }
        if (worstRatio <= 1.0) break;
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(worst));
    }
}

// The peaks of the reference lines on a spectrum at the scale given.
std::vector<ScalePoint> PointsAt(const CalcSpectrum& spectrum, const std::vector<double>& smooth,
                                 const std::vector<ReferencePeak>& peaks, double k, double b) {
    std::vector<ScalePoint> points;
    std::vector<double> predicted;
    for (const ReferencePeak& p : peaks) {
        const double expected = k * p.keV + b;
        const double fwhm = CEnergyScaleCorrection::FwhmKeV(p.keV);
        const FoundPeak found = PeakNear(spectrum, smooth, expected, 0.4 * fwhm);
        if (!found.ok) continue;
        const ScalePoint point{p.keV, found.keV, 1.0 / (found.varianceKeV2 + kCentreSpreadKeV * kCentreSpreadKeV)};
        // A peak two lines claim is the nearer one's.
        const auto same = std::find_if(points.begin(), points.end(),
                                       [&](const ScalePoint& q) { return std::fabs(q.foundKeV - found.keV) < 0.25 * fwhm; });
        if (same == points.end()) {
            points.push_back(point);
            predicted.push_back(expected);
            continue;
        }
        const auto i = static_cast<std::size_t>(same - points.begin());
        if (std::fabs(found.keV - expected) < std::fabs(same->foundKeV - predicted[i])) {
            predicted[i] = expected;
            *same = point;
        }
    }
    WithoutOutliers(points, spectrum.offsetKeV);
    return points;
}

// The peaks of the reference lines on a spectrum: first the scale that puts the lines on the
// most peak tops (a grid of gains and offsets; the square root of the counts a top stands above
// its surroundings, so that the smaller peaks hold the larger one's place), then each line's
// peak near where that scale and then the line through them put it.
std::vector<ScalePoint> MultiPeakPoints(const CalcSpectrum& spectrum, const std::vector<double>& smooth,
                                        const std::vector<ReferencePeak>& peaks) {
    const int n = static_cast<int>(smooth.size());
    std::vector<double> tops(smooth.size(), 0.0);
    for (int c = 0; c < n; ++c) {
        const int d = std::max(2, static_cast<int>(std::lround(1.5 * CEnergyScaleCorrection::FwhmKeV(spectrum.EnergyOf(c)) / spectrum.gainKeV)));
        if (c - d < 0 || c + d >= n) continue;
        const double above = smooth[static_cast<std::size_t>(c)] -
                             0.5 * (smooth[static_cast<std::size_t>(c - d)] + smooth[static_cast<std::size_t>(c + d)]);
        tops[static_cast<std::size_t>(c)] = std::sqrt(std::max(above, 0.0));
    }
    const double last = static_cast<double>(n - 1);
    double bestScore = -1.0, k = 1.0, b = 0.0;
    // Within 3 % and 0.1 keV: further out a scale lines each element's peaks up with its
    // neighbour's in the periodic table.
    for (int ki = -60; ki <= 60; ++ki) {
        const double gridK = 1.0 + 0.0005 * ki;
        for (int bi = -20; bi <= 20; ++bi) {
            const double gridB = 0.005 * bi;
            double score = 0.0;
            for (const ReferencePeak& p : peaks) {
                const double ch = std::clamp(spectrum.ChannelOf(gridK * p.keV + gridB), 0.0, last);
                score += p.weight * tops[static_cast<std::size_t>(std::lround(ch))];
            }
            if (score > bestScore) {
                bestScore = score;
                k = gridK;
                b = gridB;
            }
        }
    }
    std::vector<ScalePoint> points = PointsAt(spectrum, smooth, peaks, k, b);
    if (points.size() < 2) return points;
    FitScale(points, spectrum.offsetKeV, k, b);
    return PointsAt(spectrum, smooth, peaks, k, b);
}

// The points of a spectrum's peaks the location type asks for; none, with the reason, when
// there are none.
std::vector<ScalePoint> LocatedPoints(const CalcSpectrum& spectrum, const PeakCorrectionSettings& settings,
                                      const std::vector<ReferencePeak>& peaks, PeakCorrectionOutcome& out) {
    const double low = spectrum.EnergyOf(0) + 0.5, high = spectrum.EnergyOf(static_cast<double>(spectrum.counts.size() - 1)) - 0.5;
    const std::vector<double> smooth = Smoothed(spectrum.counts);
    std::vector<ScalePoint> points;
    if (settings.locationType == PeakCorrectionSettings::kLocationSpecific) {
        const double e = settings.peakKeV;
        if (!(e > low && e < high)) {
            out.problem = plat::FormatA("the peak position %.3f keV lies outside the spectrum (%.2f to %.2f keV)", e, low, high);
            return {};
        }
        const FoundPeak found = PeakNear(spectrum, smooth, e, 0.1 + 0.05 * e);
        if (!found.ok) {
            out.problem = plat::FormatA("no peak found near %.3f keV", e);
            return {};
        }
        points.push_back({e, found.keV, found.net});
    } else if (settings.locationType == PeakCorrectionSettings::kLocationMulti) {
        const double top = settings.maxKeV > 0.0 ? std::min(settings.maxKeV, high) : high;
        std::vector<ReferencePeak> within;
        for (const ReferencePeak& p : peaks)
            if (p.keV > low && p.keV <= top) within.push_back(p);
        points = MultiPeakPoints(spectrum, smooth, within);
        if (points.empty()) out.problem = plat::FormatA("no peak found up to %.2f keV", top);
    } else {
        out.problem = plat::FormatA("no peak location of type %d", settings.locationType);
    }
    return points;
}

// The scale a spectrum's points and, where given, those of the other spectra of its test (the
// same detector) give, checked against the spectrum's own points.
void Conclude(const std::vector<ScalePoint>& own, const std::vector<ScalePoint>& together, double offsetKeV,
              PeakCorrectionOutcome& out) {
    double k = 1.0, b = 0.0;
    FitScale(together.empty() ? own : together, offsetKeV, k, b);
    // A detector is not this far off: the peaks were taken for the wrong lines.
    if (!(k > 0.9 && k < 1.1 && std::fabs(b) < 0.5)) {
        out.problem = plat::FormatA("the scale found (%.4f x E %+.3f keV) is implausible", k, b);
        return;
    }
    out.located = true;
    out.apparentGain = k;
    out.apparentOffsetKeV = b;
    out.peaksUsed = static_cast<int>(own.size());
    double worst = -1.0;
    for (const ScalePoint& p : own) {
        const double deviation = std::fabs((k - 1.0) * p.trueKeV + b);
        const double tolerance = 0.5 * CEnergyScaleCorrection::FwhmKeV(p.trueKeV);
        if (deviation / tolerance > worst) {
            worst = deviation / tolerance;
            out.deviationKeV = deviation;
            out.toleranceKeV = tolerance;
            out.deviationAtKeV = p.trueKeV;
        }
    }
    out.exceeded = worst > 1.0;
}

// The counts of each channel of n on the spectrum's scale, from the counts below a place of the
// input (`below`, by energy) at the source energies of the channel's edges.
template <typename Below>
std::vector<double> Between(std::size_t n, double offsetKeV, double gainKeV, const std::function<double(double)>& sourceKeV,
                            const Below& below) {
    std::vector<double> out(n, 0.0);
    double lower = below(sourceKeV(offsetKeV - 0.5 * gainKeV));
    for (std::size_t c = 0; c < n; ++c) {
        const double upper = below(sourceKeV(offsetKeV + (static_cast<double>(c) + 0.5) * gainKeV));
        out[c] = std::max(upper - lower, 0.0);
        lower = upper;
    }
    return out;
}

// As XrfResampledCounts, the counts below a place on the channel axis interpolated between the
// channels' edges by a monotone cubic (slopes the harmonic means of the neighbouring channels'
// counts): a peak keeps its width more closely than with counts spread evenly over each channel,
// which widens it a little and takes as much off its region (a pure element's rate reads up to
// 0.3 % lower). No count goes negative and the counts are kept.
std::vector<double> SmoothlyResampled(const std::vector<double>& counts, double offsetKeV, double gainKeV,
                                      const std::function<double(double)>& sourceKeV) {
    const std::size_t n = counts.size();
    std::vector<double> prefix(n + 1, 0.0), slope(n + 1, 0.0);
    for (std::size_t c = 0; c < n; ++c) prefix[c + 1] = prefix[c] + counts[c];
    if (n > 0) slope[0] = std::max(counts[0], 0.0), slope[n] = std::max(counts[n - 1], 0.0);
    for (std::size_t e = 1; e < n; ++e) {
        const double a = counts[e - 1], b = counts[e];
        slope[e] = a > 0.0 && b > 0.0 ? 2.0 * a * b / (a + b) : 0.0;
    }
    auto below = [&](double keV) {
        const double at = (keV - offsetKeV) / gainKeV + 0.5;
        if (!(at > 0.0)) return 0.0;
        if (at >= static_cast<double>(n)) return prefix[n];
        const auto e = static_cast<std::size_t>(at);
        const double t = at - static_cast<double>(e), t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * prefix[e] + (t3 - 2 * t2 + t) * slope[e] + (3 * t2 - 2 * t3) * prefix[e + 1] +
               (t3 - t2) * slope[e + 1];
    };
    return Between(n, offsetKeV, gainKeV, sourceKeV, below);
}

} // namespace

std::vector<double> XrfResampledCounts(const std::vector<double>& counts, double offsetKeV, double gainKeV,
                                       const std::function<double(double)>& sourceKeV) {
    const std::size_t n = counts.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t c = 0; c < n; ++c) prefix[c + 1] = prefix[c] + counts[c];
    // The counts below a place on the channel axis (channel c spans c - 0.5 to c + 0.5).
    auto below = [&](double keV) {
        const double at = (keV - offsetKeV) / gainKeV + 0.5;
        if (!(at > 0.0)) return 0.0;
        if (at >= static_cast<double>(n)) return prefix[n];
        const auto c = static_cast<std::size_t>(at);
        return prefix[c] + (at - static_cast<double>(c)) * counts[c];
    };
    return Between(n, offsetKeV, gainKeV, sourceKeV, below);
}

PeakCorrectionSettings PeakCorrectionSettings::Of(QelMode& mode) {
    PeakCorrectionSettings s;
    s.useShift = static_cast<int>(std::lround(ModeReal(mode, 12)));
    s.shiftFactorKeV = ModeReal(mode, 8);
    s.shiftPower = ModeReal(mode, 9);
    s.shiftMinKeV = ModeReal(mode, 11);
    int type = 0, policy = 0;
    if (plat::Succeeded(mode.GetPeakLocationSettings(&type, &policy))) {
        s.locationType = type;
        s.policy = policy;
    }
    s.peakKeV = ModeReal(mode, 2);
    s.maxKeV = ModeReal(mode, 3);
    s.minRealSeconds = ModeReal(mode, 4);
    return s;
}

std::vector<std::string> PeakCorrectionOutcome::JournalLines() const {
    std::vector<std::string> lines;
    if (shifted) lines.push_back(plat::FormatA("peak shift %.4f keV at %.3f kcps", shiftKeV, rateKcps));
    if (!skipped.empty()) lines.push_back("energy scale not located: " + skipped);
    if (locationTried && !located) lines.push_back("energy scale not found: " + problem + "; the scale is kept");
    if (located)
        lines.push_back(plat::FormatA("energy scale: lines at %.6f x E %+.4f keV (%d peaks), deviation %.4f keV at "
                                      "%.2f keV, tolerance %.4f keV%s",
                                      apparentGain, apparentOffsetKeV, peaksUsed, deviationKeV, deviationAtKeV,
                                      toleranceKeV, exceeded ? ", exceeded" : ""));
    return lines;
}

double CEnergyScaleCorrection::FwhmKeV(double energyKeV) {
    const double noise = 0.150 * 0.150 - kFanoKeV * 5.895;
    return std::sqrt(noise + kFanoKeV * std::max(energyKeV, 0.0));
}

std::vector<ReferencePeak> CEnergyScaleCorrection::ReferencePeaks(const CRegionTable& regions, int anodeZ, double kV) {
    std::set<int> elements;
    for (const CalcRegion& region : regions.Regions())
        if (const int z = CElementLines::AtomicNumber(region.element); z > 0) elements.insert(z);
    if (anodeZ > 0) elements.insert(anodeZ);
    std::vector<ReferencePeak> peaks;
    // The lines of the series an element is not measured by (L and M of the K-measured elements,
    // M of the others) crowd the low energies: a peak among them is no reference.
    std::vector<double> others;
    for (int z : elements) {
        const char series = CElementLines::MeasuredByK(z) ? 'K' : 'L';
        std::vector<EmissionLine> lines = CElementLines::Lines(z, 1.0);
        for (const EmissionLine& l : lines)
            if (l.name[0] != series && l.relative >= 0.1 && l.energyKeV < kV) others.push_back(l.energyKeV);
        std::erase_if(lines, [kV, series](const EmissionLine& l) { return !(l.energyKeV < kV) || l.name[0] != series; });
        std::sort(lines.begin(), lines.end(), [](const EmissionLine& a, const EmissionLine& b) { return a.energyKeV < b.energyKeV; });
        // Lines closer than the detector resolves are one peak at their weighted energy.
        for (std::size_t i = 0; i < lines.size();) {
            double weight = 0.0, sum = 0.0;
            std::size_t j = i;
            for (; j < lines.size() && lines[j].energyKeV - lines[i].energyKeV < FwhmKeV(lines[i].energyKeV); ++j) {
                weight += lines[j].relative;
                sum += lines[j].relative * lines[j].energyKeV;
            }
            if (weight >= 0.1) peaks.push_back({sum / weight, weight});
            i = j;
        }
    }
    std::erase_if(peaks, [&others](const ReferencePeak& p) {
        return std::any_of(others.begin(), others.end(), [&p](double e) { return std::fabs(e - p.keV) < 0.5 * FwhmKeV(p.keV); });
    });
    std::sort(peaks.begin(), peaks.end(), [](const ReferencePeak& a, const ReferencePeak& b) { return a.keV < b.keV; });
    return peaks;
}

namespace {

// One spectrum on its way through both corrections: the counts with the rate shift taken out
// and the peaks the location found on them.
struct Correcting {
    CalcSpectrum* spectrum = nullptr;
    CalcSpectrum working;
    std::function<double(double)> unshifted = [](double e) { return e; };
    std::vector<ScalePoint> points;
    PeakCorrectionOutcome out;
};

// The shift, then the peaks; false for a spectrum too short or without a scale to correct.
bool Begin(Correcting& c, double realTimeSeconds, const PeakCorrectionSettings& settings,
           const std::vector<ReferencePeak>& peaks, double beamKV) {
    CalcSpectrum& spectrum = *c.spectrum;
    if (spectrum.counts.size() < 16 || !(spectrum.gainKeV > 0.0)) return false;
    const double offset = spectrum.offsetKeV, gain = spectrum.gainKeV;
    PeakCorrectionOutcome& out = c.out;
    c.working = spectrum;
    if (settings.ShiftOn() && spectrum.liveTimeSeconds > 0.0) {
        double total = 0.0;
        for (double counts : spectrum.counts) total += counts;
        const double rate = total / spectrum.liveTimeSeconds / 1000.0;
        const double shift = settings.shiftFactorKeV * std::pow(rate, settings.shiftPower);
        if (rate > 0.0 && std::isfinite(shift) && shift != 0.0) {
            out.shifted = true;
            out.rateKcps = rate;
            out.shiftKeV = shift;
            const double from = settings.shiftMinKeV;
            // Kept rising where a shift down folds counts over the minimum.
            c.unshifted = [shift, from](double e) { return e >= from ? std::max(e + shift, from) : e; };
            c.working.counts = SmoothlyResampled(spectrum.counts, offset, gain, c.unshifted);
        }
    }
    if (settings.locationType != PeakCorrectionSettings::kLocationNone) {
        if (realTimeSeconds < settings.minRealSeconds) {
            out.skipped = plat::FormatA("real time %.2f s is below %.2f s", realTimeSeconds, settings.minRealSeconds);
        } else if (settings.locationType == PeakCorrectionSettings::kLocationSpecific && beamKV > 0.0 &&
                   settings.peakKeV >= beamKV && settings.peakKeV < spectrum.EnergyOf(static_cast<double>(spectrum.counts.size() - 1))) {
            out.skipped = plat::FormatA("the peak at %.3f keV lies above the beam's %.1f kV", settings.peakKeV, beamKV);
        } else {
            out.locationTried = true;
            c.points = LocatedPoints(c.working, settings, peaks, out);
        }
    }
    return true;
}

// The counts put on the scale found, or only unshifted.
void Finish(Correcting& c) {
    PeakCorrectionOutcome& out = c.out;
    CalcSpectrum& spectrum = *c.spectrum;
    // A scale that cannot be checked is held to the policy as one that is off.
    if (out.locationTried && !out.located) out.exceeded = true;
    if (out.located) {
        const double k = out.apparentGain, b = out.apparentOffsetKeV;
        const std::function<double(double)>& unshifted = c.unshifted;
        spectrum.counts = SmoothlyResampled(spectrum.counts, spectrum.offsetKeV, spectrum.gainKeV,
                                            [&](double e) { return unshifted(k * e + b); });
    } else if (out.shifted) {
        spectrum.counts = std::move(c.working.counts);
    }
}

} // namespace

PeakCorrectionOutcome CEnergyScaleCorrection::Apply(CalcSpectrum& spectrum, double realTimeSeconds,
                                                    const PeakCorrectionSettings& settings,
                                                    const std::vector<ReferencePeak>& peaks, double beamKV) {
    Correcting c;
    c.spectrum = &spectrum;
    if (!Begin(c, realTimeSeconds, settings, peaks, beamKV)) return c.out;
    if (!c.points.empty()) Conclude(c.points, {}, spectrum.offsetKeV, c.out);
    Finish(c);
    return c.out;
}

namespace {

// Both corrections on every spectrum of a test against the peaks of these regions' elements.
// Every peak up to the maximum: the spectra of one test come from one detector within seconds,
// so one scale runs through the peaks of all of them (a beam of a low voltage, whose peaks lie
// close together, cannot tell gain from offset alone, and the light elements it measures lie
// where an offset left to chance moves them most).
std::vector<PeakCorrectionOutcome> ApplyOver(const CRegionTable& regions, const PeakCorrectionSettings& settings,
                                             int anodeZ, const std::vector<CEnergyScaleCorrection::TestBeam>& beams) {
    std::vector<PeakCorrectionOutcome> outcomes;
    if (!settings.ShiftOn() && settings.locationType == PeakCorrectionSettings::kLocationNone) return outcomes;
    std::vector<Correcting> spectra;
    for (const CEnergyScaleCorrection::TestBeam& beam : beams) {
        if (!beam.spectrum) continue;
        Correcting c;
        c.spectrum = beam.spectrum;
        if (Begin(c, beam.realTimeSeconds, settings, CEnergyScaleCorrection::ReferencePeaks(regions, anodeZ, beam.kV), beam.kV))
            spectra.push_back(std::move(c));
        else
            spectra.push_back({});
    }
    std::vector<ScalePoint> together;
    int located = 0;
    if (settings.locationType == PeakCorrectionSettings::kLocationMulti) {
        for (const Correcting& c : spectra)
            if (!c.points.empty()) {
                together.insert(together.end(), c.points.begin(), c.points.end());
                ++located;
            }
    }
    if (located > 1) {
        const auto first = std::find_if(spectra.begin(), spectra.end(), [](const Correcting& c) { return !c.points.empty(); });
        WithoutOutliers(together, first->spectrum->offsetKeV);
    } else {
        together.clear();
    }
    for (Correcting& c : spectra) {
        if (c.spectrum) {
            if (!c.points.empty()) Conclude(c.points, together, c.spectrum->offsetKeV, c.out);
            Finish(c);
        }
        outcomes.push_back(c.out);
    }
    return outcomes;
}

} // namespace

std::vector<PeakCorrectionOutcome> CEnergyScaleCorrection::ApplyToTest(const CCalculationModule& method,
                                                                       const PeakCorrectionSettings& settings, int anodeZ,
                                                                       const std::vector<TestBeam>& beams) {
    if (!settings.ShiftOn() && settings.locationType == PeakCorrectionSettings::kLocationNone) return {};
    std::vector<CalcRegion> allRegions;
    for (int b = 0; b < method.GetNumberOfExposure(); ++b) {
        CRegionTable table;
        if (method.GetCurrentRegionTable(table, b))
            allRegions.insert(allRegions.end(), table.Regions().begin(), table.Regions().end());
    }
    return ApplyOver(CRegionTable(std::move(allRegions)), settings, anodeZ, beams);
}

std::vector<PeakCorrectionOutcome> CEnergyScaleCorrection::CorrectTest(const CCalculationModule& method, QelMode* mode,
                                                                       const std::vector<TestBeam>& beams,
                                                                       const std::vector<int>& sampleElements) {
    if (!mode) return {};
    const PeakCorrectionSettings settings = PeakCorrectionSettings::Of(*mode);
    const int anodeZ = CCalculationModule::GetShippedTubeAnode();
    std::vector<CalcRegion> shown;
    for (int z : sampleElements)
        if (const std::string symbol = CElementLines::Symbol(z); !symbol.empty()) shown.push_back({{}, symbol, 0.0});
    std::vector<PeakCorrectionOutcome> outcomes = shown.empty() ? ApplyToTest(method, settings, anodeZ, beams)
                                                                : ApplyOver(CRegionTable(std::move(shown)), settings, anodeZ, beams);
    // Pile-up sums lie on the corrected scale: the true energies of their two photons added.
    const PileUpSettings pileUp = PileUpSettings::OfMode(mode);
    for (const TestBeam& beam : beams)
        if (beam.spectrum) CorrectPileUp(*beam.spectrum, pileUp);
    return outcomes;
}

CalcSpectrum CEnergyScaleCorrection::CorrectedShot(const CCalculationModule& method, QelMode* mode, int beam,
                                                   const CalShotSpectrum& shot, const std::vector<int>& standardElements) {
    CalcSpectrum spectrum = shot.ToCalc();
    CalcBeamSetup setup;
    CorrectTest(method, mode, {{&spectrum, shot.realSeconds, method.GetBeamSetup(beam, setup) ? setup.kV : 0.0}},
                standardElements);
    return spectrum;
}

PeakPolicyVerdict PeakPolicyVerdict::Of(int policy, const std::vector<PeakCorrectionOutcome>& outcomes) {
    PeakPolicyVerdict verdict;
    const auto off =
        std::find_if(outcomes.begin(), outcomes.end(), [](const PeakCorrectionOutcome& o) { return o.exceeded; });
    if (off == outcomes.end() || policy == PeakCorrectionSettings::kPolicySilent) return verdict;
    verdict.setsStatus = true;
    if (policy == PeakCorrectionSettings::kPolicyCalCheck) {
        verdict.calCheckNeeded = true;
        verdict.status = kResultStatusOk;
        verdict.text = u"Выполните Cal Check";
    } else {
        verdict.status = kResultStatusError;
        verdict.text = off->located ? u"Сдвиг пиков" : u"Пик не найден";
    }
    return verdict;
}

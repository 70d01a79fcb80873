// The lead-paint reading of a spectrum.
#include "LeadPaintReading.h"
#include "calc/XrfPhysics.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace leadpaint {

namespace {

// Turns one spectrum into a lead areal density, its one-sigma error and a class against the action
// level. Read builds line shapes from the beam's model, fits them together with a background, and
// converts the net counts of three lead groups into thin-film readings. It then undoes
// self-absorption by iteration, divides by the cover's response where the shielding table allows,
// and averages the first two groups. Each step rewrites the reading and readingSigma arrays the
// next one uses, so their order matters. An early return hands back a Reading with valid still
// false.
constexpr int kLead = 82;
constexpr int kZinc = 30;
constexpr double kFitLowKeV = 8.0;
constexpr double kFitHighKeV = 16.5;
// The thin-film limit of the response, g/cm2.
constexpr double kThinFilm = 1.0e-6;

// The Pb L groups by energy: L-alpha (with L-l), L-beta (with L-eta), L-gamma.
int GroupOf(double keV) {
    // The ranges are half-open, so a line at exactly 11.0 keV falls in group 1 and not in both.
    // Read drops lines that get -1.
    if (keV >= 9.0 && keV < 11.0) return 0;
    if (keV >= 11.0 && keV < 13.8) return 1;
    if (keV >= 13.8 && keV < 16.0) return 2;
    return -1;
}

struct Group {
    std::vector<XrfLine> lines;
    std::vector<int> codes;
    std::vector<double> weights;  // thin-film share of each line in the group
};

// The detected photons per second per uA of a group's lines from a lead film of mass m (g/cm2).
double GroupRate(const CXrfModel& model, const Group& group, double m) {
    if (group.codes.empty()) return 0.0;
    const std::vector<double> rates = model.LineIntensities({{kLead, 1.0}}, kLead, group.codes, m, false);
    double sum = 0.0;
    for (double r : rates) sum += r;
    return sum;
}

// Solves the normal equations a x = b in place (a symmetric positive definite); false when singular.
template <std::size_t N>
bool Invert(std::array<std::array<double, N>, N>& a) {
    // Gauss-Jordan elimination: each row operation on a is repeated on inv, which starts as the
    // identity and ends as the inverse. Read needs the inverse itself, since its diagonal gives
    // the variances.
    std::array<std::array<double, N>, N> inv{};
    for (std::size_t i = 0; i < N; ++i) inv[i][i] = 1.0;
    for (std::size_t c = 0; c < N; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < N; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // On false, a is left partly reduced, so the caller must not use it.
        if (std::fabs(a[pivot][c]) < 1e-300) return false;
        std::swap(a[c], a[pivot]);
        std::swap(inv[c], inv[pivot]);
        const double d = a[c][c];
        for (std::size_t k = 0; k < N; ++k) {
            a[c][k] /= d;
            inv[c][k] /= d;
        }
        for (std::size_t r = 0; r < N; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            // Copied first because the loop overwrites a[r][c] when k reaches c.
            const double f = a[r][c];
            for (std::size_t k = 0; k < N; ++k) {
                a[r][k] -= f * a[c][k];
                inv[r][k] -= f * inv[c][k];
            }
        }
    }
    a = inv;
    return true;
}

// Linear interpolation of a shielding column at a fractional point.
double At(const std::vector<float>& column, double t) {
    // The column needs at least two entries, as size() - 2 is unsigned and would wrap. Capping i
    // keeps column[i + 1] in range: with three points and t = 2, i is 1 and f is 1, which gives
    // the last entry.
    const std::size_t i = std::min(static_cast<std::size_t>(std::max(t, 0.0)), column.size() - 2);
    const double f = std::clamp(t - static_cast<double>(i), 0.0, 1.0);
    return column[i] * (1.0 - f) + column[i + 1] * f;
}

}  // namespace

double NSigmaOf(QelMode& mode) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (plat::Succeeded(mode.GetValue(u"NSigmaLOD", &value))) {
        // Real and integer answers are both taken. A failed call, another type or a negative value
        // ends at 2.0.
        if (value.vt == plat::VT_R8 && value.dblVal >= 0.0) return value.dblVal;
        if (value.vt == plat::VT_I4 && value.lVal >= 0) return value.lVal;
    }
    return 2.0;
}

int ClassOf(double value, double sigma, double actionLevel, double nSigma) {
    // Tested first, so a value above the range is never called positive. With level 1.0, sigma 0.1
    // and nSigma 2, 1.3 is positive, 0.7 negative and 1.1 inconclusive.
    if (value > kRangeMgPerCm2) return kAboveRange;
    if (value - nSigma * sigma >= actionLevel) return kPositive;
    if (value + nSigma * sigma < actionLevel) return kNegative;
    return kInconclusive;
}

Reading Read(const sim::SimulatedSpectrum& spectrum, const sim::BeamSettings& beam,
             const sim::SpectrumSynthesizer& instrument, const CCalcRCLeadPaint& routine, double actionLevel,
             double nSigma) {
    Reading out;
    const double exposure = spectrum.liveTimeSeconds * beam.uA;
    // Written as !(x > 0), the gain and exposure tests also reject NaN.
    if (spectrum.counts.empty() || !(spectrum.gainKeV > 0.0) || !(exposure > 0.0) || beam.kV <= 0.0) return out;
    const std::shared_ptr<const CXrfModel> model = instrument.Model(beam);

    // The fit's shapes: three Pb L groups, the Zn K lines, and a quadratic background.
    std::array<Group, 3> groups;
    for (const XrfLine& line : CXrfModel::LinesOf(kLead, 1e-3, kFitLowKeV)) {
        const int g = GroupOf(line.energyKeV);
        if (g < 0) continue;
        // Lines and codes are filled in step, so that weights[i], computed from the codes, belongs
        // to lines[i].
        groups[g].lines.push_back(line);
        groups[g].codes.push_back(line.line);
    }
    for (Group& group : groups) {
        if (group.codes.empty()) return out;
        group.weights = model->LineIntensities({{kLead, 1.0}}, kLead, group.codes, kThinFilm, false);
        double sum = 0.0;
        for (double w : group.weights) sum += w;
        // A group the beam does not excite cannot be normalised. This ends the reading even for
        // L-gamma, which is not part of the final mean.
        if (!(sum > 0.0)) return out;
        // With weights summing to 1, the fitted coefficient of a group is its total net counts.
        for (double& w : group.weights) w /= sum;
    }
    Group zinc;
    for (const XrfLine& line : CXrfModel::LinesOf(kZinc, 1e-2, kFitLowKeV)) {
        zinc.lines.push_back(line);
        // Left unnormalised: the zinc coefficient is never read, the term only keeps zinc counts
        // out of the lead groups.
        zinc.weights.push_back(line.relativeRate);
    }
    constexpr std::size_t kTerms = 7;
    // A unit-area Gaussian times the channel width, so a line's values over all channels add up to
    // about 1. Dividing by 2.3548 turns a full width at half maximum into a standard deviation.
    auto gaussian = [&](double e, double centre) {
        const double sigma = instrument.FwhmAt(centre) / 2.3548;
        const double d = (e - centre) / sigma;
        return std::exp(-0.5 * d * d) * spectrum.gainKeV / (sigma * std::sqrt(2.0 * M_PI));
    };
    auto shape = [&](const Group& group, double e) {
        double v = 0.0;
        for (std::size_t i = 0; i < group.lines.size(); ++i) v += group.weights[i] * gaussian(e, group.lines[i].energyKeV);
        return v;
    };
    std::array<std::array<double, kTerms>, kTerms> normal{};
    std::array<double, kTerms> rhs{};
    for (std::size_t c = 0; c < spectrum.counts.size(); ++c) {
        const double e = spectrum.offsetKeV + spectrum.gainKeV * static_cast<double>(c);
        if (e < kFitLowKeV || e > kFitHighKeV) continue;
        const double y = spectrum.counts[c];
        // Maps 8 to 16.5 keV onto -1 to 1.125, which keeps the background terms similar in size
        // and the matrix well conditioned.
        const double x = (e - 12.0) / 4.0;
        const std::array<double, kTerms> f = {shape(groups[0], e), shape(groups[1], e), shape(groups[2], e),
                                              shape(zinc, e), 1.0, x, x * x};
        // Inverse Poisson variance: 100 counts weigh 0.01. The floor of 1 avoids dividing by zero
        // in an empty channel.
        const double w = 1.0 / std::max(y, 1.0);
        for (std::size_t i = 0; i < kTerms; ++i) {
            rhs[i] += w * f[i] * y;
            for (std::size_t j = 0; j < kTerms; ++j) normal[i][j] += w * f[i] * f[j];
        }
    }
    // From here normal holds the covariance of the coefficients, because the weights are inverse
    // variances. A spectrum with no channel in the window leaves a zero matrix and stops here.
    if (!Invert(normal)) return out;
    std::array<double, 3> net{}, netSigma{};
    for (std::size_t g = 0; g < 3; ++g) {
        for (std::size_t j = 0; j < kTerms; ++j) net[g] += normal[g][j] * rhs[j];
        netSigma[g] = std::sqrt(std::max(normal[g][g], 0.0));
    }

    // Thin-film readings (mg/cm2), calibrated, then lead's own absorption undone.
    const std::array<double, 3> surface = {routine.m_SurfaceLa, routine.m_SurfaceLb, routine.m_SurfaceLg};
    const std::array<double, 3> saturation = {routine.m_SaturationK1, routine.m_SaturationK2, routine.m_SaturationK3};
    std::array<double, 3> reading{}, readingSigma{};
    bool above = false;
    for (std::size_t g = 0; g < 3; ++g) {
        const double thin = GroupRate(*model, groups[g], kThinFilm) / kThinFilm;  // per uA per g/cm2
        if (!(thin > 0.0)) return out;
        // Counts over exposure and thin-film response give g/cm2, and 1000 makes that mg/cm2: 500
        // counts at 100 uA s and a response of 5000 read 1.0 before the surface constant.
        const double a = net[g] / (exposure * thin) * 1000.0 * surface[g];
        const double aSigma = netSigma[g] / (exposure * thin) * 1000.0 * std::fabs(surface[g]);
        // A film of A mg/cm2 reads A x f(K x A), f its saturation factor.
        auto factor = [&](double mg) {
            // A saturation constant of zero or less gives m = 0 and so a factor of 1, which
            // switches the absorption correction off.
            const double m = std::max(mg * std::max(saturation[g], 0.0), 0.0) / 1000.0;
            return m > kThinFilm ? GroupRate(*model, groups[g], m) / (thin * m) : 1.0;
        };
        double value = std::max(a, 0.0);
        // Fixed-point search for the value that satisfies value x factor(value) = a: with a = 1
        // and a factor of 0.8 the next value is 1.25. A saturated line may have no solution, so
        // the search stops past twice the range or after 30 rounds.
        for (int i = 0; i < 30 && value <= 2.0 * kRangeMgPerCm2; ++i) value = std::max(a, 0.0) / factor(value);
        // One group beyond the range is enough, L-gamma included, and the flag later overrides
        // ClassOf whatever the mean is.
        if (value > kRangeMgPerCm2) above = true;
        const double f = factor(value);
        // A negative reading is kept, so noise around zero can cancel in the mean; only the final
        // value is clamped.
        reading[g] = a >= 0.0 ? value : a;
        readingSigma[g] = aSigma / f;
    }
    // The cover over the lead, from the La/Lb ratio against the shielding table.
    const std::size_t points = routine.La().size();
    if (points >= 2 && reading[0] > 0.0 && reading[1] > 0.0) {
        const std::vector<float>& la = routine.La();
        const std::vector<float>& lb = routine.Lb();
        const std::vector<float>& lg = routine.Lg();
        const double ratio = reading[0] / reading[1];
        auto ratioAt = [&](std::size_t k) { return lb[k] > 0.0f ? la[k] / lb[k] : 0.0; };
        double t = 0.0;
        for (std::size_t k = 0; k + 1 < points; ++k) {
            const double r0 = ratioAt(k), r1 = ratioAt(k + 1);
            // Takes the first falling segment that brackets the ratio: between 1.0 at point 2 and
            // 0.8 at point 3, a ratio of 0.9 gives t = 2.5.
            if (ratio <= r0 && ratio >= r1 && r0 > r1) {
                t = static_cast<double>(k) + (r0 - ratio) / (r0 - r1);
                break;
            }
            // A ratio below the segment moves t to its end, so one under the whole table stops at
            // the last point.
            if (ratio < r1) t = static_cast<double>(k + 1);
        }
        const std::array<double, 3> response = {At(la, t), At(lb, t), At(lg, t)};
        for (std::size_t g = 0; g < 3; ++g)
            if (response[g] > 0.0) {
                reading[g] /= response[g];
                readingSigma[g] /= response[g];
            }
    }
    // The error-weighted mean of L-alpha and L-beta.
    double sumW = 0.0, sum = 0.0;
    // L-gamma was corrected along with the others but is left out here.
    for (std::size_t g = 0; g < 2; ++g) {
        if (!(readingSigma[g] > 0.0)) continue;
        // Readings of 1.0 with sigma 0.1 and 1.4 with sigma 0.2 weigh 100 and 25, giving 1.08 with
        // sigma 0.089.
        const double w = 1.0 / (readingSigma[g] * readingSigma[g]);
        sumW += w;
        sum += w * reading[g];
    }
    if (!(sumW > 0.0)) return out;
    out.valid = true;
    out.alpha = reading[0];
    out.alphaSigma = readingSigma[0];
    out.beta = reading[1];
    out.betaSigma = readingSigma[1];
    out.value = std::max(sum / sumW, 0.0);
    out.sigma = std::sqrt(1.0 / sumW);
    out.leadClass = above ? kAboveRange : ClassOf(out.value, out.sigma, actionLevel, nSigma);
    return out;
}

}  // namespace leadpaint

// Fluorescence physics of a beam: excitation, Sherman's primary and secondary fluorescence,
// scatter, detector efficiency, and the fundamental-parameter iteration built on them.
#include "calc/XrfPhysics.h"
#include "calc/ElementLines.h"
#include "calc/CalcRCSherman.h"
#include <xraylib.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGridLowKeV = 1.0;   // below Na's K edge nothing is measured
constexpr double kBeDensity = 1.848;
constexpr double kSiDensity = 2.33;
// Characteristic-line strength of the anode (photons per second per sr per µA for a shell of
// two electrons), relative to Kramers' continuum.
constexpr double kCharacteristicConstant = 1.3e9;
// Secondary fluorescence is computed from every enhancer's lines of at least this relative rate,
// over groups of this many bins.
constexpr double kMinEnhancerRate = 0.01;
constexpr std::size_t kSecondaryStride = 16;
constexpr double kElectronRestKeV = 510.999;
// An element whose detection limit is this mass fraction or more tells nothing about the matrix.
constexpr double kUnmeasuredLimit = 0.05;
// The heaviest element that enters a balanced matrix below its limit.
constexpr int kLastBoundedZ = 12;
// The light elements (Na to Cl): a heavy matrix absorbs their K lines, below 3 keV, so strongly
// that its beams see them only at percents.
constexpr int kLastLightZ = 17;
// Normalised, a counted fraction of at least this is the sample's base: the matrix itself.
constexpr double kBaseFraction = 0.5;
// Doppler broadening of Compton scatter by the electrons' motion, relative to its energy.
constexpr double kComptonSpread = 0.012;
// Elements whose attenuation is tabulated at every line energy.
constexpr int kMaxTabulatedZ = 98;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// ln(m 2^e) for m in [0.5, 1), of one double or of a pair: ln m = 2 atanh(t),
// t = (m - s) / (m + s) with s = sqrt(1/2), |t| <= 0.172.
template <class T>
inline T LogOfParts(T m, T exponent) {
    constexpr double kSqrtHalf = 0.70710678118654752440;
    const T t = (m - kSqrtHalf) / (m + kSqrtHalf);
    const T t2 = t * t;
    const T series =
        t * (2.0 + t2 * (2.0 / 3.0 + t2 * (2.0 / 5.0 + t2 * (2.0 / 7.0 + t2 * (2.0 / 9.0 + t2 * (2.0 / 11.0 + t2 * (2.0 / 13.0)))))));
    constexpr double kLn2 = 0.69314718055994530942;
    return series + (exponent - 0.5) * kLn2;
}

// ln(1 + x) for x >= 0 within 1e-12, several times faster than the library's: the
// enhancement's path integrals take most of a quantification's time.
inline double PathLog(double x) {
    // 1 + x = m 2^e, m in [0.5, 1), from the bits of the double.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(1.0 + x);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
    const double m = std::bit_cast<double>((bits & ~(std::uint64_t{0x7FF} << 52)) | (std::uint64_t{1022} << 52));
    return LogOfParts(m, static_cast<double>(exponent));
}

// Two doubles side by side: packed instructions do two of the loops the compiler leaves scalar (the
// attenuation grid's sums, the enhancer paths' logarithms) in one, each lane rounded as alone.
typedef double DoublePair __attribute__((vector_size(16)));
inline DoublePair PairAt(const double* p) {
    DoublePair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void StorePair(double* p, DoublePair v) { std::memcpy(p, &v, sizeof v); }

// PathLog of two values at once, each lane computed as PathLog computes it alone.
inline DoublePair PathLogPair(DoublePair x) {
    typedef std::uint64_t BitsPair __attribute__((vector_size(16)));
    const DoublePair y = 1.0 + x;
    BitsPair bits;
    std::memcpy(&bits, &y, sizeof bits);
    // The biased exponent as a double, exactly: put under the bits of 2^52 and 2^52 taken off.
    const BitsPair biased = ((bits >> 52) & 0x7FF) | std::uint64_t{0x4330000000000000};
    DoublePair exponent;
    std::memcpy(&exponent, &biased, sizeof exponent);
    exponent = (exponent - 4503599627370496.0) - 1022.0;
    const BitsPair mantissa = (bits & ~(std::uint64_t{0x7FF} << 52)) | (std::uint64_t{1022} << 52);
    DoublePair m;
    std::memcpy(&m, &mantissa, sizeof m);
    return LogOfParts(m, exponent);
}

// The shells whose lines make up each series, and the line codes of each shell.
struct LineRange {
    int shell, first, last;
};
constexpr LineRange kShellLines[] = {
    {K_SHELL, KP5_LINE, KL1_LINE},   {L1_SHELL, L1P5_LINE, L1L2_LINE}, {L2_SHELL, L2Q1_LINE, L2L3_LINE},
    {L3_SHELL, L3Q1_LINE, L3M1_LINE}, {M1_SHELL, -136, M1M2_LINE},    {M2_SHELL, -155, -137},
    {M3_SHELL, -173, -156},           {M4_SHELL, -190, -174},          {M5_SHELL, M5P5_LINE, -191},
};

int ShellOf(int line) {
    for (const LineRange& r : kShellLines)
        if (line >= r.first && line <= r.last)
            return r.shell;
    return -1;
}

int SeriesOf(int shell) { return shell == K_SHELL ? 0 : shell <= L3_SHELL ? 1 : 2; }

// Mean depth (g/cm2) at which the anode generates radiation of an energy: a fraction of the
// electrons' range (Kanaya-Okayama) that shrinks to nothing at the voltage.
double GenerationDepth(int anode, double kV, double energyKeV) {
    double range = 2.76e-6 * AtomicWeight(anode, nullptr) * std::pow(kV, 1.67) / std::pow(anode, 0.889);
    return 0.25 * range * std::max(0.0, 1.0 - std::pow(energyKeV / kV, 1.67));
}

// Self-absorption in the anode for an emission at a depth, seen under the take-off angle.
double AnodeAbsorption(int anode, const XrfTube& tube, double depth, double energyKeV) {
    double x = 2.0 * CS_Total(anode, energyKeV, nullptr) * depth / std::sin(Radians(tube.takeOffDeg));
    return x < 1e-9 ? 1.0 : (1.0 - std::exp(-x)) / x;
}

double Transmission(int z, double density, double thicknessUm, double energyKeV) {
    if (z <= 0 || thicknessUm <= 0.0)
        return 1.0;
    return std::exp(-CS_Total(z, energyKeV, nullptr) * density * thicknessUm * 1e-4);
}

double BeamTransmission(const XrfTube& tube, const XrfBeam& beam, double energyKeV) {
    double t = Transmission(4, kBeDensity, tube.windowBeUm, energyKeV);
    if (beam.filter.z > 0)
        t *= Transmission(beam.filter.z, ElementDensity(beam.filter.z, nullptr), beam.filter.thicknessUm, energyKeV);
    return t;
}

double CompositionSum(const XrfComposition& c, double (*f)(int, double, xrl_error**), double e) {
    double s = 0.0;
    for (const XrfComponent& x : c)
        if (x.massFraction != 0.0)
            s += x.massFraction * f(x.z, e, nullptr);
    return s;
}

double FractionOf(const XrfComposition& c, int z) {
    double w = 0.0;
    for (const XrfComponent& x : c)
        if (x.z == z)
            w += x.massFraction;
    return w;
}

// A step of a hash over a key's words (splitmix64's finaliser on the sum).
std::uint64_t KeyHash(std::uint64_t hash, std::uint64_t word) {
    std::uint64_t x = hash ^ (word + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2));
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A double's bits for the hash, both zeros alike (they compare equal).
std::uint64_t ValueBits(double x) { return x == 0.0 ? 0 : std::bit_cast<std::uint64_t>(x); }

// The strongest of `lines` of the shell a line comes from (the line itself where none is).
int StrongestOfShell(const std::vector<XrfLine>& lines, int line) {
    const int shell = ShellOf(line);
    int best = line;
    double rate = -1.0;
    for (const XrfLine& l : lines)
        if (ShellOf(l.line) == shell && l.relativeRate > rate) {
            rate = l.relativeRate;
            best = l.line;
        }
    return best;
}

// The standard normal density, and its upper tail 1 - Phi(x).
double NormalDensity(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2.0 * kPi); }
double NormalAbove(double x) { return 0.5 * std::erfc(x / std::sqrt(2.0)); }

}  // namespace

// What one line of an element meets: its energy, the detector's efficiency and the attenuation
// of every element there.
struct CXrfModel::LineTable {
    double energyKeV = 0.0;
    double efficiency = 0.0;
    std::array<double, kMaxTabulatedZ + 1> mu{};
    // ExcitedBy, by enhancer.
    mutable std::array<std::atomic<const Exciting*>, kMaxTabulatedZ + 1> excitedBy{};
    mutable std::vector<std::unique_ptr<Exciting>> owned;
};

// Cross-sections of one element on the model's grid.
struct CXrfModel::ElementTables {
    std::vector<double> mu;                     // CS_Total per bin, then per anode line
    std::map<int, std::vector<double>> fluor;   // line -> CS_FluorLine per bin, then per anode line
    // line -> photons x CS_FluorLine per bin, then per anode line (0 where either is not positive),
    // and the first energy that gives any.
    std::map<int, std::pair<std::size_t, std::vector<double>>> emission;
    std::vector<std::vector<double>> groupedLines;  // by line of `lines`: photons x CS_FluorLine per group of bins, per anode line
    std::vector<XrfLine> lines;                 // LinesOf(z)
    std::vector<int> references;                // by line of `lines`: the strongest line of its shell
    std::map<int, LineTable> atLines;           // by line code, for each of `lines` (tabulated models)
    std::vector<const LineTable*> lineTables;   // the same in the order of `lines`
    // `emission` and `atLines` by minus the line code (the tables' codes are negative), null where
    // they hold none: every primary and enhancement sum looks its line up.
    using Emission = std::pair<std::size_t, std::vector<double>>;
    std::vector<const Emission*> emissionByCode;
    std::vector<const LineTable*> atLineByCode;
    template <typename T>
    static const T* ByCode(const std::vector<const T*>& byCode, const std::map<int, T>& byLine, int line) {
        if (line < 0 && static_cast<std::size_t>(-static_cast<long>(line)) < byCode.size())
            return byCode[static_cast<std::size_t>(-static_cast<long>(line))];
        if (line < 0)
            return nullptr;
        const auto it = byLine.find(line);
        return it == byLine.end() ? nullptr : &it->second;
    }
    template <typename T>
    static std::vector<const T*> IndexByCode(const std::map<int, T>& byLine) {
        std::vector<const T*> out;
        for (const auto& [line, value] : byLine)
            if (line < 0) {
                const std::size_t code = static_cast<std::size_t>(-static_cast<long>(line));
                out.resize(std::max(out.size(), code + 1), nullptr);
                out[code] = &value;
            }
        return out;
    }
    // The anode's lines scattered: differential cross-sections and the attenuation at the
    // Compton energy, per anode line (tabulated models).
    std::vector<double> rayleigh, compton, muCompton;
};

CXrfModel::CXrfModel(XrfBeam beam, XrfTube tube, XrfGeometry geometry, XrfDetector detector, bool tabulated)
    : beam_(beam), tube_(tube), geometry_(geometry), detector_(detector), tabulated_(tabulated),
      sinIn_(std::sin(Radians(geometry_.incidenceDeg))), sinOut_(std::sin(Radians(geometry_.takeOffDeg))) {
    static std::atomic<std::uint64_t> models{0};
    serial_ = ++models;
    const int anode = tube_.anodeZ;
    const double kV = beam_.kV;
    if (!(beam_.gridStepKeV >= XrfBeam::kMinGridStepKeV && beam_.gridStepKeV <= XrfBeam::kMaxGridStepKeV))
        beam_.gridStepKeV = XrfBeam::kShippedGridStepKeV;
    const double step = beam_.gridStepKeV;
    for (double lo = kGridLowKeV; lo + step <= kV + 1e-9; lo += step) {
        double e = lo + step / 2.0;
        double n = tube_.kramersConstant * anode * (kV / e - 1.0) * step;
        n *= AnodeAbsorption(anode, tube_, GenerationDepth(anode, kV, e), e) * BeamTransmission(tube_, beam_, e);
        excitation_.energyKeV.push_back(e);
        excitation_.photons.push_back(std::max(n, 0.0) * tube_.collimatorSr);
    }
    // The anode's K and L3 lines: ionisation above the edge, then yield, jump and rate.
    for (int shell : {K_SHELL, L3_SHELL}) {
        double edge = EdgeEnergy(anode, shell, nullptr);
        if (edge <= 0.0 || kV <= edge)
            continue;
        double u = kV / edge;
        double jump = JumpFactor(anode, shell, nullptr);
        double electrons = shell == K_SHELL ? 2.0 : 4.0;
        double ionisation = kCharacteristicConstant * electrons / 2.0 * (u * std::log(u) + 1.0 - u) *
                            FluorYield(anode, shell, nullptr) * (jump > 1.0 ? 1.0 - 1.0 / jump : 1.0);
        for (const XrfLine& l : LinesOf(anode, 1e-3, kGridLowKeV)) {
            if (ShellOf(l.line) != shell)
                continue;
            double n = ionisation * RadRate(anode, l.line, nullptr) *
                       AnodeAbsorption(anode, tube_, GenerationDepth(anode, kV, edge), l.energyKeV) *
                       BeamTransmission(tube_, beam_, l.energyKeV);
            excitation_.lineEnergyKeV.push_back(l.energyKeV);
            excitation_.linePhotons.push_back(n * tube_.collimatorSr);
            excitation_.lineCode.push_back(l.line);
        }
    }
    for (double e : excitation_.lineEnergyKeV)
        anodeEfficiency_.emplace_back(DetectorEfficiency(e), DetectorEfficiency(ComptonEnergy(e)));
}

std::shared_ptr<const CXrfModel> CXrfModel::For(const XrfBeam& beam, const XrfTube& tube, const XrfGeometry& geometry,
                                                const XrfDetector& detector, bool tabulated) {
    using Key = std::tuple<double, int, double, double, int, double, double, double, double, double, double, double,
                           double, double, bool>;
    // Never destroyed: a measuring thread may still ask for a model while the process's statics go.
    static std::mutex& lock = *new std::mutex;
    static auto& models = *new std::map<Key, std::shared_ptr<const CXrfModel>>;
    Key key{beam.kV, beam.filter.z, beam.filter.thicknessUm, beam.gridStepKeV, tube.anodeZ, tube.windowBeUm, tube.electronIncidenceDeg,
            tube.takeOffDeg, tube.kramersConstant * tube.collimatorSr, geometry.incidenceDeg, geometry.takeOffDeg,
            geometry.solidAngleSr, detector.windowBeUm, detector.siliconMm, tabulated};
    std::lock_guard guard(lock);
    auto& model = models[key];
    if (!model)
        model = std::make_shared<const CXrfModel>(beam, tube, geometry, detector, tabulated);
    return model;
}

int CXrfModel::ShellOfLine(int line) { return ShellOf(line); }

std::vector<XrfLine> CXrfModel::LinesOf(int z, double minRelativeRate, double minKeV) {
    std::vector<XrfLine> out;
    if (z < 3 || z > 98)
        return out;
    // Each line's production just above its series' deepest edge, relative to the series' strongest.
    double production[3][400] = {};
    double strongest[3] = {};
    for (const LineRange& r : kShellLines) {
        int series = SeriesOf(r.shell);
        int deepest = series == 0 ? K_SHELL : series == 1 ? L1_SHELL : M1_SHELL;
        double edge = EdgeEnergy(z, deepest, nullptr);
        if (edge <= 0.0)
            continue;
        for (int line = r.first; line <= r.last; ++line) {
            if (LineEnergy(z, line, nullptr) < minKeV || RadRate(z, line, nullptr) <= 0.0)
                continue;
            double p = CS_FluorLine_Kissel_Cascade(z, line, edge * 1.05, nullptr);
            production[series][-line] = p;
            strongest[series] = std::max(strongest[series], p);
        }
    }
    for (const LineRange& r : kShellLines) {
        int series = SeriesOf(r.shell);
        for (int line = r.first; line <= r.last; ++line) {
            double p = production[series][-line];
            if (p > 0.0 && p >= minRelativeRate * strongest[series])
                out.push_back({line, LineEnergy(z, line, nullptr), p / strongest[series]});
        }
    }
    return out;
}

const CXrfModel::ElementTables& CXrfModel::Tables(int z) const {
    const bool indexed = z >= 0 && z < static_cast<int>(madeTables_.size());
    if (indexed)
        if (const ElementTables* made = madeTables_[static_cast<std::size_t>(z)].load(std::memory_order_acquire))
            return *made;
    std::lock_guard guard(lock_);
    auto& t = tables_[z];
    if (!t)
        t = MakeTables(z);
    if (indexed)
        madeTables_[static_cast<std::size_t>(z)].store(t.get(), std::memory_order_release);
    return *t;
}

std::unique_ptr<CXrfModel::ElementTables> CXrfModel::MakeTables(int z) const {
    auto t = std::make_unique<ElementTables>();
    std::vector<double> energies = excitation_.energyKeV;
    energies.insert(energies.end(), excitation_.lineEnergyKeV.begin(), excitation_.lineEnergyKeV.end());
    for (double e : energies)
        t->mu.push_back(CS_Total(z, e, nullptr));
    t->lines = LinesOf(z, 1e-3, 0.1);
    for (const XrfLine& l : t->lines)
        t->references.push_back(StrongestOfShell(t->lines, l.line));
    const std::size_t bins = excitation_.energyKeV.size();
    for (const XrfLine& l : t->lines) {
        std::vector<double>& f = t->fluor[l.line];
        for (double e : energies)
            f.push_back(CS_FluorLine_Kissel_Cascade(z, l.line, e, nullptr));
        auto& [first, emitted] = t->emission[l.line];
        for (std::size_t k = 0; k < f.size(); ++k) {
            const double photons = k < bins ? excitation_.photons[k] : excitation_.linePhotons[k - bins];
            emitted.push_back(f[k] > 0.0 && photons > 0.0 ? photons * f[k] : 0.0);
        }
        while (first < emitted.size() && emitted[first] == 0.0)
            ++first;
        // As an enhancer: the photons the line takes from each group of bins, then each anode line.
        std::vector<double>& g = t->groupedLines.emplace_back();
        for (std::size_t k = 0; k < bins; k += kSecondaryStride) {
            double sum = 0.0;
            for (std::size_t b = k; b < std::min(k + kSecondaryStride, bins); ++b)
                sum += excitation_.photons[b] * f[b];
            g.push_back(sum);
        }
        for (std::size_t a = 0; a < excitation_.linePhotons.size(); ++a)
            g.push_back(excitation_.linePhotons[a] * f[bins + a]);
    }
    t->emissionByCode = ElementTables::IndexByCode(t->emission);
    if (!tabulated_)
        return t;
    for (const XrfLine& l : t->lines) {
        LineTable& at = t->atLines[l.line];
        at.energyKeV = l.energyKeV;
        at.efficiency = DetectorEfficiency(l.energyKeV);
        for (int a = 1; a <= kMaxTabulatedZ; ++a)
            at.mu[static_cast<std::size_t>(a)] = CS_Total(a, l.energyKeV, nullptr);
        t->lineTables.push_back(&at);
    }
    t->atLineByCode = ElementTables::IndexByCode(t->atLines);
    const double theta = Radians(geometry_.ScatterAngleDeg());
    for (double e : excitation_.lineEnergyKeV) {
        t->rayleigh.push_back(DCS_Rayl(z, e, theta, nullptr));
        t->compton.push_back(DCS_Compt(z, e, theta, nullptr));
        t->muCompton.push_back(CS_Total(z, ComptonEnergy(e), nullptr));
    }
    return t;
}

const CXrfModel::LineTable* CXrfModel::LineOf(int z, int line) const {
    if (!tabulated_)
        return nullptr;
    const ElementTables& t = Tables(z);
    return ElementTables::ByCode(t.atLineByCode, t.atLines, line);
}

double CXrfModel::LineAttenuation(const XrfComposition& composition, const LineTable* at, double energyKeV) {
    if (!at)
        return MassAttenuation(composition, energyKeV);
    double s = 0.0;
    for (const XrfComponent& c : composition)
        if (c.massFraction != 0.0)
            s += c.massFraction * (c.z >= 1 && c.z <= kMaxTabulatedZ ? at->mu[static_cast<std::size_t>(c.z)]
                                                                     : CS_Total(c.z, energyKeV, nullptr));
    return s;
}

const CXrfModel::Exciting& CXrfModel::ExcitedBy(const LineTable& at, int z, int line, int enhancer) const {
    const std::size_t e = static_cast<std::size_t>(enhancer);
    if (const Exciting* known = at.excitedBy[e].load(std::memory_order_acquire))
        return *known;
    const ElementTables& t = Tables(enhancer);
    std::lock_guard guard(lock_);
    if (const Exciting* known = at.excitedBy[e].load(std::memory_order_relaxed))
        return *known;
    auto exciting = std::make_unique<Exciting>();
    for (std::size_t li = 0; li < t.lines.size(); ++li) {
        if (t.lines[li].relativeRate < kMinEnhancerRate)
            continue;
        const double tau = CS_FluorLine_Kissel_Cascade(z, line, t.lines[li].energyKeV, nullptr);
        if (tau > 0.0)
            exciting->push_back({li, tau});
    }
    at.owned.push_back(std::move(exciting));
    at.excitedBy[e].store(at.owned.back().get(), std::memory_order_release);
    return *at.owned.back();
}

double CXrfModel::DetectorEfficiency(double e) const {
    if (e <= 0.0)
        return 0.0;
    double absorbed = 1.0 - std::exp(-CS_Photo(14, e, nullptr) * kSiDensity * detector_.siliconMm * 0.1);
    return Transmission(4, kBeDensity, detector_.windowBeUm, e) * absorbed;
}

double CXrfModel::MassAttenuation(const XrfComposition& composition, double energyKeV) {
    return CompositionSum(composition, CS_Total, energyKeV);
}

double CXrfModel::ComptonEnergy(double e) const {
    return e / (1.0 + e / kElectronRestKeV * (1.0 - std::cos(Radians(geometry_.ScatterAngleDeg()))));
}


// One composition as every line of it sees the model: the attenuation on the excitation grid,
// the incident part of each path per group of bins (and anode line), and per enhancer line its
// own attenuation and what it takes of the excitation along the incident path, weighed by the
// share absorbed; the last made when a line it may excite first asks for it.
struct CXrfModel::Matrix {
    struct Path {
        bool made = false;
        double mu = 0.0;                // the enhancer line's attenuation
        std::size_t first = 0;          // the first group that excites the enhancer line
        std::vector<double> absorbed;   // per group: its photons x ln(1 + in / mu) / in
    };
    std::uint64_t model = 0;
    XrfComposition composition;
    std::vector<double> mu, incident;
    std::vector<std::vector<Path>> paths;  // by component, by line of its element's table
    // A thick sample's sums of a line of an element, before its fraction and the detector: the
    // primary over the excitation and the enhancement over every enhancer line. The same element's
    // lines are asked for by the fit's columns, its own region and its trace alike.
    struct Sum {
        int z = 0, line = 0;
        double value = 0.0;
    };
    std::vector<Sum> primary, secondary;
    static const double* Find(const std::vector<Sum>& sums, int z, int line) {
        for (const Sum& s : sums)
            if (s.z == z && s.line == line)
                return &s.value;
        return nullptr;
    }
};

CXrfModel::Matrix& CXrfModel::MatrixOf(const XrfComposition& composition) const {
    // A quantification's step asks for one trial composition's lines of every element in turn,
    // with a probe composition of one element between: a few are kept.
    thread_local std::array<Matrix, 8> kept;
    thread_local std::size_t next = 0;
    for (Matrix& m : kept) {
        if (m.model != serial_ || m.composition.size() != composition.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < composition.size() && same; ++i)
            same = m.composition[i].z == composition[i].z && m.composition[i].massFraction == composition[i].massFraction;
        if (same)
            return m;
    }
    Matrix& m = kept[next++ % kept.size()];
    m.model = serial_;
    m.composition = composition;
    m.mu = MatrixGrid(composition);
    const std::size_t bins = excitation_.energyKeV.size();
    const std::size_t groups = (bins + kSecondaryStride - 1) / kSecondaryStride;
    const double sinIn = sinIn_;
    m.incident.resize(groups + excitation_.linePhotons.size());
    for (std::size_t g = 0; g < m.incident.size(); ++g) {
        const std::size_t k = g < groups ? g * kSecondaryStride : bins + (g - groups);
        m.incident[g] = k < m.mu.size() ? m.mu[k] / sinIn : 0.0;
    }
    // The paths' storage is kept for the next composition; only what they hold is made anew.
    m.paths.resize(composition.size());
    for (std::vector<Matrix::Path>& paths : m.paths)
        for (Matrix::Path& path : paths)
            path.made = false;
    m.primary.clear();
    m.secondary.clear();
    return m;
}

std::vector<double> CXrfModel::MatrixGrid(const XrfComposition& composition) const {
    const std::size_t n = excitation_.energyKeV.size() + excitation_.lineEnergyKeV.size();
    std::vector<double> out(n, 0.0);
    for (const XrfComponent& c : composition) {
        if (c.massFraction == 0.0)
            continue;
        const std::vector<double>& m = Tables(c.z).mu;
        const DoublePair w = {c.massFraction, c.massFraction};
        std::size_t k = 0;
        for (; k + 2 <= n; k += 2)
            StorePair(&out[k], PairAt(&out[k]) + w * PairAt(&m[k]));
        for (; k < n; ++k)
            out[k] += c.massFraction * m[k];
    }
    return out;
}

double CXrfModel::Primary(Matrix& matrix, int z, int line, double massThickness, double fraction) const {
    const XrfComposition& composition = matrix.composition;
    const double w = fraction > 0.0 ? fraction : FractionOf(composition, z);
    if (w <= 0.0)
        return 0.0;
    const LineTable* at = LineOf(z, line);
    const double energy = at ? at->energyKeV : LineEnergy(z, line, nullptr);
    if (energy <= 0.0)
        return 0.0;
    const ElementTables& t = Tables(z);
    const ElementTables::Emission* f = ElementTables::ByCode(t.emissionByCode, t.emission, line);
    if (!f)
        return 0.0;
    const auto& [first, emitted] = *f;
    const std::vector<double>& mu = matrix.mu;
    const double sinIn = sinIn_;
    const bool thick = !(massThickness > 0.0);
    const double* known = thick ? Matrix::Find(matrix.primary, z, line) : nullptr;
    if (known)
        return w * *known * geometry_.solidAngleSr / (4.0 * kPi) * (at ? at->efficiency : DetectorEfficiency(energy));
    const double muOut = LineAttenuation(composition, at, energy) / sinOut_;
    double sum = 0.0;
    const std::size_t n = std::min(mu.size(), emitted.size());
    if (!thick) {
        for (std::size_t k = first; k < n; ++k) {
            const double chi = mu[k] / sinIn + muOut;
            sum += emitted[k] / (sinIn * chi) * (1.0 - std::exp(-chi * massThickness));
        }
    } else {
        // Four running sums: the divisions need not wait for each other's additions.
        const double across = sinIn * muOut;
        double s[4] = {};
        std::size_t k = first;
        for (; k + 4 <= n; k += 4)
            for (std::size_t q = 0; q < 4; ++q)
                s[q] += emitted[k + q] / (mu[k + q] + across);
        for (; k < n; ++k)
            s[0] += emitted[k] / (mu[k] + across);
        sum = (s[0] + s[1]) + (s[2] + s[3]);
        matrix.primary.push_back({z, line, sum});
    }
    return w * sum * geometry_.solidAngleSr / (4.0 * kPi) * (at ? at->efficiency : DetectorEfficiency(energy));
}

double CXrfModel::Secondary(Matrix& matrix, int z, int line, double fraction) const {
    const XrfComposition& composition = matrix.composition;
    const double w = fraction > 0.0 ? fraction : FractionOf(composition, z);
    if (w <= 0.0)
        return 0.0;
    const LineTable* at = LineOf(z, line);
    const double energy = at ? at->energyKeV : LineEnergy(z, line, nullptr);
    if (energy <= 0.0)
        return 0.0;
    if (const double* known = Matrix::Find(matrix.secondary, z, line))
        return w * *known * geometry_.solidAngleSr / (4.0 * kPi) * (at ? at->efficiency : DetectorEfficiency(energy));
    const double sinIn = sinIn_;
    const double muOut = LineAttenuation(composition, at, energy) / sinOut_;
    // Each group's path through the sample and out along this line, the same for every enhancer line.
    const std::vector<double>& incident = matrix.incident;
    thread_local std::vector<double> reach;
    reach.resize(incident.size());
    for (std::size_t g = 0; g < incident.size(); ++g)
        reach[g] = 1.0 / (incident[g] + muOut);
    double sum = 0.0;
    for (std::size_t ci = 0; ci < composition.size(); ++ci) {
        const XrfComponent& enhancer = composition[ci];
        // Every enhancer counts, however little of it there is: 0.1 % of Pb or Br enhances Cr in a
        // polymer by several percent; lines that cannot excite z add nothing and are skipped.
        if (enhancer.z == z || enhancer.massFraction <= 0.0)
            continue;
        const ElementTables& t = Tables(enhancer.z);
        const bool known = tabulated_ && enhancer.z >= 1 && enhancer.z <= kMaxTabulatedZ;
        std::vector<Matrix::Path>& paths = matrix.paths[ci];
        paths.resize(t.lines.size());
        // Line li of the enhancer excites line `line` of z in proportion to z's cross-section tauI.
        auto add = [&](std::size_t li, double tauI) {
            const std::vector<double>& excitation = t.groupedLines[li];
            Matrix::Path& path = paths[li];
            if (!path.made) {
                path.mu = LineAttenuation(composition, known ? t.lineTables[li] : nullptr, t.lines[li].energyKeV);
                const std::size_t groups = excitation.size();
                path.absorbed.resize(groups);
                path.first = groups;
                for (std::size_t g = 0; g < groups && path.first == groups; ++g)
                    if (!(excitation[g] <= 0.0))
                        path.first = g;
                // Two groups at a time (the divisions take most of it); a group that takes none of
                // the excitation absorbs none.
                const DoublePair pathMu = {path.mu, path.mu};
                std::size_t g = 0;
                for (; g + 2 <= groups; g += 2) {
                    const DoublePair in = PairAt(&incident[g]);
                    const DoublePair absorbed = PairAt(&excitation[g]) * (PathLogPair(in / pathMu) / in);
                    for (std::size_t q = 0; q < 2; ++q)
                        path.absorbed[g + q] = excitation[g + q] <= 0.0 ? 0.0 : absorbed[q];
                }
                for (; g < groups; ++g)
                    path.absorbed[g] =
                        excitation[g] <= 0.0 ? 0.0 : excitation[g] * (PathLog(incident[g] / path.mu) / incident[g]);
                path.made = true;
            }
            const double outPath = PathLog(muOut / path.mu) / muOut;
            // The continuum in groups of bins (the enhancement is a correction), the anode's lines
            // each; two running sums of each, so the additions need not wait for each other.
            double in[2] = {}, out[2] = {};
            const std::size_t n = excitation.size();
            std::size_t g = path.first;
            for (; g + 2 <= n; g += 2)
                for (std::size_t q = 0; q < 2; ++q) {
                    in[q] += path.absorbed[g + q] * reach[g + q];
                    out[q] += excitation[g + q] * reach[g + q];
                }
            for (; g < n; ++g) {
                in[0] += path.absorbed[g] * reach[g];
                out[0] += excitation[g] * reach[g];
            }
            sum += ((in[0] + in[1]) + outPath * (out[0] + out[1])) / sinIn * 0.5 * enhancer.massFraction * tauI;
        };
        if (at && known) {
            for (const auto& [li, tauI] : ExcitedBy(*at, z, line, enhancer.z))
                add(li, tauI);
            continue;
        }
        for (std::size_t li = 0; li < t.lines.size(); ++li) {
            if (t.lines[li].relativeRate < kMinEnhancerRate)
                continue;
            const double tauI = CS_FluorLine_Kissel_Cascade(z, line, t.lines[li].energyKeV, nullptr);
            if (tauI > 0.0)
                add(li, tauI);
        }
    }
    matrix.secondary.push_back({z, line, sum});
    return w * sum * geometry_.solidAngleSr / (4.0 * kPi) * (at ? at->efficiency : DetectorEfficiency(energy));
}

int CXrfModel::ShellReference(int z, int line) const {
    const ElementTables& t = Tables(z);
    for (std::size_t i = 0; i < t.lines.size(); ++i)
        if (t.lines[i].line == line)
            return t.references[i];
    return StrongestOfShell(t.lines, line);
}

double CXrfModel::PrimaryIntensity(const XrfComposition& composition, int z, int line, double massThickness) const {
    return Primary(MatrixOf(composition), z, line, massThickness);
}

double CXrfModel::SecondaryIntensity(const XrfComposition& composition, int z, int line) const {
    return LineIntensity(composition, z, line) - PrimaryIntensity(composition, z, line);
}

double CXrfModel::LineIntensity(const XrfComposition& composition, int z, int line, double massThickness,
                                bool secondary) const {
    return LineIntensities(composition, z, {line}, massThickness, secondary).front();
}

std::vector<double> CXrfModel::LineIntensities(const XrfComposition& composition, int z, const std::vector<int>& lines,
                                               double massThickness, bool secondary) const {
    return KeptLineIntensities(composition, z, lines, massThickness, secondary, 0.0);
}

std::vector<double> CXrfModel::LineIntensitiesPerFraction(const XrfComposition& composition, int z,
                                                          const std::vector<int>& lines, bool secondary) const {
    return KeptLineIntensities(composition, z, lines, 0.0, secondary, 1.0);
}

std::vector<double> CXrfModel::KeptLineIntensities(const XrfComposition& composition, int z,
                                                   const std::vector<int>& lines, double massThickness, bool secondary,
                                                   double fraction) const {
    // One calculation asks for the same composition's lines again and again (its overlaps, its
    // own regions, its limits at zero, its sensitivities), more than a thousand times in all
    // between the asks: this thread's answers are kept by their hash, the last two generations of
    // them.
    struct Answer {
        std::uint64_t model = 0;
        XrfComposition composition;
        int z = 0;
        std::vector<int> lines;
        double massThickness = 0.0;
        bool secondary = false;
        double fraction = 0.0;
        std::vector<double> intensities;
    };
    using Answers = std::unordered_multimap<std::uint64_t, Answer>;
    constexpr std::size_t kGeneration = 1024;
    thread_local Answers answers, older;
    std::uint64_t hash = KeyHash(KeyHash(KeyHash(serial_, static_cast<std::uint64_t>(z)), secondary ? 1u : 0u),
                                 ValueBits(massThickness));
    hash = KeyHash(hash, ValueBits(fraction));
    for (int line : lines)
        hash = KeyHash(hash, static_cast<std::uint64_t>(static_cast<std::int64_t>(line)));
    for (const XrfComponent& c : composition)
        hash = KeyHash(KeyHash(hash, static_cast<std::uint64_t>(c.z)), ValueBits(c.massFraction));
    auto same = [&](const Answer& a) {
        if (a.model != serial_ || a.z != z || a.secondary != secondary || a.massThickness != massThickness ||
            a.fraction != fraction || a.lines != lines || a.composition.size() != composition.size())
            return false;
        for (std::size_t i = 0; i < composition.size(); ++i)
            if (a.composition[i].z != composition[i].z || a.composition[i].massFraction != composition[i].massFraction)
                return false;
        return true;
    };
    for (const Answers* kept : {&answers, &older}) {
        const auto [from, to] = kept->equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (same(it->second))
                return it->second.intensities;
    }
    if (answers.size() >= kGeneration) {
        older.swap(answers);
        answers.clear();
    }
    const auto made = answers.emplace(hash, Answer{serial_, composition, z, lines, massThickness, secondary, fraction,
                                                   LineIntensitiesOf(composition, z, lines, massThickness, secondary,
                                                                     fraction)});
    return made->second.intensities;
}

std::vector<double> CXrfModel::LineIntensitiesOf(const XrfComposition& composition, int z, const std::vector<int>& lines,
                                                 double massThickness, bool secondary, double fraction) const {
    Matrix& matrix = MatrixOf(composition);
    std::vector<double> out;
    // The enhancement of a shell's lines is that of its strongest line: they share the
    // excitation, and their emergent absorption differs little.
    std::map<int, double> enhancement;
    for (int line : lines) {
        double p = Primary(matrix, z, line, massThickness, fraction);
        // Enhancement is computed for thick samples; a thin layer has little of it.
        if (secondary && massThickness <= 0.0 && p > 0.0) {
            const int reference = ShellReference(z, line);
            auto it = enhancement.find(reference);
            if (it == enhancement.end()) {
                double pr = reference == line ? p : Primary(matrix, z, reference, 0.0, fraction);
                double sr = pr > 0.0 ? Secondary(matrix, z, reference, fraction) : 0.0;
                it = enhancement.emplace(reference, pr > 0.0 ? sr / pr : 0.0).first;
            }
            p *= 1.0 + it->second;
        }
        out.push_back(p);
    }
    return out;
}

std::vector<CXrfModel::ScatterPeak> CXrfModel::AnodeScatter(const XrfComposition& composition) const {
    std::vector<ScatterPeak> peaks;
    const double theta = Radians(geometry_.ScatterAngleDeg());
    const double sinIn = sinIn_;
    const double sinOut = sinOut_;
    const std::size_t bins = excitation_.energyKeV.size();
    for (std::size_t i = 0; i < excitation_.lineEnergyKeV.size(); ++i) {
        ScatterPeak p;
        p.energyKeV = excitation_.lineEnergyKeV[i];
        p.comptonEnergyKeV = ComptonEnergy(p.energyKeV);
        p.comptonSpreadKeV = kComptonSpread * p.comptonEnergyKeV;
        double mu = 0.0, muCompton = 0.0, rayl = 0.0, compt = 0.0;
        for (const XrfComponent& c : composition) {
            if (c.massFraction == 0.0)
                continue;
            if (tabulated_) {
                const ElementTables& t = Tables(c.z);
                mu += c.massFraction * t.mu[bins + i];
                muCompton += c.massFraction * t.muCompton[i];
                rayl += c.massFraction * t.rayleigh[i];
                compt += c.massFraction * t.compton[i];
            } else {
                mu += c.massFraction * CS_Total(c.z, p.energyKeV, nullptr);
                muCompton += c.massFraction * CS_Total(c.z, p.comptonEnergyKeV, nullptr);
                rayl += c.massFraction * DCS_Rayl(c.z, p.energyKeV, theta, nullptr);
                compt += c.massFraction * DCS_Compt(c.z, p.energyKeV, theta, nullptr);
            }
        }
        const double muIn = mu / sinIn;
        const double n = excitation_.linePhotons[i] * geometry_.solidAngleSr / sinIn;
        p.rayleigh = n * rayl / (muIn + mu / sinOut) * anodeEfficiency_[i].first;
        p.compton = n * compt / (muIn + muCompton / sinOut) * anodeEfficiency_[i].second;
        peaks.push_back(p);
    }
    return peaks;
}

double CXrfModel::ContinuumPerKeV(double x) const {
    // Interpolated between bin centres.
    const std::vector<double>& grid = excitation_.energyKeV;
    if (grid.empty() || x < grid.front() || x > grid.back())
        return 0.0;
    const double step = beam_.gridStepKeV;
    double pos = (x - grid.front()) / step;
    std::size_t k = static_cast<std::size_t>(pos);
    if (k + 1 >= grid.size())
        return excitation_.photons.back() / step;
    double f = pos - static_cast<double>(k);
    return ((1.0 - f) * excitation_.photons[k] + f * excitation_.photons[k + 1]) / step;
}

double CXrfModel::ContinuumScatter(const XrfComposition& composition, double e) const {
    if (excitation_.energyKeV.empty() || e <= 0.0)
        return 0.0;
    const double theta = Radians(geometry_.ScatterAngleDeg());
    const double sinIn = sinIn_;
    const double sinOut = sinOut_;
    const double muOut = MassAttenuation(composition, e) / sinOut;
    double rayl = 0.0, compt = 0.0;
    // Compton photons detected at e left the tube at e0, and de0/de stretches the spectrum.
    const double k = (1.0 - std::cos(theta)) / kElectronRestKeV;
    const double e0 = e * k < 1.0 ? e / (1.0 - e * k) : -1.0;
    for (const XrfComponent& c : composition) {
        rayl += c.massFraction * DCS_Rayl(c.z, e, theta, nullptr);
        if (e0 > 0.0)
            compt += c.massFraction * DCS_Compt(c.z, e0, theta, nullptr);
    }
    double s = ContinuumPerKeV(e) * rayl / (MassAttenuation(composition, e) / sinIn + muOut);
    if (e0 > 0.0) {
        double stretch = 1.0 / ((1.0 - e * k) * (1.0 - e * k));
        s += ContinuumPerKeV(e0) * stretch * compt / (MassAttenuation(composition, e0) / sinIn + muOut);
    }
    return s * geometry_.solidAngleSr / sinIn * DetectorEfficiency(e);
}

// The continuum scatter's cross-sections at fixed energies: per energy what does not depend on
// the composition, per element (made when first met) what does.
class CXrfModel::ScatterEnergies {
public:
    struct Element {
        std::vector<double> rayleigh, compton, mu, muOrigin;  // at e, at the Compton origin e0, at e and e0
    };
    std::vector<double> energies, rayleighPhotons, comptonPhotons, efficiency, origin;
    mutable std::mutex lock;
    mutable std::map<int, std::unique_ptr<Element>> elements;
};

std::shared_ptr<const CXrfModel::ScatterEnergies> CXrfModel::ScatterAt(std::vector<double> energiesKeV) const {
    auto at = std::make_shared<ScatterEnergies>();
    const double theta = Radians(geometry_.ScatterAngleDeg());
    const double k = (1.0 - std::cos(theta)) / kElectronRestKeV;
    for (double e : energiesKeV) {
        const double e0 = e * k < 1.0 ? e / (1.0 - e * k) : -1.0;
        at->origin.push_back(e0);
        at->rayleighPhotons.push_back(e > 0.0 ? ContinuumPerKeV(e) : 0.0);
        at->comptonPhotons.push_back(e > 0.0 && e0 > 0.0 ? ContinuumPerKeV(e0) / ((1.0 - e * k) * (1.0 - e * k)) : 0.0);
        at->efficiency.push_back(DetectorEfficiency(e));
    }
    at->energies = std::move(energiesKeV);
    return at;
}

std::vector<double> CXrfModel::ContinuumScatter(const XrfComposition& composition, const ScatterEnergies& at) const {
    const std::size_t n = at.energies.size();
    if (!tabulated_) {
        std::vector<double> out;
        for (double e : at.energies)
            out.push_back(ContinuumScatter(composition, e));
        return out;
    }
    std::vector<double> rayl(n, 0.0), compt(n, 0.0), mu(n, 0.0), muOrigin(n, 0.0);
    const double theta = Radians(geometry_.ScatterAngleDeg());
    for (const XrfComponent& c : composition) {
        if (c.massFraction == 0.0)
            continue;
        const ScatterEnergies::Element* element = nullptr;
        {
            std::lock_guard guard(at.lock);
            auto& slot = at.elements[c.z];
            if (!slot) {
                slot = std::make_unique<ScatterEnergies::Element>();
                for (std::size_t i = 0; i < n; ++i) {
                    const double e = at.energies[i], e0 = at.origin[i];
                    slot->rayleigh.push_back(e > 0.0 ? DCS_Rayl(c.z, e, theta, nullptr) : 0.0);
                    slot->compton.push_back(e > 0.0 && e0 > 0.0 ? DCS_Compt(c.z, e0, theta, nullptr) : 0.0);
                    slot->mu.push_back(e > 0.0 ? CS_Total(c.z, e, nullptr) : 0.0);
                    slot->muOrigin.push_back(e > 0.0 && e0 > 0.0 ? CS_Total(c.z, e0, nullptr) : 0.0);
                }
            }
            element = slot.get();
        }
        for (std::size_t i = 0; i < n; ++i) {
            rayl[i] += c.massFraction * element->rayleigh[i];
            compt[i] += c.massFraction * element->compton[i];
            mu[i] += c.massFraction * element->mu[i];
            muOrigin[i] += c.massFraction * element->muOrigin[i];
        }
    }
    const double sinIn = sinIn_;
    const double sinOut = sinOut_;
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!(mu[i] > 0.0))
            continue;
        const double muOut = mu[i] / sinOut;
        double s = at.rayleighPhotons[i] * rayl[i] / (mu[i] / sinIn + muOut);
        if (at.comptonPhotons[i] > 0.0)
            s += at.comptonPhotons[i] * compt[i] / (muOrigin[i] / sinIn + muOut);
        out[i] = s * geometry_.solidAngleSr / sinIn * at.efficiency[i];
    }
    return out;
}

// With a = (low - mean) / sigma, b = (high - mean) / sigma and the standard normal's density phi
// and distribution Phi, the held reading's moments over sigma are
//   E[y]  = a Phi(a) + phi(a) - phi(b) + b (1 - Phi(b))
//   E[y²] = a² Phi(a) + Phi(b) - Phi(a) + a phi(a) - b phi(b) + b² (1 - Phi(b)).
// An unbounded side (low -inf, high +inf) drops its terms, each of which vanishes there.
double XrfHeldVarianceShare(double mean, double sigma, double low, double high) {
    if (!(high > low))
        return 0.0;
    if (!(sigma > 0.0))
        return mean > low && mean < high ? 1.0 : 0.0;
    const double a = (low - mean) / sigma, b = (high - mean) / sigma;
    // x^p times the normal's mass beyond x (p = 1, 2), and x phi(x): 0 at an unbounded side.
    const auto times = [](double x, double mass, int p) { return std::isfinite(x) ? (p == 1 ? x : x * x) * mass : 0.0; };
    const double below = NormalAbove(-a), above = NormalAbove(b);
    const double within = std::max(1.0 - below - above, 0.0);
    const double first = times(a, below, 1) + NormalDensity(a) - NormalDensity(b) + times(b, above, 1);
    const double second = times(a, below, 2) + within + times(a, NormalDensity(a), 1) - times(b, NormalDensity(b), 1) +
                          times(b, above, 2);
    return std::clamp(second - first * first, 0.0, 1.0);
}

// With a = (limit - mean) / sigma, the counted reading's moments are
//   E[y]  = mean (1 - Phi(a)) + sigma phi(a)
//   E[y²] = (mean² + sigma²) (1 - Phi(a)) + sigma (mean + limit) phi(a).
double XrfCountedVariance(double mean, double sigma, double limit) {
    if (!(sigma > 0.0))
        return 0.0;
    const double a = (limit - mean) / sigma;
    const double above = NormalAbove(a), density = NormalDensity(a);
    const double first = mean * above + sigma * density;
    const double second = (mean * mean + sigma * sigma) * above + sigma * (mean + limit) * density;
    return std::max(second - first * first, 0.0);
}

// Inverts a square matrix by Gauss-Jordan elimination with partial pivoting; false when singular.
bool InvertMatrix(std::vector<std::vector<double>> a, std::vector<std::vector<double>>& inverse) {
    const std::size_t n = a.size();
    inverse.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        inverse[i][i] = 1.0;
    double scale = 0.0;
    for (const auto& row : a)
        for (double v : row)
            scale = std::max(scale, std::fabs(v));
    if (scale <= 0.0)
        return false;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12 * scale)
            return false;
        std::swap(a[pivot], a[col]);
        std::swap(inverse[pivot], inverse[col]);
        double d = a[col][col];
        for (std::size_t k = 0; k < n; ++k) {
            a[col][k] /= d;
            inverse[col][k] /= d;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            double f = a[r][col];
            for (std::size_t k = 0; k < n; ++k) {
                a[r][k] -= f * a[col][k];
                inverse[r][k] -= f * inverse[col][k];
            }
        }
    }
    return true;
}


// ---- the fundamental-parameter iteration ----

std::vector<int> XrfAnalysisLines(int z) {
    if (CElementLines::MeasuredByK(z))
        return {KL3_LINE, KL2_LINE};
    return {L3M5_LINE, L3M4_LINE};
}

double XrfAnalysisIntensity(const CXrfModel& model, const XrfComposition& composition, int z, bool secondary) {
    double sum = 0.0;
    for (double i : model.LineIntensities(composition, z, XrfAnalysisLines(z), 0.0, secondary))
        sum += i;
    return sum;
}

XrfFpSettings XrfFpSettings::FromSherman(const CCalcRCSherman& routine) {
    XrfFpSettings s;
    s.maxIterations = routine.GetMaxIterations();
    s.pureRateCaching = routine.GetUsePureRateCaching();
    if (routine.GetUseLE() == 1 || routine.GetUseLE() == 2) {
        s.normalise = false;
        s.SetBalance(routine.GetComptonZ());
        if (routine.GetUseLE() == 2)
            s.normaliseFromSum = routine.GetLECut();
    }
    return s;
}

void XrfFpSettings::SetBalance(int comptonZ) {
    const XrfComposition polymer = {{6, 12.011 / 14.027}, {1, 2.016 / 14.027}};
    balance.clear();
    balanceChoices.clear();
    if (comptonZ == kXrfLightElementZ)
        balanceChoices = {polymer, {{8, 1.0}}};
    else if (comptonZ == 6)
        balance = polymer;
    else if (comptonZ > 0 && comptonZ < kXrfLightElementZ)
        balance = {{comptonZ, 1.0}};
}

namespace {

bool Counts(const XrfMeasuredElement& m) { return m.relativeIntensity > m.limit * m.decision; }

// The sample's composition for trial fractions of the measured elements, normalised or with the
// balance making up the rest. One not counted (below its limit) enters at zero: the noise of an
// absent element would otherwise add absorption (cut at zero it only ever adds) and scatter the
// rest. Only Na and Mg, which mineral samples (an oxide balance) hold in percents and which absorb
// little more than the oxygen they replace, enter such a matrix by a bounded estimate: their value
// within plus or minus their limit, and nothing when their limit is 5 % or more (the beam does not
// measure them). Their readings scatter by about a percent around a content of a percent or
// none: cut at zero they would enter above their content on average, and a laterite with no Na
// would read every main element 1 % high. A polymer implies neither.
bool Mineral(const XrfComposition& balance) {
    const auto main = std::max_element(balance.begin(), balance.end(), [](const XrfComponent& a, const XrfComponent& b) {
        return a.massFraction < b.massFraction;
    });
    return main != balance.end() && main->z == 8;
}

// Normalised, what a base implies though its beams hardly measure it: an aluminium alloy holds
// Mg and Si in percents, and Mg absorbs Al K-alpha (above Mg's K edge) some ten times as strongly
// as aluminium does, so a percent of Mg left out reads Al about 7 % low, and through the sum every
// other element as much high. Such an element enters the matrix and the sum by its reading cut
// at zero in every run, above its limit or below it: were it counted at its reading above and
// held within its limit below, the runs that detect it would be those it enters far above its
// content, and they would move the rest by more than their errors say. Nickel and cobalt alloys
// hold Al in tenths of a percent to percents, below its limit on the alloy beams: dropped, half
// a percent of Al read every other element of a nickel alloy 0.5 % high, twice its error. They
// hold Si in tenths of a percent to a percent too, and where W's M lines lie over its region its
// limit is a percent or more: left out below it, 0.4 % of Si read the Ni of a Ni-Cr-W alloy
// three quarters of its sigma high in every run, and a cobalt alloy's 1.1 % Si, left out in one
// run of six, read Co 3 sigma high in those runs. (Steels seldom hold Al.)
bool ImpliedBy(int baseZ, int z) {
    if (baseZ == 13)
        return z == 12 || z == 14;
    return (baseZ == 27 || baseZ == 28) && (z == 13 || z == 14);
}

// The most an element below its limit enters the matrix with at the fraction c, 0 for one that
// does not enter; `implied` as ImpliedBy gives it (no bound: its reading enters, cut at zero).
double EntryBound(const XrfMeasuredElement& m, double c, const XrfFpSettings& settings, const XrfComposition& balance,
                  bool implied) {
    if (implied)
        return std::numeric_limits<double>::infinity();
    if (settings.normalise || !Mineral(balance) || m.z > kLastBoundedZ)
        return 0.0;
    const double r = m.relativeIntensity;
    const double limit = r != 0.0 ? m.limit * std::fabs(c / r) : 0.0;
    if (!(limit > 0.0))
        return 0.0;
    // Up to its limit; a limit beyond kUnmeasuredLimit lowers the bound to nothing at twice that,
    // so a limit that crosses it from one run to the next moves the matrix little.
    return std::min(limit, std::max(2.0 * kUnmeasuredLimit - limit, 0.0));
}

// `moved`, where given, is added to the fractions the elements enter with (the balance giving way).
XrfComposition Trial(const std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                     const std::vector<bool>& counted, const XrfFpSettings& settings, const XrfComposition& balance,
                     const std::vector<bool>& implied, const std::vector<double>* moved = nullptr) {
    XrfComposition out;
    double sum = 0.0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        double w = std::max(c[i], 0.0);
        // Below its limit a bounded light element enters at its reading within plus or minus its
        // bound (cut at zero, its noise would bias the rest); an implied one as when counted.
        if (!counted[i] && !implied[i]) {
            const double bound = EntryBound(measured[i], c[i], settings, balance, false);
            w = std::clamp(c[i], -bound, bound);
        }
        if (moved)
            w += (*moved)[i];
        out.push_back({measured[i].z, w});
        sum += w;
    }
    if (!settings.normalise && !balance.empty()) {
        double rest = std::max(1.0 - sum, 0.0);
        for (const XrfComponent& b : balance)
            out.push_back({b.z, b.massFraction * rest});
    }
    return out;
}

// The counted set is decided once per pass and kept through its iterations (an element at its
// limit flipping in and out on alternate iterations never converges); a pass that ends with
// another set starts the next, and the last pass stands.
constexpr int kCountedSetPasses = 4;

// One step of the iteration: the trial composition of the fractions `c`, the measured intensities
// taken in it, each element's fraction per relative intensity there, and the next fractions.
class FpStep {
public:
    FpStep(const CXrfModel& model, const XrfFpSettings& settings, const XrfComposition& balance,
           const XrfMeasuredUpdate& update)
        : model_(model), settings_(settings), balance_(balance), update_(update) {}

    // The pure elements' own intensities; false with a reason for one the beam does not excite.
    bool Prepare(const std::vector<XrfMeasuredElement>& measured, std::string& error) {
        pure_.assign(measured.size(), 0.0);
        for (std::size_t i = 0; i < measured.size(); ++i) {
            pure_[i] = Own({{measured[i].z, 1.0}}, measured[i].z);
            if (!(pure_[i] > 0.0)) {
                error = "element " + std::to_string(measured[i].z) + " is not excited by the beam";
                return false;
            }
        }
        return true;
    }
    double Own(const XrfComposition& composition, int z, bool secondary = true) const {
        secondary = secondary && settings_.secondary;
        return settings_.ownIntensity ? settings_.ownIntensity(composition, z, secondary)
                                      : XrfAnalysisIntensity(model_, composition, z, secondary);
    }
    XrfComposition TrialOf(const std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                           const std::vector<bool>& counted, const std::vector<double>* moved = nullptr) const {
        return Trial(measured, c, counted, settings_, balance_, implied_, moved);
    }
    double EntryBoundOf(std::size_t i, const XrfMeasuredElement& m, double c) const {
        return EntryBound(m, c, settings_, balance_, implied_[i]);
    }
    // Normalised, the elements that the base (a counted majority) implies, counted or not, for
    // the fractions `c`, added to those implied before: a base of about half the mass that read
    // just under half in one pass and just over in the next would swing them in and out.
    void ImplyFrom(const std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                   const std::vector<bool>& counted) {
        const std::vector<bool> now = ImpliedFor(measured, c, counted);
        implied_.resize(now.size(), false);
        for (std::size_t i = 0; i < now.size(); ++i)
            implied_[i] = implied_[i] || now[i];
    }
    // Whether the fractions `c` imply an element the pass did not take as implied.
    bool ImpliesMore(const std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                     const std::vector<bool>& counted) const {
        const std::vector<bool> now = ImpliedFor(measured, c, counted);
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i] && !(i < implied_.size() && implied_[i]))
                return true;
        return false;
    }
    std::vector<bool> ImpliedFor(const std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                                 const std::vector<bool>& counted) const {
        int base = 0;
        for (std::size_t i = 0; i < measured.size(); ++i)
            if (counted[i] && c[i] >= kBaseFraction)
                base = measured[i].z;
        std::vector<bool> implied(measured.size(), false);
        for (std::size_t i = 0; i < measured.size(); ++i)
            implied[i] = settings_.normalise && ImpliedBy(base, measured[i].z);
        return implied;
    }
    void SetImplied(std::vector<bool> implied) { implied_ = std::move(implied); }
    const std::vector<bool>& Implied() const { return implied_; }
    // The measured intensities as the trial composition has them (the overlaps and scatter in it);
    // with `only`, those of the elements it marks alone, their limits kept.
    void Refresh(const XrfComposition& trial, std::vector<XrfMeasuredElement>& measured,
                 const std::vector<bool>* only = nullptr) const {
        if (!update_)
            return;
        std::vector<double> relative(measured.size()), limit(measured.size());
        for (std::size_t i = 0; i < measured.size(); ++i) {
            relative[i] = measured[i].relativeIntensity;
            limit[i] = measured[i].limit;
        }
        update_(trial, relative, limit, only);
        for (std::size_t i = 0; i < measured.size(); ++i) {
            measured[i].relativeIntensity = relative[i];
            measured[i].limit = limit[i];
        }
    }
    // From `c`: `raw` (c / R in the trial) anew for the elements `fresh` marks, k and the next
    // fractions, normalised over the counted ones; without `refresh` the intensities stay as they
    // are. Returns the counted sum the normalisation divided by (0: none).
    // `moved` as Trial has it.
    double operator()(std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                      const std::vector<bool>& counted, const std::vector<bool>& fresh, std::vector<double>& raw,
                      std::vector<double>& k, std::vector<double>& next, bool refresh = true,
                      const std::vector<double>* moved = nullptr) const {
        const std::size_t n = measured.size();
        const XrfComposition trial = TrialOf(measured, c, counted, moved);
        if (refresh)
            Refresh(trial, measured);
        next.assign(n, 0.0);
        k.assign(n, 0.0);
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // c / R of the element in this matrix, taken at a small amount for one not counted; an
            // implied one at the amount it enters with (Mg's own line suffers less from Mg than
            // from the aluminium it replaces).
            if (fresh[i]) {
                const double probe = counted[i]    ? std::max(c[i], 1e-6)
                                     : implied_[i] ? std::max(trial[i].massFraction, 1e-6)
                                                   : 1e-6;
                XrfComposition at = trial;
                at[i].massFraction = probe;
                const double relative = Own(at, measured[i].z) / pure_[i];
                raw[i] = relative > 0.0 ? probe / relative : 0.0;
            }
            k[i] = raw[i];
            next[i] = k[i] * measured[i].relativeIntensity;
            if (counted[i] || implied_[i])
                total += std::max(next[i], 0.0);
        }
        if (!settings_.normalise || !(total > 0.0))
            return 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            next[i] /= total;
            k[i] /= total;
        }
        return total;
    }
    // c / R of element i were it absent, the rest of the trial as `c` has it (normalised: per
    // `total`, the counted sum of the step): what its limit at zero concentration is read by.
    double AtZero(const std::vector<XrfMeasuredElement>& measured, std::vector<double> c, const std::vector<bool>& counted,
                  std::size_t i, double total) const {
        c[i] = 0.0;
        XrfComposition trial = TrialOf(measured, c, counted);
        if (settings_.normalise) {
            double sum = 0.0;
            for (const XrfComponent& x : trial)
                sum += x.massFraction;
            if (sum > 0.0)
                for (XrfComponent& x : trial)
                    x.massFraction /= sum;
        }
        constexpr double probe = 1e-6;
        trial[i].massFraction = probe;
        const double relative = Own(trial, measured[i].z) / pure_[i];
        const double raw = relative > 0.0 ? probe / relative : 0.0;
        return total > 0.0 ? raw / total : raw;
    }
    // Whether an element's fraction reaches the trial composition.
    bool Enters(std::size_t i, const XrfMeasuredElement& m, bool counted) const {
        return counted || implied_[i] || (!settings_.normalise && !balance_.empty() && m.z <= kLastBoundedZ);
    }
    bool Normalised() const { return settings_.normalise; }

private:
    const CXrfModel& model_;
    const XrfFpSettings& settings_;
    const XrfComposition& balance_;
    const XrfMeasuredUpdate& update_;
    std::vector<double> pure_;
    std::vector<bool> implied_;
};

// Anderson mixing of the fixed-point iteration c = step(c): the next trial is the combination
// of the last few steps whose residuals (step(c) - c) cancel best, so a map that contracts slowly
// or swings (a major element that absorbs its own exciting radiation, a gold layer's overlaps)
// converges in a few steps. Only the elements that reach the matrix take part: the others follow.
class AndersonMixing {
public:
    void Step(const std::vector<double>& c, std::vector<double>& next, const std::vector<bool>& enters) {
        std::vector<double> x, g;
        for (std::size_t i = 0; i < c.size(); ++i)
            if (enters[i]) {
                x.push_back(c[i]);
                g.push_back(next[i]);
            }
        std::vector<double> f(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            f[i] = g[i] - x[i];
        if (!lastF_.empty() && lastF_.size() == f.size()) {
            std::vector<double> dF(f.size()), dG(f.size());
            for (std::size_t i = 0; i < f.size(); ++i) {
                dF[i] = f[i] - lastF_[i];
                dG[i] = g[i] - lastG_[i];
            }
            dFs_.push_back(dF);
            dGs_.push_back(dG);
            if (dFs_.size() > kDepth) {
                dFs_.erase(dFs_.begin());
                dGs_.erase(dGs_.begin());
            }
        }
        lastF_ = f;
        lastG_ = g;
        const std::size_t m = dFs_.size();
        if (m == 0)
            return;
        // gamma = argmin |f - dF gamma| by the normal equations, a little ridge against collinear
        // columns; a singular system takes the plain step.
        std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0)), inverse;
        std::vector<double> b(m, 0.0);
        double scale = 0.0;
        for (std::size_t p = 0; p < m; ++p) {
            for (std::size_t q = 0; q < m; ++q)
                for (std::size_t i = 0; i < f.size(); ++i)
                    a[p][q] += dFs_[p][i] * dFs_[q][i];
            for (std::size_t i = 0; i < f.size(); ++i)
                b[p] += dFs_[p][i] * f[i];
            scale = std::max(scale, a[p][p]);
        }
        if (!(scale > 0.0))
            return;
        for (std::size_t p = 0; p < m; ++p)
            a[p][p] += 1e-10 * scale;
        if (!InvertMatrix(a, inverse))
            return;
        std::vector<double> gamma(m, 0.0);
        for (std::size_t p = 0; p < m; ++p)
            for (std::size_t q = 0; q < m; ++q)
                gamma[p] += inverse[p][q] * b[q];
        std::vector<double> mixed = g;
        for (std::size_t p = 0; p < m; ++p)
            for (std::size_t i = 0; i < mixed.size(); ++i)
                mixed[i] -= gamma[p] * dGs_[p][i];
        for (double v : mixed)
            if (!std::isfinite(v))
                return;
        std::size_t j = 0;
        for (std::size_t i = 0; i < c.size(); ++i)
            if (enters[i])
                next[i] = mixed[j++];
    }

private:
    static constexpr std::size_t kDepth = 3;
    std::vector<double> lastF_, lastG_;
    std::vector<std::vector<double>> dFs_, dGs_;
};

bool Iterate(const CXrfModel& model, std::vector<XrfMeasuredElement> measured, const XrfFpSettings& settings,
             const XrfComposition& balance, XrfFpResult& result, std::string& error, const XrfMeasuredUpdate& update) {
    const std::size_t n = measured.size();
    FpStep step(model, settings, balance, update);
    if (!step.Prepare(measured, error))
        return false;
    step.SetImplied(std::vector<bool>(n, false));
    auto countedSet = [&] {
        std::vector<bool> counted(n);
        for (std::size_t i = 0; i < n; ++i)
            counted[i] = Counts(measured[i]);
        return counted;
    };
    // Start from the relative intensities themselves, the overlaps and scatter taken in that matrix.
    std::vector<double> c(n), k(n, 1.0);
    std::vector<bool> counted = countedSet();
    for (std::size_t i = 0; i < n; ++i)
        c[i] = measured[i].relativeIntensity;
    step.Refresh(step.TrialOf(measured, c, counted), measured);
    counted = countedSet();
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        c[i] = measured[i].relativeIntensity;
        if (counted[i])
            sum += std::max(c[i], 0.0);
    }
    // Nothing detected is a result too: normalised, nothing is scaled; with a balance the
    // sample is the balance.
    if (settings.normalise && sum > 0.0)
        for (double& x : c)
            x /= sum;
    int iterations = 0;
    double total = 0.0;
    // An element that entered the matrix above its limit but stays below its limit at zero
    // concentration (its own fraction lowers the absorption of its line: a light element from a
    // beam that hardly sees it, raised by noise) is noise: it leaves, and stays out for the passes
    // after, so it cannot flip back in. Normalised, so does one whose limit at zero concentration
    // is kUnmeasuredLimit or more: its beam cannot measure it, and let in by noise it would take
    // tens of percent from every other element.
    std::vector<bool> dropped(n, false);
    // The counted set of the pass before and the fractions it ended on.
    std::vector<bool> before = counted;
    std::vector<double> start = c;
    for (int pass = 1;; ++pass) {
        bool converged = false;
        // An element that does not enter the matrix (not counted, and not one that enters below
        // its limit) changes nothing for the others: its sensitivity is taken on the first
        // iteration and again once the others have converged.
        step.ImplyFrom(measured, c, counted);
        std::vector<bool> enters(n);
        for (std::size_t i = 0; i < n; ++i)
            enters[i] = step.Enters(i, measured[i], counted[i]);
        std::vector<double> raw(n, 0.0), next;
        std::vector<bool> fresh(n);
        AndersonMixing mixing;
        for (int iteration = 1;; ++iteration) {
            const bool last = converged;
            if (!last && iteration > std::max(settings.maxIterations, 0))
                break;
            ++iterations;
            for (std::size_t i = 0; i < n; ++i)
                fresh[i] = enters[i] || iteration == 1 || last;
            total = step(measured, c, counted, fresh, raw, k, next);
            double change = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                change = std::max(change, std::fabs(next[i] - c[i]));
            if (!last)
                mixing.Step(c, next, enters);
            c = next;
            if (last)
                break;
            converged = change <= settings.tolerance;
        }
        // The base is never dropped: in an aluminium alloy with a few percent of zinc, Al's limit
        // at zero concentration (in a matrix of the rest) can be 5 % or more.
        const auto limitAtZero = [&](std::size_t i) {
            return measured[i].limit * step.AtZero(measured, c, counted, i, total);
        };
        const auto unmeasurable = [&](std::size_t i, double limit) {
            return settings.normalise && !(limit < kUnmeasuredLimit) && !(c[i] >= kBaseFraction);
        };
        const auto dropsOut = [&](std::size_t i) {
            const double limit = limitAtZero(i);
            return c[i] < limit * measured[i].decision || unmeasurable(i, limit);
        };
        if (!converged) {
            // One that joined the counted set for this pass can swing it for good (normalised, a
            // light element raised by noise trades its share with the others on every step): it
            // is dropped as a converged pass would drop it, and the pass runs again without it.
            const auto dropWhere = [&](const auto& candidate) {
                bool any = false;
                for (std::size_t i = 0; i < n; ++i)
                    if (counted[i] && !dropped[i] && candidate(i) && dropsOut(i))
                        dropped[i] = any = true;
                return any;
            };
            // Failing that, so can one the first intensities showed above its limit that the matrix
            // then reads at about nothing: at zero the fit's line shapes of its regions change
            // (the pure element's for the sample's), and it moves the others' nets on every step.
            if (dropWhere([&](std::size_t i) { return !before[i]; }) || dropWhere([](std::size_t) { return true; })) {
                for (std::size_t i = 0; i < n; ++i)
                    counted[i] = counted[i] && !dropped[i];
                c = start;
                --pass;
                continue;
            }
            error = "the concentrations did not converge within " + std::to_string(settings.maxIterations) + " iterations";
            return false;
        }
        // One counted here that its own share takes below its limit (the overlaps and scatter
        // the trial takes out move with it) is out for good: let back in, it would swing the set
        // from pass to pass, and the last pass would leave it in the sum while it reads as not
        // detected. One about to join whose limit at zero concentration says the beams cannot
        // measure it stays out too. After the last pass of a free choice the set only shrinks.
        std::vector<bool> nextSet = countedSet();
        for (std::size_t i = 0; i < n; ++i) {
            if (counted[i])
                dropped[i] = !nextSet[i] || dropsOut(i);
            else if (nextSet[i] && unmeasurable(i, limitAtZero(i)))
                dropped[i] = true;
            nextSet[i] = nextSet[i] && !dropped[i] && (counted[i] || pass < kCountedSetPasses);
        }
        // The first pass starts from the intensities' shares, where a base of just over half its
        // mass may show less: a pass that ends with a base it did not start with runs again, as one
        // that ends with another counted set does (else a stable set would leave them out).
        if (nextSet == counted && !step.ImpliesMore(measured, c, counted))
            break;
        before = counted;
        start = c;
        counted = nextSet;
    }
    result.matrix = step.TrialOf(measured, c, counted);
    result.fractions = result.matrix;
    for (std::size_t i = 0; i < n; ++i)
        result.fractions[i].massFraction = c[i];
    result.sensitivity = k;
    // A detected element's limit is that of zero concentration.
    result.limitSensitivity = k;
    for (std::size_t i = 0; i < n; ++i)
        if (counted[i])
            result.limitSensitivity[i] = step.AtZero(measured, c, counted, i, total);
    result.counted = counted;
    result.implied = step.Implied();
    result.normalised = settings.normalise;
    result.balance = settings.normalise ? XrfComposition{} : balance;
    result.relative.resize(n);
    result.limit.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        result.relative[i] = measured[i].relativeIntensity;
        result.limit[i] = measured[i].limit;
    }
    result.iterations = iterations;
    result.comptonToRayleigh = 0.0;
    std::vector<CXrfModel::ScatterPeak> peaks = model.AnodeScatter(result.matrix);
    if (!peaks.empty() && peaks.front().rayleigh > 0.0)
        result.comptonToRayleigh = peaks.front().compton / peaks.front().rayleigh;
    return true;
}

// How the converged fractions answer a change of the measured relative intensities: J = dc/dR.
// The fractions are the fixed point c = step(c, R), so J = (1 - d step/dc)^-1 d step/dR: the matrix
// (a change of one element changes what the others' lines suffer, and through the balance what
// is left of it), the overlaps and scatter the trial takes out, and the normalisation's shared
// sum all pass each intensity's noise on to the others.
// `fixedPointOut`, where given, gets 1 - d step / dc.
std::vector<std::vector<double>> Sensitivities(const FpStep& step, const std::vector<XrfMeasuredElement>& input,
                                               const XrfFpResult& result,
                                               std::vector<std::vector<double>>* fixedPointOut = nullptr) {
    const std::size_t n = input.size();
    std::vector<XrfMeasuredElement> at = input;
    for (std::size_t i = 0; i < n; ++i) {
        at[i].relativeIntensity = result.relative[i];
        at[i].limit = result.limit[i];
    }
    std::vector<double> c(n);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = result.fractions[i].massFraction;
    const std::vector<bool> all(n, true);
    std::vector<double> raw(n, 0.0), k, base;
    // The intensities as the last trial took them: the converged one, near enough.
    std::vector<XrfMeasuredElement> m = at;
    const double total = step(m, c, result.counted, all, raw, k, base, false);
    // d step_i / d R_j: its own c / R, and normalised, less its share of the sum that grew.
    std::vector<std::vector<double>> byIntensity(n, std::vector<double>(n, 0.0));
    // An implied element held by its bound counts here as within it, as below.
    for (std::size_t i = 0; i < n; ++i) {
        byIntensity[i][i] = total > 0.0 ? raw[i] / total : raw[i];
        if (total > 0.0)
            for (std::size_t j = 0; j < n; ++j)
                if ((result.counted[j] && raw[j] * m[j].relativeIntensity > 0.0) || step.Implied()[j])
                    byIntensity[i][j] -= base[i] * raw[j] / total;
    }
    // 1 - d step / dc, a column for each element that reaches the trial. The matrix's absorption
    // and the normalisation carry it; what a change of the trial does to the overlaps and scatter
    // taken out of the intensities is left out (it moves them far less, and costs a solve of every
    // beam), and so is what the others do to the sensitivity of an element that does not enter.
    std::vector<std::vector<double>> fixedPoint(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        fixedPoint[i][i] = 1.0;
    std::vector<bool> enters(n);
    for (std::size_t j = 0; j < n; ++j)
        enters[j] = step.Enters(j, at[j], result.counted[j]);
    std::vector<double> shifted, next, rawShifted;
    for (std::size_t j = 0; j < n; ++j) {
        if (!enters[j])
            continue;
        const double h = 1e-3 * std::max(std::fabs(c[j]), 1e-3);
        shifted = c;
        // A light element below its limit that its bound holds (at plus or minus its limit, an
        // implied one at zero) moves the matrix all the same in the repeats whose reading falls
        // within: its fraction in the matrix is moved instead, so the noise it passes on does not
        // vanish in the runs it is held.
        const bool bounded = !result.counted[j] || step.Implied()[j];
        const double bound = bounded ? step.EntryBoundOf(j, at[j], c[j]) : 0.0;
        const double low = step.Implied()[j] ? 0.0 : -bound;
        const bool held = bound > 0.0 && !(c[j] >= low && c[j] <= bound);
        std::vector<double> moved;
        if (held) {
            moved.assign(n, 0.0);
            moved[j] = h;
        } else {
            shifted[j] += h;
        }
        std::vector<XrfMeasuredElement> fixed = m;
        rawShifted = raw;
        step(fixed, shifted, result.counted, enters, rawShifted, k, next, false, held ? &moved : nullptr);
        for (std::size_t i = 0; i < n; ++i)
            fixedPoint[i][j] -= (next[i] - base[i]) / h;
    }
    if (fixedPointOut)
        *fixedPointOut = fixedPoint;
    std::vector<std::vector<double>> inverse;
    if (!InvertMatrix(fixedPoint, inverse))
        return byIntensity;
    std::vector<std::vector<double>> out(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t q = 0; q < n; ++q)
            if (inverse[i][q] != 0.0)
                for (std::size_t j = 0; j < n; ++j)
                    out[i][j] += inverse[i][q] * byIntensity[q][j];
    return out;
}

}  // namespace

namespace {

bool QuantifyWithBalance(const CXrfModel& model, const std::vector<XrfMeasuredElement>& measured,
                         const XrfFpSettings& settings, XrfFpResult& result, std::string& error,
                         const XrfMeasuredUpdate& update);

}  // namespace

bool XrfQuantify(const CXrfModel& model, const std::vector<XrfMeasuredElement>& measured, const XrfFpSettings& settings,
                 XrfFpResult& result, std::string& error, const XrfMeasuredUpdate& update) {
    if (!QuantifyWithBalance(model, measured, settings, result, error, update))
        return false;
    if (settings.normalise || !(settings.normaliseFromSum > 0.0))
        return true;
    double sum = 0.0;
    for (std::size_t i = 0; i < measured.size(); ++i)
        if (result.counted[i])
            sum += std::max(result.fractions[i].massFraction, 0.0);
    if (sum < settings.normaliseFromSum)
        return true;
    XrfFpSettings normalised = settings;
    normalised.normalise = true;
    return QuantifyWithBalance(model, measured, normalised, result, error, update);
}

namespace {

// E[z^2; z > k] of a standard normal reading: per sigma squared, what its readings above the
// level k add to the variance of a sum they enter (their mean there is next to nothing).
double EnteringSecondMoment(double k) {
    return k * NormalDensity(k) + NormalAbove(k);
}

// Normalised, an element near its limit is in the sum in some repeats and out in others, and in the
// runs it is out the rest take its content: a nickel with 0.15 % Cu at its limit reads 0.15 % high
// in half the runs, several times the counting error of its base. Only an element whose reading
// says it may be there (within 0.9 of its noise under the level it must pass to count, about two
// thirds of the level under the 3-sigma rule, or above) swings: one at about zero is absent, and
// its rare false detection is no scatter. One whose limit is half a percent or more swings where
// the 3-sigma rule decides it: a tool steel's 0.3 % Si under W's M lines is counted in about a
// quarter of the runs and moves its base by as much between them. Where such an element's noise
// would move another by more than that one's sigma, it must pass a raised level (below), which
// keeps what its noise passes on within the others' errors; a reading near that level is then
// mostly noise (Pt, Hg, W, light elements in a gold), and taken for a content it would widen the
// others' errors for a swing the level does not let happen. Left out as well: one the base
// implies (in the sum in every run), one the beams cannot measure (never counted), and Na and Mg,
// which no metal holds but as its base implies them.
//
// The swing is a function of the content, but a run has only the reading, which scatters by its
// noise: charged with the swing at the reading, the runs of a content carry on average that
// swing smoothed over its readings, too little about the limit, where it peaks, and too much in
// its convex tail. Each error is charged instead with the one whose smoothing gives the error at
// that content (to fourth order): a nickel's Cu at its limit, counted in half the runs, left
// the base's spread 1.2 to 1.3 times its mean sigma. The level, a little above two thirds of the
// limit, keeps what absent traces read up by noise are charged near what it was.
constexpr double kSwingBelow = 0.9;
constexpr double kSwingLimit = 0.005;

// How each element's fraction goes with a swinging element's reading over repeats. Counted, the
// minor's reading g enters the calculation, which moves element i by e_i per unit of it (the
// sensitivities of the result solved with it counted: its dilution, and its matrix); and i's
// value without it is correlated with the reading itself, through the intensities' shared noise
// and through the overlaps the rows take off for the others' fractions (Si's region under W's M
// lines: a run in which W reads low reads Si high, and is the one in which Si is counted).
struct Swing {
    std::vector<double> entry;   // e_i
    std::vector<double> direct;  // covariance of i's value without the minor and its reading, by the shared noise
    std::vector<double> total;   // the same with what the overlaps pass on
};

// d relative_j / d c_k: how the intensities the rows give move with each counted fraction of the
// trial (what they take off for the overlapping lines of the others), for the rows `rows` marks
// (a row's own column is not read, so an element that is the only one marked has none). Only
// their intensities are asked for: the update's limits and what it keeps of the iteration's last
// trial are left as they are.
std::vector<std::vector<double>> OverlapSlopes(const FpStep& step, const std::vector<XrfMeasuredElement>& at,
                                               const XrfFpResult& result, const std::vector<bool>& rows) {
    const std::size_t n = at.size();
    std::vector<std::vector<double>> slope(n, std::vector<double>(n, 0.0));
    std::vector<double> c(n);
    for (std::size_t i = 0; i < n; ++i)
        c[i] = result.fractions[i].massFraction;
    std::vector<XrfMeasuredElement> base = at;
    step.Refresh(step.TrialOf(base, c, result.counted), base, &rows);
    const auto marked = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), true));
    for (std::size_t k = 0; k < n; ++k) {
        if (!result.counted[k] || marked - (rows[k] ? 1 : 0) == 0)
            continue;
        const double h = 1e-3 * std::max(std::fabs(c[k]), 1e-3);
        std::vector<double> moved(n, 0.0);
        moved[k] = h;
        std::vector<XrfMeasuredElement> shifted = at;
        step.Refresh(step.TrialOf(shifted, c, result.counted, &moved), shifted, &rows);
        for (std::size_t j = 0; j < n; ++j)
            if (rows[j])
                slope[j][k] = (shifted[j].relativeIntensity - base[j].relativeIntensity) / h;
    }
    return slope;
}

Swing SwingOf(const FpStep& step, const std::vector<XrfMeasuredElement>& at, const XrfFpResult& result,
              const std::vector<std::vector<double>>& sensitivity, const std::vector<std::vector<double>>& noise,
              const std::vector<std::vector<double>>& slope, std::size_t j) {
    const std::size_t n = at.size();
    std::vector<std::vector<double>> withIt;
    if (!result.counted[j]) {
        XrfFpResult counted = result;
        counted.counted[j] = true;
        withIt = Sensitivities(step, at, counted);
    }
    const std::vector<std::vector<double>>& jc = result.counted[j] ? sensitivity : withIt;
    Swing out{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    if (!(jc[j][j] != 0.0))
        return out;
    for (std::size_t i = 0; i < n; ++i)
        out.entry[i] = i == j ? 1.0 : jc[i][j] / jc[j][j];
    // Each element's sensitivities without the minor's reading in the calculation.
    std::vector<std::vector<double>> without = sensitivity;
    if (result.counted[j])
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t a = 0; a < n; ++a)
                without[i][a] -= out.entry[i] * jc[j][a];
    const auto covariance = [&](const std::vector<double>& x, const std::vector<double>& y) {
        double sum = 0.0;
        for (std::size_t a = 0; a < n; ++a)
            if (x[a] != 0.0)
                for (std::size_t b = 0; b < n; ++b)
                    sum += x[a] * y[b] * noise[a][b];
        return sum;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i == j)
            continue;
        out.direct[i] = covariance(without[i], jc[j]);
        double overlaps = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            if (slope[j][k] != 0.0 && k != j)
                overlaps += slope[j][k] * covariance(without[k], without[i]);
        out.total[i] = out.direct[i] + jc[j][j] * overlaps;
    }
    return out;
}

// What f must be at x for its mean over readings N(x, sigma) to be f(x) itself, to fourth order:
// the heat equation's series run back, f - sigma² f''/2 + sigma⁴ f''''/8, by differences of a
// tenth of sigma.
template <typename F>
double Unsmoothed(const F& f, double x, double sigma) {
    const double h = 0.1 * sigma;
    const double f0 = f(x), up = f(x + h), down = f(x - h), up2 = f(x + 2.0 * h), down2 = f(x - 2.0 * h);
    const double second = (up - 2.0 * f0 + down) / (h * h);
    const double fourth = (up2 - 4.0 * up + 6.0 * f0 - 4.0 * down + down2) / (h * h * h * h);
    return f0 - sigma * sigma / 2.0 * second + sigma * sigma * sigma * sigma / 8.0 * fourth;
}

// Over repeats, with the reading g = r 1[r > L] of r ~ N(c, sigma) and X_i the value of i without
// it, i moves by X_i + e_i g: its variance takes e_i² Var g and 2 e_i Cov(X_i, g), where by the
// normal's regression Cov(X_i, g) = Cov(X_i, r) (P(r > L) + L/sigma phi((L - c)/sigma)). What the
// propagation has already (the minor's own noise and shared noise where it is counted) is taken
// off. The mean reported sigma is what must follow the spread, so the error, not the variance, is
// the one unsmoothed.
void AddCountingSwings(const FpStep& step, const std::vector<XrfMeasuredElement>& measured, const XrfFpResult& result,
                       const std::vector<std::vector<double>>& sensitivity, const std::vector<std::vector<double>>& noise,
                       std::vector<double>& variance) {
    const std::size_t n = measured.size();
    const std::vector<bool>& implied = step.Implied();
    std::vector<std::size_t> swinging;
    for (std::size_t j = 0; j < n; ++j) {
        const double limit = result.limit[j] * result.limitSensitivity[j], c = result.fractions[j].massFraction;
        // A large limit swings where the 3-sigma rule decides it; a raised level keeps it out. A
        // small one swings about the level it must pass.
        const bool swings = limit < kSwingLimit || (limit < kUnmeasuredLimit && !(measured[j].decision > 1.0));
        if (!implied[j] && measured[j].z > kLastBoundedZ && limit > 0.0 && swings && variance[j] > 0.0 &&
            c >= limit * measured[j].decision - kSwingBelow * std::sqrt(variance[j]))
            swinging.push_back(j);
    }
    if (swinging.empty())
        return;
    std::vector<XrfMeasuredElement> at = measured;
    for (std::size_t i = 0; i < n; ++i) {
        at[i].relativeIntensity = result.relative[i];
        at[i].limit = result.limit[i];
    }
    std::vector<bool> rows(n, false);
    for (std::size_t j : swinging)
        rows[j] = true;
    const std::vector<std::vector<double>> slope = OverlapSlopes(step, at, result, rows);
    std::vector<double> added(n, 0.0);
    for (std::size_t j : swinging) {
        // Counted above its decision level, which may be raised above the 3-sigma rule's.
        const double limit = result.limit[j] * result.limitSensitivity[j] * measured[j].decision;
        const double c = result.fractions[j].massFraction;
        const double sigma = std::sqrt(variance[j]);
        const Swing swing = SwingOf(step, at, result, sensitivity, noise, slope, j);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == j || !result.counted[i])
                continue;
            const double e = swing.entry[i];
            // What i's variance takes were the minor's content x.
            const auto charge = [&](double x) {
                const double a = (limit - x) / sigma;
                const double counted = XrfCountedVariance(x, sigma, limit);
                const double follows = NormalAbove(a) + limit / sigma * NormalDensity(a);
                return result.counted[j]
                           ? e * e * (counted - variance[j]) + 2.0 * e * (swing.total[i] * follows - swing.direct[i])
                           : e * e * counted + 2.0 * e * swing.total[i] * follows;
            };
            const auto error = [&](double x) { return std::sqrt(std::max(variance[i] + charge(x), 0.0)); };
            // Never below what i has without the swing, unless the swing itself takes some off.
            const double unsmoothed = std::max(Unsmoothed(error, c, sigma), 0.0);
            added[i] += std::max(unsmoothed * unsmoothed - variance[i], std::min(charge(c), 0.0));
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        variance[i] = std::max(variance[i] + added[i], 0.0);
}

// An implied element's reading scatters by about its own size (Mg on an aluminium alloy's light
// beam) and enters the matrix cut at zero, and what every element reads is curved in it: the
// normalising sum grows with the Al K-alpha that Mg absorbs (1/T is convex), and Mg's own reading
// is r / (1 + a c). Over repeats both move the means: the cut by the mass of readings below zero,
// the curvature by half of it times the variance. As a function S(R) of the element's intensity
// R (its relative intensity, of variance s²), a reading below zero is continued from the result
// at R = 0 (what the cut gives the rest, the element itself at 0) to second order, and every
// reading takes the curvature's mean off:
//   S(R) = S(b) + J (R - b) + H (R - b)² / 2 - H s² / 2,   b = max(R, 0),
// with J = dS/dR at b and H = d²S/dR² from J there and a fifth of s above it (where the matrix
// holds the element, so both stay on the physical side). No fixed point exists below zero to
// solve instead: Mg's own c (1 + a c) = r has none under r = -1 / 4a, some -3.5 % in aluminium.
// The curvature adds H² s⁴ / 2 to the variance. Per element: what to add to the result's
// fractions and to their variance, for the elements the base implies.
struct Continuation {
    std::vector<double> shift, variance;
};

Continuation ContinuedBelowZero(const FpStep& step, const std::vector<XrfMeasuredElement>& measured,
                                const XrfFpResult& result, const std::vector<std::vector<double>>& sensitivity,
                                const std::vector<std::vector<double>>& noise) {
    const std::size_t n = measured.size();
    Continuation out{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    for (std::size_t j = 0; j < n; ++j) {
        if (!step.Implied()[j] || !(noise[j][j] > 0.0))
            continue;
        const double s2 = noise[j][j], r = result.relative[j], h = 0.2 * std::sqrt(s2);
        // The result at b: below zero the cut left the rest where R = 0 puts them.
        XrfFpResult at = result;
        const bool below = r < 0.0 || result.fractions[j].massFraction < 0.0;
        if (below) {
            at.relative[j] = 0.0;
            at.fractions[j].massFraction = 0.0;
        }
        const std::vector<std::vector<double>> slopeAt = below ? Sensitivities(step, measured, at) : sensitivity;
        XrfFpResult above = at;
        above.relative[j] += h;
        for (std::size_t i = 0; i < n; ++i)
            above.fractions[i].massFraction += h * slopeAt[i][j];
        const std::vector<std::vector<double>> slopeAbove = Sensitivities(step, measured, above);
        const double dr = below ? r : 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double curvature = (slopeAbove[i][j] - slopeAt[i][j]) / h;
            const double start = below ? at.fractions[i].massFraction - result.fractions[i].massFraction : 0.0;
            out.shift[i] += start + slopeAt[i][j] * dr + 0.5 * curvature * (dr * dr - s2);
            out.variance[i] += 0.5 * curvature * curvature * s2 * s2;
        }
    }
    return out;
}

// The decision level in sigma of an element whose noise, let into a normalised sum, moves another
// element by `ratio` of that one's own sigma: the 3-sigma rule up to a ratio of 1, beyond it the
// level at which its noise readings pass on the variance the rule lets a ratio of 1 pass.
double DecisionSigmas(double ratio) {
    constexpr double kRule = 3.0;
    if (!(ratio > 1.0))
        return kRule;
    const double allowed = EnteringSecondMoment(kRule) / (ratio * ratio);
    double low = kRule, high = 2.0 * kRule + 2.0 * std::sqrt(std::log(ratio));
    for (int step = 0; step < 50; ++step) {
        const double mid = 0.5 * (low + high);
        (EnteringSecondMoment(mid) > allowed ? low : high) = mid;
    }
    return high;
}

// With a balance, how each element's fraction moves per unit of element j's entering the
// matrix, j counted at no less than `at` (its limit, where a noise reading enters): there j's
// absorption moves the rest, not a shared sum. A polymer's matrix absorbs so little that a
// percent of Al takes some 8 % off Br K-alpha, so Al let in by noise at its limit reads Br ten of
// its sigma high.
// Unnormalised, dc/dR is (1 - d step / dc)^-1 times a diagonal, so the moves are column j of
// that inverse over its own entry. Only column j is taken anew, with j in the matrix at `at` (two
// steps); the others are the result's (`fixedPoint`), which j's entry changes by a share of a
// share: the levels it gives move the limits by some 1e-5 of themselves, where a whole solve per
// light element took a third of a polymer's calculation.
std::vector<double> BalancedEntryMoves(const FpStep& step, const std::vector<XrfMeasuredElement>& measured,
                                       const XrfFpResult& result, const std::vector<std::vector<double>>& fixedPoint,
                                       std::size_t j, double at) {
    const std::size_t n = measured.size();
    std::vector<bool> counted = result.counted;
    counted[j] = true;
    std::vector<XrfMeasuredElement> m = measured;
    std::vector<double> c(n);
    std::vector<bool> enters(n);
    for (std::size_t i = 0; i < n; ++i) {
        m[i].relativeIntensity = result.relative[i];
        m[i].limit = result.limit[i];
        c[i] = result.fractions[i].massFraction;
    }
    c[j] = std::max(c[j], at);
    for (std::size_t i = 0; i < n; ++i)
        enters[i] = step.Enters(i, m[i], counted[i]);
    std::vector<double> raw(n, 0.0), k, base, next;
    std::vector<XrfMeasuredElement> fixed = m;
    step(fixed, c, counted, enters, raw, k, base, false);
    std::vector<double> moves(n, 0.0);
    if (fixedPoint.size() != n || raw[j] == 0.0)
        return moves;
    const double h = 1e-3 * std::max(std::fabs(c[j]), 1e-3);
    std::vector<double> shifted = c, rawShifted = raw;
    shifted[j] += h;
    fixed = m;
    step(fixed, shifted, counted, enters, rawShifted, k, next, false);
    std::vector<std::vector<double>> a = fixedPoint, inverse;
    for (std::size_t i = 0; i < n; ++i)
        a[i][j] = (i == j ? 1.0 : 0.0) - (next[i] - base[i]) / h;
    if (!InvertMatrix(a, inverse) || inverse[j][j] == 0.0)
        return moves;
    for (std::size_t i = 0; i < n; ++i)
        moves[i] = inverse[i][j] / inverse[j][j];
    return moves;
}

// With a balance the levels are judged again on the result they give, at most this many times: a
// noise reading the first result counted (Mg in a polymer) widens the others' errors, and so
// hides how far another's entry would move them.
constexpr int kBalancedLevelRounds = 3;

// XrfQuantifyRows with each element's decision level (none: the 3-sigma rule, then raised where
// the result asks for it); `round` counts the results judged before.
bool QuantifyRows(const CXrfModel& model, const XrfFpSettings& settings, std::vector<ElementConcentration>& rows,
                  std::string& error, const XrfMeasuredUpdate& update, const XrfMeasuredCovariance& covariance,
                  const std::vector<double>* decision, int round = 0) {
    std::vector<XrfMeasuredElement> measured;
    for (const ElementConcentration& row : rows)
        // Also with a balance: the positive noise of an absent heavy element would otherwise
        // join a light matrix as an absorber and raise every other element.
        measured.push_back({row.z, row.fraction, row.lod});
    if (decision)
        for (std::size_t i = 0; i < measured.size(); ++i)
            measured[i].decision = (*decision)[i];
    XrfFpResult result;
    if (!XrfQuantify(model, measured, settings, result, error, update))
        return false;
    const std::size_t n = rows.size();
    // The counting noise of the intensities as the converged trial takes them.
    std::vector<std::vector<double>> noise = covariance ? covariance(result.matrix) : std::vector<std::vector<double>>{};
    if (noise.size() != n) {
        noise.assign(n, std::vector<double>(n, 0.0));
        for (std::size_t i = 0; i < n; ++i)
            noise[i][i] = rows[i].error2s * rows[i].error2s / 4.0;
    }
    XrfFpSettings used = settings;
    used.normalise = result.normalised;
    FpStep step(model, used, result.balance, update);
    if (!step.Prepare(measured, error))
        return false;
    step.SetImplied(result.implied);
    int base = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (result.counted[i] && result.fractions[i].massFraction >= kBaseFraction)
            base = measured[i].z;
    std::vector<std::vector<double>> fixedPoint;
    std::vector<std::vector<double>> sensitivity = Sensitivities(step, measured, result, &fixedPoint);
    // The variance of fraction i that the intensities' noise gives, without that of intensity
    // `without` (by default: with all of them).
    auto varianceOf = [&](std::size_t i, std::size_t without = SIZE_MAX) {
        double variance = 0.0;
        for (std::size_t a = 0; a < n; ++a)
            if (a != without && sensitivity[i][a] != 0.0)
                for (std::size_t b = 0; b < n; ++b)
                    if (b != without)
                        variance += sensitivity[i][a] * sensitivity[i][b] * noise[a][b];
        return std::max(variance, 0.0);
    };
    std::vector<double> variance(n);
    for (std::size_t i = 0; i < n; ++i)
        variance[i] = varianceOf(i);
    // Normalised, a noise reading let into the sum takes its share from every other element: where
    // that share's sigma is many of another element's own (a light element the beams see only at
    // percents, in a high-karat gold), the 3-sigma rule's one run in a thousand moves that element
    // by many of its sigma, and its repeats scatter wider than its errors say; so does a heavy
    // element under a gold's L lines (Pt, Hg, W at one to two percent). Such an element must pass
    // a higher level, at which its noise readings pass on no more variance than those of one that
    // moves the others by their own sigma do under the 3-sigma rule; its limit is reported at that
    // level. One the base implies enters the sum held by its bound anyway. A heavier element whose
    // limit is under kSwingLimit is a trace the sample may hold near its limit (Cu in nickel),
    // whose swing in and out of the sum the others' errors carry: a higher level would leave it
    // out in more runs, and the base high by its content.
    //
    // With a balance the same holds where an element's entry moves another through its
    // absorption (a light element in a polymer): the move per unit of it is taken from the
    // result with it counted. One that enters a mineral matrix by its bounded estimate below its
    // limit (Na, Mg) moves nothing by being counted; a balanced matrix's unmeasurable element can
    // be counted, so it is judged too.
    const bool balanced = !result.normalised && !result.balance.empty();
    const auto heldBelowLimit = [&](std::size_t j) {
        XrfMeasuredElement m = measured[j];
        m.relativeIntensity = result.relative[j];
        m.limit = result.limit[j];
        return step.EntryBoundOf(j, m, result.fractions[j].massFraction) > 0.0;
    };
    if ((!decision && result.normalised) || (balanced && round < kBalancedLevelRounds)) {
        std::vector<double> levels = decision ? *decision : std::vector<double>(n, 1.0);
        bool moved = false;
        for (std::size_t j = 0; j < n; ++j) {
            // Its sigma at zero concentration, the same whether it is counted or not; one the
            // beams cannot measure is never counted.
            const double lod = result.limit[j] * result.limitSensitivity[j];
            if ((measured[j].z > kLastLightZ && lod < kSwingLimit) || ImpliedBy(base, measured[j].z) ||
                !(balanced ? std::isfinite(lod) && lod > 0.0 && !heldBelowLimit(j)
                           : lod < kUnmeasuredLimit))
                continue;
            const std::vector<double> moves =
                balanced ? BalancedEntryMoves(step, measured, result, fixedPoint, j, lod) : std::vector<double>{};
            double ratio = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                if (i != j && result.counted[i])
                    if (const double own = varianceOf(i, j); own > 0.0)
                        ratio = std::max(ratio, (balanced ? std::fabs(moves[i]) : result.fractions[i].massFraction) *
                                                    lod / 3.0 / std::sqrt(own));
            levels[j] = std::max(levels[j], DecisionSigmas(ratio) / 3.0);
            moved = moved || (result.counted[j] &&
                              BelowDetectionLimit(result.fractions[j].massFraction, lod * levels[j]));
            measured[j].decision = levels[j];
        }
        if (moved)
            return QuantifyRows(model, settings, rows, error, update, covariance, &levels, round + 1);
    }
    // After the levels: whether an element swings, and about what, depends on its level.
    if (result.normalised)
        AddCountingSwings(step, measured, result, sensitivity, noise, variance);
    // What the base implies is continued below zero, so it passes on its whole noise.
    const Continuation below = ContinuedBelowZero(step, measured, result, sensitivity, noise);
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].fraction = result.fractions[i].massFraction + below.shift[i];
        rows[i].error2s = 2.0 * std::sqrt(variance[i] + below.variance[i]);
        rows[i].lod = result.limit[i] * result.limitSensitivity[i] * measured[i].decision;
        // One left out of the matrix is not detected, whatever its value.
        rows[i].belowLod = !result.counted[i] || BelowDetectionLimit(rows[i].fraction, rows[i].lod);
    }
    return true;
}

}  // namespace

bool XrfQuantifyRows(const CXrfModel& model, const XrfFpSettings& settings, std::vector<ElementConcentration>& rows,
                     std::string& error, const XrfMeasuredUpdate& update, const XrfMeasuredCovariance& covariance) {
    return QuantifyRows(model, settings, rows, error, update, covariance, nullptr);
}

namespace {

bool QuantifyWithBalance(const CXrfModel& model, const std::vector<XrfMeasuredElement>& measured,
                         const XrfFpSettings& settings, XrfFpResult& result, std::string& error,
                         const XrfMeasuredUpdate& update) {
    result = {};
    if (measured.empty()) {
        error = "no elements to quantify";
        return false;
    }
    // Without a measured ratio (a filter that takes the anode's K-alpha out of the beam) the
    // first candidate stands, never no balance at all: a light matrix left out would make every
    // element's absorption that of the few percent measured.
    if (settings.normalise || settings.balanceChoices.size() < 2 || !(settings.comptonToRayleigh > 0.0))
        return Iterate(model, measured, settings, !settings.balanceChoices.empty() && settings.balance.empty()
                                                      ? settings.balanceChoices.front()
                                                      : settings.balance,
                       result, error, update);
    // The balance whose modelled Compton-to-Rayleigh ratio is nearest the measured one.
    // The update keeps what its last full call took (the intensities the covariance and the next
    // take-off read): each candidate's last one is kept, and the chosen one's made again when
    // another candidate iterated after it, so what follows reads the chosen balance's state.
    struct FullCall {
        XrfComposition trial;
        std::vector<double> relative, limit;
    };
    FullCall last, chosen;
    const XrfMeasuredUpdate recording =
        update ? XrfMeasuredUpdate([&](const XrfComposition& trial, std::vector<double>& relative,
                                       std::vector<double>& limit, const std::vector<bool>* only) {
            if (!only)
                last = {trial, relative, limit};
            update(trial, relative, limit, only);
        })
               : XrfMeasuredUpdate();
    bool found = false, stale = false;
    double best = 0.0;
    for (const XrfComposition& balance : settings.balanceChoices) {
        XrfFpResult trial;
        std::string why;
        const bool iterated = Iterate(model, measured, settings, balance, trial, why, recording);
        stale = found;
        if (!iterated) {
            if (!found)
                error = why;
            continue;
        }
        double distance = std::fabs(std::log(std::max(trial.comptonToRayleigh, 1e-12) / settings.comptonToRayleigh));
        if (!found || distance < best) {
            best = distance;
            result = trial;
            chosen = last;
            found = true;
            stale = false;
        }
    }
    if (found && stale && update) {
        std::vector<double> relative = chosen.relative, limit = chosen.limit;
        update(chosen.trial, relative, limit, nullptr);
    }
    return found;
}

}  // namespace

namespace {

// The anode's K-alpha1 energy of a model's tube, 0 when the beam does not excite it.
double AnodeKa1KeV(const CXrfModel& model) {
    const CXrfModel::Excitation& x = model.Spectrum();
    for (std::size_t i = x.lineCode.size(); i-- > 0;)
        if (x.lineCode[i] == KL3_LINE)
            return x.lineEnergyKeV[i];
    return 0.0;
}

// Net counts of a window of a spectrum over the mean of two side windows of its width.
double NetWindowCounts(const CalcSpectrum& spectrum, double centre, double half) {
    const int n = static_cast<int>(spectrum.counts.size());
    auto sum = [&](double lo, double hi) {
        double s = 0.0;
        int first = static_cast<int>(std::ceil(spectrum.ChannelOf(lo))), last = static_cast<int>(std::floor(spectrum.ChannelOf(hi)));
        for (int i = std::max(first, 0); i <= std::min(last, n - 1); ++i)
            s += spectrum.counts[static_cast<std::size_t>(i)];
        return std::make_pair(s, std::max(0, std::min(last, n - 1) - std::max(first, 0) + 1));
    };
    auto [gross, width] = sum(centre - half, centre + half);
    auto [left, wl] = sum(centre - 2.0 * half, centre - half - 1e-9);
    auto [right, wr] = sum(centre + half + 1e-9, centre + 2.0 * half);
    if (width <= 0 || wl + wr <= 0)
        return 0.0;
    return gross - (left + right) * width / (wl + wr);
}

constexpr double kRayleighHalfKeV = 0.2;
constexpr double kComptonHalfKeV = 0.4;

}  // namespace

double XrfMeasuredComptonToRayleigh(const CXrfModel& model, const CalcSpectrum& spectrum) {
    const double e = AnodeKa1KeV(model);
    if (!(e > 0.0) || spectrum.gainKeV <= 0.0)
        return 0.0;
    const double rayleigh = NetWindowCounts(spectrum, e, kRayleighHalfKeV),
                 compton = NetWindowCounts(spectrum, model.ComptonEnergy(e), kComptonHalfKeV);
    return rayleigh > 0.0 && compton > 0.0 ? compton / rayleigh : 0.0;
}

double XrfMeasuredComptonRate(const CXrfModel& model, const CalcSpectrum& spectrum) {
    const double e = AnodeKa1KeV(model);
    if (!(e > 0.0) || spectrum.gainKeV <= 0.0 || !(spectrum.liveTimeSeconds > 0.0))
        return 0.0;
    return std::max(NetWindowCounts(spectrum, model.ComptonEnergy(e), kComptonHalfKeV), 0.0) / spectrum.liveTimeSeconds;
}

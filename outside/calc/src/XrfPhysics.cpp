// Fluorescence physics of a beam: excitation, Sherman's primary and secondary fluorescence,
// scatter, detector efficiency, and the fundamental-parameter iteration built on them.
#include "calc/XrfPhysics.h"
#include "calc/ElementLines.h"
#include "calc/CalcRCSherman.h"
#include <xraylib.h>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kGridLowKeV = 1.0;   // below Na's K edge nothing is measured
constexpr double kGridStepKeV = 0.05;
constexpr double kBeDensity = 1.848;
constexpr double kSiDensity = 2.33;
// Characteristic-line strength of the anode (photons per second per sr per µA for a shell of
// two electrons), relative to Kramers' continuum.
constexpr double kCharacteristicConstant = 1.3e9;
// Secondary fluorescence is worth computing from elements of at least this fraction.
constexpr double kMinEnhancerFraction = 0.002;
// ... and from its lines of at least this relative rate, over groups of this many bins.
constexpr double kMinEnhancerRate = 0.01;
constexpr std::size_t kSecondaryStride = 4;
// Elements measured with a 2-sigma error of at least this pass it on to the others' matrix.
constexpr double kMatrixNoise = 1e-6;
// An element whose detection limit is this mass fraction or more tells nothing about the matrix.
constexpr double kUnmeasuredLimit = 0.05;
constexpr double kElectronRestKeV = 510.999;
// Doppler broadening of Compton scatter by the electrons' motion, relative to its energy.
constexpr double kComptonSpread = 0.012;

double Radians(double degrees) { return degrees * kPi / 180.0; }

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

}  // namespace

// Cross-sections of one element on the model's grid.
struct CXrfModel::ElementTables {
    std::vector<double> mu;                     // CS_Total per bin, then per anode line
    std::map<int, std::vector<double>> fluor;   // line -> CS_FluorLine per bin, then per anode line
    std::vector<XrfLine> lines;                 // LinesOf(z)
};

CXrfModel::CXrfModel(XrfBeam beam, XrfTube tube, XrfGeometry geometry, XrfDetector detector)
    : beam_(beam), tube_(tube), geometry_(geometry), detector_(detector) {
    const int anode = tube_.anodeZ;
    const double kV = beam_.kV;
    for (double lo = kGridLowKeV; lo + kGridStepKeV <= kV + 1e-9; lo += kGridStepKeV) {
        double e = lo + kGridStepKeV / 2.0;
        double n = tube_.kramersConstant * anode * (kV / e - 1.0) * kGridStepKeV;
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
}

std::shared_ptr<const CXrfModel> CXrfModel::For(const XrfBeam& beam, const XrfTube& tube, const XrfGeometry& geometry,
                                                const XrfDetector& detector) {
    using Key = std::tuple<double, int, double, int, double, double, double, double, double, double, double, double,
                           double, double>;
    static std::mutex lock;
    static std::map<Key, std::shared_ptr<const CXrfModel>> models;
    Key key{beam.kV, beam.filter.z, beam.filter.thicknessUm, tube.anodeZ, tube.windowBeUm, tube.electronIncidenceDeg,
            tube.takeOffDeg, tube.kramersConstant * tube.collimatorSr, geometry.incidenceDeg, geometry.takeOffDeg,
            geometry.solidAngleSr, detector.windowBeUm, detector.siliconMm, 0.0};
    std::lock_guard guard(lock);
    auto& model = models[key];
    if (!model)
        model = std::make_shared<const CXrfModel>(beam, tube, geometry, detector);
    return model;
}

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
    std::lock_guard guard(lock_);
    auto& t = tables_[z];
    if (t)
        return *t;
    t = std::make_unique<ElementTables>();
    std::vector<double> energies = excitation_.energyKeV;
    energies.insert(energies.end(), excitation_.lineEnergyKeV.begin(), excitation_.lineEnergyKeV.end());
    for (double e : energies)
        t->mu.push_back(CS_Total(z, e, nullptr));
    t->lines = LinesOf(z, 1e-3, 0.1);
    for (const XrfLine& l : t->lines) {
        std::vector<double>& f = t->fluor[l.line];
        for (double e : energies)
            f.push_back(CS_FluorLine_Kissel_Cascade(z, l.line, e, nullptr));
    }
    return *t;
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


std::vector<double> CXrfModel::MatrixGrid(const XrfComposition& composition) const {
    const std::size_t n = excitation_.energyKeV.size() + excitation_.lineEnergyKeV.size();
    std::vector<double> out(n, 0.0);
    for (const XrfComponent& c : composition) {
        if (c.massFraction == 0.0)
            continue;
        const std::vector<double>& m = Tables(c.z).mu;
        for (std::size_t k = 0; k < n; ++k)
            out[k] += c.massFraction * m[k];
    }
    return out;
}

double CXrfModel::Primary(const XrfComposition& composition, const std::vector<double>& mu, int z, int line,
                          double massThickness) const {
    const double w = FractionOf(composition, z);
    const double energy = LineEnergy(z, line, nullptr);
    if (w <= 0.0 || energy <= 0.0)
        return 0.0;
    const ElementTables& t = Tables(z);
    auto f = t.fluor.find(line);
    if (f == t.fluor.end())
        return 0.0;
    const std::size_t bins = excitation_.energyKeV.size();
    const double sinIn = std::sin(Radians(geometry_.incidenceDeg));
    const double muOut = MassAttenuation(composition, energy) / std::sin(Radians(geometry_.takeOffDeg));
    double sum = 0.0;
    for (std::size_t k = 0; k < mu.size(); ++k) {
        double photons = k < bins ? excitation_.photons[k] : excitation_.linePhotons[k - bins];
        double tau = f->second[k];
        if (tau <= 0.0 || photons <= 0.0)
            continue;
        double chi = mu[k] / sinIn + muOut;
        double depth = massThickness > 0.0 ? 1.0 - std::exp(-chi * massThickness) : 1.0;
        sum += photons * tau / (sinIn * chi) * depth;
    }
    return w * sum * geometry_.solidAngleSr / (4.0 * kPi) * DetectorEfficiency(energy);
}

double CXrfModel::Secondary(const XrfComposition& composition, const std::vector<double>& mu, int z, int line) const {
    const double w = FractionOf(composition, z);
    const double energy = LineEnergy(z, line, nullptr);
    if (w <= 0.0 || energy <= 0.0)
        return 0.0;
    const std::size_t bins = excitation_.energyKeV.size();
    const double sinIn = std::sin(Radians(geometry_.incidenceDeg));
    const double muOut = MassAttenuation(composition, energy) / std::sin(Radians(geometry_.takeOffDeg));
    double sum = 0.0;
    for (const XrfComponent& enhancer : composition) {
        if (enhancer.z == z || enhancer.massFraction < kMinEnhancerFraction)
            continue;
        const ElementTables& t = Tables(enhancer.z);
        for (const XrfLine& l : t.lines) {
            if (l.relativeRate < kMinEnhancerRate)
                continue;
            // Line j of the enhancer excites line `line` of z in proportion to its own cross-section.
            double tauI = CS_FluorLine_Kissel_Cascade(z, line, l.energyKeV, nullptr);
            if (tauI <= 0.0)
                continue;
            const std::vector<double>& tauJ = t.fluor.at(l.line);
            const double muJ = MassAttenuation(composition, l.energyKeV);
            // The continuum in groups of bins (the enhancement is a correction), the anode's lines each.
            for (std::size_t k = 0; k < mu.size(); k += k < bins ? kSecondaryStride : 1) {
                double photons = 0.0;
                if (k < bins)
                    for (std::size_t g = k; g < std::min(k + kSecondaryStride, bins); ++g)
                        photons += excitation_.photons[g];
                else
                    photons = excitation_.linePhotons[k - bins];
                if (tauJ[k] <= 0.0 || photons <= 0.0)
                    continue;
                double in = mu[k] / sinIn;
                double chi = in + muOut;
                double paths = std::log(1.0 + in / muJ) / in + std::log(1.0 + muOut / muJ) / muOut;
                sum += photons / (sinIn * chi) * 0.5 * enhancer.massFraction * tauJ[k] * tauI * paths;
            }
        }
    }
    return w * sum * geometry_.solidAngleSr / (4.0 * kPi) * DetectorEfficiency(energy);
}

int CXrfModel::ShellReference(int z, int line) const {
    const int shell = ShellOf(line);
    int best = line;
    double rate = -1.0;
    for (const XrfLine& l : Tables(z).lines)
        if (ShellOf(l.line) == shell && l.relativeRate > rate) {
            rate = l.relativeRate;
            best = l.line;
        }
    return best;
}

double CXrfModel::PrimaryIntensity(const XrfComposition& composition, int z, int line, double massThickness) const {
    return Primary(composition, MatrixGrid(composition), z, line, massThickness);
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
    const std::vector<double> mu = MatrixGrid(composition);
    std::vector<double> out;
    // The enhancement of a shell's lines is that of its strongest line: they share the
    // excitation, and their emergent absorption differs little.
    std::map<int, double> enhancement;
    for (int line : lines) {
        double p = Primary(composition, mu, z, line, massThickness);
        // Enhancement is computed for thick samples; a thin layer has little of it.
        if (secondary && massThickness <= 0.0 && p > 0.0) {
            const int reference = ShellReference(z, line);
            auto it = enhancement.find(reference);
            if (it == enhancement.end()) {
                double pr = reference == line ? p : Primary(composition, mu, z, reference, 0.0);
                double sr = pr > 0.0 ? Secondary(composition, mu, z, reference) : 0.0;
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
    const double sinIn = std::sin(Radians(geometry_.incidenceDeg));
    const double sinOut = std::sin(Radians(geometry_.takeOffDeg));
    for (std::size_t i = 0; i < excitation_.lineEnergyKeV.size(); ++i) {
        ScatterPeak p;
        p.energyKeV = excitation_.lineEnergyKeV[i];
        p.comptonEnergyKeV = ComptonEnergy(p.energyKeV);
        p.comptonSpreadKeV = kComptonSpread * p.comptonEnergyKeV;
        double muIn = MassAttenuation(composition, p.energyKeV) / sinIn;
        double n = excitation_.linePhotons[i] * geometry_.solidAngleSr / sinIn;
        double rayl = 0.0, compt = 0.0;
        for (const XrfComponent& c : composition) {
            rayl += c.massFraction * DCS_Rayl(c.z, p.energyKeV, theta, nullptr);
            compt += c.massFraction * DCS_Compt(c.z, p.energyKeV, theta, nullptr);
        }
        p.rayleigh = n * rayl / (muIn + MassAttenuation(composition, p.energyKeV) / sinOut) *
                     DetectorEfficiency(p.energyKeV);
        p.compton = n * compt / (muIn + MassAttenuation(composition, p.comptonEnergyKeV) / sinOut) *
                    DetectorEfficiency(p.comptonEnergyKeV);
        peaks.push_back(p);
    }
    return peaks;
}

double CXrfModel::ContinuumScatter(const XrfComposition& composition, double e) const {
    const std::vector<double>& grid = excitation_.energyKeV;
    if (grid.empty() || e <= 0.0)
        return 0.0;
    // Continuum photons per keV at an energy, interpolated between bin centres.
    auto perKeV = [&](double x) {
        if (x < grid.front() || x > grid.back())
            return 0.0;
        double pos = (x - grid.front()) / kGridStepKeV;
        std::size_t k = static_cast<std::size_t>(pos);
        if (k + 1 >= grid.size())
            return excitation_.photons.back() / kGridStepKeV;
        double f = pos - static_cast<double>(k);
        return ((1.0 - f) * excitation_.photons[k] + f * excitation_.photons[k + 1]) / kGridStepKeV;
    };
    const double theta = Radians(geometry_.ScatterAngleDeg());
    const double sinIn = std::sin(Radians(geometry_.incidenceDeg));
    const double sinOut = std::sin(Radians(geometry_.takeOffDeg));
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
    double s = perKeV(e) * rayl / (MassAttenuation(composition, e) / sinIn + muOut);
    if (e0 > 0.0) {
        double stretch = 1.0 / ((1.0 - e * k) * (1.0 - e * k));
        s += perKeV(e0) * stretch * compt / (MassAttenuation(composition, e0) / sinIn + muOut);
    }
    return s * geometry_.solidAngleSr / sinIn * DetectorEfficiency(e);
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

// The sample's composition for trial fractions of the measured elements: negative ones count
// as absent; normalised, or with the balance making up the rest.
bool Counts(const XrfMeasuredElement& m) { return m.relativeIntensity > m.limit; }

XrfComposition Trial(const std::vector<XrfMeasuredElement>& measured, const std::vector<double>& c,
                     const XrfFpSettings& settings, const XrfComposition& balance) {
    XrfComposition out;
    double sum = 0.0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        // With a balance an element below its limit stays in at its value, down to minus its
        // limit: left out, a light element present near its limit would be missing from the
        // absorption; cut at zero, an absent heavy element's noise would add absorption on
        // average. Both bounds lie the same distance from zero, so noise averages out. One whose
        // limit is 5 % or more is not measured by the beam at all: left out.
        double w = std::max(c[i], 0.0);
        if (!Counts(measured[i])) {
            const double r = measured[i].relativeIntensity;
            const double limit = r != 0.0 ? measured[i].limit * std::fabs(c[i] / r) : 0.0;
            w = settings.normalise || balance.empty() || !(limit < kUnmeasuredLimit) ? 0.0 : std::max(c[i], -limit);
        }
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

bool Iterate(const CXrfModel& model, std::vector<XrfMeasuredElement> measured, const XrfFpSettings& settings,
             const XrfComposition& balance, XrfFpResult& result, std::string& error, const XrfMeasuredUpdate& update) {
    const std::size_t n = measured.size();
    auto own = [&](const XrfComposition& composition, int z) {
        return settings.ownIntensity ? settings.ownIntensity(composition, z)
                                     : XrfAnalysisIntensity(model, composition, z, settings.secondary);
    };
    std::vector<double> pure(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        pure[i] = own({{measured[i].z, 1.0}}, measured[i].z);
        if (!(pure[i] > 0.0)) {
            error = "element " + std::to_string(measured[i].z) + " is not excited by the beam";
            return false;
        }
    }
    // Start from the relative intensities themselves.
    std::vector<double> c(n), k(n, 1.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        c[i] = measured[i].relativeIntensity;
        if (Counts(measured[i]))
            sum += std::max(c[i], 0.0);
    }
    if (!(sum > 0.0)) {
        error = "no element has a positive intensity";
        return false;
    }
    if (settings.normalise)
        for (double& x : c)
            x /= sum;
    for (int iteration = 1; iteration <= std::max(settings.maxIterations, 0); ++iteration) {
        XrfComposition trial = Trial(measured, c, settings, balance);
        if (update) {
            std::vector<double> relative(n);
            for (std::size_t i = 0; i < n; ++i)
                relative[i] = measured[i].relativeIntensity;
            update(trial, relative);
            for (std::size_t i = 0; i < n; ++i)
                measured[i].relativeIntensity = relative[i];
        }
        std::vector<double> next(n);
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // c / R of the element in this matrix, taken at a small amount for an absent one.
            const double probe = std::max(c[i], 1e-6);
            XrfComposition at = trial;
            at[i].massFraction = probe;
            double relative = own(at, measured[i].z) / pure[i];
            k[i] = relative > 0.0 ? probe / relative : 0.0;
            next[i] = k[i] * measured[i].relativeIntensity;
            if (Counts(measured[i]))
                total += std::max(next[i], 0.0);
        }
        if (settings.normalise && total > 0.0)
            for (std::size_t i = 0; i < n; ++i) {
                next[i] /= total;
                k[i] /= total;
            }
        double change = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            change = std::max(change, std::fabs(next[i] - c[i]));
        c = next;
        if (change <= settings.tolerance) {
            result.matrix = Trial(measured, c, settings, balance);
            result.fractions = result.matrix;
            for (std::size_t i = 0; i < n; ++i)
                result.fractions[i].massFraction = c[i];
            result.sensitivity = k;
            result.iterations = iteration;
            result.comptonToRayleigh = 0.0;
            std::vector<CXrfModel::ScatterPeak> peaks = model.AnodeScatter(result.matrix);
            if (!peaks.empty() && peaks.front().rayleigh > 0.0)
                result.comptonToRayleigh = peaks.front().compton / peaks.front().rayleigh;
            return true;
        }
    }
    error = "the concentrations did not converge within " + std::to_string(settings.maxIterations) + " iterations";
    return false;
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
        if (Counts(measured[i]))
            sum += std::max(result.fractions[i].massFraction, 0.0);
    if (sum < settings.normaliseFromSum)
        return true;
    XrfFpSettings normalised = settings;
    normalised.normalise = true;
    return QuantifyWithBalance(model, measured, normalised, result, error, update);
}

bool XrfQuantifyRows(const CXrfModel& model, const XrfFpSettings& settings, std::vector<ElementConcentration>& rows,
                     std::string& error, const XrfMeasuredUpdate& update) {
    std::vector<XrfMeasuredElement> measured;
    for (const ElementConcentration& row : rows)
        // Also with a balance: the positive noise of an absent heavy element would otherwise
        // join a light matrix as an absorber and raise every other element.
        measured.push_back({row.z, row.fraction, row.lod});
    XrfFpResult result;
    if (!XrfQuantify(model, measured, settings, result, error, update))
        return false;
    const std::size_t n = rows.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double k = result.sensitivity[i];
        rows[i].error2s *= k;
        rows[i].lod *= k;
    }
    // The matrix passes the counting error of a poorly measured element on to the others: an
    // error's worth more of it (taken from the balance) changes what the others' lines suffer.
    // coupling[i][j] is that change of element i per unit change of j. The others' changes feed
    // back through the matrix in turn (more Si in a soil also raises Al, Mg and Na, and each of
    // them Fe), so the counting errors e reach the results as (1 - coupling)^-1 e; summing the
    // single steps as if independent left out most of a light matrix's share.
    auto own = [&](const XrfComposition& composition, int z) {
        return settings.ownIntensity ? settings.ownIntensity(composition, z)
                                     : XrfAnalysisIntensity(model, composition, z, settings.secondary);
    };
    const XrfComposition& base = result.matrix;
    std::vector<double> baseOwn(n, 0.0);
    std::vector<std::vector<double>> coupling(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        if (base[i].massFraction > 0.0)
            baseOwn[i] = own(base, rows[i].z);
    double rest = 0.0;
    for (std::size_t b = n; b < base.size(); ++b)
        rest += base[b].massFraction;
    for (std::size_t j = 0; j < n; ++j) {
        // An element left out of the matrix passes none of its noise on.
        const double delta = rows[j].error2s;
        if (!(delta >= kMatrixNoise) || base[j].massFraction == 0.0)
            continue;
        XrfComposition shifted = base;
        shifted[j].massFraction += delta;
        const double scale = rest > delta ? (rest - delta) / rest : 1.0;
        for (std::size_t b = n; b < shifted.size(); ++b)
            shifted[b].massFraction *= scale;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == j || !(baseOwn[i] > 0.0))
                continue;
            const double f = own(shifted, rows[i].z) / baseOwn[i];
            if (f > 0.0)
                coupling[i][j] = base[i].massFraction * (1.0 / f - 1.0) / delta;
        }
    }
    std::vector<std::vector<double>> response(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            response[i][j] = (i == j ? 1.0 : 0.0) - coupling[i][j];
    std::vector<std::vector<double>> propagate;
    if (!InvertMatrix(response, propagate)) {
        // No steady response: one step of the matrix only.
        propagate = coupling;
        for (std::size_t i = 0; i < n; ++i)
            propagate[i][i] += 1.0;
    }
    std::vector<double> counting(n);
    for (std::size_t i = 0; i < n; ++i)
        counting[i] = rows[i].error2s;
    for (std::size_t i = 0; i < n; ++i) {
        double variance = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            variance += propagate[i][j] * propagate[i][j] * counting[j] * counting[j];
        rows[i].fraction = result.fractions[i].massFraction;
        rows[i].error2s = std::sqrt(variance);
        rows[i].belowLod = BelowDetectionLimit(rows[i].fraction, rows[i].lod);
    }
    return true;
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
    bool found = false;
    double best = 0.0;
    for (const XrfComposition& balance : settings.balanceChoices) {
        XrfFpResult trial;
        std::string why;
        if (!Iterate(model, measured, settings, balance, trial, why, update)) {
            if (!found)
                error = why;
            continue;
        }
        double distance = std::fabs(std::log(std::max(trial.comptonToRayleigh, 1e-12) / settings.comptonToRayleigh));
        if (!found || distance < best) {
            best = distance;
            result = trial;
            found = true;
        }
    }
    return found;
}

}  // namespace

double XrfMeasuredComptonToRayleigh(const CXrfModel& model, const CalcSpectrum& spectrum) {
    const CXrfModel::Excitation& x = model.Spectrum();
    std::size_t ka1 = x.lineCode.size();
    for (std::size_t i = 0; i < x.lineCode.size(); ++i)
        if (x.lineCode[i] == KL3_LINE)
            ka1 = i;
    if (ka1 == x.lineCode.size() || spectrum.gainKeV <= 0.0)
        return 0.0;
    const int n = static_cast<int>(spectrum.counts.size());
    auto sum = [&](double lo, double hi) {
        double s = 0.0;
        int first = static_cast<int>(std::ceil(spectrum.ChannelOf(lo))), last = static_cast<int>(std::floor(spectrum.ChannelOf(hi)));
        for (int i = std::max(first, 0); i <= std::min(last, n - 1); ++i)
            s += spectrum.counts[static_cast<std::size_t>(i)];
        return std::make_pair(s, std::max(0, std::min(last, n - 1) - std::max(first, 0) + 1));
    };
    // Net area of a window over the mean of two side windows of its width.
    auto net = [&](double centre, double half) {
        auto [gross, width] = sum(centre - half, centre + half);
        auto [left, wl] = sum(centre - 2.0 * half, centre - half - 1e-9);
        auto [right, wr] = sum(centre + half + 1e-9, centre + 2.0 * half);
        if (width <= 0 || wl + wr <= 0)
            return 0.0;
        return gross - (left + right) * width / (wl + wr);
    };
    const double e = x.lineEnergyKeV[ka1];
    const double rayleigh = net(e, 0.2), compton = net(model.ComptonEnergy(e), 0.4);
    return rayleigh > 0.0 && compton > 0.0 ? compton / rayleigh : 0.0;
}

// The mode's beam corrections, rational function and FP deconvolution switch.
#include "calc/ModeCorrections.h"
#include "calc/XrfPhysics.h"
#include "interfaces/QelMode.h"
#include "platform/Com.h"
#include <cmath>
#include <optional>

namespace {

// Reads a mode's correction settings by value index and applies them to overlap tables and element
// rows. The overlap factors are kept per beam and go into a table under a key made of two line
// codes. The rational function is separate: it derives influence coefficients from the beams'
// models, solves for all detected rows at once and writes the rows only after the last check, so a
// false return leaves them unchanged.
constexpr int kSMoValues[2] = {19, 20}, kSiWValues[2] = {21, 22};
constexpr int kRationalValue = 18, kDeconvolutionValue = 24, kMagnesiumValue = 23;
constexpr int kSilicon = 14, kSulfur = 16, kMolybdenum = 42, kTungsten = 74;

// Empty for a failed read, another type or a number that isn't finite, which lets a caller tell a
// missing value from a stored zero.
std::optional<double> IndexedNumber(QelMode& mode, int index) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (plat::Failed(mode.GetIndexedValue(index, &value)) || value.vt != plat::VT_R8 || !std::isfinite(value.dblVal))
        return std::nullopt;
    return value.dblVal;
}

}  // namespace

CalcModeCorrections CalcModeCorrections::Of(QelMode* mode) {
    CalcModeCorrections out;
    if (!mode) return out;
    const int modeId = mode->GetModeId();
    if (HasBeamCorrections(modeId)) {
        for (int i = 0; i < 2; ++i) {
            out.siW[i] = IndexedNumber(*mode, kSiWValues[i]).value_or(0.0);
            out.sMo[i] = IndexedNumber(*mode, kSMoValues[i]).value_or(0.0);
        }
        out.magnesiumTail = IndexedNumber(*mode, kMagnesiumValue).value_or(0.0) != 0.0;
    }
    if (HasRationalFunction(modeId)) {
        const int choice = static_cast<int>(std::lround(IndexedNumber(*mode, kRationalValue).value_or(0.0)));
        // A number that is neither of the two known choices switches the function off.
        out.rational = choice == kFirstEstimate || choice == kAlways ? choice : kNever;
    }
    // Without a readable value the member keeps its default, unlike the settings above, which fall
    // back to zero.
    if (const std::optional<double> deconvolution = IndexedNumber(*mode, kDeconvolutionValue))
        out.fpDeconvolution = *deconvolution != 0.0;
    return out;
}

void CalcModeCorrections::AddOverlaps(int beamIndex, std::map<std::string, std::pair<double, double>>& table) const {
    // Beams are numbered from 1 here, while the factor arrays start at 0.
    if (beamIndex < 1 || beamIndex > 2) return;
    const auto code = [](int z, const char* line) {
        // Two digits and the line name: 14 with Ka gives "14Ka", so the silicon and tungsten key
        // is "14Ka74Ma". This holds for atomic numbers up to 99.
        return std::string{static_cast<char>('0' + z / 10), static_cast<char>('0' + z % 10)} + line;
    };
    const double siW = this->siW[beamIndex - 1], sMo = this->sMo[beamIndex - 1];
    // A zero factor leaves the table's own entry alone; any other replaces it.
    if (siW != 0.0) table[code(kSilicon, "Ka") + code(kTungsten, "Ma")] = {siW, 0.0};
    if (sMo != 0.0) table[code(kSulfur, "Ka") + code(kMolybdenum, "La")] = {sMo, 0.0};
}

bool ApplyRationalFunction(const std::vector<CalcRationalBeam>& beams, const std::vector<std::size_t>& beamOf,
                           std::vector<ElementConcentration>& rows) {
    const std::size_t n = rows.size();
    if (beamOf.size() != n) return false;
    std::vector<double> relative(n, 0.0);
    std::vector<bool> counted(n, false);
    double sum = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        if (beamOf[r] >= beams.size() || !beams[beamOf[r]].model) return false;
        const CalcRationalBeam& beam = beams[beamOf[r]];
        for (std::size_t i = 0; i < beam.regions.size() && i < beam.relative.size(); ++i)
            if (beam.regions[i] == rows[r].z) relative[r] = beam.relative[i];
        // Rows left out here keep their values and take no part in the sum or the equations.
        counted[r] = !rows[r].belowLod && rows[r].fraction > 0.0 && relative[r] > 0.0;
        if (counted[r]) sum += rows[r].fraction;
    }
    if (!(sum > 0.0)) return false;
    // a_ij by each row's own beam: i's intensity against pure i in the binary of i and j in the
    // proportion the rows give them (absorption and enhancement change with it).
    std::vector<std::vector<double>> alpha(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        if (!counted[i]) continue;
        const CXrfModel& model = *beams[beamOf[i]].model;
        const double pure = XrfAnalysisIntensity(model, {{rows[i].z, 1.0}}, rows[i].z);
        if (!(pure > 0.0)) continue;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || !counted[j]) continue;
            // Fractions of 0.3 and 0.1 give 0.75 and 0.25. Both are above zero for counted rows,
            // so the division by cj below is sound.
            const double ci = rows[i].fraction / (rows[i].fraction + rows[j].fraction), cj = 1.0 - ci;
            const double binary = XrfAnalysisIntensity(model, {{rows[i].z, ci}, {rows[j].z, cj}}, rows[i].z) / pure;
            // Solves binary = ci / (1 + a cj) for a: with ci 0.75, cj 0.25 and a binary of 0.6, a
            // is (1.25 - 1) / 0.25 = 1. Without a usable intensity it stays 0, meaning no
            // influence.
            if (binary > 0.0) alpha[i][j] = (ci / binary - 1.0) / cj;
        }
    }
    // The detected rows together: C_i - R_i sum_j a_ij C_j = R_i.
    std::vector<std::size_t> index;
    for (std::size_t r = 0; r < n; ++r)
        if (counted[r]) index.push_back(r);
    std::vector<std::vector<double>> system(index.size(), std::vector<double>(index.size(), 0.0)), inverse;
    for (std::size_t a = 0; a < index.size(); ++a)
        for (std::size_t b = 0; b < index.size(); ++b)
            system[a][b] = (a == b ? 1.0 : 0.0) - relative[index[a]] * alpha[index[a]][index[b]];
    if (!InvertMatrix(system, inverse)) return false;
    std::vector<double> c(n, 0.0);
    double total = 0.0;
    for (std::size_t a = 0; a < index.size(); ++a) {
        for (std::size_t b = 0; b < index.size(); ++b) c[index[a]] += inverse[a][b] * relative[index[b]];
        total += c[index[a]];
    }
    if (!(total > 0.0) || !std::isfinite(total)) return false;
    // Brings the solved rows back to the sum they had before, so the share of the rows left out is
    // kept: a sum of 0.9 and a total of 1.2 scale each by 0.75.
    for (std::size_t a = 0; a < index.size(); ++a) c[index[a]] *= sum / total;
    for (std::size_t r : index) {
        ElementConcentration& row = rows[r];
        // Needs the old fraction, so it comes before the overwrite; the absolute value keeps error
        // and limit from turning negative if the solution does.
        const double scale = std::fabs(c[r] / row.fraction);
        row.error2s *= scale;
        row.lod *= scale;
        row.fraction = c[r];
    }
    return true;
}

// Weighted least squares of the empirical curve, solved on its normal equations.
#include "calc/EmpiricalCurveFit.h"
#include <algorithm>
#include <cmath>

namespace calc {

namespace {

// Gaussian elimination with partial pivoting; false when a pivot vanishes against the matrix's
// scale (the columns are dependent).
bool Solve(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& out) {
    // The matrix and right side are copies, so elimination can overwrite them; the matrix must be
    // square and as large as b.
    const int n = static_cast<int>(b.size());
    double scale = 0.0;
    for (const auto& row : a)
        for (double v : row) scale = std::max(scale, std::fabs(v));
    if (scale == 0.0) return false;
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        // Taking the largest entry left in the column as pivot keeps the factors at most 1 in
        // size, which limits rounding error.
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // The limit is relative: with a largest entry of 1e6, a pivot of 1e-6 or less counts as
        // vanished.
        if (std::fabs(a[pivot][col]) <= scale * 1e-12) return false;
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (int r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < n; ++c) a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    out.assign(n, 0.0);
    // Back substitution starts at the last row, whose only unknown is its own.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int c = r + 1; c < n; ++c) s -= a[r][c] * out[c];
        out[r] = s / a[r][r];
    }
    return true;
}

}  // namespace

// Sums the weighted products of the powers of x into a small square system and leaves it to Solve.
// Coefficients come back from the constant upwards; a failure gives an empty vector and the reason
// in status. Surplus entries in the longer of x and y are ignored.
std::vector<double> FitEmpiricalCurve(const std::vector<double>& x, const std::vector<double>& y,
                                      const std::vector<double>& error, bool linear, bool zeroOffset,
                                      int& status) {
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2) {
        status = kEmpiricalFitTooFewPoints;
        return {};
    }
    bool weighted = error.size() >= n;
    // One error that is zero, negative or not finite turns weighting off for all points.
    for (std::size_t i = 0; weighted && i < n; ++i) weighted = error[i] > 0.0 && std::isfinite(error[i]);
    // The powers of x that are fitted: 0 (unless held at zero), 1, and 2 for a quadratic.
    std::vector<int> powers;
    if (!zeroOffset) powers.push_back(0);
    powers.push_back(1);
    if (!linear) powers.push_back(2);
    const std::size_t m = powers.size();
    // Two points are enough for a quadratic held at zero, but not for one with a free offset.
    if (n < m) {
        status = kEmpiricalFitTooFewPoints;
        return {};
    }
    std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
    std::vector<double> b(m, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // An error of 0.5 weighs 4 and an error of 1 weighs 1.
        const double w = weighted ? 1.0 / (error[i] * error[i]) : 1.0;
        for (std::size_t r = 0; r < m; ++r) {
            const double fr = std::pow(x[i], powers[r]);
            b[r] += w * fr * y[i];
            for (std::size_t c = 0; c < m; ++c) a[r][c] += w * fr * std::pow(x[i], powers[c]);
        }
    }
    std::vector<double> solved;
    if (!Solve(a, b, solved)) {
        status = kEmpiricalFitSingular;
        return {};
    }
    std::vector<double> coefficients(linear ? 2 : 3, 0.0);
    // Each solution goes to the slot of its power, so a curve held at zero keeps 0 in slot 0.
    for (std::size_t r = 0; r < m; ++r) coefficients[powers[r]] = solved[r];
    status = kEmpiricalFitOk;
    return coefficients;
}

double PredictEmpiricalRate(const std::vector<double>& c, double x, bool linear) {
    auto at = [&](std::size_t i) { return i < c.size() ? c[i] : 0.0; };
    return at(0) + at(1) * x + (linear ? 0.0 : at(2) * x * x);
}

// Finds the x at which the curve gives y. On false x is left untouched, so the result must be
// tested first.
bool InvertEmpiricalRate(const std::vector<double>& c, double y, bool linear, double& x) {
    auto at = [&](std::size_t i) { return i < c.size() ? c[i] : 0.0; };
    const double c0 = at(0) - y, c1 = at(1), c2 = linear ? 0.0 : at(2);
    if (c2 == 0.0) {
        if (c1 == 0.0) return false;
        // With coefficients 2 and 4, y = 10 gives x = 2, while y = 1 would give -0.25 and is
        // raised to 0.
        x = std::max(0.0, -c0 / c1);
        return true;
    }
    const double disc = c1 * c1 - 4.0 * c2 * c0;
    // No real root means the curve never reaches y.
    if (disc < 0.0) return false;
    const double root = std::sqrt(disc);
    const double r1 = (-c1 + root) / (2.0 * c2), r2 = (-c1 - root) / (2.0 * c2);
    // The root on the side where the curve's slope has the sign of c1 (the calibrated branch).
    const double slope1 = c1 + 2.0 * c2 * r1;
    // For coefficients 0, 10, -1 and y = 16 the roots are 2 and 8; the slope at 2 is 6, of the
    // same sign as c1, so x is 2.
    x = (slope1 * c1 >= 0.0) ? r1 : r2;
    if (x < 0.0) x = std::max(0.0, std::max(r1, r2));
    return true;
}

}  // namespace calc

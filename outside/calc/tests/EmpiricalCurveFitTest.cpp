// The empirical curve's least squares against hand-solved cases.
#include "calc/EmpiricalCurveFit.h"
#include <gtest/gtest.h>

using namespace calc;

namespace {

// Coefficients run from the constant upwards, so {2, 3} means 2 + 3x, and a curve held at zero
// keeps a leading 0. An empty error list weighs all points alike.
struct FitCase {
    const char* what;
    std::vector<double> x, y, error;
    bool linear, zeroOffset;
    int status;
    std::vector<double> coefficients;
};

// A parabola held at zero needs two points, a free one three. A line needs two even when held at
// zero, where one would fix its slope. Points at a single assay are enough in number but have no
// spread in x, hence the singular status.
const FitCase kFitCases[] = {
    {"an exact line", {1, 2, 3}, {5, 8, 11}, {1, 1, 1}, true, false, kEmpiricalFitOk, {2, 3}},
    // Means 2.5 and 3.75, Sxy 3.5, Sxx 5: slope 0.7, offset 2.
    {"a scattered line", {1, 2, 3, 4}, {2, 4, 5, 4}, {}, true, false, kEmpiricalFitOk, {2.0, 0.7}},
    // Through the origin: slope = Σxy / Σx² = (2 + 8 + 15 + 16) / 30.
    {"a line held at zero", {1, 2, 3, 4}, {2, 4, 5, 4}, {}, true, true, kEmpiricalFitOk, {0.0, 41.0 / 30.0}},
    {"an exact parabola", {0, 1, 2}, {1, 3, 9}, {1, 1, 1}, false, false, kEmpiricalFitOk, {1, 0, 2}},
    {"a parabola held at zero", {1, 2}, {3, 10}, {}, false, true, kEmpiricalFitOk, {0, 1, 2}},
    // An error of 1e5 weighs 1e-10: the line runs through the two good points.
    {"an imprecise point barely counts", {0, 1, 2}, {0, 1, 10}, {1, 1, 1e5}, true, false, kEmpiricalFitOk, {0, 1}},
    {"no point", {}, {}, {}, true, false, kEmpiricalFitTooFewPoints, {}},
    {"one point", {1}, {2}, {1}, true, true, kEmpiricalFitTooFewPoints, {}},
    {"all at one assay", {2, 2, 2}, {1, 2, 3}, {1, 1, 1}, true, false, kEmpiricalFitSingular, {}},
    {"a parabola through two points", {1, 2}, {1, 2}, {1, 1}, false, false, kEmpiricalFitTooFewPoints, {}},
};

}  // namespace

TEST(EmpiricalCurveFit, RecoversHandSolvedCoefficientsAndRefusesWhatCannotBeFitted) {
    for (const FitCase& c : kFitCases) {
        SCOPED_TRACE(c.what);
        int status = -1;
        const std::vector<double> got = FitEmpiricalCurve(c.x, c.y, c.error, c.linear, c.zeroOffset, status);
        EXPECT_EQ(status, c.status);
        // A refused fit must return no coefficients at all; stopping here also keeps the loop from
        // indexing past the shorter vector.
        ASSERT_EQ(got.size(), c.coefficients.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.coefficients[i], 1e-5) << i;
    }
}

// A parabola meets most rates twice. For {0, 10, -0.5} the rate at 3 is 30 - 4.5 = 25.5, which is
// reached again at 17, beyond the top at 10; the inverse has to return 3. For {1, 0, 2} it must
// give 1.5 and not -1.5.
TEST(EmpiricalCurveFit, PredictionAndInverseMeetOnTheCalibratedBranch) {
    struct Case {
        std::vector<double> c;
        bool linear;
        double x;
    } cases[] = {{{2, 3}, true, 4.0}, {{2, 3, 5}, true, 4.0}, {{1, 0, 2}, false, 1.5}, {{0, 10, -0.5}, false, 3.0}};
    for (const Case& c : cases) {
        const double y = PredictEmpiricalRate(c.c, c.x, c.linear);
        double back = -1;
        ASSERT_TRUE(InvertEmpiricalRate(c.c, y, c.linear, back));
        EXPECT_NEAR(back, c.x, 1e-9);
    }
    double x = 0;
    EXPECT_FALSE(InvertEmpiricalRate({5, 0}, 7, true, x)) << "a flat line gives no concentration";
    // x² = -1 has no real root, so the inverse has to report failure through its return value.
    EXPECT_FALSE(InvertEmpiricalRate({0, 0, 1}, -1, false, x)) << "the parabola never reaches -1";
}

// The rational (influence-coefficient) function on relative intensities the FP model gives known
// compositions: a binary, where its coefficients come from, reads back exactly when the rows
// hold its proportion, and nearly from a reading a few percent off; alloys of more elements
// within what coefficients from binaries leave (third-element enhancement); rows below their
// limit and a malformed call are left alone.
#include "calc/ModeCorrections.h"
#include "calc/XrfPhysics.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

class RationalFunctionTest : public ::testing::Test {
protected:
    std::shared_ptr<const CXrfModel> model_ = CXrfModel::For({40.0, {29, 25.0}});

    // The model's relative intensities of a composition as one beam's regions, and rows holding
    // `start` (the FP reading the function replaces) for each element.
    CalcRationalBeam BeamOf(const XrfComposition& composition) const {
        CalcRationalBeam beam{model_.get(), {}, {}};
        for (const XrfComponent& c : composition) {
            beam.regions.push_back(c.z);
            beam.relative.push_back(XrfAnalysisIntensity(*model_, composition, c.z) /
                                    XrfAnalysisIntensity(*model_, {{c.z, 1.0}}, c.z));
        }
        return beam;
    }
    static std::vector<ElementConcentration> Rows(const XrfComposition& composition) {
        std::vector<ElementConcentration> rows;
        for (const XrfComponent& c : composition) {
            ElementConcentration row;
            row.z = c.z;
            row.fraction = c.massFraction;
            row.error2s = 0.01 * c.massFraction;
            row.lod = 0.001;
            rows.push_back(row);
        }
        return rows;
    }
};

}  // namespace

TEST_F(RationalFunctionTest, ReadsBackTheCompositionsOfTheModel) {
    struct Case {
        const char* name;
        XrfComposition composition;
        double readOff;  // the FP reading's relative error, alternately up and down
        double relativeTolerance;
    };
    const Case cases[] = {
        {"Fe-Cr 50/50 as read", {{26, 0.5}, {24, 0.5}}, 0.0, 1e-9},
        {"Fe-Ni 30/70 as read", {{26, 0.3}, {28, 0.7}}, 0.0, 1e-9},
        {"Fe-Cr 50/50 read off", {{26, 0.5}, {24, 0.5}}, 0.03, 0.01},
        {"stainless steel", {{26, 0.70}, {24, 0.18}, {28, 0.12}}, 0.03, 0.025},
        {"nickel alloy", {{28, 0.62}, {24, 0.22}, {42, 0.09}, {26, 0.07}}, 0.03, 0.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ElementConcentration> rows = Rows(c.composition);
        // The FP reading it replaces, off by a few percent here and there.
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].fraction *= i % 2 ? 1.0 - c.readOff : 1.0 + c.readOff;
        double sum = 0.0;
        for (const ElementConcentration& r : rows) sum += r.fraction;
        for (ElementConcentration& r : rows) r.fraction /= sum;
        const std::vector<ElementConcentration> before = rows;
        ASSERT_TRUE(ApplyRationalFunction({BeamOf(c.composition)}, std::vector<std::size_t>(rows.size(), 0), rows));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double truth = c.composition[i].massFraction;
            EXPECT_NEAR(rows[i].fraction, truth, c.relativeTolerance * truth) << rows[i].z;
            // The error and the limit keep their share of the reading.
            EXPECT_NEAR(rows[i].error2s / rows[i].fraction, before[i].error2s / before[i].fraction, 1e-12) << rows[i].z;
        }
    }
}

TEST_F(RationalFunctionTest, RowsBelowTheirLimitKeepTheirReadingAndABadCallChangesNothing) {
    const XrfComposition steel = {{26, 0.70}, {24, 0.18}, {28, 0.12}};
    std::vector<ElementConcentration> rows = Rows(steel);
    ElementConcentration trace;
    trace.z = 25;
    trace.fraction = 0.0004;
    trace.lod = 0.001;
    trace.belowLod = true;
    rows.push_back(trace);
    ASSERT_TRUE(ApplyRationalFunction({BeamOf(steel)}, std::vector<std::size_t>(rows.size(), 0), rows));
    EXPECT_EQ(rows.back().fraction, 0.0004);
    EXPECT_EQ(rows.back().lod, 0.001);
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) sum += rows[i].fraction;
    EXPECT_NEAR(sum, 1.0, 1e-12) << "the detected rows keep the sum they had";

    const std::vector<ElementConcentration> kept = Rows(steel);
    for (const std::vector<std::size_t>& beamOf : {std::vector<std::size_t>{0, 0}, std::vector<std::size_t>{0, 0, 1}}) {
        std::vector<ElementConcentration> same = kept;
        EXPECT_FALSE(ApplyRationalFunction({BeamOf(steel)}, beamOf, same));
        for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].fraction, kept[i].fraction);
    }
}

// The method's Compton, Cl, low-Pb and surface tables and the Sherman routine's integration
// interval and pure-rate caching, set in the method file the factor page writes and measured
// through the engine: each reading changes as the table says and comes back when it goes.
#include "MethodMeasurementFixture.h"
#include "simulator/ReferenceSampleSet.h"
#include <cmath>
#include <functional>

namespace {

// Readings are in percent in the alloy mode and in ppm in the soil and plastics modes.
constexpr double kPpmPerPercent = 1.0e4;

class MethodCorrectionsTest : public MethodMeasurementTest {
protected:
    // A table on every measuring beam of the method, saved as the factor page saves it.
    void SetOnEveryBeam(bool (CCalculationModule::*set)(const CalcFactorTable&, int), const CalcFactorTable& table) {
        for (int b = 0; b < Live()->GetNumberOfExposure(); ++b) ASSERT_TRUE((Live()->*set)(table, b));
        ASSERT_TRUE(Live()->SaveFile());
    }
    // The region identifier of an element in the beam index it is read from (every beam gets
    // the same table, so the first that measures it stands for all).
    std::string RegionOf(int z) {
        std::string id;
        for (int b = 0; b < Live()->GetNumberOfExposure(); ++b)
            if (Live()->GetRegionID(b, z, id)) return id;
        ADD_FAILURE() << "no region of element " << z;
        return id;
    }
};

class SoilCorrectionsTest : public MethodCorrectionsTest {
    int TestMode() const override { return kModeSoil; }
};

class PlasticsCorrectionsTest : public MethodCorrectionsTest {
    int TestMode() const override { return kModeRohsPlastic; }
};

struct Expectation {
    int z;
    std::function<double(const std::map<int, double>& plain)> expected;
};

}  // namespace

TEST_F(MethodCorrectionsTest, LowPbAndSurfaceTablesCorrectTheirElementsAndGoBack) {
    const std::map<int, double> plain = Measure("Brass C360", 21);
    for (int z : {26, 29, 30, 82}) ASSERT_GT(plain.count(z), 0u) << z;
    ASSERT_LT(plain.at(26), 1.0) << "the brass's iron is a trace";
    ASSERT_GT(plain.at(82), 1.0) << "its lead is a constituent";
    struct Case {
        const char* name;
        bool (CCalculationModule::*set)(const CalcFactorTable&, int);
        CalcFactorTable table;
        std::vector<Expectation> expect;
    };
    const std::string fe = RegionOf(26), cu = RegionOf(29), pb = RegionOf(82);
    const Case cases[] = {
        {"low-Pb factors act below 1 % only",
         &CCalculationModule::SetLowPbSolderFactors,
         {{fe, {2.0, 0.0}}, {pb, {2.0, 0.0}}},
         {{26, [](const auto& p) { return 2.0 * p.at(26); }}, {82, [](const auto& p) { return p.at(82); }}}},
        {"surface factor and offset",
         &CCalculationModule::SetSurfaceCaliFactors,
         {{cu, {0.9, 0.5}}},
         {{29, [](const auto& p) { return 0.9 * p.at(29) + 0.5; }}, {30, [](const auto& p) { return p.at(30); }}}},
        {"a factor of 0 is no correction",
         &CCalculationModule::SetSurfaceCaliFactors,
         {{cu, {0.0, 0.5}}},
         {{29, [](const auto& p) { return p.at(29); }}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOnEveryBeam(c.set, c.table);
        const std::map<int, double> read = Measure("Brass C360", 21);
        for (const Expectation& e : c.expect) EXPECT_NEAR(read.at(e.z), e.expected(plain), 1e-9 * plain.at(e.z)) << e.z;
        SetOnEveryBeam(c.set, {});
        EXPECT_NEAR(Measure("Brass C360", 21).at(29), plain.at(29), 1e-9 * plain.at(29)) << "back";
    }
}

TEST_F(PlasticsCorrectionsTest, TheClExponentialCorrectionFollowsTheSamplesChlorineAboveItsOffset) {
    const std::map<int, double> plain = Measure("PE RoHS", 31);
    ASSERT_GT(plain.count(17), 0u) << "the polymer's chlorine is read";
    ASSERT_GT(plain.count(82), 0u);
    const double chlorine = plain.at(17) / kPpmPerPercent;
    ASSERT_GT(chlorine, 0.2) << "about its certified 0.5 %";
    const std::string pb = RegionOf(82);
    struct Case {
        const char* name;
        CalcFactorTable table;
        double pbScale;
    };
    const Case cases[] = {
        {"from no chlorine up", {{pb, {0.2, 0.0}}}, std::exp(0.2 * chlorine)},
        {"above an offset of 0.1 %", {{pb, {0.2, 0.1}}}, std::exp(0.2 * (chlorine - 0.1))},
        {"the offset above the sample's chlorine", {{pb, {0.2, 5.0}}}, 1.0},
        {"chlorine does not correct itself", {{"17Ka", {0.2, 0.0}}}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOnEveryBeam(&CCalculationModule::SetClExponentialCorrectionFactors, c.table);
        const std::map<int, double> read = Measure("PE RoHS", 31);
        EXPECT_NEAR(read.at(82), c.pbScale * plain.at(82), 1e-9 * plain.at(82));
        EXPECT_NEAR(read.at(17), plain.at(17), 1e-9 * plain.at(17));
        SetOnEveryBeam(&CCalculationModule::SetClExponentialCorrectionFactors, {});
        EXPECT_NEAR(Measure("PE RoHS", 31).at(82), plain.at(82), 1e-9 * plain.at(82)) << "back";
    }
}

TEST_F(SoilCorrectionsTest, AComptonNormalisedCalibrationReadsTheSoilsCertifiedStrontiumWithAnotherSeed) {
    const std::map<int, double> plain = Measure("Soil SL-1", 41);
    ASSERT_GT(plain.count(38), 0u);
    const std::string sr = RegionOf(38);
    // Factor 1, offset 0: the reading is the ratio of strontium's net rate to the Compton rate.
    SetOnEveryBeam(&CCalculationModule::SetComptonFactors, {{sr, {1.0, 0.0}}});
    const std::map<int, double> unit = Measure("Soil SL-1", 41);
    const double ratio = unit.at(38) / kPpmPerPercent;
    ASSERT_GT(ratio, 0.0);
    EXPECT_NEAR(unit.at(26), plain.at(26), 1e-9 * plain.at(26)) << "iron keeps its FP reading";
    // Linear in factor and offset.
    SetOnEveryBeam(&CCalculationModule::SetComptonFactors, {{sr, {2.5, 0.01}}});
    EXPECT_NEAR(Measure("Soil SL-1", 41).at(38) / kPpmPerPercent, 2.5 * ratio + 0.01, 1e-9 * ratio);
    // Calibrated on this test to the certified value, another test of the soil reads it within
    // its counting error.
    const sim::ReferenceSample* soil = sim::ReferenceSampleSet::Shipped().Find("Soil SL-1");
    ASSERT_NE(soil, nullptr);
    double certified = 0.0;  // percent
    for (const sim::ElementFraction& e : soil->elements)
        if (e.z == 38) certified = e.massFraction * 100.0;
    ASSERT_GT(certified, 0.0);
    SetOnEveryBeam(&CCalculationModule::SetComptonFactors, {{sr, {certified / ratio, 0.0}}});
    EXPECT_NEAR(Measure("Soil SL-1", 42).at(38), certified * kPpmPerPercent, 0.1 * certified * kPpmPerPercent);
    SetOnEveryBeam(&CCalculationModule::SetComptonFactors, {});
    EXPECT_NEAR(Measure("Soil SL-1", 41).at(38), plain.at(38), 1e-9 * plain.at(38)) << "back";
}

TEST_F(MethodCorrectionsTest, TheIntegrationIntervalSetsTheFpGridAndCachedPureRatesFollowIt) {
    CCalcRCSherman* routine = Live()->GetBeamConfig()[0].GetShermanRoutine();
    ASSERT_NE(routine, nullptr);
    ASSERT_EQ(routine->GetIntegrationInterval(), 10);
    ASSERT_TRUE(routine->GetUsePureRateCaching());
    auto measureWith = [&](int interval, bool caching) {
        for (const CCalcBeamConfig& beam : Live()->GetBeamConfig())
            if (CCalcRCSherman* r = beam.GetShermanRoutine()) {
                r->SetIntegrationInterval(interval);
                r->SetUsePureRateCaching(caching);
            }
        EXPECT_TRUE(Live()->SaveFile());
        return Measure("SS 316", 51).at(24);
    };
    const double shipped = measureWith(10, true);
    // A grid ten times finer (5 eV) reads as the shipped one does; bins of 0.5 keV integrate
    // the continuum across the absorption edges coarsely and read measurably apart.
    const double fine = measureWith(1, true), coarse = measureWith(100, true);
    EXPECT_LT(std::fabs(fine / shipped - 1.0), 1e-3);
    EXPECT_GT(std::fabs(coarse / shipped - 1.0), 0.05);
    // Outside 1 to 200 the shipped grid holds.
    EXPECT_NEAR(measureWith(0, true), shipped, 1e-9 * shipped);
    // Caching changes no number: uncached pure rates read the same, and the rates cached on one
    // grid are not taken for another.
    EXPECT_NEAR(measureWith(100, false), coarse, 1e-9 * coarse);
    EXPECT_NEAR(measureWith(10, true), shipped, 1e-9 * shipped) << "back";
    EXPECT_NEAR(measureWith(10, false), shipped, 1e-9 * shipped);
}

TEST_F(MethodCorrectionsTest, TheFactorCalculationRefusesAnotherModesMethodAndWritesNothing) {
    CCalculationModule calc;
    const std::filesystem::path file = context_->DataFolder() / "Other.ini";
    calc.SetSettingsFile(file);
    ASSERT_TRUE(calc.LoadMode(mode_.Get(), true, false, true));
    std::filesystem::remove(file);
    CFactorSetProcedure procedure;
    EXPECT_FALSE(procedure.CalcFactors(&calc, plat::FromUtf8(file.string()), kModeSoil, true, 2, true, false, false));
    EXPECT_EQ(procedure.GetCalcFactorsError(), u"The method loaded is of mode 5, not of mode 7");
    EXPECT_FALSE(std::filesystem::exists(file));
}

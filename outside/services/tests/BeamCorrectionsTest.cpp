// The mode's own corrections as the corrections tab writes them (its numbered values), measured
// through the engine: the alloy-plus mode's Si-W and S-Mo beam corrections, the rational
// function and the FP deconvolution switch; each reading moves as its value says, comes back
// when it is reverted, and modes the value is not theirs stay as they are.
#include "MethodMeasurementFixture.h"
#include "calc/CalibrationModule.h"
#include "calc/RegionsTableData.h"
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <cmath>

namespace {

constexpr int kSi = 14, kS = 16, kMo = 42, kW = 74;

// Mode values as the tab writes them: the edits as 32-bit floats, the combo and check boxes as ints.
void WriteFloat(QelMode& mode, int index, float value) {
    plat::Variant v;
    v.vt = plat::VT_R4;
    v.fltVal = value;
    ASSERT_TRUE(plat::Succeeded(mode.SetIndexedValue(index, v)));
}
void WriteInt(QelMode& mode, int index, int value) {
    plat::Variant v;
    v.vt = plat::VT_INT;
    v.intVal = value;
    ASSERT_TRUE(plat::Succeeded(mode.SetIndexedValue(index, v)));
}

class BeamCorrectionsTest : public MethodMeasurementTest {
protected:
    int TestMode() const override { return kModeAlloyPlus; }
    // Tungsten measured on the first beam by its L-alpha line, as the region-table page adds it.
    void MeasureTungsten() {
        CCalRegionsTableLibrary& library = *Calibration()->GetRegionsTableLibrary();
        const std::u16string name = library.GetSelectedRegionsTableName(TestMode(), 1);
        QelRegionsTableData rows;
        ASSERT_TRUE(library.GetRegionTableData(name, rows));
        for (std::uint16_t i = 0; i < rows.GetRegionCount(); ++i)
            if (rows.GetRegionElement(i) == kW) return;
        ASSERT_TRUE(rows.AddRegion(kW, 8.25f, 8.50f, kLineLa, 0, 0, 0));
        ASSERT_TRUE(library.UpdateRegionTableData(name, rows)) << plat::ToUtf8(library.LastError());
        ASSERT_TRUE(library.Save());
    }
    static std::string Percent(const std::map<int, double>& read, int z) {
        return read.count(z) ? std::to_string(read.at(z)) : "none";
    }
};

// Tool-steel-like standards: W and Mo with Si and S, and the same without Si and S.
const std::map<int, double> kWMoSteel = {{26, 81.45}, {74, 6.0}, {42, 5.0}, {24, 4.0}, {23, 2.0},
                                          {14, 0.35}, {16, 0.30}, {25, 0.3}, {28, 0.3}};
const std::map<int, double> kWMoBlank = {{26, 87.0}, {74, 6.0}, {42, 5.0}, {24, 2.0}};
const std::map<int, double> kNiMoW = {{28, 57.3}, {42, 16.0}, {24, 15.5}, {26, 5.5}, {74, 4.0}, {27, 1.5}, {14, 0.1}, {16, 0.1}};

}  // namespace

// Si and S of the alloy-plus mode are read from its third beam (beam index 2): "Луч 2" acts on
// them there, "Луч 1" once the element configuration takes them from the second beam. Each
// factor takes its interferer's reading times the factor off the analyte's (percent per percent).
TEST_F(BeamCorrectionsTest, SiWAndSMoFactorsTakeTheInterferersShareOffTheBeamTheyAreReadFrom) {
    MeasureTungsten();
    const std::string sample = Standard("WMoSteel", kWMoSteel);
    const std::map<int, double> plain = Measure(sample, 7);
    for (int z : {kSi, kS, kMo, kW}) ASSERT_GT(plain.count(z), 0u) << z;
    // With W measured the FP model separates its M lines from Si and Mo's L lines from S: the
    // readings hold without a factor.
    EXPECT_NEAR(plain.at(kSi), 0.35, 0.15);
    EXPECT_NEAR(plain.at(kS), 0.30, 0.15);
    const double siW = static_cast<double>(0.05f), sMo = static_cast<double>(0.02f);
    struct Case {
        const char* name;
        int index;
        float value;
        double si, s;  // the expected change of Si and S
    };
    const Case onBeam3[] = {
        {"Si-W beam 2 (index 1) does not reach Si from beam 3", 21, 0.05f, 0.0, 0.0},
        {"S-Mo beam 2 (index 1) does not reach S from beam 3", 19, 0.02f, 0.0, 0.0},
        {"Si-W beam 3 (index 2)", 22, 0.05f, -siW * plain.at(kW), 0.0},
        {"S-Mo beam 3 (index 2)", 20, 0.02f, 0.0, -sMo * plain.at(kMo)},
    };
    for (const Case& c : onBeam3) {
        SCOPED_TRACE(c.name);
        WriteFloat(*mode_.Get(), c.index, c.value);
        const std::map<int, double> read = Measure(sample, 7);
        EXPECT_NEAR(read.at(kSi), plain.at(kSi) + c.si, 1e-9);
        EXPECT_NEAR(read.at(kS), plain.at(kS) + c.s, 1e-9);
        EXPECT_NEAR(read.at(kW), plain.at(kW), 1e-9 * plain.at(kW));
        WriteFloat(*mode_.Get(), c.index, 0.0f);
        EXPECT_EQ(Measure(sample, 7), plain) << "back";
    }
    // Si and S from the second beam: now "Луч 1" acts and "Луч 2" does not.
    ASSERT_TRUE(Live()->SetBeamNRegionsUsedInFP(1, {"14Ka", "16Ka"}));
    ASSERT_TRUE(Live()->SaveFile());
    const std::map<int, double> fromBeam2 = Measure(sample, 7);
    WriteFloat(*mode_.Get(), 22, 0.05f);
    WriteFloat(*mode_.Get(), 20, 0.02f);
    EXPECT_EQ(Measure(sample, 7), fromBeam2) << "the third beam's factors";
    WriteFloat(*mode_.Get(), 21, 0.05f);
    WriteFloat(*mode_.Get(), 19, 0.02f);
    const std::map<int, double> corrected = Measure(sample, 7);
    EXPECT_NEAR(corrected.at(kSi), fromBeam2.at(kSi) - siW * fromBeam2.at(kW), 1e-9);
    EXPECT_NEAR(corrected.at(kS), fromBeam2.at(kS) - sMo * fromBeam2.at(kMo), 1e-9);
}

// "ФП инф.свертка" off separates overlapping lines with the pure elements' line ratios. In
// brass that is plainly wrong: Cu absorbs Zn K-beta (above its K edge) but not Zn K-alpha, so
// the pure zinc's K-beta share, taken off the W L-beta1 region (the table's region beside Zn
// K-beta, where Au L-alpha lies too), leaves a large negative tungsten; on, the sample's line
// ratios read neither tungsten nor gold. A method without the value keeps the FP separation.
TEST_F(BeamCorrectionsTest, FpDeconvolutionSeparatesOverlapsWithTheSamplesLineRatios) {
    const std::map<int, double> shipped = Measure("Brass C360", 3);
    for (int z : {kW, 79}) {
        ASSERT_GT(shipped.count(z), 0u) << z;
        EXPECT_LT(std::fabs(shipped.at(z)), 0.5) << z;
    }
    WriteInt(*mode_.Get(), 24, 0);
    const std::map<int, double> off = Measure("Brass C360", 3);
    EXPECT_LT(off.at(kW), -2.0) << "the pure zinc's K-beta over-subtracted";
    EXPECT_GT(std::fabs(off.at(82) - 3.0), std::fabs(shipped.at(82) - 3.0)) << "Pb, under As and Zn lines";
    WriteInt(*mode_.Get(), 24, 1);
    EXPECT_EQ(Measure("Brass C360", 3), shipped) << "back";
}

// The rational function in place of the FP iteration reads the main elements within a few
// percent of the certified values, as influence coefficients from binaries do (no third-element
// enhancement), but not exactly as the FP does; for the first estimate only it leaves the readings of a method without per-base
// tables or dilutions (where the first estimate decides nothing) exactly as they were.
TEST_F(BeamCorrectionsTest, RationalFunctionAlwaysOrForTheFirstEstimate) {
    const std::map<std::string, std::map<int, double>> certified = {
        {"SS 316", {{26, 65.85}, {24, 17.0}, {28, 12.0}, {42, 2.5}}},
        {"Inconel 625", {{28, 61.0}, {24, 21.5}, {42, 9.0}, {41, 3.6}}},
    };
    for (const auto& [sample, composition] : certified) {
        SCOPED_TRACE(sample);
        WriteInt(*mode_.Get(), 18, 0);
        const std::map<int, double> fp = Measure(sample, 11);
        WriteInt(*mode_.Get(), 18, 1);
        EXPECT_EQ(Measure(sample, 11), fp) << "first estimate only";
        WriteInt(*mode_.Get(), 18, 2);
        const std::map<int, double> rational = Measure(sample, 11);
        EXPECT_NE(rational, fp) << "the FP iteration's readings";
        for (const auto& [z, percent] : composition) EXPECT_NEAR(rational.at(z), percent, 0.04 * percent) << z;
        WriteInt(*mode_.Get(), 18, 0);
        EXPECT_EQ(Measure(sample, 11), fp) << "back";
    }
}

class AlloyModeCorrectionsTest : public BeamCorrectionsTest {
    int TestMode() const override { return kModeAlloy; }
};
class SoilModeCorrectionsTest : public BeamCorrectionsTest {
    int TestMode() const override { return kModeSoil; }
};

// The beam corrections and the Mg switch belong to the alloy-plus mode, the rational function to
// modes 4, 5, 15 and 16: elsewhere their values change nothing. The FP deconvolution is every
// mode's.
TEST_F(AlloyModeCorrectionsTest, BeamCorrectionsAreTheAlloyPlusModesOnly) {
    const std::map<int, double> plain = Measure("SS 316", 4);
    for (int index : {19, 20, 21, 22}) WriteFloat(*mode_.Get(), index, 0.5f);
    WriteInt(*mode_.Get(), 23, 1);
    EXPECT_EQ(Measure("SS 316", 4), plain);
    WriteInt(*mode_.Get(), 18, 2);
    EXPECT_NE(Measure("SS 316", 4), plain) << "the rational function is the alloy mode's too";
}

TEST_F(SoilModeCorrectionsTest, RationalFunctionIsNotTheSoilModes) {
    const std::map<int, double> plain = Measure("Soil SL-1", 4);
    WriteInt(*mode_.Get(), 18, 2);
    for (int index : {19, 20, 21, 22}) WriteFloat(*mode_.Get(), index, 0.5f);
    EXPECT_EQ(Measure("Soil SL-1", 4), plain);
    WriteInt(*mode_.Get(), 24, 0);
    EXPECT_NE(Measure("Soil SL-1", 4), plain) << "the FP deconvolution is every mode's";
}

// Tungsten in the alloy-plus mode's shipped tables: measured by its L-beta1 line on the beam that
// reads the heavy elements, so a tungsten-bearing alloy reads its W, and its M and L lines no longer read as
// Si, Au, Hg or as a loss of Fe, Cu and Zn.
#include "MethodMeasurementFixture.h"
#include "ShippedRegions.h"
#include "calc/ElementLines.h"
#include "calc/RegionsTableData.h"
#include "calc/SensitivityCalibration.h"
#include "platform/Text.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>

namespace {

constexpr int kSi = 14, kW = 74, kAu = 79, kHg = 80;

// A T1-type high-speed steel and a Ni-Cr-Mo-W alloy of the hastelloy kind.
const std::map<int, double> kHighSpeedSteel = {{26, 75.6}, {74, 18.0}, {24, 4.1}, {23, 1.1},
                                               {14, 0.30}, {25, 0.30}, {28, 0.2}, {42, 0.4}};
const std::map<int, double> kNiCrMoW = {{28, 58.4}, {24, 21.2}, {42, 13.4}, {74, 3.1}, {26, 3.0}, {27, 0.9}};

class ShippedTungstenTest : public MethodMeasurementTest {
protected:
    int TestMode() const override { return kModeAlloyPlus; }
};

std::string Show(const std::map<int, double>& read) {
    std::string s;
    for (const auto& [z, p] : read) s += CElementLines::Symbol(z) + "=" + std::to_string(p) + " ";
    return s;
}

// The tungsten alloys read their majors (10 % and more) within 2 % of their value, their other
// elements of 1 % and more within 0.2 %, no Si they lack (the third beam reads Si), and Au and
// Hg within 0.3 % of none: W's L-beta lines lie under Au and Hg L-alpha, and what the pure W's
// line ratios leave there is about a hundredth of the W (unmeasured, 6 % W read 3 % Au).
void ExpectReads(const std::map<int, double>& read, const std::map<int, double>& certified) {
    SCOPED_TRACE(Show(read));
    for (const auto& [z, percent] : certified) {
        ASSERT_TRUE(read.count(z)) << CElementLines::Symbol(z);
        if (percent >= 10.0) {
            EXPECT_NEAR(read.at(z), percent, 0.02 * percent) << CElementLines::Symbol(z);
        } else if (percent >= 1.0) {
            EXPECT_NEAR(read.at(z), percent, 0.2) << CElementLines::Symbol(z);
        }
    }
    for (int z : {kAu, kHg}) {
        ASSERT_TRUE(read.count(z)) << CElementLines::Symbol(z);
        EXPECT_LT(std::fabs(read.at(z)), 0.3) << CElementLines::Symbol(z);
    }
    const double si = certified.count(kSi) ? certified.at(kSi) : 0.0;
    EXPECT_NEAR(read.at(kSi), si, 0.15) << "Si";
}

}  // namespace

// Both alloy modes, where their element list names W, measure it beyond the calibration's
// elements; no other mode does.
TEST(ModeElementsBeyondCalibration, TungstenWhereTheAlloyPlusModeListsIt) {
    const struct {
        int mode;
        const char16_t* list;
        std::vector<int> expected;
    } cases[] = {
        {kModeAlloyPlus, u"Ti;V;Cr;Mn;Fe;Co;Ni;Cu;Zn;Nb;Mo;Sn;W;Pb;", {kW}},
        {kModeAlloyPlus, u"Cl, Cr ,Br;Cd;Hg;Pb", {}},
        {kModeAlloyPlus, u"W", {kW}},
        {kModeAlloyPlus, u"Wb;Ws;", {}},
        {kModeAlloyPlus, u"", {}},
        {kModeAlloy, u"Ti;V;Cr;Mn;Fe;Co;Ni;Cu;Zn;Nb;Mo;Sn;W;Pb;", {kW}},
        {40, u"Ti;V;Cr;Mn;Fe;Co;Ni;Cu;Zn;Nb;Mo;Sn;W;Pb;", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ModeElementsBeyondCalibration(c.mode, c.list), c.expected) << plat::ToUtf8(c.list);
}

// The alloy-plus mode's 40 kV beam measures W by L-beta1 within +-1 FWHM, as the other regions
// (its L-alpha lies under Ni K-beta), and Au, whose L-alpha lies on W L-beta1, by its own L-beta1.
TEST_F(ShippedTungstenTest, TheFirstBeamsTableHoldsTungstenAndGoldByLBeta) {
    CCalRegionsTableLibrary& library = *Calibration()->GetRegionsTableLibrary();
    QelRegionsTableData rows;
    ASSERT_TRUE(library.GetRegionTableData(library.GetSelectedRegionsTableName(TestMode(), 1), rows));
    const CSensitivityCalibration widths(sim::SpectrumSynthesizer().Detector().fwhmAtMnKaKeV);
    for (const auto& [z, energy] : {std::pair{kW, 9.672}, std::pair{kAu, 11.442}}) {
        int found = 0;
        for (std::uint16_t i = 0; i < rows.GetRegionCount(); ++i) {
            if (rows.GetRegionElement(i) != z) continue;
            ++found;
            EXPECT_NEAR(rows.GetRegionMin(i), energy - widths.FwhmAt(energy), 2e-3) << CElementLines::Symbol(z);
            EXPECT_NEAR(rows.GetRegionMax(i), energy + widths.FwhmAt(energy), 2e-3) << CElementLines::Symbol(z);
            EXPECT_EQ(rows.GetRegionLineType(i), kLineLb) << CElementLines::Symbol(z);
        }
        EXPECT_EQ(found, 1) << CElementLines::Symbol(z);
    }
}

TEST_F(ShippedTungstenTest, TungstenAlloysReadTheirWAndNoFalseSiAuOrHg) {
    ExpectReads(Measure(Standard("T1", kHighSpeedSteel), 5), kHighSpeedSteel);
    ExpectReads(Measure(Standard("NiCrMoW", kNiCrMoW), 9), kNiCrMoW);
}

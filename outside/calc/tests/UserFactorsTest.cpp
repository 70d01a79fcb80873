// User-factor sets of the calculation module: the three stores, their default sets, the file and
// the factor a current set gives an element.
#include "FixtureFiles.h"
#include "calc/CalculationModule.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace {


TEST(CalcUserFactorsTest, TheThreeStoresAreApartAndEachKeepsItsCurrentSet) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    EXPECT_EQ(calc.GetNumberOfExposure(), 2) << "the combining beam is no exposure";
    // Each factor is a pair of slope and offset under a region name made of atomic number and
    // line. Set B is given second and has other values, so a mix-up with the first set would show.
    const CalcUserFactorSets sample = {{u"A", {{u"24Ka", {1.05, 0.0}}}}, {u"B", {{u"24Ka", {0.5, 3.0}}}}};
    const CalcUserFactorSets beam1 = {{u"C", {{u"26Ka", {2.0, 0.0}}}}};
    const CalcUserFactorSets base = {{u"D", {{u"79La", {1.1, 0.0}}}}};
    // The index -1 addresses the sample store, while an index from 0 upwards picks a beam's own
    // store.
    ASSERT_TRUE(calc.SetUserFactor(sample, u"B", -1));
    ASSERT_TRUE(calc.SetUserFactor(beam1, u"C", 1));
    ASSERT_TRUE(calc.SetBaseSpecificUserFactors(base, u"D", 0, CCalculationModule::kBaseSpecificDataId));
    // The getters return the sets and write the name of the current one here.
    std::u16string name;
    EXPECT_EQ(calc.GetUserFactor(name, -1), sample);
    EXPECT_EQ(name, u"B");
    EXPECT_EQ(calc.GetUserFactor(name, 1), beam1);
    EXPECT_EQ(name, u"C");
    // Beam 0 was given no sets. The name must be overwritten with an empty one and not keep the
    // "C" of the call before.
    EXPECT_TRUE(calc.GetUserFactor(name, 0).empty());
    EXPECT_EQ(name, u"");
    // Stored under the named constant and read back with 26, so the two must be the same id.
    EXPECT_EQ(calc.GetBaseSpecificUserFactors(name, 0, 26), base);
    EXPECT_EQ(name, u"D");
    EXPECT_TRUE(calc.GetBaseSpecificUserFactors(name, 0, 25).empty()) << "another data id has no sets";
    EXPECT_FALSE(calc.SetBaseSpecificUserFactors(base, u"D", 0, 25));

    std::pair<double, double> factor;
    // Element 24 finds region 24Ka in current set B, which gives slope 0.5 and offset 3.0; set A
    // would give 1.05 and 0.0.
    ASSERT_TRUE(calc.CurrentUserFactorOf(CCalculationModule::UserFactorStore::Sample, -1, 24, factor));
    EXPECT_EQ(factor, std::make_pair(0.5, 3.0)) << "the current set, not the first";
    // No sample set has a region of element 26. That beam 1 has one must not matter here.
    EXPECT_FALSE(calc.CurrentUserFactorOf(CCalculationModule::UserFactorStore::Sample, -1, 26, factor));
    EXPECT_TRUE(calc.CurrentUserFactorOf(CCalculationModule::UserFactorStore::PerBeam, 1, 26, factor));
    EXPECT_FALSE(calc.CurrentUserFactorOf(CCalculationModule::UserFactorStore::PerBeam, 0, 26, factor));
    // A current name that matches none of the sets is accepted when stored and only has its effect
    // when a factor is asked for.
    ASSERT_TRUE(calc.SetUserFactor(sample, u"gone", -1));
    EXPECT_FALSE(calc.CurrentUserFactorOf(CCalculationModule::UserFactorStore::Sample, -1, 24, factor))
        << "a current name without its set applies nothing";
}

TEST(CalcUserFactorsTest, ValuesThatAreNoNumbersAndNamesTheFileCannotHoldAreRefused) {
    CCalculationModule calc;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const CalcUserFactorSets good = {{u"A", {{u"24Ka", {1.0, 0.0}}}}};
    ASSERT_TRUE(calc.SetUserFactor(good, u"A", -1));
    // In order: a slope that is no number, an infinite offset, a region name with a colon and an
    // empty region name. The colon is barred only for regions; a later test uses one in a set
    // name.
    const CalcUserFactorSets bad[] = {
        {{u"A", {{u"24Ka", {nan, 0.0}}}}},
        {{u"A", {{u"24Ka", {1.0, inf}}}}},
        {{u"A", {{u"24:Ka", {1.0, 0.0}}}}},
        {{u"A", {{u"", {1.0, 0.0}}}}},
    };
    for (const CalcUserFactorSets& sets : bad) {
        // Both setters must apply the same checks.
        EXPECT_FALSE(calc.SetUserFactor(sets, u"A", -1));
        EXPECT_FALSE(calc.SetBaseSpecificUserFactors(sets, u"A", 0, 26));
    }
    std::u16string name;
    // The good set was stored first, so this shows that the values are checked before anything is
    // replaced.
    EXPECT_EQ(calc.GetUserFactor(name, -1), good) << "a refused set changes nothing";
}

TEST(CalcUserFactorsTest, DefaultSetsHoldEveryRegionOfTheirBeamWithSlopeOneAndOffsetZero) {
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    calc.AddSampleResultUserFactor();
    calc.AddPerBeamResultUserFactor(1);
    calc.AddBaseSpecificSampleResultUserFactor();
    // Starts with a text that is not empty, so the check below proves that the getter wrote the
    // name.
    std::u16string name = u"x";
    const CalcUserFactorSets sample = calc.GetUserFactor(name, -1);
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_EQ(name, u"");
    // The default set is stored under the empty name, which is also the current name. at() throws
    // if it is absent, and that fails the test.
    const CalcUserFactorSet& set = sample.at(u"");
    EXPECT_EQ(set.size(), calc.GetBeamConfig().back().GetRegionEnergyOrder().size()) << "the combining beam's regions";
    // Region names are plain ASCII, so copying them character by character is enough for the
    // message.
    for (const auto& [region, factor] : set) EXPECT_EQ(factor, std::make_pair(1.0, 0.0)) << std::string(region.begin(), region.end());
    // A per-beam default follows the regions of its own beam, here beam 1, and not those of the
    // combining beam.
    EXPECT_EQ(calc.GetUserFactor(name, 1).at(u"").size(), calc.GetBeamConfig()[1].GetRegionEnergyOrder().size());
    EXPECT_EQ(calc.GetBaseSpecificUserFactors(name, 0, 26).size(), 1u);
}

TEST(CalcUserFactorsTest, ThePreciousMetalMethodMeasuresTheBaseSpecificRegions) {
    CCalculationModule calc;
    // Set before the method is loaded, so the beam read below was set up with the flag in force.
    calc.SetPreciousMetalMethod(true);
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}}));
    const std::vector<std::string> order = calc.GetBeamConfig().front().GetRegionEnergyOrder();
    // Each region the base-specific factors can refer to must be measured by the beam, or its
    // factor would have nothing to act on.
    for (const std::string& region : CCalculationModule::BaseSpecificRegions())
        EXPECT_NE(std::find(order.begin(), order.end(), region), order.end()) << region;
    EXPECT_EQ(std::find(order.begin(), order.end(), "47La"), order.end()) << "silver is measured by its Ka line";
    // The counterpart without the flag: gold's La region is missing, which shows that the flag
    // brings it in.
    CCalculationModule plain;
    ASSERT_TRUE(plain.LoadActiveMethod({{40, "Cu"}}));
    const std::vector<std::string> usual = plain.GetBeamConfig().front().GetRegionEnergyOrder();
    EXPECT_EQ(std::find(usual.begin(), usual.end(), "79La"), usual.end());
}

TEST(CalcUserFactorsTest, SetsOutliveARestartAndAnAlModeChangeAndNamesOfAnyTextSurviveTheFile) {
    const std::filesystem::path folder = FixtureFolder("calc", "user-factors");
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    calc.SetSettingsFile(folder / "Mode5-1.ini");
    // The second name holds an equals sign, semicolon, dot, colon, slash, blank and Cyrillic
    // letters, any of which could break a line-based file. 0.1 + 0.2 is 0.30000000000000004 as a
    // double and comes back equal only if it is written with all 17 digits.
    const CalcUserFactorSets sample = {{u"", {{u"24Ka", {1.0, 0.0}}}},
                                       {u"Сплав=1; a.b:c/d", {{u"24Ka", {1.05, -2.5}}, {u"26Ka", {0.1 + 0.2, 0.0}}}}};
    const CalcUserFactorSets beam = {{u"P", {{u"26Ka", {3.0, 4.0}}}}};
    ASSERT_TRUE(calc.SetUserFactor(sample, u"Сплав=1; a.b:c/d", -1));
    ASSERT_TRUE(calc.SetUserFactor(beam, u"P", 1));
    // The current name is empty although the only set is called P; this mismatch has to survive
    // the file as well.
    ASSERT_TRUE(calc.SetBaseSpecificUserFactors(beam, u"", 0, 26));
    calc.SetAlMode(false);
    std::u16string name;
    EXPECT_EQ(calc.GetUserFactor(name, -1), sample) << "a change of the Al mode keeps the sets";
    ASSERT_TRUE(calc.SaveFile());

    // A new module stands in for the restart. It shares nothing with the first one but the file.
    CCalculationModule loaded;
    ASSERT_TRUE(loaded.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    loaded.SetSettingsFile(calc.SettingsFile());
    ASSERT_TRUE(loaded.LoadFile());
    EXPECT_EQ(loaded.GetUserFactor(name, -1), sample) << "exact numbers";
    EXPECT_EQ(name, u"Сплав=1; a.b:c/d");
    EXPECT_EQ(loaded.GetUserFactor(name, 1), beam);
    EXPECT_EQ(loaded.GetBaseSpecificUserFactors(name, 0, 26), beam);
    EXPECT_EQ(name, u"");

    // A damaged line refuses the file and keeps what the module holds.
    std::string damaged = Bytes(calc.SettingsFile());
    // If the key were not in the file, nothing would be damaged and the refusal below would prove
    // nothing, hence the assertion that follows.
    const std::size_t at = damaged.find("UserFactorSet.");
    ASSERT_NE(at, std::string::npos);
    // Puts two letters directly after the equals sign of the first such line, so its value can no
    // longer be read.
    damaged.insert(damaged.find('=', at) + 1, "zz");
    // The temporary stream closes at the end of the statement, so the damaged text is on disk
    // before it is loaded.
    std::ofstream(calc.SettingsFile()) << damaged;
    // The load must not replace anything until the whole file has proved readable; otherwise the
    // sets checked next would be lost or half changed.
    EXPECT_FALSE(loaded.LoadFile());
    EXPECT_EQ(loaded.GetUserFactor(name, -1), sample);
}

} // namespace

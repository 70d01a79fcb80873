// A fresh installation: the region tables, one per beam of every mode holding the regions the
// mode's calculation measures on that beam, offered for the beam and written once; the alloy
// mode's factor-set calibration.
#include "TestContext.h"
#include "calc/CalRegionsTableLibrary.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include <algorithm>
#include <fstream>
#include <set>

namespace {

// Checks what a new installation provides for calibration, reached through the engine's
// calibration module: the region tables and their file, the alloy mode's procedures, and the anode
// used by the Sherman routines. The tables are judged against the calculation, which loads each
// mode's method and tells which elements it measures on each beam. Two further tests change or
// damage the library file and look at what the library makes of it when it is opened.
class FreshInstallationTest : public ServicesTest {
protected:
    // Ask for it again after a Reopen instead of keeping the pointer, as the test of deleted
    // tables does.
    CCalibrationModule* Module() {
        return static_cast<CCalibrationModule*>(Get<QelEngine>(kQelEngineId)->GetCalibrationModule());
    }
    std::filesystem::path LibraryFile() const { return folder_ / "settings" / CCalRegionsTableLibrary::kFileName; }
};

TEST_F(FreshInstallationTest, EachEnabledBeamOffersATableOfTheRegionsItsCalculationMeasures) {
    CCalRegionsTableLibrary* library = Module()->GetRegionsTableLibrary();
    ASSERT_TRUE(std::filesystem::exists(LibraryFile()));
    auto modes = Get<QelModeManager>(kQelModeManagerId);
    std::vector<int> ids;
    ASSERT_EQ(modes->GetAllModes(ids), plat::S_OK);
    int checkedBeams = 0;
    for (int modeId : ids) {
        QelPtr<QelMode> mode;
        ASSERT_EQ(modes->GetMode(mode.Out(), modeId), plat::S_OK);
        // The reference: the mode's method as the calculation loads it, beam by beam.
        CCalculationModule calc;
        // These two settings are given before the method is loaded, so that it is loaded for this
        // mode and not for the defaults.
        calc.SetAlMode(mode->GetAlMode(0));
        calc.SetPreciousMetalMethod(mode->GetModeValue(60) != 0);
        // A mode without a loadable method has no reference to compare with and is passed over;
        // the count of beams at the end keeps the test from passing on nothing.
        if (!calc.LoadActiveMethod(CCalculationModule::EnabledBeamsOf(mode.Get()))) continue;
        // Counts enabled beams from 0, while b is the mode's own beam number from 1. With beams 1
        // and 3 enabled and 2 off, beam 3 is compared with the calculation's table 1.
        int index = 0;
        for (int b = 1; b <= mode->GetBeamCount(); ++b) {
            const QelBeamRecord* beam = mode->GetBeam(b);
            if (!beam || !beam->enabled) continue;
            std::vector<std::u16string> names;
            library->GetPotentialRegionsTables(modeId, b, names);
            ASSERT_EQ(names.size(), 1u) << modeId << "/" << b;
            EXPECT_EQ(library->GetSelectedRegionsTableName(modeId, b), names[0]);
            QelRegionsTableData table;
            ASSERT_TRUE(library->GetRegionTableData(names[0], table));
            // Sets, because an element may have several regions in a table and their order does
            // not matter here; what must agree is which elements occur.
            std::set<int> shipped, measured;
            for (std::uint16_t r = 0; r < table.GetRegionCount(); ++r) {
                shipped.insert(table.GetRegionElement(r));
                // The page's own derivation reads the stored line from the window.
                EXPECT_EQ(Module()->GetLineType(table.GetRegionElement(r), table.GetRegionMin(r), table.GetRegionMax(r)),
                          table.GetRegionLineType(r))
                    << modeId << "/" << b << " element " << table.GetRegionElement(r);
            }
            // The calculation names its elements by symbol, the shipped table by atomic number, so
            // the symbols are converted first.
            for (const CalcRegion& region : calc.GetRegionTable(index)->Regions())
                measured.insert(CElementLines::AtomicNumber(region.element));
            EXPECT_EQ(shipped, measured) << modeId << "/" << b;
            // Two empty sets would be equal, so this is checked separately.
            EXPECT_FALSE(shipped.empty()) << modeId << "/" << b;
            ++index;
            ++checkedBeams;
        }
    }
    EXPECT_GT(checkedBeams, 5);
}

TEST_F(FreshInstallationTest, TheTablesAreShippedOnceAndWhatTheUserChangedStays) {
    CCalRegionsTableLibrary* library = Module()->GetRegionsTableLibrary();
    std::vector<std::u16string> names;
    library->GetAllRegionsTables(names);
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(library->DeleteRegionsTable(names.front()));
    // The deletion has to be in the file before Reopen, since the library is read again from
    // there.
    ASSERT_TRUE(library->Save());
    Reopen();
    std::vector<std::u16string> after;
    Module()->GetRegionsTableLibrary()->GetAllRegionsTables(after);
    // One fewer than before: neither the deleted table nor any other was added at the second
    // start.
    EXPECT_EQ(after.size(), names.size() - 1);
    EXPECT_EQ(std::find(after.begin(), after.end(), names.front()), after.end()) << "a deleted table is not made again";
}

TEST_F(FreshInstallationTest, ADamagedLibraryIsNeitherReplacedNorAddedTo) {
    // The damaged file is put in place before the library is first asked for, so it is what the
    // library finds on opening. The folder may not exist yet at that point.
    std::filesystem::create_directories(LibraryFile().parent_path());
    { std::ofstream(LibraryFile(), std::ios::binary) << "Quelva region tables\t1\ntable\tSteel\n"; }
    CCalRegionsTableLibrary* library = Module()->GetRegionsTableLibrary();
    EXPECT_TRUE(library->IsRefused());
    // Written and read in binary, so the comparison is byte for byte and line ends are not
    // translated.
    std::ifstream in(LibraryFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Quelva region tables\t1\ntable\tSteel\n");
}

TEST_F(FreshInstallationTest, TheAlloyModeHasItsFactorSetCalibrationAndItsProcedures) {
    QelPtr<QelMode> alloy;
    ASSERT_EQ(Get<QelModeManager>(kQelModeManagerId)->GetMode(alloy.Out(), kModeAlloy), plat::S_OK);
    EXPECT_NE(alloy->GetModeValue(39), 0) << "the factor calculation is offered for the shipped factor-set procedure";
    // The procedures are looked up by their exact names, so renaming a shipped one breaks this
    // test.
    CCalibrationProcedureLibrary* procedures = Module()->GetCalibrationProcedureLibrary();
    EXPECT_NE(procedures->GetFactorSetProcedure(u"5-Factors"), nullptr);
    EXPECT_NE(procedures->GetPureProcedure(u"5-Pure"), nullptr);
}

TEST_F(FreshInstallationTest, TheShippedShermanRoutinesNameTheTubesAnode) {
    ASSERT_TRUE(Get<QelMeasurementEngine>(kQelMeasurementEngineId));
    QelPtr<QelMode> alloy;
    ASSERT_EQ(Get<QelModeManager>(kQelModeManagerId)->GetMode(alloy.Out(), kModeAlloy), plat::S_OK);
    CCalculationModule calc;
    ASSERT_TRUE(calc.LoadActiveMethod(CCalculationModule::EnabledBeamsOf(alloy.Get())));
    // With two configurations, one of them extra, the loop still checks one beam; with fewer it
    // could check none.
    ASSERT_GE(calc.GetNumberOfBeamConfig(), 2);
    // The extra configuration, when there is one, is the last and is left out.
    for (int b = 0; b < calc.GetNumberOfBeamConfig() - (calc.GetExtraBeamConfig() ? 1 : 0); ++b) {
        const CCalcRCSherman* routine = calc.GetBeamConfig()[static_cast<std::size_t>(b)].GetShermanRoutine();
        ASSERT_NE(routine, nullptr) << b;
        EXPECT_EQ(routine->GetCoherentZ(), 45) << "the simulated tube is rhodium";
    }
}

}  // namespace

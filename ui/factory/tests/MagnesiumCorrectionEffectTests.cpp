// "Вкл. коррекцию Mg" on the corrections tab over the running simulated system, whose detector
// has a thick partial-collection layer: ticked, the alloy-plus mode's next test of an aluminium
// alloy reads its Mg with the detector's tail taken off (the tail had made it read low);
// unticked, the test reads exactly as before.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "common/DataFile.h"
#include "common/Folders.h"
#include "platform/Files.h"
#include "common/GradeRecordBuilder.h"
#include "factory/TabCorrections.h"
#include "interfaces/QelElementList.h"
#include "pages/SettingWrappers.h"
#include <QCheckBox>

namespace {

// The alloy-plus mode with its three beams on; it reads Mg from its third beam.
const std::string kAlloyPlusModes = modes::File(15, {
    modes::kMetals20,
    {15, "Сплавы плюс", "ModeValue 7=3\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n"},
});

// An Al 5083-like alloy in the settings' standard library, by the name a test measures it.
std::u16string WriteAl5083() {
    const fs::path folder = fs::path(plat::ToUtf8(GetSettingsDirectory())) / "CalStdlib" / "Alloys";
    fs::create_directories(folder);
    CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::ToU16(folder / "Al 5083.asy2"));
    record.ResizeElementSlots();
    for (const auto& [z, percent] : std::map<int, float>{
             {13, 93.98f}, {12, 4.5f}, {25, 0.7f}, {26, 0.25f}, {14, 0.2f}, {24, 0.15f}, {30, 0.1f}, {22, 0.07f}, {29, 0.05f}}) {
        record.SetFirstValue(z, percent);
        record.SetUnit(z, u"%");
    }
    EXPECT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kElementTableWithUnits));
    return u"Alloys\\Al 5083";
}

double MagnesiumOf(const QelPtr<QelAnalysisResult>& result) {
    QelPtr<QelElementList> elements;
    EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out()))) << "the test did not run";
    for (int i = 0; elements && i < elements->GetRowCount(); ++i)
        if (std::u16string(elements->GetRows()[i].symbol) == u"Mg") return elements->GetRows()[i].concentration;
    ADD_FAILURE() << "no Mg";
    return 0.0;
}

class MagnesiumCorrectionEffectTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kAlloyPlusModes); }
};

}  // namespace

TEST_F(MagnesiumCorrectionEffectTest, TickingTheBoxTakesTheTailOffTheNextTestsMagnesiumAndUntickingPutsItBack) {
    QelSystemControl* control = StartSimulatedSystem(u"6");
    ASSERT_FALSE(HasFailure());
    const std::u16string sample = WriteAl5083();
    for (const auto& [key, value] : {std::pair{u"Sample", sample.c_str()}, std::pair{u"LowEnergyTailNm", u"400"}})
        ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", key, value, true)));
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(15, -1)));
    const double tailed = MagnesiumOf(RunOneTest(u"Al 5083"));

    QWidget* tab = CalculationTab(15, 2);
    auto* box = FindControl<QCheckBox>(tab, CTabCorrections::kMgCorrection);
    ASSERT_TRUE(box->isEnabled());
    ASSERT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(GetIndexedValueIntOrZero(Mode(15).Get(), 23), 1);
    Show(CFactorySetup::kPageIndex);
    // The same spectrum (the same seed) with the tail taken off: Mg up by about the 0.3 % the
    // thick layer's tail took (one test's error is 0.6 % at 2 sigma).
    const double corrected = MagnesiumOf(RunOneTest(u"Al 5083"));
    EXPECT_GT(corrected, tailed + 0.2);
    EXPECT_LT(corrected, tailed + 0.5);
    CalculationTab(15, 2);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-corrections-mg"));

    box->click();
    EXPECT_EQ(GetIndexedValueIntOrZero(Mode(15).Get(), 23), 0);
    Show(CFactorySetup::kPageIndex);
    EXPECT_EQ(MagnesiumOf(RunOneTest(u"Al 5083")), tailed);
    control->ShutdownSystem();
}

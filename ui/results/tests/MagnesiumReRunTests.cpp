// "Пересчет" of alloy-plus tests of an aluminium alloy measured by a detector with a low-energy
// tail: the re-run takes the tail off the stored spectra as the mode's "Вкл. коррекцию Mg"
// (value 23) says at re-run time, so it reads what a live test with that setting read.
#include "StandIn.h"
#include "common/DataFile.h"
#include "common/Folders.h"
#include "common/GradeRecordBuilder.h"
#include "pages/ServiceContext.h"
#include "platform/Files.h"
#include "results/Reprocessing.h"
#include <filesystem>
#include <map>

namespace {

constexpr int kMg = 12, kAl = 13;

double ReadingOf(int id, int z) {
    auto r = standin::NewResult();
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return -1.0;
    QelPtr<QelElementList> list;
    if (plat::Failed(r->GetElementList(list.Out())) || !list) return -1.0;
    for (int i = 0; i < list->GetRowCount(); ++i)
        if (list->GetRows()[i].atomicNumber == z) return list->GetRows()[i].concentration;
    return -1.0;
}

class MagnesiumReRun : public ::testing::Test {
protected:
    void SetUp() override {
        standin::EmptyResults();
        GetModeManager(true)->SetCurrentMode(kModeAlloyPlus, -1);
        context_ = ServiceContext();
        for (const auto& [key, value] : {std::pair{u"Seed", u"3"}, std::pair{u"LowEnergyTailNm", u"400"}})
            ASSERT_TRUE(plat::Succeeded(standin::System()->SetSetting(u"Simulation", u"User1", key, value, true)));
        // An Al 5083-like alloy in the settings' standard library.
        const std::filesystem::path folder = std::filesystem::path(plat::ToUtf8(GetSettingsDirectory())) / "CalStdlib" / "Alloys";
        std::filesystem::create_directories(folder);
        CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::ToU16(folder / "Al 5083.asy2"));
        record.ResizeElementSlots();
        for (const auto& [z, percent] : std::map<int, float>{{13, 93.98f}, {12, 4.5f}, {25, 0.7f}, {26, 0.25f}, {14, 0.2f},
                                                              {24, 0.15f}, {30, 0.1f}, {22, 0.07f}, {29, 0.05f}}) {
            record.SetFirstValue(z, percent);
            record.SetUnit(z, u"%");
        }
        ASSERT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kElementTableWithUnits));
    }
    void TearDown() override { SetMagnesiumCorrection(false); }
    static void SetMagnesiumCorrection(bool on) {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        ASSERT_TRUE(mode);
        plat::Variant v;
        v.vt = plat::VT_INT;
        v.intVal = on ? 1 : 0;
        ASSERT_TRUE(plat::Succeeded(mode->SetIndexedValue(23, v)));
    }
    // The re-run of a stored test through the data page's "Пересчет": the new result's id.
    int ReRun(int stored) { return standin::ReRun(context_, stored); }

    PageContext context_;
};

}  // namespace

TEST_F(MagnesiumReRun, AReRunTakesTheTailOffAsValue23SaysNow) {
    SetMagnesiumCorrection(false);
    const int tailed = standin::RunSimulatedTest(u"Alloys\\Al 5083");
    SetMagnesiumCorrection(true);
    const int corrected = standin::RunSimulatedTest(u"Alloys\\Al 5083");
    ASSERT_GT(tailed, 0);
    ASSERT_GT(corrected, tailed);
    // One seed: both tests counted the same spectra.
    ASSERT_GT(ReadingOf(corrected, kMg), ReadingOf(tailed, kMg) + 0.2);

    struct Case {
        const char* name;
        bool on;
        int stored;
        int expected;
    } const cases[] = {
        {"on, the test stored uncorrected", true, tailed, corrected},
        {"on, the corrected test", true, corrected, corrected},
        {"off, the corrected test", false, corrected, tailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMagnesiumCorrection(c.on);
        const int rerun = ReRun(c.stored);
        for (int z : {kMg, kAl}) EXPECT_NEAR(ReadingOf(rerun, z), ReadingOf(c.expected, z), 1e-9 * ReadingOf(c.expected, z)) << z;
    }
}

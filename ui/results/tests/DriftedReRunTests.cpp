// "Пересчет" of a test stored from a drifting detector: its stored spectra get the peak corrections
// the mode sets at re-run time, so a re-run reads what the live test read with them, and the
// drifted numbers without them.
#include "StandIn.h"
#include "TestScratch.h"
#include "calc/EnergyScaleCorrection.h"
#include "pages/ServiceContext.h"
#include "results/Reprocessing.h"
#include <cmath>
#include <map>

namespace {

using Readings = std::map<int, double>;

Readings ReadingsOf(int id) {
    Readings readings;
    auto r = standin::NewResult();
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return readings;
    QelPtr<QelElementList> list;
    if (plat::Failed(r->GetElementList(list.Out())) || !list) return readings;
    for (int i = 0; i < list->GetRowCount(); ++i)
        readings[list->GetRows()[i].atomicNumber] = list->GetRows()[i].concentration;
    return readings;
}

constexpr int kCr = 24, kFe = 26, kNi = 28;

class DriftedReRun : public ::testing::Test {
protected:
    void SetUp() override {
        standin::EmptyResults();
        GetModeManager(true)->SetCurrentMode(kModeAlloy, 0);
        context_ = ServiceContext();
        // One noise seed: every test of the steel counts the same spectrum.
        ASSERT_TRUE(plat::Succeeded(standin::System()->SetSetting(u"Simulation", u"User1", u"Seed", u"7", true)));
    }
    void TearDown() override { scratch::SetStandInDetectorDrift(0.0, 0.0); }
    static void Locate(int type) {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        ASSERT_TRUE(mode);
        ASSERT_TRUE(plat::Succeeded(mode->SetPeakLocationSettings(type, PeakCorrectionSettings::kPolicySilent)));
    }
    // The re-run of the stored test through the data page's "Пересчет"; the new result's readings.
    Readings ReRun(int stored) { return ReadingsOf(standin::ReRun(context_, stored)); }
    static void ExpectSame(const Readings& read, const Readings& reference, const char* what) {
        for (int z : {kCr, kFe, kNi}) {
            ASSERT_EQ(read.count(z), 1u) << what << " " << z;
            ASSERT_GT(reference.count(z) ? reference.at(z) : 0.0, 0.0) << what << " " << z;
            EXPECT_NEAR(read.at(z) / reference.at(z), 1.0, 1e-9) << what << ", element " << z;
        }
    }

    PageContext context_;
};

} // namespace

TEST_F(DriftedReRun, AReRunCorrectsThePeaksAsTheModeSetsThemNow) {
    ASSERT_TRUE(scratch::SetStandInDetectorDrift(0.012, 0.03));
    Locate(PeakCorrectionSettings::kLocationNone);
    const int uncorrected = standin::RunSimulatedTest(u"SS 316");
    Locate(PeakCorrectionSettings::kLocationMulti);
    const int corrected = standin::RunSimulatedTest(u"SS 316");
    ASSERT_GT(uncorrected, 0);
    ASSERT_GT(corrected, uncorrected);
    const Readings drifted = ReadingsOf(uncorrected), live = ReadingsOf(corrected);
    ASSERT_EQ(live.count(kFe), 1u);
    ASSERT_EQ(drifted.count(kFe), 1u);
    double moved = 0.0;
    for (int z : {kCr, kFe, kNi}) moved = std::max(moved, std::fabs(drifted.at(z) / live.at(z) - 1.0));
    EXPECT_GT(moved, 0.03) << "the drift moves the uncorrected readings by several %";

    // The detector is right again: a re-run works on the stored spectra alone.
    ASSERT_TRUE(scratch::SetStandInDetectorDrift(0.0, 0.0));
    struct Case {
        const char* name;
        int type;
        int stored;
        const Readings* expected;
    };
    const Case cases[] = {
        {"Полн.Мульти, the corrected test", PeakCorrectionSettings::kLocationMulti, corrected, &live},
        {"Полн.Мульти, the test stored uncorrected", PeakCorrectionSettings::kLocationMulti, uncorrected, &live},
        {"Нет, the corrected test", PeakCorrectionSettings::kLocationNone, corrected, &drifted},
        {"Нет, the test stored uncorrected", PeakCorrectionSettings::kLocationNone, uncorrected, &drifted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Locate(c.type);
        ExpectSame(ReRun(c.stored), *c.expected, c.name);
    }
}

// "Пересчет" of a stored test under the mode's peak policy of now: the re-run's status and message
// are what the live test would get, and "Мин Cal check" withdraws the passed calibration check only
// where that check is older than the test's spectra.
#include "StandIn.h"
#include "TestScratch.h"
#include "calc/EnergyScaleCorrection.h"
#include "pages/ServiceContext.h"
#include "platform/Text.h"
#include "results/Reprocessing.h"
#include <chrono>
#include <cmath>

namespace {

struct Status {
    int status = -1;
    std::u16string text;
};

Status StatusOf(int id) {
    auto r = standin::NewResult();
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return {};
    return {r->GetStatus(), r->GetStatusText()};
}

// When the stored test was measured, in seconds since the epoch (0 when it cannot be read).
double MeasuredAt(int id) {
    auto r = standin::NewResult();
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return 0.0;
    return plat::LocalSecondsOf(r->GetTestDate());
}

// Now, to the millisecond below, as the instrument keeps a check's time.
double Now() {
    return std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() * 1000.0) /
           1000.0;
}

// A calibration check passed at that time, as the instrument keeps it.
void CheckPassedAt(double when) {
    ASSERT_TRUE(plat::Succeeded(standin::System()->SetSetting(u"Hardware", u"User1", u"StandardizedAt",
                                                              plat::FromUtf8(plat::FormatA("%.3f", when)).c_str(), true)));
    ASSERT_TRUE(standin::System()->IsStandardized());
}

class ReRunPeakPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        standin::EmptyResults();
        GetModeManager(true)->SetCurrentMode(kModeAlloy, 0);
        context_ = ServiceContext();
        ASSERT_TRUE(plat::Succeeded(standin::System()->SetSetting(u"Simulation", u"User1", u"Seed", u"7", true)));
    }
    void TearDown() override { scratch::SetStandInDetectorDrift(0.0, 0.0); }
    static void Locate(int type, int policy) {
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetCurrentMode(mode.Out());
        ASSERT_TRUE(mode);
        ASSERT_TRUE(plat::Succeeded(mode->SetPeakLocationSettings(type, policy)));
    }
    // The re-run of the stored test through the data page's "Пересчет": the new result's status.
    Status ReRun(int stored) { return StatusOf(standin::ReRun(context_, stored)); }

    PageContext context_;
};

} // namespace

TEST_F(ReRunPeakPolicy, AReRunIsHeldToThePolicyAsTheLiveTestAndKeepsACheckPassedSince) {
    const double checkBefore = Now() - 60.0;
    // Iron Ka 130 eV off: beyond half the resolution. Measured and stored without any policy.
    Locate(PeakCorrectionSettings::kLocationNone, PeakCorrectionSettings::kPolicySilent);
    ASSERT_TRUE(scratch::SetStandInDetectorDrift(0.02, 0.0));
    const int drifted = standin::RunSimulatedTest(u"SS 316");
    ASSERT_TRUE(scratch::SetStandInDetectorDrift(0.0, 0.0));
    const int sound = standin::RunSimulatedTest(u"SS 316");
    ASSERT_GT(drifted, 0);
    ASSERT_GT(sound, drifted);
    EXPECT_EQ(StatusOf(drifted).status, kResultStatusOk);

    struct Case {
        const char* name;
        int stored;
        int policy;
        int status;
        std::u16string text;
        bool standardizedAfter;
    };
    const Case cases[] = {
        {"Погрешность", drifted, PeakCorrectionSettings::kPolicyError, kResultStatusError, u"Сдвиг пиков", true},
        {"Нет Cal Check", drifted, PeakCorrectionSettings::kPolicySilent, kResultStatusOk, u"", true},
        {"a scale within tolerance", sound, PeakCorrectionSettings::kPolicyError, kResultStatusOk, u"", true},
        {"no policy chosen", drifted, 0, kResultStatusError, u"Сдвиг пиков", true},
        {"Мин Cal check, the check older than the test", drifted, PeakCorrectionSettings::kPolicyCalCheck, kResultStatusOk,
         u"Выполните Cal Check", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckPassedAt(checkBefore);
        Locate(PeakCorrectionSettings::kLocationMulti, c.policy);
        const Status read = ReRun(c.stored);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(plat::ToUtf8(read.text), plat::ToUtf8(c.text));
        EXPECT_EQ(standin::System()->IsStandardized(), c.standardizedAfter);
    }

    // A check passed after the test was measured has seen the detector since: it stands.
    const double measured = MeasuredAt(drifted);
    ASSERT_GT(measured, 0.0);
    ASSERT_TRUE(uitest::WaitUntil([&] { return Now() > measured + 0.01; }, "the clock past the test's time"));
    CheckPassedAt(Now());
    Locate(PeakCorrectionSettings::kLocationMulti, PeakCorrectionSettings::kPolicyCalCheck);
    const Status read = ReRun(drifted);
    EXPECT_EQ(read.status, kResultStatusOk);
    EXPECT_EQ(plat::ToUtf8(read.text), plat::ToUtf8(u"Выполните Cal Check"));
    EXPECT_TRUE(standin::System()->IsStandardized()) << "a later check is not withdrawn by a re-run";
}

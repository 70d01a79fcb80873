// A test program that ends while a test it started still measures: the run is stopped and its
// thread joined before the process's statics go, as the host's shut-down does, so the process
// ends cleanly instead of tearing down what the measuring thread still reads.
#include "TestScratch.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/SystemAccess.h"
#include "shell/QuelvaK73UI.h"
#include "testing/StandIn.h"
#include "testing/TestRun.h"
#include "testing/Wait.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

constexpr const char* kLeftGoing = "ProgramEnd.DISABLED_LeavesATestMeasuring";

// Run only by the case below, in a process of its own: it ends while a test measures.
TEST(ProgramEnd, DISABLED_LeavesATestMeasuring) {
    uitest::FreshStandIn();
    ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->SetCurrentMode(kModeAlloy, -1)));
    auto engine = uitest::StartEngine();
    ASSERT_TRUE(engine);
    // Real exposure times: the test measures for many seconds.
    ASSERT_TRUE(plat::Succeeded(GetSystem(true)->SetSetting(u"Simulation", u"User1", u"TimeScale", u"1", true)));
    auto* ui = new CQuelvaK73UI;
    ui->PostTestCommand(CQuelvaK73UI::kTestStart, 1);
    ui->Delete();
    // A start in a crowd of programs may be slow to come: the wait is long, the run longer still.
    ASSERT_TRUE(uitest::WaitUntil([&] { return engine->IsRunning(); }, "the test to measure", 90000));
}

TEST(ProgramEnd, ATestStillMeasuringIsStoppedAndJoinedBeforeTheProgramEnds) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUELVA_TEST_TMP", QString::fromStdString((scratch::CaseFolder() / "child").string()));
    for (const char* variable : {"QUELVA_DATA", "QUELVA_SETTINGS", "QUELVA_REGISTRY"}) env.remove(variable);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(std::filesystem::canonical("/proc/self/exe").string()),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + kLeftGoing});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(240000)) << "the program did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
    EXPECT_TRUE(output.contains("A measurement left going by a test was stopped at the end."))
        << "the run was not stopped before the program's end: " << output.constData();
}

} // namespace

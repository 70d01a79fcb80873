// The services start beside the UI's start: the UI is made (and uses the system control, as the
// analyser UI's main dialog does) while the logger is still starting, and the host's own use of
// the system waits until that start is over.
#include "HostStartupFixture.h"

#include <string>
#include <vector>

namespace {

struct SlowStartCase {
    const char* name;
    Scenario scenario;
    std::vector<std::u16string> boxes;
};

class ServicesBesideUi : public HostStartup, public ::testing::WithParamInterface<SlowStartCase> {};

TEST_P(ServicesBesideUi, TheUiIsMadeMeanwhileAndTheHostWaitsForTheStart) {
    Recorder::Instance().Reset(GetParam().scenario);
    ASSERT_TRUE(Start(u"QLVA73UI SIM"));
    ASSERT_TRUE(app_->WaitSystemStartDone(kWaitMs));
    const auto log = Recorder::Instance().Log();
    const int uiUse = IndexOf(log, "IsEmbeddedPlatform");
    const int loggerDone = IndexOf(log, "StartLogger done");
    ASSERT_GE(uiUse, 0) << "the UI did not reach the system control while it was made";
    ASSERT_GE(loggerDone, 0);
    EXPECT_LT(uiUse, loggerDone) << "the UI was made only after the services' start";
    EXPECT_GT(IndexOf(log, "RegisterUI K-73 UI"), loggerDone);
    EXPECT_GT(IndexOf(log, "StartSystem"), loggerDone);
    // A failed logger start is told once, by the window thread, after the start.
    EXPECT_EQ(BoxTexts(), GetParam().boxes);
    EXPECT_TRUE(app_->UiComponent()->WaitStarted(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServicesBesideUi,
    ::testing::Values(SlowStartCase{"SlowLogger", Scenario{.startLoggerMs = 300}, {}},
                      SlowStartCase{"SlowFailingLogger", Scenario{.startLogger = plat::E_FAIL, .startLoggerMs = 300},
                                    {u"Failed to start logger"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostStartup, WithoutTheSystemControlTheUiMadeMeanwhileIsNeverStarted) {
    Recorder::Instance().Reset(Scenario{.controlMissing = true});
    EXPECT_FALSE(Start(u"QLVA73UI SIM"));
    EXPECT_NE(app_->StartFailureCode(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Failed to create system interface"});
    ASSERT_NE(app_->UiComponent(), nullptr);
    EXPECT_FALSE(app_->UiComponent()->WaitStarted(0));
    EXPECT_FALSE(Recorder::Instance().Has("RegisterUI K-73 UI"));
    Exit();
    EXPECT_TRUE(Recorder::Instance().Entries("StartLogger").empty());
    EXPECT_FALSE(Recorder::Instance().Has("ShutdownSystem"));
}

} // namespace

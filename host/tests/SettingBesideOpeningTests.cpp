// The UI is made while the services open the databases beside it: the platform setting its main
// dialog reads meanwhile is the one stored, not a default handed out before the settings are open.
#include "StandInHostFixture.h"
#include "TestScratch.h"
#include "interfaces/QelSystem.h"

#include <QWidget>

namespace {

TEST_F(HostOverStandIn, TheUiMadeWhileTheDatabasesOpenReadsTheStoredPlatformSetting) {
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "embedded" : "desktop");
        UseFolders(embedded ? "embedded" : "desktop");
        // What an earlier case left in the stand-in goes: it starts as a fresh installation.
        std::string problem;
        ASSERT_TRUE(scratch::ResetStandIn(&problem)) << problem;
        ASSERT_TRUE(Run());
        QelSystem* system = host::GetSystem(true);
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(plat::S_OK, system->SetSettingInt(u"system", u"SystemControl", u"EmbeddedPlatform", embedded));
        Stop();
        host::ReleaseCachedServices();

        ASSERT_TRUE(Run());
        QWidget* window = app_->UiComponent() ? app_->UiComponent()->GetMainWindow() : nullptr;
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->property(kEmbeddedPlatformProperty).isValid()) << "the UI did not reach the system control";
        EXPECT_EQ(window->property(kEmbeddedPlatformProperty).toBool(), embedded);
        Stop();
        host::ReleaseCachedServices();
    }
}

} // namespace

// The host started as a library over the measuring system's stand-in and the tests' UI module,
// with data, settings and registry folders of its own for each case.
#pragma once
#include "fakeui/FakeUiIds.h"
#include "host/HostServices.h"
#include "host/QuelvaApp.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Kernel.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "shell/QuelvaUIInterface.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

inline constexpr int kStandInWaitMs = 60000;

class HostOverStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        plat::gui::TestApplication();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDNO);
        plat::gui::SetPrompter(prompter_);
    }
    void TearDown() override {
        Stop();
        host::ReleaseCachedServices();
        plat::gui::SetPrompter(nullptr);
    }

    // A fresh data, settings and registry folder for one case.
    void UseFolders(const std::string& name) {
        const char* scratch = std::getenv("QUELVA_TEST_TMP");
        root_ = std::filesystem::path(scratch ? scratch : "/tmp/host_standin_tests") /
                ::testing::UnitTest::GetInstance()->current_test_info()->name() / name;
        std::filesystem::remove_all(root_);
        for (const char* sub : {"data", "settings", "registry"}) std::filesystem::create_directories(root_ / sub);
        setenv("QUELVA_DATA", (root_ / "data").c_str(), 1);
        setenv("QUELVA_SETTINGS", (root_ / "settings").c_str(), 1);
        setenv("QUELVA_REGISTRY", (root_ / "registry").c_str(), 1);
    }

    host::HostOptions Options() {
        host::HostOptions options;
        options.moduleFolder = plat::FromUtf8(HOST_TEST_MODULE_DIR);
        options.uiTable = {{5, kFakeUiId, u"K-73 UI", plat::FromUtf8(kFakeUiFile)}};
        options.endLoop = [](int) {};
        options.endProcess = [](int) {};
        return options;
    }

    // One run of the host up to its system start; true when it goes on to its message loop.
    bool Run() {
        // The stand-in keeps its stop event set from the last shut-down until a system start; a
        // new process begins without it, and so does this run's main thread.
        if (QelSystemControl* control = host::GetSystemControl(true)) {
            plat::ResetEvent(control->RegisterThread(0));
            control->UnregisterThread(0);
        }
        app_ = std::make_unique<host::CQuelvaApp>(Options());
        const bool loop = app_->InitInstance(u"QLVA73UI SIM", true);
        if (loop) {
            EXPECT_TRUE(app_->WaitSystemStartDone(kStandInWaitMs)) << "the system start did not end";
        }
        return loop;
    }
    void Stop() {
        if (!app_) return;
        app_->ExitInstance(0);
        CQuelvaUIInterface* ui = app_->UiComponent();
        app_.reset();
        if (ui) ui->Delete();
    }

    std::filesystem::path root_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::unique_ptr<host::CQuelvaApp> app_;
};

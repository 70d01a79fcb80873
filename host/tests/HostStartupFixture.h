// The host's start-up run as a library against the tests' UI module and the recording services:
// a fresh application object per case, its boxes answered by a script.
#pragma once
#include "RecordingServices.h"
#include "fakeui/FakeUiIds.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/QuelvaThread.h"
#include "host/HostServices.h"
#include "host/QuelvaApp.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/TestApplication.h"
#include "shell/QuelvaUIInterface.h"

#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace hosttest {

// Gives each case a scripted start and end of the host application inside the test process. SetUp
// points the registry at the case's folder, registers the recording services and the idle thread,
// loads the UI module, resets the shared recorder and installs the prompter. A case then calls
// Start with the stock options or altered ones, and TearDown takes the application down again.
// Registrations, recorder and loaded module outlive a case, so the recorder is reset each time.
inline constexpr const char16_t* kLazyThreadId = u"{6A0C9E41-2B7D-4F38-A5E6-0D1C3B8F9E27}";
inline constexpr int kWaitMs = 20000;

// A main thread that never runs.
class LazyThread : public CQuelvaThread {
public:
    LazyThread() : CQuelvaThread(kLazyThreadId, VersionRecord::Of(1, 0, 0, 1, 1, 2020), u"LazyThread", nullptr) {}
    ~LazyThread() override { StopAndWait(); }
    // Reports success without launching anything, so code that starts this thread simply carries
    // on.
    bool Start(int, std::intptr_t) override { return true; }
};

inline plat::HRESULT CreateLazyThread(QelObject** out) {
    *out = new LazyThread();
    return plat::S_OK;
}

inline FakeUiConfigureFunction ConfigureUi() {
    // The initialiser runs once per process. A failed load therefore stays null, and SetUp's
    // assertion then fails in every later case too.
    static FakeUiConfigureFunction configure = [] {
        const std::string path = std::string(HOST_TEST_MODULE_DIR) + "/" + kFakeUiFile;
        plat::HMODULE module = plat::LoadLibrary(plat::FromUtf8(path).c_str());
        return module ? reinterpret_cast<FakeUiConfigureFunction>(plat::GetProcAddress(module, kFakeUiConfigureExport))
                      : nullptr;
    }();
    return configure;
}

inline std::string U8(const char16_t* text) { return plat::ToUtf8(text); }

class HostStartup : public ::testing::Test {
protected:
    void SetUp() override {
        plat::gui::TestApplication();
        const char* scratch = std::getenv("QUELVA_TEST_TMP");
        const std::filesystem::path root = std::filesystem::path(scratch ? scratch : "/tmp/host_tests") /
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(root / "registry");
        // The final 1 overwrites the value left by the previous case, as all cases share one
        // process environment.
        setenv("QUELVA_REGISTRY", (root / "registry").c_str(), 1);
        hosttest::RegisterRecordingServices();
        // The creator is registered on the first SetUp only; later cases reuse the stored result.
        // A negative HRESULT means failure, hence the comparison with 0.
        static bool lazyRegistered = QelRegisterInterfaceClient(kLazyThreadId, kQelRegisterCreator, &CreateLazyThread) >= 0;
        ASSERT_TRUE(lazyRegistered);
        ASSERT_NE(ConfigureUi(), nullptr) << "the tests' UI module did not load";
        ConfigureUi()(0, 0);
        // Drops the log, subscriptions and stop signal of the previous case. A case that needs
        // another Scenario sets it after this point and before Start.
        Recorder::Instance().Reset(Scenario{});
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        plat::gui::SetPrompter(prompter_);
    }

    void TearDown() override {
        DestroyApp();
        plat::gui::SetPrompter(nullptr);
    }

    // The program's end: shut-down, the application object, then the UI component it left behind.
    void DestroyApp() {
        // TearDown also gets here when SetUp stopped at an assertion or the case has already
        // destroyed the application.
        if (!app_) return;
        if (!exited_) app_->ExitInstance(0);
        // The pointer has to be read while the application object still exists to be asked.
        CQuelvaUIInterface* ui = app_->UiComponent();
        app_.reset();
        if (ui) ui->Delete();
    }

    host::HostOptions Options() {
        host::HostOptions options;
        options.moduleFolder = plat::FromUtf8(HOST_TEST_MODULE_DIR);
        options.uiTable = {
            {5, kFakeUiId, u"K-73 UI", plat::FromUtf8(kFakeUiFile)},
            {3, kFakeUiId, u"Corrady UI", plat::FromUtf8(kFakeUiFile)},
            {4, kFakeUiId, u"KITE-RZ UI", u"NoSuchModule.ui"},
        };
        // Both callbacks only record the exit code. They capture the fixture, so the options must
        // not outlive it.
        options.endLoop = [this](int code) { loopEnds_.push_back(code); };
        options.endProcess = [this](int code) { processEnds_.push_back(code); };
        return options;
    }

    bool Start(const char16_t* line, host::HostOptions options, bool firstInstance = true) {
        app_ = std::make_unique<host::CQuelvaApp>(std::move(options));
        return app_->InitInstance(line, firstInstance);
    }
    bool Start(const char16_t* line) { return Start(line, Options()); }

    void Exit() {
        // Keeps DestroyApp from calling ExitInstance a second time.
        exited_ = true;
        app_->ExitInstance(0);
    }

    std::vector<std::u16string> BoxTexts() {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }

    // The position of the first entry that starts with the prefix, -1 when missing.
    static int IndexOf(const std::vector<std::string>& log, const std::string& prefix) {
        // rfind at position 0 tests only the start of an entry, so "StartLogger" finds
        // "StartLogger 1" ahead of a later "StartLogger done".
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }

    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::unique_ptr<host::CQuelvaApp> app_;
    std::vector<int> loopEnds_, processEnds_;
    bool exited_ = false;
};

} // namespace hosttest

using hosttest::ConfigureUi;
using hosttest::HostStartup;
using hosttest::kLazyThreadId;
using hosttest::kWaitMs;
using hosttest::Recorder;
using hosttest::Scenario;
using hosttest::U8;

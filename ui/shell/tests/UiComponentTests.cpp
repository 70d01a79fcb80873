// The analyser UI component with scripted services: the error map, test commands and their
// sample numbers, system states, and ending a program by its exact name.
#include "pages/BaseForm.h"
#include "shell/ErrorMap.h"
#include "shell/WndHelper.h"
#include "ShellFakes.h"
#include "pages/MainDialogLink.h"
#include "shell/ProcessByName.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/TrivialBaseImpl.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>
#include "testing/RecordingSetupDialog.h"
#include "testing/Wait.h"

namespace {

using shellfakes::Counted;
using shellfakes::FakeHub;
using shellfakes::FakeUserMessage;

// A report with preset values. Each creator releases its own reference instead of deleting the
// object. GetProperty refuses every name, and SetProperty reports success but stores nothing.
class FakeReport : public Counted<QelErrorReport> {
public:
    // The strings are built straight from the pointers, so neither may be null here. The setters
    // below turn null into an empty text.
    FakeReport(const char16_t* source, int c, int s, const char16_t* t) : source_(source), code_(c), severity_(s), text_(t) {}
    const char16_t* GetID() override { return kQelErrorReportId; }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::S_OK; }
    int GetCode() override { return code_; }
    std::u16string GetText() override { return text_; }
    int GetSeverity() override { return severity_; }
    std::u16string GetSourceId() override { return source_; }
    void SetSourceId(const char16_t* s) override { source_ = s ? s : u""; }
    void SetCode(int c) override { code_ = c; }
    void SetText(const char16_t* t) override { text_ = t ? t : u""; }
    void SetSeverity(int s) override { severity_ = s; }
    std::u16string Format() override { return text_; }

private:
    std::u16string source_;
    int code_;
    int severity_;
    std::u16string text_;
};

class FakeStateEvent : public Counted<QelSystemStateChangedEvent> {
public:
    explicit FakeStateEvent(int state) : state_(state) {}
    const char16_t* GetID() override { return kSystemStateChangedEventId; }
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::S_OK; }
    int GetState() override { return state_; }

private:
    int state_;
};

// One hub serves the whole process, so its messages pile up from test to test. A test that
// compares them has to clear them first.
FakeHub& gHub = shellfakes::Hub();

using RecordingDialog = RecordingSetupDialog;

// Points into the dialog that the application owns. It is set when the factory runs and is valid
// only as long as that dialog lives.
RecordingDialog* gDialog = nullptr;

using uitest::Pump;

// The application and its dialog are started once for the suite, while the prompter, the recorded
// calls and the component are new for each test. Values kept in theApp(), gDialog or gHub
// therefore carry over between tests.
class UiComponentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        const auto scratch = std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") / "ui";
        std::filesystem::create_directories(scratch);
        // The folders are set before InitInstance, so the application starts with the scratch data
        // and registry. The final 1 replaces values already in the environment.
        setenv("QUELVA_DATA", scratch.c_str(), 1);
        setenv("QUELVA_REGISTRY", (scratch / "registry").c_str(), 1);
        shellfakes::RegisterShellFakes();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        theApp().ExitInstance();
        theApp().SetMainDialogFactory([]() {
            auto dialog = std::make_unique<RecordingDialog>();
            // The raw pointer is taken before the return hands ownership of the dialog to the
            // caller.
            gDialog = dialog.get();
            return dialog;
        });
        ASSERT_TRUE(theApp().InitInstance());
    }
    void SetUp() override {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        old_ = plat::gui::SetPrompter(prompter_);
        // A fatal report would end the test process; this records its exit code instead. The
        // lambda holds the fixture's address, so TearDown has to remove it.
        CQuelvaK73UI::SetTerminator([this](int code) { exitCodes_.push_back(code); });
        // Stores how many boxes had been shown when the tool was ended, which reveals the order:
        // with one earlier box, 1 means before the new box and 2 after it.
        CQuelvaK73UI::SetTransferToolEnder([this]() { endedTransferToolAfterBoxes_.push_back(prompter_->Boxes().size()); });
        ui_ = new CQuelvaK73UI;
    }
    void TearDown() override {
        // The component goes first, while the prompter and the two hooks still belong to this
        // fixture.
        ui_->Delete();
        plat::gui::SetPrompter(old_);
        CQuelvaK73UI::SetTerminator(nullptr);
        CQuelvaK73UI::SetTransferToolEnder(nullptr);
    }
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
    std::vector<int> exitCodes_;
    std::vector<std::size_t> endedTransferToolAfterBoxes_;
    CQuelvaK73UI* ui_ = nullptr;
};

TEST(ErrorMapTest, DecidesWhatTheUserSees) {
    struct Case {
        const char16_t* source;
        int code;
        int severity;
        bool show;
        int stringId;
        bool fatal;
        bool endTransferTool;
    };
    // Severity 2 makes a report fatal, and only the fatal -920 also ends the transfer tool. The
    // unmapped -1 stays hidden at severity 1 but shows its own description at severity 2. The
    // source counts as well: -960 is mapped for the instrument and hidden for an empty source. The
    // cast turns 0x80040207 into the negative int -2147220985.
    const Case cases[] = {
        {kQelInstrumentId, -960, 1, true, 767, false, false},
        {kQelInstrumentId, -960, 2, true, 767, true, false},
        {kQelInstrumentId, -920, 2, true, 793, true, true},
        {kQelInstrumentId, -920, 1, true, 793, false, false},
        {kQelInstrumentId, -1, 1, false, 0, false, false},
        {kQelInstrumentId, -1, 2, true, kErrorTextOwnDescription, true, false},
        {kQelSystemId, static_cast<int>(0x80040207u), 1, true, kErrorTextOwnDescription, false, false},
        {u"", -960, 1, false, 0, false, false},
    };
    for (const Case& c : cases) {
        const ErrorDecision d = DecideError(c.source, c.code, c.severity);
        EXPECT_EQ(d.show, c.show) << c.code;
        EXPECT_EQ(d.stringId, c.stringId) << c.code;
        EXPECT_EQ(d.fatal, c.fatal) << c.code;
        EXPECT_EQ(d.endTransferTool, c.endTransferTool) << c.code;
    }
    EXPECT_EQ(FormatErrorKey(u"{A}", -920), u"{A}:-920");
}

TEST_F(UiComponentTest, ReportsShowTheirTextsAndFatalOnesEndTheProgramWithTheirCode) {
    auto report = [&](const char16_t* source, int code, int severity, const char16_t* text) {
        auto* r = new FakeReport(source, code, severity, text);
        ui_->ReportSystemError(r, severity);
        // The creator's reference is dropped before Pump, so work still waiting in the queue
        // cannot rely on it.
        r->Release();
        Pump();
    };
    report(kQelInstrumentId, -960, 1, u"led");
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, plat::gui::LoadStringById(767));
    EXPECT_TRUE(exitCodes_.empty());
    // The box shows the mapped string 767, while the dialog receives the report's own text.
    EXPECT_EQ(gDialog->lastError, u"led");

    report(kQelInstrumentId, -1, 1, u"unmapped");
    EXPECT_EQ(prompter_->Boxes().size(), 1u);

    report(kQelInstrumentId, -920, 2, u"gone");
    ASSERT_EQ(prompter_->Boxes().size(), 2u);
    EXPECT_EQ(prompter_->Boxes()[1].text, u"Устройство отключено.");
    ASSERT_EQ(endedTransferToolAfterBoxes_.size(), 1u);
    EXPECT_EQ(endedTransferToolAfterBoxes_[0], 1u);  // the transfer tool ends before the box
    ASSERT_EQ(exitCodes_.size(), 1u);
    EXPECT_EQ(exitCodes_[0], -920);

    // -5 has no mapped string, so the fatal report shows its own text, and its code still becomes
    // the exit code.
    report(kQelInstrumentId, -5, 2, u"own words");
    EXPECT_EQ(prompter_->Boxes().back().text, u"own words");
    EXPECT_EQ(exitCodes_.back(), -5);
}

TEST_F(UiComponentTest, AReportArrivingWhileABoxIsShownIsDropped) {
    class Reentrant : public plat::gui::ScriptedPrompter {
    public:
        CQuelvaK73UI* ui = nullptr;
        // Reports a second error from inside the first one's box, then lets the base class record
        // the outer box. If the inner report were not dropped, it would open a box itself and come
        // back here without end.
        int Ask(QWidget* p, const std::u16string& t, const std::u16string& c, unsigned type) override {
            auto* inner = new FakeReport(kQelInstrumentId, -960, 1, u"inner");
            ui->ReportSystemError(inner, 1);
            inner->Release();
            return ScriptedPrompter::Ask(p, t, c, type);
        }
    };
    auto reentrant = std::make_shared<Reentrant>();
    reentrant->ui = ui_;
    plat::gui::SetPrompter(reentrant);
    auto* r = new FakeReport(kQelInstrumentId, -960, 1, u"outer");
    ui_->ReportSystemError(r, 1);
    r->Release();
    EXPECT_EQ(reentrant->Boxes().size(), 1u);
    // The flag lives in the shared application, so if it stayed set it would reach the tests that
    // follow.
    EXPECT_FALSE(theApp().errorBoxBusy);
}

TEST_F(UiComponentTest, TestsAreNumberedFromOneAndCalibrationChecksDoNotCount) {
    // The counter belongs to the application and outlives a test, so it is reset to make the first
    // sample #1.
    theApp().sampleCounter = 0;
    {
        // The lock ends with this block, before the commands below post to the hub.
        std::lock_guard lock(gHub.mutex);
        gHub.messages.clear();
    }
    ui_->PostTestCommand(CQuelvaK73UI::kTestStart, 0);
    ui_->PostTestCommand(CQuelvaK73UI::kTestCalCheck, 0);
    ui_->PostTestCommand(CQuelvaK73UI::kTestStart, 0);
    ui_->PostTestCommand(CQuelvaK73UI::kTestNormal, 0);
    std::lock_guard lock(gHub.mutex);
    // Each pair is the posted number and the sample name. The Cal Check between the two starts
    // takes no number, so the second start is #2 and the normal test #3.
    const std::vector<std::pair<int, std::u16string>> expected = {
        {2, u"Corvath NDT Образец #1"}, {4, u"Cal Check"}, {2, u"Corvath NDT Образец #2"}, {0, u"Corvath NDT Образец #3"}};
    EXPECT_EQ(gHub.messages, expected);
}

TEST_F(UiComponentTest, SystemStatesEnableTheModePageAndAllowTests) {
    struct Case {
        int state;
        bool modePage;
        bool testAllowed;
    };
    // States 0, 4 and 5 allow both the mode page and tests; 1 and 8 keep the page but forbid
    // tests; 3 and 2 forbid both. The mixed order makes testAllowed switch off, on and off again,
    // so a value left from the previous case would show.
    const Case cases[] = {{0, true, true}, {1, true, false}, {4, true, true}, {5, true, true},
                          {8, true, false}, {3, false, false}, {2, false, false}};
    for (const Case& c : cases) {
        auto* event = new FakeStateEvent(c.state);
        ui_->OnSystemStateChanged(event, 0);
        event->Release();
        // The dialog is read only after the queued events have run.
        Pump();
        EXPECT_EQ(gDialog->modePageEnabled, c.modePage) << c.state;
        EXPECT_EQ(theApp().testAllowed.load(), c.testAllowed) << c.state;
        EXPECT_EQ(ui_->IsSystemReady(), c.testAllowed) << c.state;
    }
}

TEST_F(UiComponentTest, SetupPagesSubscribeToStatusAndProgressOnlyAndUnsubscribeWhenDestroyed) {
    auto* page = new tWndEventHelper<>(717);
    page->SubscribeEvent(&gHub, kSystemStatusEventId);
    page->SubscribeEvent(&gHub, kSystemStatusEventId);
    page->SubscribeEvent(&gHub, kCalculationStatusEventId);
    page->SubscribeEvent(&gHub, kExportProgressEventId);
    // Four calls leave three subscriptions, because the repeated status event counts once.
    EXPECT_EQ(gHub.SubscriptionsOf(page), 3u);
    // The address is kept only as the key for looking up subscriptions after the page is gone.
    void* key = page;
    delete page;
    EXPECT_EQ(gHub.SubscriptionsOf(key), 0u);
}

TEST(PageBaseTest, MainPagesLeaveABandForTheButtonRow) {
    const QRect client(0, 0, 800, 600);
    // A QRect made from two points includes both corners, and the client's last pixel is (799,
    // 599). The right edge is 799 + 5 = 804. The bottom is 599 - 30 = 569 for a main page and 599
    // - 10 = 589 otherwise, 20 pixels apart.
    EXPECT_EQ(CBaseForm::BackgroundRect(client, true), QRect(QPoint(-5, -5), QPoint(804, 569)));
    EXPECT_EQ(CBaseForm::BackgroundRect(client, false), QRect(QPoint(-5, -5), QPoint(804, 589)));
}

TEST(ProcessByNameTest, OnlyAProgramWithExactlyThatNameIsEnded) {
    const auto scratch = std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") / "byname";
    std::filesystem::create_directories(scratch);
    // Names of this process's own: a program of a shared name (the transfer tool) may be running
    // beside this test, in another test or for its user, and must not be ended by it.
    const std::string name = "Qbn" + std::to_string(plat::GetCurrentProcessId());
    const auto exact = scratch / name;
    const auto longer = scratch / (name + "Helper");
    // Copies of sleep give two harmless programs under chosen names. The folder is not emptied
    // afterwards and process ids come round again, so an older copy may be overwritten.
    std::filesystem::copy_file("/bin/sleep", exact, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file("/bin/sleep", longer, std::filesystem::copy_options::overwrite_existing);
    // Thirty seconds outlasts the waits below, yet the programs end by themselves if an assertion
    // stops the test early.
    plat::HANDLE a = plat::CreateProcess(plat::ToU16(exact), {u"30"});
    plat::HANDLE b = plat::CreateProcess(plat::ToU16(longer), {u"30"});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Gives both children time to be running under their own names before they are looked up.
    plat::Sleep(100);
    // The file has no ".exe" ending, so the lookup must disregard it. The other name starts with
    // the same text, and a match on the beginning alone could end the wrong program.
    EXPECT_TRUE(TerminateProcessByName(plat::FromUtf8(name + ".exe")));
    EXPECT_EQ(plat::WaitForSingleObject(a, 5000), plat::WAIT_OBJECT_0);
    // A timeout is the wanted result here: the longer-named program is still running.
    EXPECT_EQ(plat::WaitForSingleObject(b, 200), plat::WAIT_TIMEOUT);
    plat::DWORD pid = FindProcessByName(plat::FromUtf8(name + "Helper"));
    ASSERT_NE(pid, 0u);
    // This call takes the process id, not the handle. The handle is still needed for the wait that
    // follows, so it is closed last.
    plat::TerminateProcess(pid, 9);
    plat::WaitForSingleObject(b, 5000);
    plat::CloseHandle(a);
    plat::CloseHandle(b);
}

} // namespace

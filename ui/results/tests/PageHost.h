// For the tests of the data page and the pages beside it: the page context a case gives its pages
// (every service of the stand-in, the module's texts, the case's prompter and main-dialog link),
// the data page as the main dialog shows it, and a scratch folder of the case's own.
#pragma once
#include "PageLayout.h"
#include "SetupFakes.h"
#include "StandIn.h"
#include "platform/gui/ScriptedPrompter.h"
#include "pages/MainDialogLink.h"
#include "testing/PageContextOverStandIn.h"
#include "pages/SystemAccess.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include "results/Results.h"
#include "testing/Wait.h"
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace pagehost {

inline PageContext Context(plat::gui::Prompter* prompter, MainDialogLink* link) {
    return uitest::PageContextOverStandIn(prompter, link);
}

// An empty folder of the running case below the test folder.
inline std::filesystem::path ScratchFolder(const char* group) {
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder =
        std::filesystem::path(tmp ? tmp : "/tmp") / group / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The current mode's search filter off: the data page lists every stored result.
inline void SearchEverything() {
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetCurrentMode(mode.Out());
    for (const char16_t* key : {u"ModeFilter", u"ElementFilter", u"TestInfoFilter", u"DateRangeFilter"})
        mode->SetSettingInt(u"user", u"SearchFilter", key, 0);
}

// No print option stored, as on a first start.
inline void ForgetPrintOptions() {
    for (const char16_t* key : {u"Title", u"TitleText", u"Logo", u"Logo_Filename", u"Logo_FilePath", u"Result",
                                u"Signature", u"TestInfo", u"Spectrum", u"Image"})
        standin::System()->DeleteSetting(u"User1", u"PrintOption", key);
}

// The data page as the main dialog makes it, shown in a window of the touch size, bound to the
// stored results afresh.
class DataPageWindow {
public:
    CResults& Show(const PageContext& context, MainDialogLink& link) {
        // A page shown before goes first: its window would delete it as its child.
        page_.reset();
        window_ = std::make_unique<QWidget>();
        window_->resize(plat::gui::kTouchWindowSize);
        CResults::ResetFirstShow();
        page_ = std::make_unique<CResults>(context, window_.get());
        page_->SetMainDialog(&link);
        page_->setGeometry(pagelayout::PageAreaIn(plat::gui::kTouchWindowSize, false));
        page_->OnInitialUpdate();
        window_->show();
        page_->UpdatePage();
        page_->show();
        uitest::Pump();
        return *page_;
    }

private:
    // The page goes before its window.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<CResults> page_;
};

// The base of a page test's fixture: the stand-in and the module's texts loaded once, and per case
// a context over its prompter and main-dialog link.
class PageTest : public ::testing::Test {
protected:
    explicit PageTest(int answer = plat::gui::IDOK) : prompter_(answer) {}
    static void SetUpTestSuite() {
        standin::Load();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    // Every stored result gone, the mode current, the case's context made.
    void Start(int mode) {
        standin::EmptyResults();
        GetModeManager(true)->SetCurrentMode(mode, 0);
        context_ = Context(&prompter_, &link_);
    }

    PageContext context_;
    plat::gui::ScriptedPrompter prompter_;
    RecordingSetupDialog link_;
};

} // namespace pagehost

// The main dialog shows its login window before it makes its other pages: they come when first
// asked for on the window's thread, and the mode page's description follows a mode chosen while
// the page was hidden.
#include "RunningProgram.h"
#include "StandInFolders.h"
#include "interfaces/QelModeManager.h"
#include "shell/Analysis.h"
#include "shell/MainDlg.h"
#include "shell/Mode.h"
#include "shell/SetupInst.h"
#include "testing/MainDialogTest.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QLabel>
#include <gtest/gtest.h>
#include <thread>

namespace {

using plat::gui::FindControl;

class PagesOnFirstUseTest : public uitest::MainDialogTest {};

TEST_F(PagesOnFirstUseTest, TheLoginWindowComesAloneAndTheOtherPagesAtTheFirstAsk) {
    OpenMainDialog("");
    ASSERT_FALSE(HasFatalFailure());
    CMainDlg& d = *dialog_;
    EXPECT_FALSE(d.ArePagesMade());
    EXPECT_TRUE(d.findChildren<CMode*>().isEmpty());
    EXPECT_TRUE(d.findChildren<CAnalysis*>().isEmpty());
    EXPECT_TRUE(d.findChildren<CSetupInst*>().isEmpty());
    CBaseForm* login = d.PageAt(CMainDlg::kLoginPage);
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());

    // Widgets are made on the window's thread only: another thread finds the pages not there.
    CBaseForm* seenElsewhere = login;
    std::thread([&] { seenElsewhere = d.PageAt(CMainDlg::kAnalysisPage); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_FALSE(d.ArePagesMade());

    // The first ask on the window's thread makes them all, hidden behind the login page.
    ASSERT_NE(dynamic_cast<CMode*>(d.PageAt(CMainDlg::kModePage)), nullptr);
    EXPECT_TRUE(d.ArePagesMade());
    const struct {
        int page;
        int templateId;
    } pages[] = {{CMainDlg::kModePage, 103}, {CMainDlg::kAnalysisPage, 104}, {CMainDlg::kDataPage, 105},
                 {CMainDlg::kSettingsPage, 140}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        CBaseForm* page = d.PageAt(p.page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->TemplateId(), p.templateId);
        EXPECT_FALSE(page->isVisible());
        EXPECT_EQ(page->geometry(), login->geometry());
    }
    EXPECT_NE(dynamic_cast<CAnalysis*>(d.PageAt(CMainDlg::kAnalysisPage)), nullptr);
    EXPECT_NE(dynamic_cast<CSetupInst*>(d.PageAt(CMainDlg::kSettingsPage)), nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(d.CurrentPage(), CMainDlg::kLoginPage);
}

TEST_F(PagesOnFirstUseTest, APageShownFirstIsMadeThenAndComesInFront) {
    OpenMainDialog("");
    ASSERT_FALSE(HasFatalFailure());
    dialog_->ShowPage(CMainDlg::kSettingsPage);
    EXPECT_TRUE(dialog_->ArePagesMade());
    ASSERT_NE(dialog_->PageAt(CMainDlg::kSettingsPage), nullptr);
    EXPECT_TRUE(dialog_->PageAt(CMainDlg::kSettingsPage)->isVisible());
    EXPECT_FALSE(dialog_->PageAt(CMainDlg::kLoginPage)->isVisible());
    EXPECT_EQ(dialog_->CurrentPage(), CMainDlg::kSettingsPage);
}

// The running program: the description on the mode page is the mode's chosen last, whether the
// page showed when the mode changed or was shown after.
class ModeDescriptionTest : public running::ProgramTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        plat::gui::TestApplication();
        UseStandInFolders("mode-description", "");
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
    }
    static QString Description() {
        auto* info = FindControl<QLabel>(Dialog().PageAt(CMainDlg::kModePage), CMode::kInfoText);
        return info ? info->text() : QString();
    }
};

constexpr int kAlloys = 5;
constexpr int kSoils = 7;

TEST_P(ModeDescriptionTest, TheModePageDescribesTheModeChosenLast) {
    const bool shownAtChange = GetParam();
    ASSERT_TRUE(SUCCEEDED(GetModeManager(true)->SetCurrentMode(kAlloys, -1)));
    StartProgram();
    LogIn("Factory", "5968");
    Settle();
    Button(CMainDlg::kModeButton)->click();
    ASSERT_TRUE(running::SettleUntil([] { return Description().startsWith(QStringLiteral("\n Сплавы стандарт\n")); },
                                     "the description of the alloys mode"))
        << Description().toStdString();
    if (!shownAtChange) Button(CMainDlg::kAnalysisButton)->click();

    theApp().SelectMode(kSoils);
    ASSERT_TRUE(running::SettleUntil([] { return Dialog().SelectedMode() == kSoils; }, "the change to the soils mode"));
    if (!shownAtChange) Button(CMainDlg::kModeButton)->click();
    ASSERT_TRUE(running::SettleUntil([] { return Description().startsWith(QStringLiteral("\n Почвы стандарт\n")); },
                                     "the description of the soils mode"))
        << Description().toStdString();
    EXPECT_TRUE(Description().contains(QStringLiteral("Pb  "))) << Description().toStdString();
}

INSTANTIATE_TEST_SUITE_P(ShownOrHidden, ModeDescriptionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ShownAtTheChange") : std::string("ShownAfter");
                         });

} // namespace

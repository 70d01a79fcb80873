// The settings pages of the running module are made when they are first shown or looked up, not
// before the login: an operator's walk through the settings menu never builds a factory
// page, and a page made once is the same page on every later lookup.
#include "ModulePages.h"
#include "RunningProgram.h"
#include "StandInFolders.h"
#include "factory/FactoryPages.h"
#include "pages/FactoryAccess.h"
#include "pages/SetupBaseFormView.h"
#include "shell/SetupInst.h"
#include "shell/ViewLauncher.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QListWidget>
#include <algorithm>

namespace {

class PageMakingTest : public running::ProgramTest {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("page-making", "");
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        RegisterModulePages();
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
    }
    static CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    static std::vector<int> MadePages() {
        std::vector<int> made;
        for (int index : CSetupInst::CreationOrder())
            if (Settings()->IsPageMade(index)) made.push_back(index);
        return made;
    }
    // Every entry of the settings menu clicked in turn, as a user walks it.
    static void WalkTheMenu() {
        QListWidget* menu = Settings()->MenuList();
        for (int row = 0; row < menu->count(); ++row) {
            menu->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            Settings()->LaunchSelectedMenuItem(false);
            Settle();
        }
    }
};

TEST_F(PageMakingTest, NoSettingsPageIsMadeBeforeTheLoginAndAnOperatorNeverMakesAFactoryPage) {
    StartProgram();
    ASSERT_NE(Settings(), nullptr);
    // Only the system information page, which gathers the start's reports and the instrument's
    // details as they come, may be made by then.
    for (int index : MadePages()) EXPECT_EQ(index, 3) << "page " << index << " was made before the login";

    LogIn("quelva", "3092");
    ASSERT_TRUE(Dialog().IsLoggedIn());
    Dialog().ShowPage(CMainDlg::kSettingsPage);
    Settle();
    WalkTheMenu();
    // Asked for by number, a factory page shows the factory menu at this level and stays unmade.
    for (int factory : kFactoryPages) Settings()->ShowPage(factory, true);
    Settle();

    const std::vector<int> made = MadePages();
    EXPECT_FALSE(made.empty()) << "the menu's pages were not made when shown";
    for (int index : made) EXPECT_FALSE(IsFactoryPage(index)) << "factory page " << index << " made for an operator";
    EXPECT_TRUE(Settings()->IsPageMade(kFactoryMenuPage));
}

TEST_F(PageMakingTest, ALookupMakesThePageOnceWithItsIdAndItsContainer) {
    StartProgram();
    LogIn("Factory", "5968");
    ASSERT_TRUE(Dialog().IsLoggedIn());
    struct Case {
        int index;
        bool page;
    };
    // 4 and 45 are numbers without a page; 23 links its sibling pages when it is made.
    for (const Case& c : {Case{19, true}, Case{23, true}, Case{4, false}, Case{45, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.index);
        CSetupBaseFormView* first = Settings()->Page(c.index);
        ASSERT_EQ(first != nullptr, c.page);
        if (!first) continue;
        EXPECT_EQ(Settings()->Page(c.index), first);
        EXPECT_EQ(first->parentWidget(), Settings());
        EXPECT_EQ(first->m_pContainer, Settings());
        EXPECT_EQ(first->objectName(),
                  QString::number(CSetupInst::PageTable()[static_cast<std::size_t>(c.index)].controlId));
        EXPECT_FALSE(first->isVisible());
    }
    // The library editor's sibling pages came with it.
    for (int sibling : {24, 25, 26}) EXPECT_TRUE(Settings()->IsPageMade(sibling)) << sibling;
    // A page made while the container is in front is laid out where the others are.
    Dialog().ShowPage(CMainDlg::kSettingsPage);
    Settle();
    Settings()->ShowPage(0, true);
    Settle();
    EXPECT_EQ(Settings()->Page(0)->geometry(), Settings()->Page(19)->geometry());
    EXPECT_TRUE(Settings()->Page(0)->isVisible());
}

} // namespace

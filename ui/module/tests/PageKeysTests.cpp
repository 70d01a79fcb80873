// Tab and Shift+Tab on every page the module registers, pressed as the window system delivers
// them (through the main dialog's key filter), at the factory level so that every page opens:
// the focus moves among the page's own controls and the program keeps running.
#include "ModulePages.h"
#include "RunningProgram.h"
#include "StandInFolders.h"
#include "factory/FactoryPages.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "shell/ViewLauncher.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>

namespace {

class PageKeysTest : public running::ProgramTest {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("page-keys", "");
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        RegisterModulePages();
        RegisterFactoryPages(&CSetupInst::SetPageCreator);
    }
    void SetUp() override {
        ProgramTest::SetUp();
        StartProgram();
        LogIn("Factory", "5968");
        ASSERT_TRUE(Dialog().IsLoggedIn());
        Dialog().ShowPage(CMainDlg::kSettingsPage);
        Settle();
    }
    static CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }

    static void Press(int key, Qt::KeyboardModifiers modifiers) {
        QWidget* focused = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(focused ? focused : static_cast<QWidget*>(&Dialog()), &press);
    }
    // Focus on the page's first control that takes Tab, then Tab and Shift+Tab a few times; the
    // focus ends on the page.
    static void TabAround(QWidget* page, const std::string& name) {
        SCOPED_TRACE(name);
        QWidget* first = nullptr;
        for (QWidget* child : page->findChildren<QWidget*>())
            if (child->isVisibleTo(page) && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)) {
                first = child;
                break;
            }
        if (!first) return;  // a page with nothing to focus
        first->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 4; ++i) Press(Qt::Key_Tab, Qt::NoModifier);
        for (int i = 0; i < 4; ++i) Press(Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused == page || page->isAncestorOf(focused))
            << "focus left the page for " << focused->metaObject()->className();
    }
};

TEST_F(PageKeysTest, TabAndShiftTabStayOnEverySettingsPageAndItsOptionTabs) {
    Dialog().activateWindow();
    int visited = 0;
    for (int index = 0; index < CSetupInst::kPageCount; ++index) {
        Settings()->ShowPage(index, true);
        Settle();
        if (GetCurrentSetupPageIndex() != index) continue;  // not offered in this mode
        QWidget* page = GetCurrentSetupPage();
        ASSERT_NE(page, nullptr);
        ++visited;
        TabAround(page, "page " + std::to_string(index) + " " + page->metaObject()->className());
        if (auto* conditions = dynamic_cast<CTestCondition2*>(page))
            for (int tab = 0; tab < conditions->Tabs()->count(); ++tab) {
                conditions->Tabs()->setCurrentIndex(tab);
                Settle();
                TabAround(page, "tab " + conditions->Tabs()->tabText(tab).toStdString());
            }
    }
    EXPECT_GT(visited, 30);
}

} // namespace

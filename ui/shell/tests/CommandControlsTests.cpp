// The state command button and the folder tree with check marks.
#include "shell/CmdButton.h"
#include "shell/FolderTreeCtrl.h"
#include "platform/Files.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The two controls are exercised directly, without the main dialog. The button gets synthetic
// mouse events and has its timer handler called by hand, so its states advance without waiting;
// the tree works on real folders that Scratch creates. The application object and the strings are
// set up once for the suite, before any widget is built. Tree items exist only after their parent
// has been expanded, so each case expands a level before it reaches for the children.
class CommandControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE));
    }
    // Empties the folder first, since leftovers of an earlier run would change the child counts.
    // Each case needs its own name, or it would wipe another's folders.
    static fs::path Scratch(const char* name) {
        const char* base = std::getenv("QUELVA_TEST_TMP");
        fs::path p = fs::path(base ? base : "/tmp") / "controls" / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }
};

TEST_F(CommandControlsTest, TheCommandButtonStartsOnlyFromItsRestingStatesAndCyclesWhileBusy) {
    CCmdButton button;
    // Every state gets its own text, "S0", "S1" and so on, so the caption shows which look is in
    // use. The single-digit arithmetic holds for up to ten states.
    for (int s = 0; s < CCmdButton::kStates; ++s) button.SetStateLook(s, u"S" + std::u16string(1, char16_t(u'0' + s)), 0, 0xFFFFFF);
    auto press = [&button]() {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&button, &r);
    };
    press();
    EXPECT_EQ(button.State(), 0) << "nothing before the button is ready";
    button.SetReady(true);
    button.SetState(0);
    EXPECT_EQ(button.text(), QStringLiteral("S0"));
    press();
    EXPECT_EQ(button.State(), 1);
    // State 2 is a resting state as well: a press starts from it just as from 0, unless the latch
    // holds the button.
    button.SetState(2);
    button.SetLatch(true);
    press();
    EXPECT_EQ(button.State(), 2) << "latched";
    button.SetLatch(false);
    press();
    EXPECT_EQ(button.State(), 1);
    button.SetState(5);
    EXPECT_TRUE(button.IsTimerRunning());
    // The busy states run 3, 4, 5, 6 and back to 3. Starting at 5, five ticks pass the wrap and
    // come round to 6 again.
    const int expected[] = {6, 3, 4, 5, 6};
    for (int e : expected) {
        button.OnTimer();
        EXPECT_EQ(button.State(), e);
    }
    button.SetState(0);
    EXPECT_FALSE(button.IsTimerRunning());
}

TEST_F(CommandControlsTest, CheckMarksPropagateToAncestorsAndUnselectingClearsDescendants) {
    const fs::path root = Scratch("tree");
    // Folder b is never checked, which keeps the root from becoming selected when all of a is.
    for (const char* d : {"a/x", "a/y", "b"}) fs::create_directories(root / d);
    CFolderTreeCtrl tree;
    QTreeWidgetItem* top = tree.AddRoot(plat::ToU16(root));
    tree.ExpandFolder(top);
    ASSERT_EQ(top->childCount(), 2);
    QTreeWidgetItem* a = top->child(0);
    tree.ExpandFolder(a);
    ASSERT_EQ(a->childCount(), 2);
    QTreeWidgetItem* x = a->child(0);
    QTreeWidgetItem* y = a->child(1);
    EXPECT_EQ(tree.GetItemPath(x), plat::ToU16(root) + u"/a/x/");
    EXPECT_EQ(tree.InsertFolderItem(u"x", a), x) << "an existing child is found, not doubled";

    // With one of its two children checked, a is only bold, and the bold mark climbs on to the
    // root.
    tree.ToggleCheck(x);
    EXPECT_TRUE(tree.IsSelectedFolder(x));
    EXPECT_FALSE(tree.IsSelectedFolder(a)) << "not all children are selected";
    EXPECT_TRUE(tree.IsBold(a));
    EXPECT_TRUE(tree.IsBold(top));
    // The second child completes the set, so a becomes selected without being toggled itself.
    tree.ToggleCheck(y);
    EXPECT_TRUE(tree.IsSelectedFolder(a));
    EXPECT_FALSE(tree.IsSelectedFolder(top));

    // The last two entries are the paths of the selected subfolders, one each for x and y.
    const auto menu = tree.MenuEntries(a);
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].command, CFolderTreeCtrl::kOpenCommand);
    EXPECT_EQ(menu[0].text, std::u16string(27, u' ') + u"Показать папку a" + std::u16string(28, u' '));
    EXPECT_EQ(menu[2].text, u"Отменить выбор папки и всех подпапок");
    EXPECT_EQ(menu[4].text, plat::ToU16(root) + u"/a/x/");
    EXPECT_EQ(menu[5].text, plat::ToU16(root) + u"/a/y/");

    // Since a counts as selected now, this toggle clears it together with x and y, and the root
    // loses its bold mark.
    tree.ToggleCheck(a);
    EXPECT_FALSE(tree.IsSelectedFolder(x));
    EXPECT_FALSE(tree.IsSelectedFolder(y));
    EXPECT_FALSE(tree.IsBold(top));
    EXPECT_EQ(tree.MenuEntries(a).back().text, u"Выбрано 0 подпапок");
    // A root is worded as a disk, not a folder. The text starts after 27 spaces of padding, and
    // the compared part is 14 characters long with its closing space.
    EXPECT_EQ(tree.MenuEntries(top)[0].text.substr(27, 14), u"Показать диск ");
}

TEST_F(CommandControlsTest, FoldersAreOpenedAsFilesAndCheckedWithoutChangingTheWorkingFolder) {
    const fs::path root = Scratch("open");
    fs::create_directories(root / "sub");
    // The link leads to a real directory, so a listing that followed links would show two children
    // below instead of one.
    fs::create_directory_symlink(root / "sub", root / "link");
    const fs::path before = fs::current_path();
    EXPECT_TRUE(CFolderTreeCtrl::IsDirectory(plat::ToU16(root / "sub")));
    EXPECT_FALSE(CFolderTreeCtrl::IsDirectory(plat::ToU16(root / "missing")));
    // A check that worked by changing into the folder would show up here as a different current
    // path.
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_TRUE(CFolderTreeCtrl::HasSubfolders(plat::ToU16(root)));
    EXPECT_FALSE(CFolderTreeCtrl::HasSubfolders(plat::ToU16(root / "sub")));

    CFolderTreeCtrl tree;
    std::vector<std::u16string> opened;
    // The opener only records the path, so the case can compare it and no file manager is started.
    tree.SetOpener([&opened](const std::u16string& p) { opened.push_back(p); });
    QTreeWidgetItem* top = tree.AddRoot(plat::ToU16(root));
    tree.ExpandFolder(top);
    EXPECT_EQ(top->childCount(), 1) << "symbolic links are not listed";
    tree.setCurrentItem(top->child(0));
    tree.OpenSelected();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], plat::ToU16(root) + u"/sub/");
}

} // namespace

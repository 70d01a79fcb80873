// The main window's frame: anchor arithmetic, the minimum size while dragging, the touch
// decision, and the window state kept in the registry across system starts.
#include "shell/AnchorLayout.h"
#include "shell/MainDlg.h"
#include "shell/MainFrameRules.h"
#include "shell/QuelvaK73UIApp.h"
#include "ShellFakes.h"
#include "common/Folders.h"
#include "platform/Registry.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/Wait.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <filesystem>

namespace {

using mainframe::ClampSizingRect;

// Anchor() settles each axis on its own: 0x1, 0x4 and 0x10 act on left and right, 0x2, 0x8 and
// 0x20 on top and bottom, so 0x3 scales both axes at once. It takes the rectangle as registered
// and both parent sizes, so a result does not depend on earlier resizes.
TEST(AnchorLayoutTest, EdgesFollowTheParentByRatioOrByChange) {
    struct Case {
        unsigned flags;
        QRect expected;
    };
    // Registered at (10,20)-(50,60) in 100 x 200, the parent grows to 150 x 260.
    const QRect registered(QPoint(10, 20), QSize(40, 40));
    // Within one axis scaling beats growing and growing beats moving, whatever else is set.
    // Scaling works on the edges: 10 * 1.5 = 15 and 50 * 1.5 = 75 give left 15 and width 60.
    const Case cases[] = {
        {0, registered},
        {0x1, QRect(15, 20, 60, 40)},                  // left and right scaled by 1.5
        {0x4, QRect(10, 20, 90, 40)},                  // right edge +50
        {0x10, QRect(60, 20, 40, 40)},                 // both +50
        {0x2, QRect(10, 26, 40, 52)},                  // 20*1.3=26, 60*1.3=78
        {0x8, QRect(10, 20, 40, 100)},                 // bottom +60
        {0x20, QRect(10, 80, 40, 40)},                 // both +60
        {0x1 | 0x4 | 0x10, QRect(15, 20, 60, 40)},     // only the first horizontal flag counts
        {0x4 | 0x10, QRect(10, 20, 90, 40)},
        {0x8 | 0x20, QRect(10, 20, 40, 100)},
        {0x10 | 0x20, QRect(60, 80, 40, 40)},
        {0x3, QRect(15, 26, 60, 52)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAnchorLayout::Anchor(registered, QSize(100, 200), QSize(150, 260), c.flags), c.expected) << c.flags;
}

TEST(AnchorLayoutTest, ScaledEdgesRoundHalfAwayFromZero) {
    // 5 * 1.5 = 7.5 -> 8, 15 * 1.5 = 22.5 -> 23; -5 * 1.5 = -7.5 -> -8.
    EXPECT_EQ(CAnchorLayout::Anchor(QRect(5, 0, 10, 1), QSize(100, 10), QSize(150, 10), 0x1), QRect(8, 0, 15, 1));
    // The right edge 5 * 1.5 = 7.5 also becomes 8, so the width is 8 - (-8) = 16 although 10 * 1.5
    // is 15. Edges are rounded one by one and the size follows from them.
    EXPECT_EQ(CAnchorLayout::Anchor(QRect(-5, 0, 10, 1), QSize(100, 10), QSize(150, 10), 0x1), QRect(-8, 0, 16, 1));
    // Shrinking: 7 * 0.5 = 3.5 -> 4.
    EXPECT_EQ(CAnchorLayout::Anchor(QRect(7, 0, 6, 1), QSize(100, 10), QSize(50, 10), 0x1), QRect(4, 0, 3, 1));
}

TEST(AnchorLayoutTest, MovesRegisteredChildrenAndIgnoresWhatIsNotThere) {
    // Qt needs its application object before the first QWidget is built.
    plat::gui::TestApplication();
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QWidget(&parent);
    plat::gui::SetControlId(child, 7);
    // The child gets its place before it is registered, because its later moves are counted from
    // that place in a parent of 200 x 100.
    child->setGeometry(150, 60, 30, 20);
    CAnchorLayout layout;
    layout.AddControl(7, 0x10);  // not attached yet: ignored
    EXPECT_EQ(layout.Count(), 0u);
    layout.Attach(&parent);
    // Once attached, the layout still skips an id of -1, an id no child carries and a null
    // control; only id 7 is counted.
    layout.AddControl(-1, 0x10);
    layout.AddControl(99, 0x10);
    layout.AddControl(nullptr, 0x10);
    layout.AddControl(7, 0x10 | 0x20);
    EXPECT_EQ(layout.Count(), 1u);
    // The parent grows by 60 and 30, so the child moves from (150,60) to (210,90) and keeps its 30
    // x 20.
    parent.resize(260, 130);
    layout.Relayout();
    EXPECT_EQ(child->geometry(), QRect(210, 90, 30, 20));
    EXPECT_EQ(GetDlgItemClientRect(&parent, 7), QRect(210, 90, 30, 20));
    EXPECT_TRUE(GetDlgItemClientRect(&parent, 99).isEmpty());
}

TEST(SizingTest, TheDraggedRectangleKeepsTheMinimumSize) {
    using namespace mainframe;
    struct Case {
        int edge;
        QRect expected;
    };
    // Dragged to 500 x 400 at (100, 50): which edges give way depends on the side dragged.
    const QRect dragged(100, 50, 500, 400);
    // The minimum is 807 x 645. For kRight and kTopRight the bottom stays at 50 + 400 = 450, so
    // the top goes to -195; for kBottom and kBottomLeft the right edge stays at 600, so the left
    // goes to -207. The other edges keep the top left corner.
    const Case cases[] = {
        {kRight, QRect(100, 50 + 400 - 645, 807, 645)},
        {kTopRight, QRect(100, 50 + 400 - 645, 807, 645)},
        {kLeft, QRect(100, 50, 807, 645)},
        {kTop, QRect(100, 50, 807, 645)},
        {kTopLeft, QRect(100, 50, 807, 645)},
        {kBottomRight, QRect(100, 50, 807, 645)},
        {kBottom, QRect(100 + 500 - 807, 50, 807, 645)},
        {kBottomLeft, QRect(100 + 500 - 807, 50, 807, 645)},
    };
    for (const Case& c : cases) EXPECT_EQ(ClampSizingRect(c.edge, dragged), c.expected) << c.edge;
    // Large enough: unchanged.
    EXPECT_EQ(ClampSizingRect(kRight, QRect(0, 0, 900, 700)), QRect(0, 0, 900, 700));
    // Only the short dimension changes.
    EXPECT_EQ(ClampSizingRect(kBottomRight, QRect(0, 0, 900, 400)), QRect(0, 0, 900, 645));
}

TEST(TouchPlatformTest, EmbeddedSuiteOrEmbeddedSystemMeansTouch) {
    struct Case {
        // No value stands for a suite entry that does not exist, which is a different input from
        // an empty one; both mean no touch by themselves.
        std::optional<std::u16string> suite;
        bool embedded;
        bool touch;
    };
    // The suite name is compared without regard to case or surrounding blanks, and the embedded
    // flag alone is enough, even beside "Terminal".
    const Case cases[] = {
        {u"EmbeddedNT", false, true},    {u"  embeddednt \t", false, true}, {u"Terminal", false, false},
        {std::nullopt, false, false},    {u"", false, false},               {std::nullopt, true, true},
        {u"Terminal", true, true},
    };
    // On failure the length of the suite name is printed, with 99 for no value, since a
    // std::u16string cannot be streamed to a narrow stream.
    for (const Case& c : cases)
        EXPECT_EQ(mainframe::DecideTouchPlatform(c.suite, c.embedded), c.touch) << (c.suite ? c.suite->size() : 99);
}

class WindowStateTest : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture, so the fakes and strings are shared between them;
    // only the registry key is reset for each test.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        shellfakes::RegisterShellFakes();
        plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE));
    }
    void SetUp() override {
        // A registry of its own per test (the first registry use of the process fixes it).
        const auto scratch =
            std::filesystem::path(std::getenv("QUELVA_TEST_TMP") ? std::getenv("QUELVA_TEST_TMP") : "/tmp") / "frame" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(scratch);
        setenv("QUELVA_REGISTRY", (scratch / "registry").c_str(), 1);
        // When several tests run in one process they share the registry opened first, whatever the
        // variable says later. Deleting the key gives each test an empty state there too, and also
        // clears what an earlier run left in the folder.
        plat::RegDeleteKey(GetSettingsRootKey(), mainframe::kStateKey);
    }
    // A missing value comes back as 0xFFFFFFFF, so a test can tell "never written" from a stored
    // 0.
    static plat::DWORD Value(const char16_t* name) {
        plat::DWORD v = 0;
        return ReadRegistryDword(GetSettingsRootKey(), mainframe::kStateKey, name, v) ? v : 0xFFFFFFFFu;
    }
    static void Pump() { uitest::Pump(); }
};

TEST_F(WindowStateTest, FirstRunShowsTheWindowMaximisedAndStoresThat) {
    CMainDlg dialog(theApp().MakePageContext(), false);
    dialog.OnSystemStarted();
    EXPECT_EQ(Value(u"State"), 3u);
    EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(dialog.IsLayoutKnown());
    // isVisibleTo() tells whether the button would show along with the dialog, so the answer does
    // not depend on the dialog being on screen.
    EXPECT_FALSE(plat::gui::FindControl(&dialog, CMainDlg::kMaximizeButton)->isVisibleTo(&dialog));
    EXPECT_TRUE(plat::gui::FindControl(&dialog, CMainDlg::kRestoreButton)->isVisibleTo(&dialog));
}

TEST_F(WindowStateTest, RestoredLayoutComesBackAndMovesAreWrittenFromThenOn) {
    {
        // This dialog lives in a scope of its own, so it is gone before the stored layout is
        // written and cannot write over it.
        CMainDlg dialog(theApp().MakePageContext(), false);
        dialog.show();
        dialog.move(40, 30);
        Pump();
        EXPECT_EQ(Value(u"Left"), 0xFFFFFFFFu);  // before the stored layout is known, nothing is written
    }
    // State and rectangle are stored before the second dialog is built; its OnSystemStarted() then
    // has a restored layout (state 9) to apply.
    mainframe::WriteState(mainframe::kStateRestored);
    mainframe::WriteGeometry(QRect(120, 80, 900, 700));
    CMainDlg dialog(theApp().MakePageContext(), false);
    dialog.show();
    dialog.OnSystemStarted();
    Pump();
    EXPECT_TRUE(dialog.IsLayoutKnown());
    EXPECT_EQ(dialog.pos(), QPoint(120, 80));
    EXPECT_EQ(dialog.size(), QSize(900, 700));
    EXPECT_EQ(Value(u"State"), 9u);

    // With the layout known, a plain move is enough to update the stored position.
    dialog.move(200, 150);
    Pump();
    EXPECT_EQ(Value(u"Left"), 200u);
    EXPECT_EQ(Value(u"Top"), 150u);

    // Maximised, the window's size is not the restored geometry and must not replace it.
    dialog.OnMaximizeButton();
    Pump();
    ASSERT_TRUE(dialog.windowState() & Qt::WindowMaximized);
    // Guards the checks below: if the maximised window happened to be 900 x 700 too, an unchanged
    // stored size would prove nothing.
    ASSERT_NE(dialog.size(), QSize(900, 700));
    EXPECT_EQ(Value(u"State"), 3u);
    EXPECT_EQ(Value(u"Width"), 900u);
    EXPECT_EQ(Value(u"Height"), 700u);
    EXPECT_EQ(Value(u"Left"), 200u);
}

TEST_F(WindowStateTest, ATouchPlatformIsMaximisedWithoutTheRegistry) {
    // The stored state 9 contradicts the touch platform on purpose: the window is maximised all
    // the same, and the 9 is neither followed nor replaced.
    mainframe::WriteState(mainframe::kStateRestored);
    CMainDlg dialog(theApp().MakePageContext(), true);
    dialog.OnSystemStarted();
    EXPECT_TRUE(dialog.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Value(u"State"), 9u);
    // Neither size button is offered here, unlike on the first run, where Restore is; only
    // minimising is left to the user.
    EXPECT_FALSE(plat::gui::FindControl(&dialog, CMainDlg::kMaximizeButton)->isVisibleTo(&dialog));
    EXPECT_FALSE(plat::gui::FindControl(&dialog, CMainDlg::kRestoreButton)->isVisibleTo(&dialog));
    EXPECT_TRUE(plat::gui::FindControl(&dialog, CMainDlg::kMinimizeButton)->isVisibleTo(&dialog));
}

TEST_F(WindowStateTest, TheSystemStartIsHandledOnce) {
    auto& hub = shellfakes::Hub();
    // The count is taken relative to what was there before, so other subscribers do not matter;
    // the dialog must add exactly one.
    const std::size_t before = hub.SubscriptionsTo(kSystemStartedEventId);
    CMainDlg dialog(theApp().MakePageContext(), false);
    EXPECT_EQ(hub.SubscriptionsTo(kSystemStartedEventId), before + 1);
    plat::RegDeleteKey(GetSettingsRootKey(), mainframe::kStateKey);
    mainframe::WriteState(mainframe::kStateMinimised);  // read as 3; each start writes 3 again
    shellfakes::NamedEvent<> started(kSystemStartedEventId);
    // The event goes through the hub instead of a direct OnSystemStarted() call, so the stored 3
    // shows that the subscription reaches the dialog.
    hub.Deliver(&started);
    Pump();
    EXPECT_EQ(Value(u"State"), 3u);
}

TEST_F(WindowStateTest, MissingValuesReadAsDefaults) {
    EXPECT_EQ(mainframe::ReadState(), 3u);
    EXPECT_EQ(mainframe::ReadGeometry(), QRect(0, 0, 0, 0));
    // A stored number is not passed on unchecked: 6 reads as 3, the same as no value at all.
    mainframe::WriteState(6);
    EXPECT_EQ(mainframe::ReadState(), 3u);
}

} // namespace

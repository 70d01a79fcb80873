// The editable grid: cell kinds, widths by fraction, an editor that stays open for the on-screen
// keyboard and commits otherwise, and the embedded platform's keyboard request.
#include "pages/GridCtrl.h"
#include "keyboard/KeyboardControl.h"
#include "platform/gui/Messages.h"
#include "platform/gui/TestApplication.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Drives a real grid inside a shown window and checks what ends up in its cells. Each test starts
// from the same cells: a combo at (0, 0), text at (0, 1) and (0, 2), and a read-only cell at (1,
// 2). Edits start through editItem and end either when focus leaves the in-place editor or when a
// keyboard window answers a message. Focus decides most outcomes, so events are processed after
// showing, opening an editor or moving focus.
class GridTest : public ::testing::Test {
protected:
    // Runs before the first fixture is built, because its QWidget members need a QApplication to
    // exist.
    static void SetUpTestSuite() { plat::gui::TestApplication(); }
    void SetUp() override {
        window_.resize(400, 340);
        grid_.setParent(&window_);
        grid_.setGeometry(0, 0, 400, 300);
        // Columns come first here, three by two rows, whereas the cell calls take the row first;
        // (1, 2) is therefore the last cell.
        grid_.SetGridSize(3, 2);
        grid_.SetColumnTitle(0, QStringLiteral("Элементы"));
        grid_.SetComboCell(0, 0, {QStringLiteral("Fe"), QStringLiteral("Cr")}, false, QStringLiteral("Cr"));
        grid_.SetCellText(0, 1, QStringLiteral("16"));
        grid_.SetCellText(0, 2, QStringLiteral("18"));
        grid_.SetCellReadOnly(1, 2);
        window_.show();
        window_.activateWindow();
        QApplication::processEvents();
    }
    // The grid is a member, not a heap object, so it is detached before the window could delete it
    // as a child.
    void TearDown() override { grid_.setParent(nullptr); }
    // Opens the in-place editor of a cell and types over its text.
    QLineEdit* EditCell(int row, int column, const QString& text) {
        grid_.setCurrentCell(row, column);
        grid_.editItem(grid_.item(row, column));
        QApplication::processEvents();
        // The editor is found through the focus, so the result is null when no line edit took it.
        // The new text stays in the editor; the cell is not written here.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (editor) editor->setText(text);
        return editor;
    }
    QWidget window_;
    CGridCtrl grid_;
};

TEST_F(GridTest, CellsKeepTheirKindTextAndGrey) {
    EXPECT_EQ(grid_.horizontalHeaderItem(0)->text(), QStringLiteral("Элементы"));
    EXPECT_TRUE(grid_.IsComboCell(0, 0));
    EXPECT_FALSE(grid_.IsComboCell(0, 1));
    EXPECT_EQ(grid_.CellText(0, 0), QStringLiteral("Cr"));
    EXPECT_TRUE(grid_.IsCellReadOnly(1, 2));
    EXPECT_EQ(grid_.item(1, 2)->background().color(), QColor(200, 200, 200));
    // A read-only cell and a grid that is not editable open no editor.
    grid_.setCurrentCell(1, 2);
    grid_.editItem(grid_.item(1, 2));
    EXPECT_FALSE(grid_.IsEditing());
    // Cell (0, 1) is ordinary text, so only the grid-wide switch can keep its editor shut.
    grid_.SetEditable(false);
    grid_.editItem(grid_.item(0, 1));
    EXPECT_FALSE(grid_.IsEditing());
}

TEST_F(GridTest, AComboCellOffersItsOptionsAndTakesTheChoice) {
    grid_.setCurrentCell(0, 0);
    grid_.editItem(grid_.item(0, 0));
    QApplication::processEvents();
    auto* combo = grid_.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Cr"));
    // Index 0 is Fe while the cell holds Cr, so the text changes only if the choice is really
    // stored.
    combo->setCurrentIndex(0);
    grid_.FocusTopLeft();
    EXPECT_EQ(grid_.CellText(0, 0), QStringLiteral("Fe"));
}

TEST_F(GridTest, ColumnsTakeTheirFractionOfTheClientWidth) {
    const int width = grid_.viewport()->width();
    // A positive fraction is cut to whole pixels, so a width of 398 would give 99 for 0.25. Zero
    // asks for an automatic width.
    grid_.SetColumnWidthsByFraction({0.25, 0.0, 1.5});
    EXPECT_EQ(grid_.columnWidth(0), static_cast<int>(width * 0.25));
    const int automatic = grid_.columnWidth(1);
    EXPECT_GT(automatic, 0);
    // Repeating the call must not make the automatic column grow or shrink.
    grid_.SetColumnWidthsByFraction({0.25, 0.0, 1.5});
    EXPECT_EQ(grid_.columnWidth(1), automatic);
}

TEST_F(GridTest, AnEditorStaysOpenForTheKeyboardAndCommitsWhenTheFocusGoesElsewhere) {
    int ended = 0;
    QObject::connect(&grid_, &CGridCtrl::CellEditEnded, [&](int row, int column) {
        ++ended;
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 1);
    });
    ASSERT_NE(EditCell(0, 1, QStringLiteral("17.5")), nullptr);

    // The keyboard control is a child window titled as the keyboard; focus moves to its keys.
    QWidget keyboard(&window_);
    keyboard.setWindowTitle(QLatin1String(KeyboardControl::kWindowTitle));
    // Declared after its parent, so it is destroyed first and the parent never deletes a stack
    // object.
    QLineEdit keys(&keyboard);
    keyboard.setGeometry(0, 300, 200, 40);
    QLineEdit other(&window_);
    other.setGeometry(200, 300, 200, 40);
    keyboard.show();
    other.show();
    keys.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // Without this check the editor could seem to stay open merely because the focus never moved.
    ASSERT_EQ(QApplication::focusWidget(), &keys);
    EXPECT_TRUE(grid_.IsEditing());
    // The typed 17.5 is still pending, so the cell keeps 16 and no end of edit is signalled.
    EXPECT_EQ(grid_.CellText(0, 1), QStringLiteral("16"));
    EXPECT_EQ(ended, 0);

    // This line edit is outside the keyboard window, so the same kind of focus change now commits
    // the text and signals once.
    other.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &other);
    EXPECT_FALSE(grid_.IsEditing());
    EXPECT_EQ(grid_.CellText(0, 1), QStringLiteral("17.5"));
    EXPECT_EQ(ended, 1);
}

// Answers the keyboard request as the main dialog does, with the text the user typed.
class KeyboardWindow : public QObject, public plat::gui::MessageTarget {
public:
    // wParam carries the address of the sender's string, which serves as both question and answer,
    // so it must stay alive until this returns.
    plat::gui::LRESULT OnMessage(unsigned message, plat::gui::WPARAM wParam, plat::gui::LPARAM) override {
        if (message != CGridCtrl::UM_EDIT_WITH_KEYBOARD) return 0;
        auto* text = reinterpret_cast<std::u16string*>(wParam);
        // Copied before the overwrite below, otherwise the log would hold the answer instead of
        // the cell's text.
        shown.push_back(*text);
        *text = typed;
        return 0;
    }
    std::u16string typed;
    std::vector<std::u16string> shown;
};

TEST_F(GridTest, OnTheEmbeddedPlatformATextCellIsEditedOnTheMainDialogsKeyboard) {
    KeyboardWindow keyboard;
    keyboard.typed = u"17";
    // From here on, editing a text cell sends a request to this window instead of opening an
    // in-place editor.
    grid_.SetKeyboardWindow(&keyboard);
    int ended = 0;
    QObject::connect(&grid_, &CGridCtrl::CellEditEnded, [&](int, int) { ++ended; });
    grid_.setCurrentCell(0, 1);
    grid_.editItem(grid_.item(0, 1));
    QApplication::processEvents();
    ASSERT_EQ(keyboard.shown.size(), 1u);
    EXPECT_EQ(keyboard.shown[0], u"16");
    EXPECT_EQ(grid_.CellText(0, 1), QStringLiteral("17"));
    EXPECT_FALSE(grid_.IsEditing());
    EXPECT_EQ(ended, 1);
    // Combo cells keep their list; read-only cells ask nothing.
    grid_.setCurrentCell(0, 0);
    grid_.editItem(grid_.item(0, 0));
    EXPECT_NE(grid_.findChild<QComboBox*>(), nullptr);
    grid_.FocusTopLeft();
    grid_.editItem(grid_.item(1, 2));
    // Still the single request from (0, 1): neither the combo nor the read-only cell added one.
    EXPECT_EQ(keyboard.shown.size(), 1u);
}

}  // namespace

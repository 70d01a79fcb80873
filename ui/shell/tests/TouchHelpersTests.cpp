// The colour tab control (pixel probes), the list-box moves with their item data and the
// window-text integers.
#include "shell/ColorTabControl.h"
#include "shell/ListBoxHelpers.h"
#include "shell/WindowText.h"
#include "platform/gui/TestApplication.h"
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A pixel that nothing paints stays black, a colour none of the probes expects, so it fails both
// the white and the orange checks. The image has the widget's own size, so probe coordinates are
// widget coordinates.
QImage Render(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    w.render(&image);
    return image;
}

const QColor kOrange(214, 104, 7);

TEST(ColorTabControlTest, AnEmptyControlPaintsOnlyThePageFrame) {
    plat::gui::TestApplication();
    CColorTabControl tabs;
    tabs.resize(300, 200);
    const QImage image = Render(tabs);
    // The frame line is probed two pixels above the display rectangle; five pixels higher lies the
    // tab strip, which stays white without tabs.
    const int frameTop = tabs.DisplayRect().top() - 2;
    EXPECT_EQ(QColor(image.pixel(150, frameTop - 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(150, frameTop)), kOrange);
    // In a control of 300 by 200 pixels, columns 0 and 299 and row 199 are the outermost ones, so
    // the frame must reach the very edge.
    EXPECT_EQ(QColor(image.pixel(0, 150)), kOrange);
    EXPECT_EQ(QColor(image.pixel(299, 150)), kOrange);
    EXPECT_EQ(QColor(image.pixel(150, 199)), kOrange);
    EXPECT_EQ(QColor(image.pixel(150, 100)), QColor(Qt::white));
    EXPECT_EQ(tabs.GetCurSel(), -1);
}

TEST(ColorTabControlTest, PaintingSelectsTheFirstTabAndTheSelectedTabOpensIntoThePage) {
    plat::gui::TestApplication();
    CColorTabControl tabs;
    tabs.resize(400, 200);
    tabs.AddItem(QStringLiteral("Общие"));
    tabs.AddItem(QStringLiteral("Экран"));
    // This picture is thrown away: the rendering is needed for its effect on the selection, and
    // the second one is probed once tab 0 is current.
    Render(tabs);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    const QImage image = Render(tabs);
    const QRect selected = tabs.ItemRect(0);
    const QRect other = tabs.ItemRect(1);
    const int frameTop = tabs.DisplayRect().top() - 2;
    // The selected tab rises 2 pixels above its item rectangle and covers the frame line below it.
    EXPECT_EQ(QColor(image.pixel(selected.left(), selected.top() - 2)), kOrange);
    EXPECT_EQ(QColor(image.pixel(selected.center().x(), frameTop)), QColor(Qt::white));
    // The other tab starts at its item rectangle; the frame line runs under it.
    EXPECT_EQ(QColor(image.pixel(other.center().x(), other.top() - 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(other.center().x(), other.top())), kOrange);
    EXPECT_EQ(QColor(image.pixel(other.center().x(), frameTop)), kOrange);

    std::vector<int> changed;
    // Connected only after the renderings, so the list holds just what the press causes: one
    // signal carrying the new index.
    QObject::connect(&tabs, &CColorTabControl::selectionChanged, [&](int index) { changed.push_back(index); });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(other.center()), QPointF(tabs.mapToGlobal(other.center())),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the checks need no event loop. No release follows:
    // the press alone must switch the tab.
    QApplication::sendEvent(&tabs, &press);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(changed, std::vector<int>{1});
}

// Five rows, "a" to "e", carry the data 100 to 104, so a row's letter tells which number must
// travel with it. The application is created in SetUpTestSuite because the list widget is a member
// and is constructed before SetUp runs.
class ListBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::gui::TestApplication(); }
    void SetUp() override {
        list_.setSelectionMode(QAbstractItemView::MultiSelection);
        for (int i = 0; i < 5; ++i) {
            auto* item = new QListWidgetItem(QString(QChar(u'a' + i)));
            item->setData(Qt::UserRole, 100 + i);
            list_.addItem(item);
        }
    }
    // Writes rows and selection as one string: "a*bcd*e" is five rows with the first and the
    // fourth selected.
    static QString Texts(const QListWidget& l) {
        QString s;
        for (int i = 0; i < l.count(); ++i) s += l.item(i)->text() + (l.item(i)->isSelected() ? QStringLiteral("*") : QString());
        return s;
    }
    // Adds to the selection row by row, which relies on the multi-selection mode set in SetUp; in
    // single-selection mode each row would replace the one before.
    void Select(std::initializer_list<int> rows) {
        for (int r : rows) list_.item(r)->setSelected(true);
    }
    QListWidget list_;
};

TEST_F(ListBoxTest, SelectedItemsMoveUpAndDownWithTheirData) {
    struct Case {
        std::initializer_list<int> selected;
        bool up;
        const char* expected;
    };
    // With rows 1 and 3 moved up, "b" passes "a" and "d" passes "c", giving "badce". Neighbours 1
    // and 2 moved down stay together, and "d" ends up above both.
    const Case cases[] = {
        {{}, true, "abcde"},
        {{0, 3}, true, "a*bcd*e"},  // the first is at the top: nothing moves
        {{1, 3}, true, "b*ad*ce"},
        {{4, 1}, false, "ab*cde*"},  // the last is at the bottom: nothing moves
        {{1, 2}, false, "adb*c*e"},
    };
    for (const Case& c : cases) {
        // SetUp only appends, so the rows of the previous case must go first.
        list_.clear();
        SetUp();
        Select(c.selected);
        c.up ? ListBoxMoveSelectionUp(list_) : ListBoxMoveSelectionDown(list_);
        EXPECT_EQ(Texts(list_), QString::fromLatin1(c.expected));
        // The expected number comes from the letter, not the row: "d" must carry 103 wherever it
        // lands.
        for (int i = 0; i < list_.count(); ++i)
            EXPECT_EQ(list_.item(i)->data(Qt::UserRole).toInt(), 100 + (list_.item(i)->text()[0].unicode() - u'a'));
    }
}

TEST_F(ListBoxTest, ItemsMoveBetweenListsIntoTheDestinationsOrder) {
    QListWidget sorted;
    sorted.setSortingEnabled(true);
    sorted.setSelectionMode(QAbstractItemView::MultiSelection);
    sorted.addItem(QStringLiteral("bb"));
    Select({0, 2, 4});
    ListBoxMoveSelectedItems(list_, sorted);
    EXPECT_EQ(Texts(list_), QStringLiteral("bd"));
    EXPECT_EQ(Texts(sorted), QStringLiteral("a*bbc*e*"));
    // Row 2 is "c", after "a" and "bb", and still has its 102.
    EXPECT_EQ(sorted.item(2)->data(Qt::UserRole).toInt(), 102);
    // Moves the unselected "b" and "d" too; they arrive unselected, with "b" sorted ahead of "bb".
    ListBoxMoveAllItems(list_, sorted);
    EXPECT_EQ(list_.count(), 0);
    EXPECT_EQ(Texts(sorted), QStringLiteral("a*bbbc*de*"));
    // Index 9 is past the end of the emptied list, which must give -1.
    EXPECT_EQ(ListBoxCopyItem(9, list_, sorted), -1);
    EXPECT_EQ(ListBoxGetMaxTextWidth(nullptr), 0);
    const QFontMetrics metrics(sorted.font());
    EXPECT_EQ(ListBoxGetMaxTextWidth(&sorted), metrics.horizontalAdvance(QStringLiteral("bb")) + metrics.averageCharWidth());
}

TEST(WindowTextTest, IntegersReadTheLeadingNumber) {
    plat::gui::TestApplication();
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks and a sign are accepted and trailing text is ignored. Text without a number
    // gives 0, the same as a real zero, and a number too large for an int stops at 2147483647
    // instead of wrapping.
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7 x", -7}, {"+3", 3}, {"", 0}, {"99999999999", 2147483647}};
    QLineEdit edit;
    for (const Case& c : cases) {
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(GetWindowInt(&edit), c.value) << c.text;
    }
    QLabel label;
    SetWindowInt(&label, -42);
    EXPECT_EQ(label.text(), QStringLiteral("-42"));
    EXPECT_EQ(GetWindowInt(&label), -42);
    EXPECT_EQ(GetWindowInt(nullptr), 0);
}

} // namespace

// The list helpers of the factory tabs: a click resolved to its row and column and the cell
// edited on the keyboard with the page's prompt, and the two-list mover keeping the order in
// which items were chosen.
#include "pages/ListCellEditor.h"
#include "pages/TwoListMover.h"
#include "platform/gui/TestApplication.h"
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Three rows of three 60-pixel columns: the element, its factor and its offset.
struct WithApplication {
    // Being a base of ReportList, this constructor runs before the QTreeWidget member is built; a
    // widget created before the application object would abort the program.
    WithApplication() { plat::gui::TestApplication(); }
};
struct ReportList : WithApplication {
    QTreeWidget list;
    ReportList() {
        list.setColumnCount(3);
        list.setRootIsDecorated(false);
        for (int c = 0; c < 3; ++c) list.header()->resizeSection(c, 60);
        // With stretching on, the last column would fill the 300-pixel widget and x 200 would hit
        // column 2. Off, the columns end at 180: x 10 is column 0, 70 is column 1 and 179 is still
        // column 2.
        list.header()->setStretchLastSection(false);
        for (const char* element : {"Fe", "Cr", "Ni"})
            new QTreeWidgetItem(&list, {QString::fromUtf8(element), QStringLiteral("1.0"), QStringLiteral("0.0")});
        list.resize(300, 200);
        list.show();
    }
    // The point is in the list's viewport coordinates, with y at the middle of the row, so only x
    // decides which column is meant.
    QPoint At(int row, int x) const {
        const QRect rect = list.visualItemRect(list.topLevelItem(row));
        return {x, rect.center().y()};
    }
};

TEST(ListCellEditorTest, AClickIsResolvedToItsRowAndColumn) {
    ReportList report;
    const int belowRows = report.list.visualItemRect(report.list.topLevelItem(2)).bottom() + 5;
    struct Case {
        QPoint point;
        int row;
        int column;
    };
    // The last two cases part the two misses. Right of the columns (x 200) the row is still
    // reported with column -1, while below the last row both are -1 even though x 70 lies within
    // column 1.
    for (const Case& c : {Case{report.At(0, 10), 0, 0}, Case{report.At(1, 70), 1, 1}, Case{report.At(2, 179), 2, 2},
                          Case{report.At(1, 200), 1, -1}, Case{QPoint(70, belowRows), -1, -1}}) {
        const ListCell cell = SubItemHitTest(report.list, c.point);
        EXPECT_EQ(cell.row, c.row) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(cell.column, c.column) << c.point.x() << "," << c.point.y();
    }
    // A space joins label and title, and a title's own trailing space is kept. An empty title adds
    // no space, so the prompt is the bare label.
    EXPECT_EQ(CellPrompt(u"Fe", u"Фактор "), u"Fe Фактор ");
    EXPECT_EQ(CellPrompt(u"Fe", u""), u"Fe");
}

TEST(ListCellEditorTest, TheKeyboardEditsAnEditableCellAndCancelChangesNothing) {
    ReportList report;
    std::u16string askedPrompt, askedText;
    std::optional<std::u16string> answer = u"2.5";
    // The keyboard is set for every editor, not for this one alone, and the lambda holds
    // references to locals. It therefore has to be taken out again before the test returns.
    SetCellKeyboard([&](const std::u16string& prompt, const std::u16string& text) {
        askedPrompt = prompt;
        askedText = text;
        return answer;
    });
    std::vector<std::pair<int, std::u16string>> changes;
    ListCellEditor editor(
        &report.list,
        [&](ListCell cell) -> std::optional<std::u16string> {
            // Answering no prompt is how a page marks a cell as not editable: the editor then
            // neither asks the keyboard nor reports a change.
            if (cell.column < 1) return std::nullopt;
            const std::u16string label = report.list.topLevelItem(cell.row)->text(0).toStdU16String();
            return CellPrompt(label, cell.column == 1 ? u"Фактор " : u"Смещение");
        },
        [&](ListCell cell, const std::u16string& text) { changes.emplace_back(cell.row * 10 + cell.column, text); });

    EXPECT_TRUE(editor.EditAt(report.At(1, 70)));
    EXPECT_EQ(askedPrompt, u"Cr Фактор ");
    EXPECT_EQ(askedText, u"1.0");
    EXPECT_EQ(report.list.topLevelItem(1)->text(1), QStringLiteral("2.5"));
    ASSERT_EQ(changes.size(), 1u);
    // Row and column are packed as row * 10 + column, so a change in row 1, column 1 is reported
    // as 11.
    EXPECT_EQ(changes[0], std::make_pair(11, std::u16string(u"2.5")));

    // Cleared so that an empty prompt afterwards proves the keyboard was not opened for column 0.
    askedPrompt.clear();
    EXPECT_FALSE(editor.EditAt(report.At(0, 10))) << "column 0 is not edited";
    EXPECT_TRUE(askedPrompt.empty());
    // An empty answer stands for Cancel. The keyboard is still asked, as the new prompt shows, but
    // the cell keeps its text and no second change is reported.
    answer.reset();
    EXPECT_FALSE(editor.EditAt(report.At(2, 130))) << "cancelled";
    EXPECT_EQ(askedPrompt, u"Ni Смещение");
    EXPECT_EQ(report.list.topLevelItem(2)->text(2), QStringLiteral("0.0"));
    EXPECT_EQ(changes.size(), 1u);
    // Drops the lambda over this test's locals; with no keyboard set, a request answers nothing,
    // just like a cancelled one.
    SetCellKeyboard(nullptr);
    EXPECT_FALSE(RunCellKeyboard(u"x", u"y").has_value());
}

TEST(TwoListMoverTest, ChosenItemsKeepTheOrderTheyWereAddedInAndEveryMoveIsReported) {
    plat::gui::TestApplication();
    QWidget page;
    auto* available = new QListWidget(&page);
    auto* applied = new QListWidget(&page);
    auto* apply = new QPushButton(QStringLiteral(">>"), &page);
    auto* withdraw = new QPushButton(QStringLiteral("<<"), &page);
    int reported = 0;
    TwoListMover mover(available, applied, apply, withdraw, [](int item) { return QStringLiteral("rule %1").arg(item); },
                       [&] { ++reported; });
    mover.SetLists({}, {});
    mover.Refill();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(withdraw->isEnabled());
    mover.Apply();
    EXPECT_EQ(reported, 0) << "nothing to move";

    // The mover holds item numbers and asks the text callback for each caption. The applied list
    // is shown in the order given, 3 before 1, and is not sorted.
    mover.SetLists({2, 4, 5}, {3, 1});
    mover.Refill();
    EXPECT_EQ(applied->item(0)->text(), QStringLiteral("rule 3"));
    EXPECT_EQ(available->currentRow(), 0);
    EXPECT_EQ(applied->currentRow(), 0);
    // Row 1 of {2, 4, 5} is item 4. It is appended behind {3, 1}, giving {3, 1, 4}, and the
    // callback counts one move.
    available->setCurrentRow(1);
    apply->click();
    EXPECT_EQ(mover.Applied(), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(mover.Available(), (std::vector<int>{2, 5}));
    withdraw->click();  // the first entry, rule 3
    // A withdrawn item also goes to the end, so 3 follows 5 instead of returning to its numeric
    // place.
    EXPECT_EQ(mover.Available(), (std::vector<int>{2, 5, 3}));
    EXPECT_EQ(reported, 2);
    // Losing the selection disables the button at once, and a direct Apply() without a current row
    // moves and reports nothing.
    available->setCurrentRow(-1);
    EXPECT_FALSE(apply->isEnabled());
    mover.Apply();
    EXPECT_EQ(reported, 2);
}

} // namespace

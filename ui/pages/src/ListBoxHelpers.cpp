// List-box helpers: moving items with their data.
#include "pages/ListBoxHelpers.h"
#include <QFontMetrics>
#include <algorithm>
#include <vector>

namespace {

// Moves and copies list items by row number. Rows are collected in ascending order before anything
// changes, and each function then walks them in the direction that keeps the remaining numbers
// valid.
std::vector<int> SelectedRows(const QListWidget& list) {
    std::vector<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected()) rows.push_back(i);
    return rows;
}

// Here `to` is the row after removal: moving 0 to 1 in A, B, C gives B, A, C. Taking the item out
// loses its selection, so it is set again.
void MoveRow(QListWidget& list, int from, int to) {
    QListWidgetItem* item = list.takeItem(from);
    list.insertItem(to, item);
    item->setSelected(true);
}

} // namespace

void ListBoxMoveSelectionUp(QListWidget& list) {
    const std::vector<int> rows = SelectedRows(list);
    // A selection touching the top does not move at all, which keeps its spacing.
    if (rows.empty() || rows.front() == 0) return;
    for (int row : rows) MoveRow(list, row, row - 1);
}

void ListBoxMoveSelectionDown(QListWidget& list) {
    const std::vector<int> rows = SelectedRows(list);
    if (rows.empty() || rows.back() == list.count() - 1) return;
    // Goes from the bottom: with rows 1 and 2, row 2 moves to 3 first and leaves its place free
    // for row 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) MoveRow(list, *it, *it + 1);
}

// Carries over only the text and the UserRole data. Returns the new row, or -1 if the index has no
// item.
int ListBoxCopyItem(int index, QListWidget& source, QListWidget& destination) {
    const QListWidgetItem* from = source.item(index);
    if (!from) return -1;
    auto* copy = new QListWidgetItem(from->text());
    copy->setData(Qt::UserRole, from->data(Qt::UserRole));
    destination.addItem(copy);
    return destination.row(copy);
}

void ListBoxMoveSelectedItems(QListWidget& source, QListWidget& destination) {
    const std::vector<int> rows = SelectedRows(source);
    if (rows.empty()) return;
    for (int row : rows) {
        const int added = ListBoxCopyItem(row, source, destination);
        if (QListWidgetItem* copy = destination.item(added)) copy->setSelected(true);
    }
    // Deleting from the back keeps the earlier row numbers right.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) delete source.takeItem(*it);
}

void ListBoxMoveAllItems(QListWidget& source, QListWidget& destination) {
    source.setUpdatesEnabled(false);
    // The lists must differ, or the count never falls.
    while (source.count() > 0) {
        ListBoxCopyItem(0, source, destination);
        delete source.takeItem(0);
    }
    source.setUpdatesEnabled(true);
}

// Adds one average character as margin, so an empty list gives that width and a null list 0.
int ListBoxGetMaxTextWidth(const QListWidget* list) {
    if (!list) return 0;
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (int i = 0; i < list->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(list->item(i)->text()));
    return widest + metrics.averageCharWidth();
}

int AddUniqueListBoxString(QListWidget& list, const QString& text) {
    if (!list.findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) return -1;
    auto* item = new QListWidgetItem(text);
    list.addItem(item);
    return list.row(item);
}

// Sub-item hit test and the keyboard edit of a list cell.
#include "pages/ListCellEditor.h"
#include <QAbstractItemView>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeView>

namespace {
// Finds the list cell under a click and edits its text through one replaceable keyboard function.
// The editor filters the viewport's mouse releases, asks its prompt callback whether the cell may
// be edited, runs the keyboard, writes the result to the model and then tells the changed
// callback. An absent value at any step ends the edit with nothing written.
CellKeyboard& Keyboard() {
    static CellKeyboard keyboard;
    return keyboard;
}

// The column under an x of the viewport, by the list's header; -1 outside.
int ColumnAt(const QAbstractItemView& list, int x) {
    const QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<const QTreeView*>(&list)) header = tree->header();
    if (auto* table = qobject_cast<const QTableView*>(&list)) header = table->horizontalHeader();
    if (header) return header->logicalIndexAt(x);
    return list.model() && list.model()->columnCount() > 0 ? 0 : -1;
}
} // namespace

ListCell SubItemHitTest(const QAbstractItemView& list, QPoint viewportPoint) {
    ListCell cell;
    // The row of the point across the whole width, as a report list's full-row hit test finds it.
    QPoint rowPoint(0, viewportPoint.y());
    // In a tree scrolled sideways the first column may start left of the viewport, so x comes from
    // the header.
    if (auto* tree = qobject_cast<const QTreeView*>(&list)) rowPoint.setX(tree->header()->sectionViewportPosition(0));
    const QModelIndex index = list.indexAt(rowPoint);
    // A row whose rectangle ends above the point counts as a miss.
    if (!index.isValid() || list.visualRect(index).bottom() < viewportPoint.y()) return cell;
    cell.row = index.row();
    cell.column = ColumnAt(list, viewportPoint.x());
    return cell;
}

std::u16string CellPrompt(const std::u16string& rowLabel, const std::u16string& columnWord) {
    return columnWord.empty() ? rowLabel : rowLabel + u" " + columnWord;
}

void SetCellKeyboard(CellKeyboard keyboard) { Keyboard() = std::move(keyboard); }

// No keyboard set looks the same to the caller as a keyboard that returned no text.
std::optional<std::u16string> RunCellKeyboard(const std::u16string& prompt, const std::u16string& text) {
    if (!Keyboard()) return std::nullopt;
    return Keyboard()(prompt, text);
}

ListCellEditor::ListCellEditor(QAbstractItemView* list, Prompt prompt, Changed changed, QObject* parent)
    : QObject(parent), list_(list), prompt_(std::move(prompt)), changed_(std::move(changed)) {
    // Switches off the view's own editors so that they do not compete with the keyboard. The list
    // must not be null.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->viewport()->installEventFilter(this);
}

bool ListCellEditor::EditAt(QPoint viewportPoint) {
    const ListCell cell = SubItemHitTest(*list_, viewportPoint);
    if (!cell.IsCell() || !prompt_ || !list_->model()) return false;
    // The callback refuses a cell by returning nullopt.
    const std::optional<std::u16string> prompt = prompt_(cell);
    if (!prompt) return false;
    const QModelIndex index = list_->model()->index(cell.row, cell.column);
    const std::u16string text = list_->model()->data(index, Qt::DisplayRole).toString().toStdU16String();
    const std::optional<std::u16string> typed = RunCellKeyboard(*prompt, text);
    if (!typed) return false;
    list_->model()->setData(index, QString::fromStdU16String(*typed), Qt::DisplayRole);
    // Runs after the model call, and also when the typed text equals the old one.
    if (changed_) changed_(cell, *typed);
    return true;
}

bool ListCellEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) EditAt(mouse->position().toPoint());
    }
    // The release is still passed on, so the list handles it after the edit has finished.
    return QObject::eventFilter(watched, event);
}

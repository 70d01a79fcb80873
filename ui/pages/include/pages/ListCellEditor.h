// Editing the cells of a report list (a tree or table view with columns) on the on-screen
// keyboard: a click is resolved to its row and column (sub-item hit test), the page decides
// whether the cell may be edited and with which prompt, the keyboard opens with the cell's text,
// and on OK the cell shows the typed text and the page stores it. Cancel changes nothing.
#pragma once
#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;

struct ListCell {
    int row = -1;
    int column = -1;
    bool IsCell() const { return row >= 0 && column >= 0; }
};

// The cell under a point of the list's viewport; row -1 outside every row, column -1 outside every
// column.
ListCell SubItemHitTest(const QAbstractItemView& list, QPoint viewportPoint);

// A cell's keyboard prompt: the row's label, a blank and the column's word; the label alone for no
// word.
std::u16string CellPrompt(const std::u16string& rowLabel, const std::u16string& columnWord);

// Opens the keyboard with the prompt and the starting text (not as a password); the typed text on
// OK, none on Cancel or without a keyboard. The module installs the shell's keyboard.
using CellKeyboard = std::function<std::optional<std::u16string>(const std::u16string& prompt, const std::u16string& text)>;
void SetCellKeyboard(CellKeyboard keyboard);
std::optional<std::u16string> RunCellKeyboard(const std::u16string& prompt, const std::u16string& text);

class ListCellEditor : public QObject {
    Q_OBJECT
public:
    // The prompt of an editable cell, none for a cell that is not edited.
    using Prompt = std::function<std::optional<std::u16string>(ListCell cell)>;
    // Called after the cell shows the typed text.
    using Changed = std::function<void(ListCell cell, const std::u16string& text)>;

    ListCellEditor(QAbstractItemView* list, Prompt prompt, Changed changed, QObject* parent = nullptr);

    // What a click at the viewport point does; true when a cell was changed.
    bool EditAt(QPoint viewportPoint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* list_;
    Prompt prompt_;
    Changed changed_;
};

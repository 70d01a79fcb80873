// The editable grid of the record editors and the shielding table: one fixed title row, text,
// combo and read-only grey cells, column widths by fraction. An open cell editor stays open
// while the focus is on the on-screen keyboard's window and commits when it goes elsewhere; on
// the embedded platform a text cell is edited on the main dialog's keyboard instead (0xBE9).
#pragma once
#include <QStringList>
#include <QTableWidget>
#include <vector>

class CGridCtrl : public QTableWidget {
    Q_OBJECT
public:
    // The main dialog's request to edit a text on its keyboard: wParam points at the text.
    static constexpr unsigned UM_EDIT_WITH_KEYBOARD = 0xBE9;
    static constexpr int kReadOnlyGrey = 200;

    explicit CGridCtrl(QWidget* parent = nullptr);

    // Data rows (below the fixed title row) and columns; cells start as empty text cells.
    void SetGridSize(int columns, int dataRows);
    void SetColumnTitle(int column, const QString& title);
    // Data row r is grid row r + 1.
    void SetCellText(int row, int column, const QString& text);
    QString CellText(int row, int column) const;
    // A combo cell; freeText: the user may type a text that is not among the options.
    void SetComboCell(int row, int column, const QStringList& options, bool freeText, const QString& text);
    void SetCellReadOnly(int row, int column);
    bool IsComboCell(int row, int column) const;
    bool IsCellReadOnly(int row, int column) const;

    void SetEditable(bool editable) { editable_ = editable; }
    bool IsEditable() const { return editable_; }
    // Columns whose fraction f is 0 < f <= 1 get the integer part of client width × f, again
    // whenever the grid is resized; a column narrower than its caption takes the room it needs
    // from the others while they have it to spare.
    void SetColumnWidthsByFraction(const std::vector<double>& fractions);
    // Where a text cell is edited instead of in place: a window that answers
    // UM_EDIT_WITH_KEYBOARD; none edits in place.
    void SetKeyboardWindow(QObject* window) { keyboardWindow_ = window; }
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // Commits an open editor and moves the current cell to the top left.
    void FocusTopLeft();

    // Whether the focus widget belongs to the on-screen keyboard's window.
    static bool IsKeyboardFocus(const QWidget* focus);

signals:
    // A cell's edit ended with its text committed (data row, column).
    void CellEditEnded(int row, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    QTableWidgetItem* Item(int row, int column) const;

    void ApplyFractions();

    std::vector<double> fractions_;
    bool editable_ = true;
    QObject* keyboardWindow_ = nullptr;
};

// The editable grid on a table widget, with combo cells drawn by its own delegate.
#include "pages/GridCtrl.h"
#include "keyboard/KeyboardControl.h"
#include "platform/gui/Messages.h"
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <algorithm>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <string>

namespace {

// Runs an editable table whose cells carry their behaviour as item data under these private roles.
// The delegate reads the roles to choose a combo box or the standard editor, and edit() reads them
// to refuse a cell or send its text to the keyboard window. SetGridSize must come first, because
// the cell setters skip cells that have no item. Column widths are kept as fractions and worked
// out again at each resize.
constexpr int kOptionsRole = Qt::UserRole + 1;
constexpr int kFreeTextRole = Qt::UserRole + 2;
constexpr int kReadOnlyRole = Qt::UserRole + 3;

// Combo cells get a combo box; an editor losing the focus to the keyboard stays open.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant options = index.data(kOptionsRole);
        // The options role alone marks a combo cell; even an empty list counts, because the
        // variant is still valid.
        if (!options.isValid()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->addItems(options.toStringList());
        combo->setEditable(index.data(kFreeTextRole).toBool());
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            // MatchFixedString ignores case, so a cell holding "abc" selects the option "ABC", and
            // a commit then stores the option's spelling.
            const int found = combo->findText(text, Qt::MatchFixedString);
            if (found >= 0) combo->setCurrentIndex(found);
            else if (combo->isEditable()) combo->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // The base filter commits and closes the editor on focus loss. Returning false here skips
        // that but still lets the editor receive the event.
        if (event->type() == QEvent::FocusOut && CGridCtrl::IsKeyboardFocus(QApplication::focusWidget()))
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

}  // namespace

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    verticalHeader()->setVisible(false);
    setDragEnabled(false);
    // An editor left open while the keyboard had the focus commits once the focus goes on elsewhere.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!IsEditing()) return;
        QWidget* editor = indexWidget(currentIndex());
        // A null new focus means the application lost the focus altogether, which must not end the
        // edit. Focus on the editor, its children or the keyboard leaves it open too.
        if (!editor || !now || editor == now || editor->isAncestorOf(now) || IsKeyboardFocus(now)) return;
        const QModelIndex index = currentIndex();
        // Commit comes before close, since closing discards the editor with its text. Calling the
        // view's closeEditor directly does not raise the delegate's signal of that name, so
        // CellEditEnded is emitted by hand.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        emit CellEditEnded(index.row(), index.column());
    });
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint) {
        const QModelIndex index = currentIndex();
        if (index.isValid()) emit CellEditEnded(index.row(), index.column());
    });
}

// Walks up the parents, so any child widget of a window with the keyboard's title counts. A null
// focus gives false.
bool CGridCtrl::IsKeyboardFocus(const QWidget* focus) {
    for (const QWidget* w = focus; w; w = w->parentWidget())
        if (w->windowTitle() == QLatin1String(KeyboardControl::kWindowTitle)) return true;
    return false;
}

void CGridCtrl::SetGridSize(int columns, int dataRows) {
    // This drops the header items as well as the cells, so titles, combo cells and read-only marks
    // must be set again after each call.
    clear();
    fractions_.clear();
    setColumnCount(columns);
    setRowCount(dataRows);
    for (int r = 0; r < dataRows; ++r)
        for (int c = 0; c < columns; ++c) setItem(r, c, new QTableWidgetItem());
}

void CGridCtrl::SetColumnTitle(int column, const QString& title) {
    setHorizontalHeaderItem(column, new QTableWidgetItem(title));
}

QTableWidgetItem* CGridCtrl::Item(int row, int column) const { return item(row, column); }

void CGridCtrl::SetCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* cell = Item(row, column)) cell->setText(text);
}

QString CGridCtrl::CellText(int row, int column) const {
    const QTableWidgetItem* cell = Item(row, column);
    return cell ? cell->text() : QString();
}

void CGridCtrl::SetComboCell(int row, int column, const QStringList& options, bool freeText, const QString& text) {
    QTableWidgetItem* cell = Item(row, column);
    if (!cell) return;
    cell->setData(kOptionsRole, options);
    cell->setData(kFreeTextRole, freeText);
    cell->setText(text);
}

void CGridCtrl::SetCellReadOnly(int row, int column) {
    QTableWidgetItem* cell = Item(row, column);
    if (!cell) return;
    // The role blocks both editing paths in edit(), including the keyboard window; clearing the
    // item flag stops the table's own editors.
    cell->setData(kReadOnlyRole, true);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setBackground(QColor(kReadOnlyGrey, kReadOnlyGrey, kReadOnlyGrey));
}

bool CGridCtrl::IsComboCell(int row, int column) const {
    const QTableWidgetItem* cell = Item(row, column);
    return cell && cell->data(kOptionsRole).isValid();
}

bool CGridCtrl::IsCellReadOnly(int row, int column) const {
    const QTableWidgetItem* cell = Item(row, column);
    return cell && cell->data(kReadOnlyRole).toBool();
}

void CGridCtrl::SetColumnWidthsByFraction(const std::vector<double>& fractions) {
    fractions_ = fractions;
    ApplyFractions();
}

void CGridCtrl::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    ApplyFractions();
}

// Turns the fractions into pixels, then lets wide columns lend to those narrower than their
// captions. With width 400, fractions 0.125, 0.375 and 0.5 give 50, 150 and 200. If the captions
// need 70, 120 and 150, then 20 is short and 80 spare; the lenders give 7 and 12, and the missing
// 1 comes from the last column, ending at 70, 143 and 187.
void CGridCtrl::ApplyFractions() {
    const int width = viewport()->width();
    const int n = std::min(columnCount(), static_cast<int>(fractions_.size()));
    std::vector<int> widths(static_cast<std::size_t>(std::max(n, 0)), -1), needs(widths.size(), 0);
    int short_ = 0, spare = 0;
    for (int c = 0; c < n; ++c) {
        const double f = fractions_[static_cast<std::size_t>(c)];
        // Written as a negated test so that NaN is rejected too. A skipped column stays at -1 and
        // keeps its present width.
        if (!(f > 0.0 && f <= 1.0)) continue;
        const auto i = static_cast<std::size_t>(c);
        widths[i] = static_cast<int>(width * f);
        needs[i] = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sectionSizeHint(c);
        short_ += std::max(0, needs[i] - widths[i]);
        spare += std::max(0, widths[i] - needs[i]);
    }
    // A caption cut at both ends is unreadable: a column narrower than its caption borrows from
    // the columns with room to spare, when they have enough.
    if (short_ > 0 && spare >= short_) {
        int lent = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (widths[i] < 0) continue;
            if (widths[i] < needs[i]) {
                widths[i] = needs[i];
            } else if (widths[i] > needs[i]) {
                // Each lender gives in proportion to its room. As the shortage is at most the
                // spare total, no column drops below its caption here; integer division rounds
                // down, so the sum lent can fall short.
                const int give = (widths[i] - needs[i]) * short_ / spare;
                widths[i] -= give;
                lent += give;
            }
        }
        // What the rounding kept back comes from the column with the most room left.
        std::size_t roomiest = 0;
        for (std::size_t i = 1; i < widths.size(); ++i)
            if (widths[i] - needs[i] > widths[roomiest] - needs[roomiest]) roomiest = i;
        widths[roomiest] -= short_ - lent;
    }
    for (int c = 0; c < n; ++c)
        if (widths[static_cast<std::size_t>(c)] >= 0) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
}

void CGridCtrl::FocusTopLeft() {
    if (state() == QAbstractItemView::EditingState) {
        if (QWidget* editor = QApplication::focusWidget(); editor && isAncestorOf(editor)) {
            // The open editor is committed before the current cell moves, so typed text is kept.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    if (rowCount() > 0 && columnCount() > 0) setCurrentCell(0, 0);
}

// Returns true only when the base class opens an editor in the cell. Keyboard edits are finished
// before this returns, so they report false.
bool CGridCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!editable_ || !index.isValid() || IsCellReadOnly(index.row(), index.column())) return false;
    if (!keyboardWindow_ || IsComboCell(index.row(), index.column()))
        return QTableWidget::edit(index, trigger, event);
    // Merely moving the current cell must not bring up the keyboard.
    if (trigger == QAbstractItemView::CurrentChanged || trigger == QAbstractItemView::NoEditTriggers)
        return false;
    // AllEditTriggers is what Qt passes for a direct edit(index) call, so such calls get through
    // whatever triggers are set.
    if (!(editTriggers() & trigger) && trigger != QAbstractItemView::AllEditTriggers) return false;
    std::u16string text = CellText(index.row(), index.column()).toStdU16String();
    // The receiver gets the address of a local string and must change it in place before the call
    // returns; the text is read back right after.
    plat::gui::SendMessage(keyboardWindow_, UM_EDIT_WITH_KEYBOARD, reinterpret_cast<plat::gui::WPARAM>(&text), 0);
    SetCellText(index.row(), index.column(), QString::fromStdU16String(text));
    emit CellEditEnded(index.row(), index.column());
    return false;
}

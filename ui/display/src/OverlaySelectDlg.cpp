// The overlay chooser: dated tree of stored spectra, the overlay list and its three buttons.
#include "display/OverlaySelectDlg.h"
#include "pages/PageText.h"
#include "display/SpectrumView.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "pages/K73Button.h"
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Lets the user pick stored spectra from a tree of dates and lay them over the owner's display.
// The tree first gets only years, months and days; a day's spectra are listed when it is expanded,
// and the counts are loaded only when one is added. The integer under this role ties rows to data:
// a date on branches, a key into records_ on spectra, and an overlay key or kOwnSpectrum in the
// list. Tree and list are matched by row text, and the selections in both decide which buttons are
// enabled. Without source_ and owner_ nothing can be added.
constexpr int kDataRole = Qt::UserRole;
// Placeholder child that makes a day expandable before its spectra are fetched; its text is what
// tells an unfetched day from a fetched one.
const QString kDummy = QStringLiteral("DUMMY");


int DataOf(const QTreeWidgetItem* item) { return item->data(0, kDataRole).toInt(); }

// Rows as tall as their text needs wrapped into the width the view gives them (a tree's row less
// its indentation): names of stored spectra are longer than the chooser's columns are wide.
class WrappedRows final : public QStyledItemDelegate {
public:
    // The view is also the Qt parent, so the delegate is deleted along with the view it measures.
    explicit WrappedRows(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem wrapped(option);
        wrapped.features |= QStyleOptionViewItem::WrapText;
        // The base class wraps the text into this rectangle's width, so the narrowed width is what
        // makes the returned height grow. It is held at 1 or more for a viewport narrower than the
        // indentation.
        wrapped.rect = QRect(0, 0, std::max(1, Room(index)), std::max(1, option.rect.height()));
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    int Room(const QModelIndex& index) const {
        int width = view_->viewport()->width();
        if (const auto* tree = qobject_cast<const QTreeView*>(view_)) {
            // Each ancestor costs one indentation step, and a decorated root one more. A spectrum
            // under year, month and day in a decorated tree has depth 4, so at 10 pixels a step it
            // loses 40.
            int depth = tree->rootIsDecorated() ? 1 : 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
            width -= depth * tree->indentation();
        }
        return width;
    }
    QAbstractItemView* view_;
};

} // namespace

COverlaySelectDlg::COverlaySelectDlg(QWidget* parent) : QDialog(parent) {
    setModal(false);
    // Qt holds back the resize event of a hidden widget until it is shown, so resizeEvent runs
    // when the buttons it measures already exist.
    resize(plat::gui::DluToPixelsX(276), plat::gui::DluToPixelsY(230));
    tree_ = new QTreeWidget(this);
    plat::gui::SetControlId(tree_, kTree);
    tree_->setHeaderHidden(true);
    list_ = new QListWidget(this);
    plat::gui::SetControlId(list_, kList);
    // The bar always there keeps the width the rows wrap into the same however many rows there are.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(tree_), static_cast<QAbstractItemView*>(list_)}) {
        view->setItemDelegate(new WrappedRows(view));
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    // Four levels (year, month, day, spectrum) in a column half the pane wide.
    tree_->setIndentation(10);
    tree_->setWordWrap(true);
    list_->setWordWrap(true);
    list_->setResizeMode(QListView::Adjust);
    treeTitle_ = new QLabel(QString::fromUtf8("Список спектров"), this);
    plat::gui::SetControlId(treeTitle_, kTreeTitle);
    listTitle_ = new QLabel(QString::fromUtf8("Выбранный спектр"), this);
    plat::gui::SetControlId(listTitle_, kListTitle);
    // Pairs each member pointer with its id and caption, so one loop can build the buttons and
    // store them in the members.
    const std::pair<CK73Button**, std::pair<int, const char*>> buttons[] = {
        {&add_, {kAdd, "->"}}, {&remove_, {kRemove, "<-"}}, {&clear_, {kClear, "Очистить"}}};
    for (const auto& [slot, spec] : buttons) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, spec.first);
        b->setText(QString::fromUtf8(spec.second));
        b->resize(plat::gui::DluToPixelsX(40), plat::gui::DluToPixelsY(16));
        // The lambda captures this copy by value because it runs long after the local table is
        // gone.
        const int id = spec.first;
        connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        *slot = b;
    }
    add_->setEnabled(false);
    remove_->setEnabled(false);
    connect(tree_, &QTreeWidget::itemExpanded, this, &COverlaySelectDlg::OnItemExpanded);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &COverlaySelectDlg::OnTreeSelectionChanged);
    connect(list_, &QListWidget::itemSelectionChanged, this, &COverlaySelectDlg::UpdateRemoveState);
}

std::u16string COverlaySelectDlg::YearText(const plat::SYSTEMTIME& d) { return plat::Format(u"%d", int(d.wYear)); }

std::u16string COverlaySelectDlg::MonthText(const plat::SYSTEMTIME& d) {
    return plat::Format(u"%02d/%04d", int(d.wMonth), int(d.wYear));
}

// Month comes first and the year has two digits: 5 March 2024 with 3 spectra reads "03/05/24, 3
// spectrum".
std::u16string COverlaySelectDlg::DayText(const plat::SYSTEMTIME& d, int count) {
    const std::u16string date = plat::Format(u"%02d/%02d/%02d", int(d.wMonth), int(d.wDay), int(d.wYear % 100));
    return plat::Format(u"%s, %d spectrum", date.c_str(), count);
}

// Beam 0 is shown as Beam1. This text also serves as identity when tree rows are looked up in the
// list, so two records with the same name and shown beam count as one entry.
std::u16string COverlaySelectDlg::SpectrumText(const StoredSpectrumRecord& r) {
    return plat::Format(u"%s Beam%d", r.name.c_str(), r.beamNumber == 0 ? 1 : r.beamNumber);
}

// Year in the low 16 bits, month above it: March 2024 is 0x000307E8. The year is included so that
// equal months of different years differ.
int COverlaySelectDlg::MonthData(const plat::SYSTEMTIME& d) { return (d.wYear & 0xFFFF) | (d.wMonth << 16); }

// Adds the day in the top byte, so 5 March 2024 is 0x050307E8. OnItemExpanded unpacks this layout,
// so the two must change together.
int COverlaySelectDlg::DayData(const plat::SYSTEMTIME& d) {
    return static_cast<int>((d.wYear & 0xFFFFu) | ((d.wMonth & 0xFFu) << 16) | ((d.wDay & 0xFFu) << 24));
}

QTreeWidgetItem* COverlaySelectDlg::FindChildByData(QTreeWidgetItem* parent, int data) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (DataOf(parent->child(i)) == data) return parent->child(i);
    return nullptr;
}

void COverlaySelectDlg::LoadStoredSpectra() {
    if (!source_) return;
    days_.clear();
    if (!source_->ListSpectrumDays(days_) || days_.empty()) return;
    QTreeWidgetItem* lastDay = nullptr;
    for (const SpectrumDayRecord& day : days_) {
        QTreeWidgetItem* year = nullptr;
        // Year and month nodes are reused when they exist, so days sharing a month end up under
        // one branch whatever order the source lists them in.
        for (int i = 0; i < tree_->topLevelItemCount() && !year; ++i)
            if (DataOf(tree_->topLevelItem(i)) == day.date.wYear) year = tree_->topLevelItem(i);
        if (!year) {
            year = new QTreeWidgetItem(tree_, QStringList(Q(YearText(day.date))));
            year->setData(0, kDataRole, int(day.date.wYear));
        }
        QTreeWidgetItem* month = FindChildByData(year, MonthData(day.date));
        if (!month) {
            month = new QTreeWidgetItem(year, QStringList(Q(MonthText(day.date))));
            month->setData(0, kDataRole, MonthData(day.date));
        }
        lastDay = new QTreeWidgetItem(month, QStringList(Q(DayText(day.date, day.spectrumCount))));
        lastDay->setData(0, kDataRole, DayData(day.date));
        new QTreeWidgetItem(lastDay, QStringList(kDummy));
    }
    // Opens the branch of the day listed last. Expanding the day itself fires OnItemExpanded,
    // which swaps the placeholder for real spectra, so child(0) must be read after that.
    if (lastDay) {
        for (QTreeWidgetItem* up = lastDay->parent(); up; up = up->parent()) up->setExpanded(true);
        lastDay->setExpanded(true);
        if (lastDay->childCount() > 0) tree_->setCurrentItem(lastDay->child(0));
    }
    OnTreeSelectionChanged();
}

void COverlaySelectDlg::OnItemExpanded(QTreeWidgetItem* item) {
    // Passes only for a day not yet fetched. Years and months have real children, and a fetched
    // day has lost its placeholder, so reopening it does not query again.
    if (!item || item->childCount() == 0 || item->child(0)->text(0) != kDummy) return;
    // takeChild hands ownership to the caller, hence the delete. This happens before the query, so
    // a day whose query fails stays empty and is not asked for again.
    delete item->takeChild(0);
    if (!source_) return;
    const unsigned data = static_cast<unsigned>(DataOf(item));
    plat::SYSTEMTIME first{};
    first.wYear = static_cast<plat::WORD>(data & 0xFFFF);
    first.wMonth = static_cast<plat::WORD>((data >> 16) & 0xFF);
    first.wDay = static_cast<plat::WORD>((data >> 24) & 0xFF);
    // The query covers the whole day, from 00:00:00.000 to 23:59:59.999.
    plat::SYSTEMTIME last = first;
    last.wHour = 23;
    last.wMinute = 59;
    last.wSecond = 59;
    last.wMilliseconds = 999;
    std::vector<StoredSpectrumRecord> spectra;
    if (!source_->ListSpectraOfDay(spectra, first, last)) return;
    for (const StoredSpectrumRecord& r : spectra) {
        auto* child = new QTreeWidgetItem(item, QStringList(Q(SpectrumText(r))));
        // The record is kept under a running number stored on the row, so adding it later needs no
        // second query of the day.
        records_[nextItem_] = r;
        child->setData(0, kDataRole, nextItem_);
        ++nextItem_;
    }
}

QListWidgetItem* COverlaySelectDlg::FindListEntry(const QString& text) const {
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->text() == text) return list_->item(i);
    return nullptr;
}

// Add is offered only for a selected row without children. If its text is already in the list,
// that entry is selected instead and Remove then applies to it.
void COverlaySelectDlg::OnTreeSelectionChanged() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || !item->isSelected() || item->childCount() > 0) {
        add_->setEnabled(false);
        return;
    }
    if (QListWidgetItem* entry = FindListEntry(item->text(0))) {
        add_->setEnabled(false);
        list_->setCurrentItem(entry);
        UpdateRemoveState();
    } else {
        add_->setEnabled(true);
    }
}

void COverlaySelectDlg::UpdateRemoveState() {
    // The current row can remain current after being deselected, so the selection is checked as
    // well. The owner's own spectra can't be removed.
    QListWidgetItem* entry = list_->currentItem();
    remove_->setEnabled(entry && entry->isSelected() && entry->data(kDataRole).toInt() != kOwnSpectrum);
}

// Refreshes only the owner's own names; overlays added from the tree keep their entries and keys.
void COverlaySelectDlg::ReloadNameList() {
    // Runs backwards because taking a row shifts the ones after it.
    for (int i = list_->count() - 1; i >= 0; --i)
        if (list_->item(i)->data(kDataRole).toInt() == kOwnSpectrum) delete list_->takeItem(i);
    if (!owner_) return;
    // Own spectra are inserted from row 0 in the owner's order, which pushes the added overlays
    // below them.
    int row = 0;
    for (const std::u16string& label : owner_->GetOverlayNames()) {
        auto* entry = new QListWidgetItem(Q(label));
        entry->setData(kDataRole, kOwnSpectrum);
        list_->insertItem(row++, entry);
    }
    UpdateRemoveState();
}

void COverlaySelectDlg::OnCommand(int id) {
    switch (id) {
    case kAdd: {
        QTreeWidgetItem* item = tree_->currentItem();
        if (!item || item->childCount() > 0) return;
        if (QListWidgetItem* entry = FindListEntry(item->text(0))) {
            list_->setCurrentItem(entry);
            UpdateRemoveState();
            return;
        }
        // A day whose query returned nothing has no children and gets this far too, so the row's
        // number must be found in records_ before anything is loaded.
        const auto record = records_.find(DataOf(item));
        if (!source_ || !owner_ || item->text(0) == kDummy || record == records_.end()) return;
        SpectrumDataPtr spectrum = source_->LoadStoredSpectrum(record->second);
        if (!spectrum) return;
        const int key = owner_->AddOverlay(spectrum);
        // A key of -1 means no overlay was added. The list entry is created only after this check,
        // so each added entry carries a key that Remove can pass back.
        if (key == -1) return;
        auto* entry = new QListWidgetItem(item->text(0), list_);
        entry->setData(kDataRole, key);
        add_->setEnabled(false);
        return;
    }
    case kRemove: {
        QListWidgetItem* entry = list_->currentItem();
        if (!entry || !entry->isSelected() || entry->data(kDataRole).toInt() == kOwnSpectrum) return;
        // The key is read before the entry holding it is deleted.
        const int key = entry->data(kDataRole).toInt();
        delete list_->takeItem(list_->row(entry));
        if (owner_) {
            if (list_->count() == 0) owner_->ClearOverlays();
            else owner_->RemoveOverlay(key);
        }
        UpdateRemoveState();
        // The spectrum just removed may still be selected in the tree, in which case Add becomes
        // available again.
        OnTreeSelectionChanged();
        return;
    }
    case kClear:
        // Only added overlays leave the list; the entries of the owner's own spectra stay.
        for (int i = list_->count() - 1; i >= 0; --i)
            if (list_->item(i)->data(kDataRole).toInt() != kOwnSpectrum) delete list_->takeItem(i);
        if (owner_) owner_->ClearOverlays();
        UpdateRemoveState();
        OnTreeSelectionChanged();
        return;
    default:
        return;
    }
}

void COverlaySelectDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int cx = width(), cy = height();
    const int b = add_->width(), h = add_->height();
    // Splits what is left beside the button column and its 5-pixel gaps. At a width of 500 with
    // 60-pixel buttons each pane gets 215, the buttons start at 220 and the list at 285.
    const int w = (cx - b - 10) / 2;
    tree_->setGeometry(0, 17, w, cy - 25);
    list_->setGeometry(cx - w, 17, w, cy - 25);
    treeTitle_->setGeometry(1, 1, w, 15);
    // One pixel narrower than its column, since it starts one pixel in: it ends at the edge.
    listTitle_->setGeometry(cx - w + 1, 1, w - 1, 15);
    add_->move(w + 5, 25);
    remove_->move(w + 5, 30 + h);
    clear_->move(w + 5, 35 + 2 * h);
    // The rows wrap into the new widths.
    tree_->doItemsLayout();
    list_->doItemsLayout();
}

// The element search filter page.
#include "results/ElementFilterView.h"
#include "pages/PageText.h"
#include "common/Elements.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "results/TrendPages.h"
#include <QGridLayout>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {
// Keeps a list of elements with lower and upper limits, read from and written to the settings of a
// mode. ValidateEntry runs on every change of the three edits and decides whether AddEntry may
// turn them into a table row. The table is the working copy: adding, deleting and resetting touch
// nothing else, and SaveList writes it out. EnterPage calls LoadList when the mode has changed,
// and loadedMode_ makes the rows go back to the mode they came from. A missing limit is an empty
// cell in the table, -1 as a number and "-1" in the settings.
constexpr const char16_t* kProfile = u"user";
constexpr const char16_t* kSection = u"SearchFilter";
constexpr const char16_t* kElementSection = u"SearchFilter\\Element";

// Pads to at least two digits: ("Name", 3) gives "Name03" and ("Name", 100) gives "Name100".
// SaveList and LoadList must build their keys the same way, or stored rows are not found.
std::u16string Key(const char16_t* name, int i) { return plat::Format(u"%s%02d", name, i); }
std::u16string Trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdU16String(); }
// A null mode counts as id -1, so EnterPage can compare two modes without testing either, and
// staying without a mode causes no reload.
int ModeIdOf(QelMode* mode) { return mode ? mode->GetModeId() : -1; }
} // namespace

CElementFilterView::CElementFilterView(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* title = new QLabel(QStringLiteral("Фильтр поиска по элементам"));
    title->setFont(SetupFont18());
    Body()->addWidget(title);
    auto* row = new QHBoxLayout;
    list_ = new QTableWidget(0, 3, this);
    plat::gui::SetControlId(list_, kList);
    list_->setFont(SetupFont16());
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // This call creates the header items, so it has to come before horizontalHeaderItem, which
    // returns null for a column that has none.
    list_->setHorizontalHeaderLabels({Q(Context().String(409)), Q(Context().String(574)), Q(Context().String(573))});
    list_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list_->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(list_, 3);
    list_->viewport()->installEventFilter(this);

    auto* entry = new QGridLayout;
    const std::pair<int, QString> labels[] = {{1119, QStringLiteral("Элемент")},
                                              {1120, QStringLiteral("Минимум")},
                                              {1121, QStringLiteral("Максимум")}};
    QLineEdit** edits[] = {&element_, &minimum_, &maximum_};
    const int editIds[] = {kElementEdit, kMinimumEdit, kMaximumEdit};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(labels[i].second);
        plat::gui::SetControlId(label, labels[i].first);
        label->setFont(SetupFont16());
        // The keyboard's prompt is the label's text.
        QLineEdit* edit = CreateEditField(this, labels[i].second.toStdU16String());
        plat::gui::SetControlId(edit, editIds[i]);
        edit->setFont(SetupFont16());
        entry->addWidget(label, i, 0);
        entry->addWidget(edit, i, 1);
        *edits[i] = edit;
        // ValidateEntry uses add_, which is created further down, so no text may be put into a
        // connected edit before then.
        connect(edit, &QLineEdit::textChanged, this, [this]() { ValidateEntry(); });
    }
    auto* note = new QLabel(QStringLiteral("% для сплавов   \nPPM для почв"));
    plat::gui::SetControlId(note, kUnitNote);
    note->setFont(SetupFont16());
    entry->addWidget(note, 3, 0, 1, 2);
    auto* entryButtons = new QHBoxLayout;
    const auto button = [this](int id, const QString& text) { return MakePageButton(this, id, text, SetupFont16()); };
    add_ = button(kAdd, QStringLiteral("Добавить"));
    delete_ = button(kDelete, QStringLiteral("Удалить"));
    entryButtons->addWidget(add_);
    entryButtons->addWidget(delete_);
    entry->addLayout(entryButtons, 4, 0, 1, 2);
    entry->setRowStretch(5, 1);
    row->addLayout(entry, 2);
    Body()->addLayout(row);
    add_->setEnabled(false);
    delete_->setEnabled(false);

    connect(add_, &QAbstractButton::clicked, this, &CElementFilterView::AddEntry);
    connect(delete_, &QAbstractButton::clicked, this, &CElementFilterView::OnDelete);
    connect(list_, &QTableWidget::itemSelectionChanged, this,
            [this]() { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(AddButton(kBack, QStringLiteral("Назад")), &QAbstractButton::clicked, this, &CElementFilterView::OnBack);
    connect(AddButton(kReset, QStringLiteral("Сброс")), &QAbstractButton::clicked, this, &CElementFilterView::OnReset);
    connect(AddButton(kSave, QStringLiteral("Сохранить")), &QAbstractButton::clicked, this,
            &CElementFilterView::SaveList);
}

bool CElementFilterView::EnterPage() {
    const QelPtr<QelMode> mode = Context().CurrentMode();
    // The list is read on the first entry or after a mode change. Coming back in the same mode
    // keeps rows that were added or deleted but not yet saved.
    if (!loaded_ || ModeIdOf(mode.Get()) != ModeIdOf(loadedMode_.Get())) LoadList();
    SizeColumns();
    return true;
}

bool CElementFilterView::eventFilter(QObject* watched, QEvent* event) {
    // The columns share the list's client width, whatever the layout gives it.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) SizeColumns();
    return CSetupPage::eventFilter(watched, event);
}

void CElementFilterView::SizeColumns() {
    // Integer division loses pixels, and the last column takes what is left. With w = 503 the
    // widths are 200, 151 and 152, which add up to 503.
    const int w = list_->viewport()->width();
    const int w0 = 2 * (w / 5), w1 = (w - w0) / 2;
    list_->setColumnWidth(0, w0);
    list_->setColumnWidth(1, w1);
    list_->setColumnWidth(2, w - w0 - w1);
}

// An empty text is a valid answer, "no limit", and yields -1. Other text must parse as a number,
// and false means that it does not.
bool CElementFilterView::ReadBound(const std::u16string& text, double& value) {
    if (text.empty()) {
        value = -1.0;
        return true;
    }
    return plat::ParseDouble(text, value);
}

// Sets the Add button as well as returning the verdict. The tests stop at the first failure: known
// symbol, readable limits, at least one limit given, maximum not below minimum, no row with the
// same symbol. An empty minimum with maximum 0.5 passes, 2 with 2 passes, 2 with 1 fails and two
// empty limits fail.
bool CElementFilterView::ValidateEntry() {
    const std::u16string symbol = Trimmed(element_);
    double minimum = -1.0, maximum = -1.0;
    bool valid = !symbol.empty() && ElementNumberFromSymbol(symbol, true, true) != -1;
    // A bound that is no number would be read as something else by the search.
    valid = valid && ReadBound(Trimmed(minimum_), minimum) && ReadBound(Trimmed(maximum_), maximum);
    valid = valid && !(minimum < 0 && maximum < 0) && !(minimum >= 0 && maximum >= 0 && maximum < minimum);
    for (int r = 0; valid && r < list_->rowCount(); ++r)
        if (plat::EqualsNoCase(list_->item(r, 0)->text().toStdU16String(), symbol)) valid = false;
    add_->setEnabled(valid);
    return valid;
}

void CElementFilterView::AppendRow(const std::u16string& symbol, const std::u16string& minimum,
                                   const std::u16string& maximum) {
    const int r = list_->rowCount();
    list_->insertRow(r);
    const std::u16string texts[] = {symbol, minimum, maximum};
    // All three cells get an item even when the text is empty, because ValidateEntry and SaveList
    // read the items without a null test.
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(Q(texts[c]));
        item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
        list_->setItem(r, c, item);
    }
}

void CElementFilterView::AddEntry() {
    // The check is repeated because the rest relies on it: the symbol resolves to a number and the
    // limits parse.
    if (!ValidateEntry()) return;
    const std::u16string symbol = ElementSymbol(ElementNumberFromSymbol(Trimmed(element_), true, true), true, false);
    std::u16string texts[] = {Trimmed(minimum_), Trimmed(maximum_)};
    for (std::u16string& t : texts) {
        double value = -1.0;
        ReadBound(t, value);
        // A typed negative number means no limit and becomes an empty cell, so "-3" and an empty
        // edit give the same row.
        if (value < 0) t.clear();
    }
    AppendRow(symbol, texts[0], texts[1]);
    for (QLineEdit* edit : {element_, minimum_, maximum_}) edit->clear();
    add_->setEnabled(false);
}

void CElementFilterView::OnDelete() {
    // Whole rows are selected, so the first item is enough to find the row. The button then
    // follows whatever selection the removal leaves.
    const QList<QTableWidgetItem*> selected = list_->selectedItems();
    if (!selected.isEmpty()) list_->removeRow(selected.front()->row());
    delete_->setEnabled(!list_->selectedItems().isEmpty());
}

void CElementFilterView::OnReset() {
    list_->setRowCount(0);
    delete_->setEnabled(false);
    // An entry refused as a duplicate may be acceptable now that the table is empty.
    ValidateEntry();
}

void CElementFilterView::SaveList() {
    QelMode* mode = loadedMode_.Get();
    if (!mode) return;
    const int n = list_->rowCount();
    // Count limits what LoadList reads, so numbered keys left over from a longer list are ignored.
    mode->SetSettingInt(kProfile, kElementSection, u"Count", n);
    for (int i = 0; i < n; ++i) {
        const auto cell = [&](int c, bool bound) {
            const std::u16string text = list_->item(i, c)->text().toStdU16String();
            return bound && text.empty() ? std::u16string(u"-1") : text;
        };
        mode->SetSettingText(kProfile, kElementSection, Key(u"Name", i).c_str(), cell(0, false).c_str());
        mode->SetSettingText(kProfile, kElementSection, Key(u"Min", i).c_str(), cell(1, true).c_str());
        mode->SetSettingText(kProfile, kElementSection, Key(u"Max", i).c_str(), cell(2, true).c_str());
    }
    mode->SetSettingInt(kProfile, kSection, u"ElementFilter", n > 0 ? 1 : 0);
    mode->Save();
}

void CElementFilterView::LoadList() {
    loadedMode_ = Context().CurrentMode();
    loaded_ = true;
    list_->setRowCount(0);
    QelMode* mode = loadedMode_.Get();
    if (mode) {
        const int n = mode->GetSettingInt(kProfile, kElementSection, u"Count", 0);
        for (int i = 0; i < n; ++i) {
            std::u16string texts[] = {mode->GetSettingText(kProfile, kElementSection, Key(u"Name", i).c_str(), u""),
                                      mode->GetSettingText(kProfile, kElementSection, Key(u"Min", i).c_str(), u""),
                                      mode->GetSettingText(kProfile, kElementSection, Key(u"Max", i).c_str(), u"")};
            for (int b = 1; b <= 2; ++b)
                if (texts[b] == u"-1") texts[b].clear();
            // The stored symbol goes through its element number and back, so the table shows the
            // same spelling that AddEntry produces.
            AppendRow(ElementSymbol(ElementNumberFromSymbol(texts[0], true, true), true, false), texts[1], texts[2]);
        }
    }
    delete_->setEnabled(false);
    // The edits may still hold text, and the duplicate test has to be made against the new rows.
    ValidateEntry();
}

void CElementFilterView::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(7, true);
}

// The region tables page: the table list, the rows of the selected table, and the tables chosen
// for each mode's beam, all kept in the calculation library's region-table library.
#include "factory/FactoryRegionTableDlg.h"
#include "calc/BeamRegionTable.h"
#include "calc/CalibrationModule.h"
#include "common/Elements.h"
#include "pages/EditField.h"
#include "pages/FieldKeyboard.h"
#include "pages/K73Button.h"
#include "pages/LineTypeNames.h"
#include "pages/SetupContainer.h"
#include "pages/PageText.h"
#include "pages/SettingKeys.h"
#include "pages/StringIds.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Lets the user edit region tables and pick which of them serve each mode and beam. EnterPage
// builds the mode combo once and then calls Fill, which lists the tables, selects the first and
// refreshes the two choice lists. Selecting a table sets currentName_ and loads its rows through
// the binding; each cell edit goes back the same way, through check and write, and the rows are
// then loaded again. Choices skip the binding and go straight to the library through StoreChoices.
// The settingName_ flag is shared by the signal handlers and keeps them quiet while code, not the
// user, changes a control.
constexpr int kElementHeading = 409;
constexpr int kLinesPrompt = 616;
constexpr int kElementPrompt = 617;
// Highest number UniqueCopyName puts in brackets before it gives up and returns an empty name.
constexpr int kMaxCopies = 1000;
constexpr int kWindowOrderRefused = 9681;
constexpr int kWindowOutsideRefused = 9682;

// A limit cell's number (the binding refused a typed text that is none); an empty cell is 0.
double CellNumber(const QString& text) { return ReadNumber(text).value_or(0.0); }

int ElementOf(const QString& symbol) { return ElementNumberFromSymbol(U(symbol), true, true); }

// The entry equal to name, letter case ignored; -1 for none.
int FindEntry(const QListWidget* list, const std::u16string& name) {
    for (int i = 0; i < list->count(); ++i)
        if (plat::EqualsNoCase(U(list->item(i)->text()), name)) return i;
    return -1;
}

std::vector<std::u16string> Entries(const QListWidget* list) {
    std::vector<std::u16string> names;
    for (int i = 0; i < list->count(); ++i) names.push_back(U(list->item(i)->text()));
    return names;
}

} // namespace

// The order of the ids is the order of the entries in the mode combo, because BuildModeList walks
// this list from front to back.
const std::vector<int>& CFactoryRegionTableDlg::Modes() {
    static const std::vector<int> modes = {1, 5, 20, 15, 14, 21, 22, 24, 4, 23, 26, 28, 11, 27, 25, 29, 19, 30, 31, 32, 33};
    return modes;
}

// Build comes first because Declare binds kRowList, the control id that Build gives to rows_. No
// table is read here; the controls get their data in EnterPage.
CFactoryRegionTableDlg::CFactoryRegionTableDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    Build();
    Declare();
}

void CFactoryRegionTableDlg::Declare() {
    CustomBinding rows;
    rows.fill = [this](QWidget&) { Load(); };
    // Returns the cell texts row by row, four to a row. A cell without an item still adds an empty
    // text, so a cell's place in the result depends only on its row and column, which check relies
    // on.
    rows.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        for (int row = 0; row < rows_->rowCount(); ++row)
            for (int column = 0; column <= kLineColumn; ++column) {
                const QTableWidgetItem* item = rows_->item(row, column);
                texts.push_back(item ? item->text() : QString());
            }
        return texts;
    };
    // A limit typed into a row with an element must be a number; an empty one is 0.
    rows.check = [this](const QWidget&, const std::vector<bool>& changed) {
        // The first pass looks at single cells and returns the first error it finds; the second
        // looks at the table as a whole. An empty string at the end means the rows are accepted.
        // Rows without an element are skipped here, as RowsTable leaves them out as well.
        for (int row = 0; row < rows_->rowCount(); ++row) {
            const QTableWidgetItem* element = rows_->item(row, kElementColumn);
            if (!element || element->text().isEmpty()) continue;
            for (int column : {kMinColumn, kMaxColumn}) {
                // The same row-by-row position that texts produces. With kLineColumn at 3, the
                // cell in row 2, column 1 is entry 2 * 4 + 1 = 9.
                const std::size_t at = static_cast<std::size_t>(row * (kLineColumn + 1) + column);
                const QTableWidgetItem* item = rows_->item(row, column);
                // Only a changed, non-blank limit is parsed. A blank one passes because CellNumber
                // later reads it as 0.
                if (at >= changed.size() || !changed[at] || !item || item->text().trimmed().isEmpty()) continue;
                const std::u16string name =
                    U(element->text()) + u" " + context_.String(column == kMinColumn ? strid::MinHeading : strid::MaxHeading);
                const NumberField read = ReadField(item->text(), NumberRule{false, std::nullopt, u"%g", plat::Trim(name)}, context_);
                if (!read.value) return read.error;
            }
        }
        // A window the calculation cannot measure is refused: the table keeps its rows.
        const QelRegionsTableData table = RowsTable();
        const CBeamRegionTable::BadWindow bad = CBeamRegionTable::FindBadWindow(table);
        if (bad.fault == CBeamRegionTable::Fault::None) return std::u16string();
        // bad.row counts regions of the built table, not rows of the grid. The two differ as soon
        // as a row without an element stands above, so the region is taken from the table and not
        // from rows_.
        const QelRegion& region = table.Regions()[static_cast<std::size_t>(bad.row)];
        const std::u16string symbol = ElementSymbol(region.element, true, false);
        if (bad.fault == CBeamRegionTable::Fault::Order)
            return plat::Format(context_.String(kWindowOrderRefused).c_str(), symbol.c_str(), static_cast<double>(region.min),
                                static_cast<double>(region.max));
        return plat::Format(context_.String(kWindowOutsideRefused).c_str(), symbol.c_str(), static_cast<double>(region.min),
                            static_cast<double>(region.max), CBeamRegionTable::kSpectrumTopKeV);
    };
    // The change flags are ignored: one changed cell writes the whole table again under
    // currentName_.
    rows.write = [this](const QWidget&, const std::vector<bool>&) { return SaveRows(currentName_); };
    bindings_.Bind(Binding::Custom(kRowList, std::move(rows)));
}

void CFactoryRegionTableDlg::Build() {
    auto button = [this](int id, const QString& text) {
        auto* b = new CK73Button(this);
        b->setText(text);
        plat::gui::SetControlId(b, id);
        return b;
    };
    auto list = [this](int id) {
        auto* l = new QListWidget(this);
        plat::gui::SetControlId(l, id);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return l;
    };
    tables_ = list(kTableList);
    offered_ = list(kOfferedList);
    chosen_ = list(kChosenList);
    rows_ = new QTableWidget(0, 4, this);
    plat::gui::SetControlId(rows_, kRowList);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into the grid itself is off. A click goes to EditCell instead, which opens the
    // keyboard and runs the line-type and save steps that in-place editing would miss.
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->verticalHeader()->hide();
    rows_->horizontalHeader()->setStretchLastSection(false);
    rows_->setHorizontalHeaderLabels({Q(context_.String(kElementHeading)), Q(context_.String(strid::MinHeading)),
                                      Q(context_.String(strid::MaxHeading)), Q(context_.String(strid::LineHeading))});
    auto* nameLabel = new QLabel(QStringLiteral("Выбранная Табл. Пред."), this);
    plat::gui::SetControlId(nameLabel, kNameLabel);
    // The keyboard asks for the name with the label's text.
    name_ = CreateEditField(this, U(nameLabel->text()));
    plat::gui::SetControlId(name_, kNameEdit);
    copy_ = button(kCopyButton, QStringLiteral("Копир.Табл"));
    delete_ = button(kDeleteButton, QStringLiteral("Удал.Табл."));
    modes_ = new QComboBox(this);
    plat::gui::SetControlId(modes_, kModeCombo);
    choose_ = button(kChooseButton, QStringLiteral("V"));
    unchoose_ = button(kUnchooseButton, QStringLiteral("^"));
    back_ = button(kBackButton, QStringLiteral("Назад"));

    auto* left = new QGroupBox(QStringLiteral("Настроить Табл. пределов"), this);
    auto* leftLayout = new QVBoxLayout(left);
    // The table list above the rows, so the rows have the group's width for their four columns.
    leftLayout->addWidget(tables_, 1);
    leftLayout->addWidget(rows_, 2);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(name_, 1);
    leftLayout->addLayout(nameRow);
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addWidget(copy_);
    tableButtons->addWidget(delete_);
    tableButtons->addStretch(1);
    leftLayout->addLayout(tableButtons);

    auto* right = new QGroupBox(QStringLiteral("Таблица пределов"), this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(new QLabel(QStringLiteral("Режим"), right));
    rightLayout->addWidget(modes_);
    rightLayout->addWidget(new QLabel(QStringLiteral("Не выбираем."), right));
    rightLayout->addWidget(offered_, 1);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(choose_);
    arrows->addWidget(new QLabel(QStringLiteral("Выбираем."), right), 0, Qt::AlignCenter);
    arrows->addWidget(unchoose_);
    rightLayout->addLayout(arrows);
    rightLayout->addWidget(chosen_, 1);

    auto* groups = new QHBoxLayout;
    groups->addWidget(left, 2);
    groups->addWidget(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(back_);
    auto* page = new QVBoxLayout(this);
    page->addLayout(groups, 1);
    page->addLayout(bottom);

    // The lists, the combo, the rows and the name field use the setup pages' 16-pixel font, and
    // each control's tool tip is its string, where the table has one.
    for (QWidget* w : std::initializer_list<QWidget*>{tables_, offered_, chosen_, modes_, rows_, name_}) {
        w->setFont(SetupFont16());
        const std::u16string tip = context_.String(plat::gui::ControlId(w));
        if (!tip.empty()) w->setToolTip(Q(tip));
    }
    m_bUseSetupFonts = false;

    // Row -1 is what the list reports when it has no current item, for example after a clear. The
    // flag check leaves it to Fill and OnCopy to call Select themselves when they set the row.
    connect(tables_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && !settingName_) Select();
    });
    connect(rows_, &QTableWidget::cellClicked, this, &CFactoryRegionTableDlg::EditCell);
    connect(copy_, &QAbstractButton::clicked, this, &CFactoryRegionTableDlg::OnCopy);
    connect(delete_, &QAbstractButton::clicked, this, &CFactoryRegionTableDlg::OnDelete);
    connect(choose_, &QAbstractButton::clicked, this, &CFactoryRegionTableDlg::OnChoose);
    connect(unchoose_, &QAbstractButton::clicked, this, &CFactoryRegionTableDlg::OnUnchoose);
    connect(back_, &QAbstractButton::clicked, this, &CFactoryRegionTableDlg::OnBack);
    connect(modes_, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!settingName_) FillPairLists();
    });
    connect(offered_, &QListWidget::currentRowChanged, this, [this](int) { UpdateArrows(); });
    connect(chosen_, &QListWidget::currentRowChanged, this, [this](int) { UpdateArrows(); });
    // A rename runs once the name is finished: typed keys (which mark the field modified) wait
    // for the end of the edit; the keyboard hands the whole name over at once.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString&) {
        if (!settingName_ && !name_->isModified()) OnRenameFinished();
    });
    connect(name_, &QLineEdit::editingFinished, this, &CFactoryRegionTableDlg::OnRenameFinished);
    // Resize events of the scrolled area go to the viewport, not to the table widget, so the
    // filter has to sit there for eventFilter to see them.
    rows_->viewport()->installEventFilter(this);
}

// Null when there is no calibration module. The library is looked up on every use and not stored,
// and each caller on this page tests the result before using it.
CCalRegionsTableLibrary* CFactoryRegionTableDlg::Library() const {
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    return module ? module->GetRegionsTableLibrary() : nullptr;
}

std::vector<std::u16string> CFactoryRegionTableDlg::AllNames() const {
    std::vector<std::u16string> names;
    if (CCalRegionsTableLibrary* library = Library()) library->GetAllRegionsTables(names);
    return names;
}

// Adds one combo entry and one pairs_ element per beam, in step, so a combo index is also an index
// into pairs_. A mode with two beams gives "title-Beam 1" and "title-Beam 2" with the pairs (id,
// 1) and (id, 2). Adding, removing or sorting entries on one side only would make StoreChoices
// write to the wrong mode.
void CFactoryRegionTableDlg::BuildModeList() {
    for (int modeId : Modes()) {
        // A mode the mode manager does not know is left out.
        const QelPtr<QelMode> mode = context_.Mode(modeId);
        if (!mode) continue;
        const int beams = mode->GetModeValue(keys::ModeBeamRows);
        for (int beam = 1; beam <= beams; ++beam) {
            pairs_.emplace_back(modeId, beam);
            modes_->addItem(Q(plat::Format(u"%s-Beam %i", mode->GetTitle().c_str(), beam)));
        }
    }
    if (modes_->count() > 0) modes_->setCurrentIndex(0);
    modesBuilt_ = true;
}

bool CFactoryRegionTableDlg::EnterPage() {
    // The modes are listed on the first entry only, so a later visit keeps the combo's selection
    // and does not append the pairs a second time. The guard stops the combo's signal from filling
    // the choice lists early; Fill does that below.
    if (!modesBuilt_) {
        settingName_ = true;
        BuildModeList();
        settingName_ = false;
    }
    // A library file that could not be read is left alone; the user learns why its tables are missing.
    if (CCalRegionsTableLibrary* library = Library(); library && library->IsRefused())
        context_.Ask(this, library->LastError(), u"", plat::gui::MB_OK | plat::gui::MB_ICONERROR);
    Fill();
    return true;
}

// Rebuilds the whole page from the library and leaves the first table selected, whatever was
// selected before. Callers that want another table must select it afterwards, as OnCopy does.
void CFactoryRegionTableDlg::Fill() {
    settingName_ = true;
    tables_->clear();
    for (const std::u16string& name : AllNames())
        if (!name.empty()) tables_->addItem(Q(name));
    settingName_ = false;
    if (tables_->count() > 0) {
        // The row is set under the guard and Select is called by hand, so it runs exactly once,
        // whether or not the list reports a change of row.
        settingName_ = true;
        tables_->setCurrentRow(0);
        settingName_ = false;
        Select();
    } else {
        // With no tables, currentName_ must be empty: OnCopy, OnDelete, OnRenameFinished and
        // EditCell all read an empty name as "no table selected". The grid loses even its entry
        // row, so there is no cell to click.
        currentName_.clear();
        SetNameField({});
        rows_->setRowCount(0);
    }
    FillPairLists();
}

// Without the guard, setText would look like a name handed over by the keyboard and start a
// rename. The flag ends up false and is not restored to its earlier value, so a caller inside its
// own guarded stretch would lose the guard here.
void CFactoryRegionTableDlg::SetNameField(const std::u16string& name) {
    settingName_ = true;
    name_->setText(Q(name));
    settingName_ = false;
}

void CFactoryRegionTableDlg::Select() {
    QListWidgetItem* item = tables_->currentItem();
    if (!item) return;
    // currentName_ has to be set before the binding fills, because Load reads the table under that
    // name.
    currentName_ = U(item->text());
    bindings_.Fill();
    SetNameField(currentName_);
}

// Runs as the binding's fill step. The old rows are dropped first, and the grid gets one row more
// than the table has regions: three regions give four rows, the last one blank. Without a library
// the data stays empty and only the blank row appears.
void CFactoryRegionTableDlg::Load() {
    rows_->setRowCount(0);
    QelRegionsTableData table;
    if (CCalRegionsTableLibrary* library = Library()) library->GetRegionTableData(currentName_, table);
    auto cell = [this](int row, int column, const std::u16string& text) {
        auto* item = new QTableWidgetItem(Q(text));
        item->setTextAlignment(column == kElementColumn ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
        rows_->setItem(row, column, item);
    };
    const int count = table.GetRegionCount();
    rows_->setRowCount(count + 1);
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        cell(i, kElementColumn, ElementSymbol(table.GetRegionElement(index), true, false));
        cell(i, kMinColumn, plat::Format(u"%2.2f", table.GetRegionMin(index)));
        cell(i, kMaxColumn, plat::Format(u"%2.2f", table.GetRegionMax(index)));
        cell(i, kLineColumn, LineTypeToName(table.GetRegionLineType(index)));
    }
    // The row a new region is entered on.
    for (int c = 0; c < 4; ++c) cell(count, c, {});
    SizeColumns();
}

// Builds table data from what the grid shows, for both the check and the save. Rows with an empty
// element cell are left out, which drops the blank entry row and also deletes a region whose
// element the user has cleared.
QelRegionsTableData CFactoryRegionTableDlg::RowsTable() const {
    QelRegionsTableData table;
    auto text = [this](int row, int column) {
        const QTableWidgetItem* item = rows_->item(row, column);
        return item ? item->text() : QString();
    };
    for (int row = 0; row < rows_->rowCount(); ++row) {
        if (text(row, kElementColumn).isEmpty()) continue;
        table.AddRegion(static_cast<std::int16_t>(ElementOf(text(row, kElementColumn))),
                        static_cast<float>(CellNumber(text(row, kMinColumn))),
                        static_cast<float>(CellNumber(text(row, kMaxColumn))),
                        static_cast<std::int16_t>(LineTypeFromName(U(text(row, kLineColumn)), false)), 0, 0, 0);
    }
    return table;
}

// False means there is no library or its Save failed. When the library does not update the table,
// Save is skipped and the result is still true, so a new table must be added under its name before
// its rows are saved.
bool CFactoryRegionTableDlg::SaveRows(const std::u16string& name) {
    CCalRegionsTableLibrary* library = Library();
    if (!library) return false;
    // A table deleted a moment ago is not made again.
    return !library->UpdateRegionTableData(name, RowsTable()) || library->Save();
}

// Asks the calibration module which line fits the row's element and limits as they now stand in
// the grid. kLineXx stands for no answer, also when there is no module, and EditCell then falls
// back or leaves the line alone.
int CFactoryRegionTableDlg::DerivedLineType(int row) const {
    CCalibrationModule* module = context_.FactoryCalibrationModule();
    if (!module) return kLineXx;
    auto text = [this, row](int column) {
        const QTableWidgetItem* item = rows_->item(row, column);
        return item ? item->text() : QString();
    };
    return module->GetLineType(ElementOf(text(kElementColumn)), CellNumber(text(kMinColumn)),
                               CellNumber(text(kMaxColumn)));
}

void CFactoryRegionTableDlg::EditCell(int row, int column) {
    if (row < 0 || row >= rows_->rowCount() || column < 0 || column > kLineColumn) return;
    QTableWidgetItem* item = rows_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        rows_->setItem(row, column, item);
    }
    QTableWidgetItem* element = rows_->item(row, kElementColumn);
    // Read before the edit, so that the test further down can tell whether the row had an element
    // until now.
    const QString symbol = element ? element->text() : QString();
    std::u16string prompt;
    if (column == kElementColumn) {
        prompt = context_.String(kElementPrompt);
    } else {
        const int heading = column == kMinColumn ? strid::MinHeading : column == kMaxColumn ? strid::MaxHeading : kLinesPrompt;
        prompt = U(symbol) + u" " + context_.String(heading);
    }
    // The keyboard edits the cell's text in a field laid over the cell.
    QLineEdit field(rows_->viewport());
    // visualItemRect is in viewport coordinates, which is why the field is a child of the viewport
    // and not of the table. The field is a local object and disappears when the method returns.
    field.setGeometry(rows_->visualItemRect(item));
    field.setText(item->text());
    field.show();
    // OK runs the line-type steps even on an unchanged text: a row's line is derived again.
    if (EditWithFieldKeyboard(&field, prompt)) {
        item->setText(field.text());
        QTableWidgetItem* line = rows_->item(row, kLineColumn);
        // A region entered on a blank row starts with Ka. This has to come before the derivation
        // below, which replaces it when the module finds a line and otherwise leaves it standing.
        if (column == kElementColumn && symbol.isEmpty() && !field.text().isEmpty() && line) line->setText(QStringLiteral("Ka"));
        if (line) {
            if (column == kLineColumn) {
                // A typed line name that is recognised stays as typed. One that gives kLineXx is
                // replaced by the derived line, or by Ka when none can be derived.
                if (LineTypeFromName(U(field.text()), true) == kLineXx) {
                    const int derived = DerivedLineType(row);
                    line->setText(Q(derived == kLineXx ? std::u16string(u"Ka") : LineTypeToName(derived)));
                }
            } else if (const int derived = DerivedLineType(row); derived != kLineXx) {
                line->setText(Q(LineTypeToName(derived)));
            }
        }
    }
    if (QWidget* parent = parentWidget()) parent->setFocus();
    // Written at once; a refused limit is reported and the rows show what is stored.
    if (!currentName_.empty()) bindings_.Save();
    bindings_.Fill();
}

// Tries the plain name first and then numbered ones, ignoring letter case. For base "A" with "Copy
// of A" and "copy of a (2)" taken, the result is "Copy of A (3)". An empty result means that every
// number up to kMaxCopies is in use, and OnCopy then stops.
std::u16string CFactoryRegionTableDlg::UniqueCopyName(const std::u16string& base, bool copy) const {
    const std::vector<std::u16string> names = AllNames();
    auto taken = [&names](const std::u16string& name) {
        for (const std::u16string& n : names)
            if (plat::EqualsNoCase(n, name)) return true;
        return false;
    };
    const std::u16string first = copy ? u"Copy of " + base : base;
    if (!taken(first)) return first;
    for (int n = 2; n <= kMaxCopies; ++n) {
        const std::u16string name = plat::Format(u"%s (%d)", first.c_str(), n);
        if (!taken(name)) return name;
    }
    return {};
}

void CFactoryRegionTableDlg::OnCopy() {
    CCalRegionsTableLibrary* library = Library();
    if (!library) return;
    // Without a table to copy, an empty one is made to be filled.
    const std::u16string name =
        currentName_.empty() ? UniqueCopyName(context_.String(kNewTableName), false) : UniqueCopyName(U(name_->text()));
    if (name.empty() || !library->AddRegionsTable(name)) return;
    // The new table exists in the library by now, so SaveRows can update it. The copied rows come
    // from the grid, not from the source table in the library.
    if (currentName_.empty())
        library->Save();
    else
        SaveRows(name);
    Fill();
    // Fill has just selected the first table, so the last entry is selected in its place, again
    // with a guarded row change and a single call of Select.
    if (tables_->count() > 0) {
        settingName_ = true;
        tables_->setCurrentRow(tables_->count() - 1);
        settingName_ = false;
        Select();
    }
}

void CFactoryRegionTableDlg::OnDelete() {
    CCalRegionsTableLibrary* library = Library();
    if (!library || currentName_.empty()) return;
    library->DeleteRegionsTable(currentName_);
    SaveRows(U(name_->text()));
    library->Save();
    // Moves currentName_ to the first table still listed, or clears it, so that later edits do not
    // go on using the deleted name.
    Fill();
}

// Can be reached twice for one edit, through textChanged and through editingFinished. The second
// call ends at the comparison with currentName_, which already holds the new name. A rename the
// library refuses puts the old name back in the field.
void CFactoryRegionTableDlg::OnRenameFinished() {
    CCalRegionsTableLibrary* library = Library();
    const std::u16string name = U(name_->text());
    if (!library || currentName_.empty() || name == currentName_) return;
    if (!library->RenameRegionsTable(currentName_, name)) {
        SetNameField(currentName_);
        return;
    }
    // The entries are renamed in place, which keeps the selection and scroll position of all three
    // lists. A list that does not hold the old name gives -1 and is passed over.
    for (QListWidget* list : {tables_, chosen_, offered_})
        if (const int at = FindEntry(list, currentName_); at >= 0) list->item(at)->setText(Q(name));
    currentName_ = name;
    name_->setModified(false);
    UpdateArrows();
}

// Offers every table first and then moves out those chosen for the current pair. With tables A, B
// and C and B chosen, offered_ ends with A and C, and chosen_ with B. pairIndex_ records which
// pair the lists show, and StoreChoices writes to that pair.
void CFactoryRegionTableDlg::FillPairLists() {
    offered_->clear();
    chosen_->clear();
    for (const std::u16string& name : AllNames()) offered_->addItem(Q(name));
    pairIndex_ = modes_->currentIndex();
    if (pairIndex_ >= 0 && pairIndex_ < static_cast<int>(pairs_.size())) {
        std::vector<std::u16string> names;
        if (CCalRegionsTableLibrary* library = Library())
            library->GetPotentialRegionsTables(pairs_[pairIndex_].first, pairs_[pairIndex_].second, names);
        for (const std::u16string& name : names) {
            chosen_->addItem(Q(name));
            // takeItem gives up the list's ownership of the entry, so it has to be deleted here.
            if (const int at = FindEntry(offered_, name); at >= 0) delete offered_->takeItem(at);
        }
    }
    UpdateArrows();
}

// An arrow works only while its source list has a current row, the same condition Move tests
// before it takes an entry.
void CFactoryRegionTableDlg::UpdateArrows() {
    choose_->setEnabled(offered_->count() > 0 && offered_->currentRow() >= 0);
    unchoose_->setEnabled(chosen_->count() > 0 && chosen_->currentRow() >= 0);
}

// Replaces the pair's whole selection instead of changing one entry: the old names are removed and
// chosen_ is added again from top to bottom, then saved. It must run after the entry has moved,
// because the list itself is what gets stored.
void CFactoryRegionTableDlg::StoreChoices() {
    CCalRegionsTableLibrary* library = Library();
    if (pairIndex_ < 0 || pairIndex_ >= static_cast<int>(pairs_.size()) || !library) return;
    const auto [mode, beam] = pairs_[pairIndex_];
    library->RemoveAllPotentialRegionsTables(mode, beam);
    for (const std::u16string& name : Entries(chosen_)) library->AddPotentialRegionsTable(name, mode, beam);
    library->Save();
}

void CFactoryRegionTableDlg::Move(QListWidget* from, QListWidget* to) {
    const int row = from->currentRow();
    if (row < 0) return;
    // Ownership passes from one list to the other with the item, so nothing is deleted. The entry
    // goes to the end of the target list.
    to->addItem(from->takeItem(row));
    UpdateArrows();
    StoreChoices();
}

void CFactoryRegionTableDlg::OnChoose() { Move(offered_, chosen_); }

void CFactoryRegionTableDlg::OnUnchoose() { Move(chosen_, offered_); }

void CFactoryRegionTableDlg::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
}

// Splits the viewport width into a fifth each for element and line and half of the rest for each
// limit, less 4 pixels per column. At a width of 400 that gives 76, 116, 116 and 76, in total 384,
// so the columns fit without a horizontal scroll bar.
void CFactoryRegionTableDlg::SizeColumns() {
    const int w = rows_->viewport()->width();
    const int side = (w - 2 * (w / 5)) / 2 - 4;
    rows_->setColumnWidth(kElementColumn, w / 5 - 4);
    rows_->setColumnWidth(kMinColumn, side);
    rows_->setColumnWidth(kMaxColumn, side);
    rows_->setColumnWidth(kLineColumn, w / 5 - 4);
}

// The event is passed on to the base class and not consumed, so the viewport still handles its own
// resize.
bool CFactoryRegionTableDlg::eventFilter(QObject* watched, QEvent* event) {
    // The columns follow the list's client width.
    if (watched == rows_->viewport() && event->type() == QEvent::Resize) SizeColumns();
    return CSetupBaseFormView::eventFilter(watched, event);
}

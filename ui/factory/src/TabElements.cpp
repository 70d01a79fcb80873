// Element configuration tab: the three region list pairs and the background-subtraction flags.
#include "factory/TabElements.h"
#include "common/Elements.h"
#include "common/NumberFormat.h"
#include "factory/FactoryCalculation.h"
#include "factory/RegionLabels.h"
#include "pages/ListCellEditor.h"
#include "pages/TwoListMover.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QGridLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

namespace {
// Numbers handed to context_.String for the two headings of the flag table. The second one also
// serves in the prompt for editing a flag.
constexpr int kElementHeading = 483;
constexpr int kActiveHeading = 2032;
// Both ends are included, so NotUsedRegions asks a region table for 75 numbers, 11 to 85.
constexpr int kFirstRegion = 11, kLastRegion = 85;

QListWidget* RegionList(QWidget* parent, int id) {
    auto* list = new QListWidget(parent);
    plat::gui::SetControlId(list, id);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setMinimumWidth(70);
    return list;
}

QPushButton* MoveButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    plat::gui::SetControlId(button, id);
    button->setMinimumWidth(44);
    return button;
}

QLabel* Caption(QWidget* parent, int id, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    plat::gui::SetControlId(label, id);
    label->setWordWrap(true);
    return label;
}

// Compares without regard to letter case. The sizes are compared first because std::equal with
// three iterators would otherwise read past the end of a shorter b. The casts are needed since
// tolower is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

// Lists what a beam could still take: the table's regions minus those in use. The result follows
// the region numbers, not the alphabet, and a null table gives an empty list. With "Fe" and "Cu"
// in the table and "FE" in use, only "Cu" comes back, because the comparison ignores case.
std::vector<std::string> CTabElements::NotUsedRegions(const CRegionTable* table, const CalcRegionSet& used) {
    std::vector<std::string> out;
    if (!table) return out;
    for (int number = kFirstRegion; number <= kLastRegion; ++number) {
        std::string id;
        // Numbers for which the table yields no region are gaps and are passed over, not treated
        // as the end.
        if (!table->GetRegionID(number, id)) continue;
        if (std::none_of(used.begin(), used.end(), [&id](const std::string& u) { return SameText(u, id); }))
            out.push_back(id);
    }
    return out;
}

// Builds the controls and their wiring only. The lists stay empty until AttachCalculation supplies
// a calculation, and RefreshPage then enables or empties the rows according to the mode.
CTabElements::CTabElements(const PageContext& context, QWidget* parent)
    : CCalculationTab(kTemplateId, parent), context_(context) {
    auto* grid = new QGridLayout(this);
    unusedCaption_ = Caption(this, kUnusedCaption, "Неисп.");
    usedCaption_ = Caption(this, kUsedCaption, "Исп.");
    grid->addWidget(unusedCaption_, 0, 1, Qt::AlignCenter);
    grid->addWidget(usedCaption_, 0, 3, Qt::AlignCenter);
    struct Row {
        int caption, unused, used, use, stop;
        const char* text;
    };
    // The position in this array is the row number used throughout the class: 0 is the smart beam,
    // 1 is beam 2 and 2 is beam 3. WriteRegions and AttachCalculation use rows 1 and 2 directly as
    // beam arguments, so reordering the rows would write regions to the wrong beam.
    const Row rows[] = {{kSmartCaption, kSmartUnused, kSmartUsed, kSmartUse, kSmartStop, "Эл-ты умн.луча"},
                        {kBeam2Caption, kBeam2Unused, kBeam2Used, kBeam2Use, kBeam2Stop, "Эл-ты Луч 2 ФП"},
                        {kBeam3Caption, kBeam3Unused, kBeam3Used, kBeam3Use, kBeam3Stop, "Эл-ты Луч 3 ФП"}};
    // The movers handle plain integers, which are positions in ids_. A number outside ids_ gives
    // an empty text instead of reading past the vector.
    auto describe = [this](int item) {
        return item >= 0 && item < static_cast<int>(ids_.size())
                   ? QString::fromStdString(ids_[static_cast<std::size_t>(item)])
                   : QString();
    };
    for (int r = 0; r < 3; ++r) {
        const Row& row = rows[r];
        captions_[r] = Caption(this, row.caption, row.text);
        QListWidget* unused = RegionList(this, row.unused);
        QListWidget* used = RegionList(this, row.used);
        QPushButton* use = MoveButton(this, row.use, ">>");
        QPushButton* stop = MoveButton(this, row.stop, "<<");
        auto* buttons = new QVBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(use);
        buttons->addWidget(stop);
        buttons->addStretch(1);
        grid->addWidget(captions_[r], r + 1, 0);
        grid->addWidget(unused, r + 1, 1);
        grid->addLayout(buttons, r + 1, 2);
        grid->addWidget(used, r + 1, 3);
        grid->setRowStretch(r + 1, 1);
        // The row is captured by value because the callback runs long after this loop has ended.
        // Its only job is to tell WriteRegions which pair of lists was changed.
        movers_[r] = new TwoListMover(unused, used, use, stop, describe, [this, r] { WriteRegions(r); }, this);
    }
    auto* bk = new QVBoxLayout;
    bkHeading_ = Caption(this, kBkHeading, "Задать эл-т вычит.фона");
    modelCaption_ = Caption(this, kModelCaption, "Выбран.модель:");
    modelName_ = Caption(this, kModelName, "<Model Name>");
    modelCaption_->hide();
    modelName_->hide();
    bkBeams_ = RegionList(this, kBkBeams);
    bkBeams_->setMaximumHeight(90);
    bkRegions_ = new QTreeWidget(this);
    plat::gui::SetControlId(bkRegions_, kBkRegions);
    bkRegions_->setRootIsDecorated(false);
    bkRegions_->setSelectionBehavior(QAbstractItemView::SelectRows);
    bkRegions_->setColumnCount(2);
    bkRegions_->setHeaderLabels({QString::fromStdU16String(context_.String(kElementHeading)),
                                 QString::fromStdU16String(context_.String(kActiveHeading))});
    bk->addWidget(bkHeading_);
    bk->addWidget(modelCaption_);
    bk->addWidget(modelName_);
    bk->addWidget(bkBeams_);
    bk->addWidget(bkRegions_, 1);
    // Spans grid rows 0 to 3, so the background block stands beside the heading row and all three
    // region rows.
    grid->addLayout(bk, 0, 4, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 2);
    editor_ = new ListCellEditor(
        bkRegions_,
        [this](ListCell cell) -> std::optional<std::u16string> {
            // Only the flag column yields a prompt; column 0 holds the region's label, which
            // SetFlag needs unchanged to find the region.
            if (cell.column != 1) return std::nullopt;
            return CellPrompt(bkRegions_->topLevelItem(cell.row)->text(0).toStdU16String(), context_.String(kActiveHeading));
        },
        [this](ListCell cell, const std::u16string& text) { SetFlag(cell.row, text); }, this);
    connect(bkBeams_, &QListWidget::currentRowChanged, this, [this] { FillBkRegions(); });
    ApplySetupFonts();
}

// Returns the number of an identifier, adding it on first sight. With ids_ holding "Fe" and "Cu",
// "Cu" gives 1, while "Ni" is appended and gives 2. The match is exact, so "FE" and "Fe" get
// separate numbers. A number stays valid until ids_ is cleared.
int CTabElements::Item(const std::string& id) {
    auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it != ids_.end()) return static_cast<int>(it - ids_.begin());
    ids_.push_back(id);
    return static_cast<int>(ids_.size()) - 1;
}

std::vector<int> CTabElements::Items(const std::vector<std::string>& ids) {
    std::vector<int> items;
    for (const std::string& id : ids) items.push_back(Item(id));
    return items;
}

// The reverse of Items. There is no range check, so the numbers must have come from Item since
// ids_ was last cleared.
std::vector<std::string> CTabElements::IdsOf(const std::vector<int>& items) const {
    std::vector<std::string> out;
    for (int item : items) out.push_back(ids_[static_cast<std::size_t>(item)]);
    return out;
}

// Loads the tab from the page's calculation. A null page changes nothing, and the page is
// remembered because later edits ask it for the calculation again instead of keeping a pointer to
// it.
void CTabElements::AttachCalculation(CFactoryCalculation* page) {
    if (!page) return;
    page_ = page;
    CCalculationModule* calc = page->Calculation();
    if (!calc) return;
    // Clearing restarts the numbering, so numbers still held by the movers lose their meaning.
    // That is why all three movers get new lists below before any of them is refilled.
    ids_.clear();
    const CRegionTable* beam2Table = calc->GetRegionTable(1);
    // One number picks the region table, the set of used regions and the mover, so 1 stands for
    // the row of beam 2.
    for (int beam = 1; beam <= 2; ++beam) {
        const CalcRegionSet used = calc->GetBeamNRegionsUsedInFP(beam);
        movers_[beam]->SetLists(Items(NotUsedRegions(calc->GetRegionTable(beam), used)),
                                Items(std::vector<std::string>(used.begin(), used.end())));
    }
    const CalcRegionSet smart = calc->GetSmartBeamRegions();
    // The smart beam chooses from the region table of beam 2, so it is offered candidates only
    // when at least two beams are configured. Regions already in use are listed in either case.
    movers_[0]->SetLists(calc->GetNumberOfBeamConfig() >= 2 ? Items(NotUsedRegions(beam2Table, smart)) : std::vector<int>(),
                         Items(std::vector<std::string>(smart.begin(), smart.end())));
    for (TwoListMover* mover : movers_) mover->Refill();
    modelCaption_->hide();
    modelName_->hide();
    BuildBkTable();
    bkBeams_->clear();
    for (const auto& entry : bkTable_) bkBeams_->addItem(QString::fromStdString(entry.first));
    if (bkBeams_->count() > 0) bkBeams_->setCurrentRow(0);
    // Called even though selecting a row above already triggers a fill through the signal. With no
    // beams there is no selection, and this call is what empties the flag table.
    FillBkRegions();
}

// Rebuilds three maps keyed by beam name: the flags, and the labels in both directions. A beam
// without a background routine gets no entry, so an empty bkTable_ means that nothing can be set,
// which RefreshPage relies on.
void CTabElements::BuildBkTable() {
    bkTable_.clear();
    labelToId_.clear();
    idToLabel_.clear();
    CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
    if (!calc) return;
    const std::vector<CCalcBeamConfig>& beams = calc->GetBeamConfig();
    for (std::size_t i = 0; i < beams.size(); ++i) {
        const CCalcRCDeconvBKSubtraction* routine = beams[i].GetBkSubtractionRoutine();
        if (!routine) continue;
        std::map<std::string, int> flags;
        // Every region of the beam starts at 0, and the next loop raises the routine's own regions
        // to 1. The order matters: swapped, this loop would wipe the ones. Regions Cu, Fe, Ni with
        // a routine holding Fe give 0, 1, 0. A region known only to the routine still gets a row.
        for (const std::string& id : beams[i].GetRegionEnergyOrder()) flags[id] = 0;
        for (const std::string& id : routine->GetRegion()) flags[id] = 1;
        const std::string key = plat::FormatA("Beam%d", static_cast<int>(i) + 1);
        std::vector<std::string> ids;
        for (const auto& entry : flags) ids.push_back(entry.first);
        for (const auto& [id, label] : RegionLabels(ids)) {
            idToLabel_[key][id] = label;
            labelToId_[key][label] = id;
        }
        // The flags are moved away here, so the identifiers must have been copied out of them
        // before.
        bkTable_[key] = std::move(flags);
    }
}

// Shows the flags of the selected beam. shownBeam_ is emptied first and set only when a beam is
// selected, so SetFlag can tell from it whether the table shows anything.
void CTabElements::FillBkRegions() {
    bkRegions_->clear();
    shownBeam_.clear();
    QListWidgetItem* selected = bkBeams_->currentItem();
    if (!selected) return;
    shownBeam_ = selected->text().toStdString();
    // A third of the list, never narrower than its heading.
    const int width = bkRegions_->viewport()->width();
    const int heading = QFontMetrics(bkRegions_->header()->font()).horizontalAdvance(bkRegions_->headerItem()->text(0)) + 16;
    // With a viewport of 300 a third less 4 is 96, which wins over a heading of 76. With a
    // viewport of 150 it is only 46, and the heading's 76 is used.
    bkRegions_->setColumnWidth(0, std::max(heading, width / 3 - 4));
    bkRegions_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    bkRegions_->headerItem()->setTextAlignment(1, Qt::AlignRight);
    for (const auto& [id, flag] : bkTable_[shownBeam_]) {
        const QString label = QString::fromStdU16String(idToLabel_[shownBeam_][id]);
        if (!bkRegions_->findItems(label, Qt::MatchExactly, 0).isEmpty()) continue;
        auto* item = new QTreeWidgetItem(bkRegions_);
        item->setText(0, label);
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setText(1, QString::fromStdU16String(plat::Format(ChooseDecimalFormat(flag).c_str(), static_cast<double>(flag))));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Carries an edited cell back to the calculation: the row's label leads to the region, the flag
// goes into bkTable_ and the cell, and then the module is updated and saved. If the row, the beam,
// the calculation or the label is missing, it returns before anything changes.
void CTabElements::SetFlag(int row, const std::u16string& text) {
    QTreeWidgetItem* item = bkRegions_->topLevelItem(row);
    CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
    if (!item || shownBeam_.empty() || !calc) return;
    const auto id = labelToId_[shownBeam_].find(item->text(0).toStdU16String());
    if (id == labelToId_[shownBeam_].end()) return;
    const int flag = FlagOf(text);
    bkTable_[shownBeam_][id->second] = flag;
    item->setText(1, flag ? QStringLiteral("1") : QStringLiteral("0"));
    // The sets of all beams in the table are rebuilt, not just that of the edited one. Regions
    // with flag 0 are left out, so a beam whose flags are all off hands over an empty set. The
    // file is saved once, after the last beam.
    for (const auto& [key, flags] : bkTable_) {
        CalcRegionSet set;
        for (const auto& [region, on] : flags)
            if (on > 0) set.insert(region);
        calc->SetBkSubElement(key.back() - '1', std::move(set));
    }
    calc->SaveFile();
}

// Runs when a mover reports a change and replaces the whole set of used regions with the mover's
// applied list, so a region moved back to the unused side disappears from the calculation too.
void CTabElements::WriteRegions(int row) {
    CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
    if (!calc) return;
    const std::vector<std::string> used = IdsOf(movers_[row]->Applied());
    const CalcRegionSet set(used.begin(), used.end());
    if (row == 0)
        calc->SetSmartBeamRegions(set);
    else
        calc->SetBeamNRegionsUsedInFP(row, set);
    calc->SaveFile();
}

// Turning a row off also empties its two lists. Turning it on does not bring them back; only
// AttachCalculation fills them, so a row that becomes available again needs a new attach.
void CTabElements::SetRowEnabled(int row, bool enabled) {
    if (!enabled) {
        movers_[row]->SetLists({}, {});
        movers_[row]->Refill();
    }
    movers_[row]->SetEnabled(enabled);
    captions_[row]->setEnabled(enabled);
}

// Expects AttachCalculation to have run, since it judges the background block by bkTable_. Without
// a page the mode counts as 0, and without a system beam 2 counts as not enabled.
void CTabElements::RefreshPage() {
    const int modeId = page_ ? page_->ModeId() : 0;
    const bool beam2Of5 = context_.system && context_.system->IsBeamEnabled(5, 2);
    SetRowEnabled(0, SmartBeamEnabled(modeId, beam2Of5));
    SetRowEnabled(1, Beam2Enabled(modeId));
    SetRowEnabled(2, Beam3Enabled(modeId));
    const bool bk = !bkTable_.empty();
    // The element type is spelled out because the four members point to different widget classes,
    // from which no common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{bkBeams_, modelName_, modelCaption_, bkHeading_}) w->setEnabled(bk);
    // shownBeam_ is cleared together with the rows, so SetFlag refuses a late edit for a beam no
    // longer shown.
    if (!bk) {
        bkRegions_->clear();
        shownBeam_.clear();
    }
}

void CTabElements::DisableTab() { SetChildrenEnabled(false); }

// Switches on only what does not depend on the mode. The three rows and the beam list are left to
// RefreshPage, which knows whether they apply.
void CTabElements::EnableTab() {
    unusedCaption_->setEnabled(true);
    usedCaption_->setEnabled(true);
    bkRegions_->setEnabled(true);
}

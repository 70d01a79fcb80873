// Factor tables and Sherman settings tab: the table list, the cell edits written through the
// table's setters, and the Sherman columns with the calculation switches.
#include "factory/TabFactors.h"
#include "pages/SettingKeys.h"
#include "pages/PageText.h"
#include "pages/StringIds.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "common/NumberFormat.h"
#include "factory/FactoryCalculation.h"
#include "factory/RegionLabels.h"
#include "factory/TabCorrections.h"
#include "pages/EditField.h"
#include "pages/ListCellEditor.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {
// String numbers for the captions in the table list. The text for a table per base takes the base
// and the beam number; the others take the beam number alone.
constexpr int kPureText = 563, kPureBaseText = 564, kComptonText = 566, kLowPbText = 567, kClText = 568,
              kOverlapText = 569;
constexpr int kElementWord = 427, kFactorWord = 410, kDilutionWord = 557, kOffsetWord = 411, kRelOffsetWord = 2043,
              kNsCutWord = 357, kLimitWord = 570, kPercentLimitWord = 571;
// BuildSherman offers these three in this order, and the chosen position itself is passed to
// SetUseLE. Reordering them there would change the meaning of stored settings.
constexpr int kNever = 548, kAlways = 549, kCut = 550;
// Atomic number of silver, which AnodeZ falls back to.
constexpr int kSilver = 47;

std::u16string Printed(const char16_t* format, double value) { return plat::Format(format, value); }
// The format is picked for each value separately, so cells of one column need not show the same
// number of decimals.
std::u16string Decimal(double value) { return Printed(ChooseDecimalFormat(value).c_str(), value); }


// MatchFixedString ignores letter case. A stored value outside the offered choices is appended, so
// the box can show what the routine really holds. Setting the index does not emit activated, the
// signal the handlers listen to, so filling a box does not write back.
void SelectOrAppend(QComboBox* combo, const QString& text) {
    int index = combo->findText(text, Qt::MatchFixedString);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}
} // namespace

// The order here is the order in which the tables per base follow the general pure table in the
// list.
const std::vector<std::string>& CTabFactors::PureBases() {
    static const std::vector<std::string> bases = {"Al", "Cu", "Ni", "Co", "Fe", "Ti", "Pb", "Fe-NotStainless",
                                                   "Invar", "Au", "Ag", "Pt", "Pd", "Zn", "Mg"};
    return bases;
}

// Collects the editable tables beam by beam: first the pure rate factors, then their variants per
// base where the mode has them, then the other kinds. Each entry carries copies of its data plus
// the kind, beam and base that WriteShownTable needs to send it back to the right setter.
std::vector<FactorTableEntry> CTabFactors::BuildTableList(const CCalculationModule& calc, int modeId,
                                                          const std::function<std::u16string(int)>& text) {
    std::vector<FactorTableEntry> list;
    int beams = static_cast<int>(calc.GetBeamConfig().size());
    // An extra beam configuration is left out by dropping the last index. Four configurations, one
    // of them extra, give tables for indexes 0 to 2.
    if (calc.GetExtraBeamConfig()) --beams;
    const bool perBase = modeId == 5 || modeId == 15 || modeId == 32;
    auto add = [&list](int kind, int beam, std::string base, std::u16string caption, CalcFactorTable factors) {
        FactorTableEntry entry;
        entry.kind = kind;
        entry.beam = beam;
        entry.base = std::move(base);
        entry.text = std::move(caption);
        entry.factors = std::move(factors);
        list.push_back(std::move(entry));
        // The pointer is good only until the next call, since push_back may move the entries. The
        // callers below finish with one entry before adding another.
        return &list.back();
    };
    for (int b = 0; b < beams; ++b) {
        // The general pure table decides for the whole group: if it is empty, no table per base is
        // listed. If it is not, each base gets an entry even when its own factors are empty.
        if (CalcFactorTable pure = calc.GetPureRateFactors(b); !pure.empty()) {
            FactorTableEntry* entry = add(0, b, {}, plat::Format(text(kPureText).c_str(), b + 1), std::move(pure));
            entry->offsets = calc.GetRelativeRateOffsets(b);
            entry->cutoffs = calc.GetShermanCutoffs(b);
            if (perBase)
                for (const std::string& base : PureBases()) {
                    const std::u16string base16 = plat::FromUtf8(base);
                    entry = add(0, b, base, plat::Format(text(kPureBaseText).c_str(), base16.c_str(), b + 1),
                                calc.GetPureRateFactors(b, base));
                    entry->offsets = calc.GetRelativeRateOffsets(b, base);
                    entry->cutoffs = calc.GetShermanCutoffs(b, base);
                }
        }
        // The order of these rows is their order in the list. The kind later selects columns, cell
        // words and the setter. Kind 10 has no string number and takes the fixed caption, so index
        // 0 reads "Surface-Beam1".
        const struct {
            int kind;
            int textId;
            CalcFactorTable table;
        } others[] = {{1, kComptonText, calc.GetComptonFactors(b)},
                      {5, kLowPbText, calc.GetLowPbSolderFactors(b)},
                      {3, kClText, calc.GetClExponentialCorrectionFactors(b)},
                      {4, kOverlapText, calc.GetOverlapCorrectionFactors(b)},
                      {10, 0, calc.GetSurfaceCaliFactors(b)}};
        for (const auto& other : others) {
            if (other.table.empty()) continue;
            const std::u16string format = other.textId ? text(other.textId) : u"Surface-Beam%d";
            add(other.kind, b, {}, plat::Format(format.c_str(), b + 1), other.table);
        }
    }
    return list;
}

// Maps each visible label to its identifier, which is how an edited row finds its data again.
// Labels therefore have to be unique within a table. Kinds 4 and 5 derive the label from the
// identifier itself; the rest leave it to RegionLabels.
std::map<std::u16string, std::string> CTabFactors::RowLabels(int kind, const CalcFactorTable& table) {
    std::map<std::u16string, std::string> out;
    std::vector<std::string> ids;
    for (const auto& entry : table) ids.push_back(entry.first);
    if (kind == 5 || kind == 4) {
        for (const std::string& id : ids) {
            std::u16string label = plat::FromUtf8(id);
            // An overlap identifier holds two codes of four characters each. Both are turned into
            // symbols and joined by an underscore. If there is no second code, an empty one is
            // passed on, so substr is not called beyond the end of a short identifier.
            if (kind == 4)
                label = LineCodeToElementSymbol(label.substr(0, 4)) + u"_" +
                        LineCodeToElementSymbol(label.size() > 4 ? label.substr(4, 4) : std::u16string());
            // Two overlaps of the same elements keep their identifiers apart.
            if (out.count(label)) label = plat::FromUtf8(id);
            out[label] = id;
        }
        return out;
    }
    for (const auto& [id, label] : RegionLabels(ids)) out[label] = id;
    return out;
}

// Gives the beam index behind each routine slot, or -1 for none. Slots 0 and 1 are the visible
// columns, and slot 2 is a beam without controls of its own. Mode 29 with four beams gives 1, 3,
// -1, and with three beams 1, -1, -1. Mode 5 with three beams gives 0, 1, 2.
std::array<int, 3> CTabFactors::ShermanBeams(int modeId, int beamCount) {
    if (modeId == 29 || modeId == 22 || modeId == 24) return {beamCount >= 2 ? 1 : -1, beamCount >= 4 ? 3 : -1, -1};
    return {beamCount >= 1 ? 0 : -1, beamCount >= 2 ? 1 : -1, beamCount >= 3 ? 2 : -1};
}

// Anodes up to atomic number 13 are not accepted: "Al" is 13, so warned is set and 47 is returned,
// while "Mo" passes as 42. The caller must show the message, as this method only reports the case.
int CTabFactors::AnodeZ(const std::u16string& text, bool& warned) {
    const int z = ElementNumberFromSymbol(text, false, true);
    warned = z <= 13;
    return warned ? kSilver : z;
}

// Sets up controls, bindings and handlers without data. AttachCalculation then loads the tables,
// and RefreshPage fills the list and the Sherman columns.
CTabFactors::CTabFactors(const PageContext& context, QWidget* parent)
    : CCalculationTab(kTemplateId, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    // The list over the Sherman settings: six columns need the tab's width.
    // On a small screen the tab scrolls up and down rather than squeeze the list.
    QWidget* content = ScrollingContent();
    auto* layout = new QVBoxLayout(content);
    auto* left = new QVBoxLayout;
    combo_ = new QComboBox(content);
    plat::gui::SetControlId(combo_, kTableCombo);
    // As wide as its longest table's name, which the user must read whole to choose it.
    combo_->setMinimumContentsLength(16);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list_ = new QTreeWidget(content);
    list_->setMinimumHeight(150);
    plat::gui::SetControlId(list_, kTableList);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->header()->setStretchLastSection(true);
    list_->setColumnCount(6);
    list_->setHeaderLabels({Q(context_.String(kElementWord)), Q(context_.String(kFactorWord)),
                            Q(context_.String(kDilutionWord)), Q(context_.String(kRelOffsetWord)),
                            Q(context_.String(kLimitWord)), Q(context_.String(kOffsetWord))});
    left->addWidget(combo_, 0, Qt::AlignLeft);
    left->addWidget(list_, 1);
    layout->addLayout(left, 1);
    group_ = new QGroupBox(QStringLiteral("Настройки Sherman"), content);
    plat::gui::SetControlId(group_, kShermanGroup);
    BuildSherman(group_);
    layout->addWidget(group_, 0);
    controls_[kTableCombo] = combo_;
    controls_[kTableList] = list_;
    editor_ = new ListCellEditor(
        list_, [this](ListCell cell) -> std::optional<std::u16string> {
            // A column without a word gives no prompt. CellWord is thus the one place that decides
            // which cells can be edited, and the check and write functions of the binding ask it
            // too.
            std::optional<std::u16string> word = CellWord(cell.column);
            if (!word) return std::nullopt;
            return CellPrompt(list_->topLevelItem(cell.row)->text(0).toStdU16String(), *word);
        },
        [this](ListCell cell, const std::u16string& text) { EditCell(cell.row, cell.column, text); }, this);
    // activated comes only from the user's choice, so setting the index in AttachCalculation does
    // not fill the list. The fill goes through bindings_, which calls FillList by way of the
    // function registered in DeclareList.
    connect(combo_, &QComboBox::activated, this, [this] {
        combo_->hide();
        bindings_.Fill();
        combo_->show();
    });
    DeclareList();
    ApplySetupFonts();
}

// Registers the list as one control with four functions: fill it, read its texts, check the
// changed cells and write them. All four share one flat numbering of the cells, so texts has to
// walk rows and columns exactly as cellOf computes them.
void CTabFactors::DeclareList() {
    // The cells of the shown table row after row; column 0 holds the rows' labels.
    auto cellOf = [this](std::size_t index) {
        // At least one column is assumed, which avoids a division by zero when the list has only
        // its label column. With five value columns, index 7 becomes row 1, column 3.
        const int columns = std::max(1, list_->columnCount() - 1);
        return std::pair{static_cast<int>(index) / columns, static_cast<int>(index) % columns + 1};
    };
    CustomBinding cells;
    cells.fill = [this](QWidget&) { FillList(); };
    cells.texts = [this](const QWidget&) {
        std::vector<QString> texts;
        for (int row = 0; row < list_->topLevelItemCount(); ++row)
            for (int column = 1; column < list_->columnCount(); ++column) texts.push_back(list_->topLevelItem(row)->text(column));
        return texts;
    };
    // A text that is no number is refused before anything changes.
    cells.check = [this, cellOf](const QWidget&, const std::vector<bool>& changed) {
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const auto [row, column] = cellOf(i);
            const std::optional<std::u16string> word = CellWord(column);
            // Unchanged cells and cells that cannot be edited are not examined. The first bad one
            // ends the check, with a message that counts rows from 1.
            if (!changed[i] || !word || ReadNumber(list_->topLevelItem(row)->text(column))) continue;
            return plat::Format(context_.String(strid::CellNotANumber).c_str(), row + 1, plat::Trim(*word).c_str());
        }
        // An empty text means there is no objection.
        return std::u16string();
    };
    cells.write = [this, cellOf](const QWidget&, const std::vector<bool>& changed) {
        bool stored = false;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const auto [row, column] = cellOf(i);
            // StoreCell stands on the left of the "or" so that it runs for each changed cell; the
            // other way round, the first success would skip the rest. ReadNumber is dereferenced
            // without a test because check has already refused texts that are no number.
            if (changed[i] && CellWord(column)) stored = StoreCell(row, column, *ReadNumber(list_->topLevelItem(row)->text(column))) || stored;
        }
        // All changed cells go out in one write. When nothing was stored there is nothing to save,
        // and that counts as success.
        return !stored || WriteShownTable();
    };
    bindings_.Bind(Binding::Custom(kTableList, std::move(cells)));
}

// Uses find because operator[] would insert a null entry for an unknown number. Such a number
// gives null.
QWidget* CTabFactors::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Drops everything tied to the former calculation before reading the new one. A null page leaves
// the tab as it is. A page without a calculation is remembered, but the list and the tables end up
// empty.
void CTabFactors::AttachCalculation(CFactoryCalculation* page) {
    if (!page) return;
    page_ = page;
    combo_->clear();
    tables_.clear();
    // Until FillList runs again no table counts as shown, so CellWord, StoreCell and
    // WriteShownTable refuse to work on rows from the former tables.
    shown_ = -1;
    labels_.clear();
    CCalculationModule* calc = page->Calculation();
    if (!calc) {
        list_->clear();
        return;
    }
    tables_ = BuildTableList(*calc, page->ModeId(), [this](int id) { return context_.String(id); });
    for (const FactorTableEntry& entry : tables_) {
        combo_->addItem(Q(entry.text));
        // Sets a height of 30 for each line of the drop-down list; the width of 0 leaves the width
        // to the text.
        combo_->setItemData(combo_->count() - 1, QSize(0, 30), Qt::SizeHintRole);
    }
    if (combo_->count() > 0) combo_->setCurrentIndex(0);
}

// FillSherman has to come first: it looks up the routines from which the bound number fields then
// read. In the other order the fields would show values of the routines found last time.
void CTabFactors::RefreshPage() {
    FillSherman();
    bindings_.Fill();
}

// Rebuilds the list for the chosen table: columns by kind, then rows, then widths. It also turns
// the list and its selector on again after DisableTab.
void CTabFactors::FillList() {
    combo_->setEnabled(true);
    list_->setEnabled(true);
    list_->clear();
    labels_.clear();
    // Remembers which table the rows belong to. Edits go by shown_ and not by the selector's
    // current position, so they reach the table that is on screen.
    shown_ = combo_->currentIndex();
    if (shown_ < 0 || shown_ >= static_cast<int>(tables_.size())) {
        shown_ = -1;
        return;
    }
    const FactorTableEntry& table = tables_[static_cast<std::size_t>(shown_)];
    // The floor of 120 keeps the shares usable while the list has little or no width yet. Some can
    // still come out at zero or below, as 120 / 6 - 25 is -5, so they are raised to 1 where they
    // are used.
    const int w = std::max(list_->viewport()->width(), 120);
    std::vector<std::pair<int, int>> columns;  // word and width
    switch (table.kind) {
    // The number of columns here must be one more than the number of cells built for the same kind
    // further down: five cells for kind 0, one for kind 5 and two for the others.
    case 0:
        columns = {{kElementWord, w / 6 - 25}, {kFactorWord, w / 6 + 10},     {kDilutionWord, w / 6 + 10},
                   {kRelOffsetWord, w / 6 - 4}, {kNsCutWord, w / 6 - 4}, {kPercentLimitWord, w / 6 - 4}};
        break;
    case 4:
        columns = {{kElementWord, w / 3 - 40}, {kFactorWord, w / 3 + 10}, {kLimitWord, w / 3 + 10}};
        break;
    case 5:
        columns = {{kElementWord, w / 2 - 40}, {kFactorWord, w / 2 + 10}};
        break;
    default:
        columns = {{kElementWord, w / 3 - 40}, {kFactorWord, w / 3 + 10}, {kOffsetWord, w / 3 + 10}};
    }
    QStringList headers;
    for (const auto& column : columns) headers << Q(context_.String(column.first));
    list_->setColumnCount(static_cast<int>(columns.size()));
    list_->setHeaderLabels(headers);
    for (std::size_t c = 0; c < columns.size(); ++c)
        list_->headerItem()->setTextAlignment(static_cast<int>(c), c == 0 ? Qt::AlignLeft : Qt::AlignCenter);
    // labels_ is kept for finding the region of an edited row. The reverse map below is needed
    // only while the rows are built.
    labels_ = RowLabels(table.kind, table.factors);
    std::map<std::string, std::u16string> labelOf;
    for (const auto& [label, id] : labels_) labelOf[id] = label;
    for (const auto& [id, pair] : table.factors) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, Q(labelOf[id]));
        std::vector<std::u16string> cells;
        switch (table.kind) {
        case 0: {
            // Offsets and cut-offs belong to the row's region, not to its position.
            const auto offset = table.offsets.find(id);
            const auto cutoff = table.cutoffs.find(id);
            // The offset is kept as a fraction and shown as a percentage: 0.0125 appears as
            // 1.2500. StoreCell divides by 100 on the way back, so the two must change together. A
            // region without an offset or cut-off shows zero.
            cells = {Printed(u"%2.6f", pair.first), Printed(u"%2.6f", pair.second),
                     offset == table.offsets.end() ? Printed(u"%.0f", 0.0) : Printed(u"%.4f", offset->second.first * 100.0),
                     Decimal(cutoff == table.cutoffs.end() ? 0.0 : cutoff->second.first),
                     Decimal(cutoff == table.cutoffs.end() ? 0.0 : cutoff->second.second)};
            break;
        }
        case 5:
            // Kind 5 shows only the first number of the pair. The second stays in the table and is
            // passed back unchanged on writing.
            cells = {Printed(u"%2.4f", pair.first)};
            break;
        default:
            cells = {Decimal(pair.first), Decimal(pair.second)};
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            item->setText(static_cast<int>(c) + 1, Q(cells[c]));
            item->setTextAlignment(static_cast<int>(c) + 1, Qt::AlignCenter);
        }
    }
    // Each column as wide as its heading and cells; what the list has over goes by the layout's
    // shares.
    const QFontMetrics metrics(list_->header()->font());
    std::vector<int> widths;
    int needed = 0, shares = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int column = static_cast<int>(c);
        // The column is first fitted to its contents because its width is read back in the next
        // line.
        list_->resizeColumnToContents(column);
        widths.push_back(std::max(metrics.horizontalAdvance(headers[column]) + 14, list_->columnWidth(column) + 6));
        needed += widths.back();
        // Counting each share as at least 1 keeps the sum above zero for the division below and
        // prevents a negative share.
        shares += std::max(1, columns[c].second);
    }
    // For kind 5 with a viewport of 402 and columns needing 200, 200 are spare. The shares are 161
    // and 211, so the first column gains 200 * 161 / 372, which is 86. If the columns need more
    // than there is, spare is 0 and they keep their own widths.
    const int spare = std::max(0, list_->viewport()->width() - needed - 2);
    // The last column takes what is left at any width.
    for (std::size_t c = 0; c + 1 < columns.size(); ++c)
        list_->setColumnWidth(static_cast<int>(c), widths[c] + spare * std::max(1, columns[c].second) / shares);
}

// Returns the word for a column's prompt, and nothing if the cell cannot be edited. Kind 0 has
// five editable columns, kind 5 one, and the other kinds two, the second being a limit for kind 4
// and an offset for the rest. Column 0 is excluded because it identifies the row.
std::optional<std::u16string> CTabFactors::CellWord(int column) const {
    if (shown_ < 0 || column < 1) return std::nullopt;
    const int kind = tables_[static_cast<std::size_t>(shown_)].kind;
    // Follows the value columns of kind 0 from left to right; column 1 is at index 0.
    static const std::u16string kPure[] = {u"Фактор ", u"Смещение", u"Относит.Смещ.", u"Огранич.", u"%Огранич."};
    if (kind == 0) return column <= 5 ? std::optional<std::u16string>(kPure[column - 1]) : std::nullopt;
    if (column == 1) return std::u16string(u"Фактор ");
    if (column == 2 && kind == 4) return std::u16string(u"Огранич.");
    if (column == 2 && kind != 5) return std::u16string(u"Смещение");
    return std::nullopt;
}

// Entry point for the cell editor. The calculation, the row, the column and the label are tested
// before the text is touched, so an impossible edit leaves the list as it was.
bool CTabFactors::EditCell(int row, int column, const std::u16string& text) {
    CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!calc || !item || !CellWord(column)) return false;
    if (labels_.find(item->text(0).toStdU16String()) == labels_.end()) return false;
    // The text must be in the list before Save, because the binding's check and write functions
    // read the cells and know nothing of this argument.
    item->setText(column, Q(text));
    // Written at once; a refused cell is reported and shows its stored value again.
    if (bindings_.Save()) return true;
    bindings_.Fill();
    return false;
}

// Changes only the copy in tables_; the calculation sees it when WriteShownTable runs. The column
// numbers match the cells of kind 0, and the other kinds use just the first one or two. It returns
// false if the row or its label cannot be found.
bool CTabFactors::StoreCell(int row, int column, double value) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item || shown_ < 0 || shown_ >= static_cast<int>(tables_.size())) return false;
    const auto label = labels_.find(item->text(0).toStdU16String());
    if (label == labels_.end()) return false;
    FactorTableEntry& table = tables_[static_cast<std::size_t>(shown_)];
    const std::string& id = label->second;
    switch (column) {
    case 1: table.factors[id].first = value; break;
    case 2: table.factors[id].second = value; break;
    // An entered 1.25 is stored as 0.0125, the reverse of the display in FillList. A region that
    // had no offset gets an entry here, and the same holds for the cut-offs below.
    case 3: table.offsets[id].first = value / 100.0; break;
    case 4: table.cutoffs[id].first = value; break;
    default: table.cutoffs[id].second = value; break;
    }
    return true;
}

// Hands the shown table to the setter for its kind and then saves. Setters take whole tables, so
// values that were not edited travel along unchanged. The result of the save becomes the result of
// the binding's write.
bool CTabFactors::WriteShownTable() {
    CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
    if (!calc || shown_ < 0 || shown_ >= static_cast<int>(tables_.size())) return false;
    const FactorTableEntry& table = tables_[static_cast<std::size_t>(shown_)];
    const int b = table.beam;
    switch (table.kind) {
    case 0:
        // The three parts of a pure table belong together and go out under the same beam and base.
        // For the general table the base is empty, as BuildTableList left it.
        calc->SetPureRateFactors(table.factors, b, table.base);
        calc->SetRelativeRateOffsets(table.offsets, b, table.base);
        calc->SetShermanCutoffs(table.cutoffs, b, table.base);
        break;
    case 1: calc->SetComptonFactors(table.factors, b); break;
    case 3: calc->SetClExponentialCorrectionFactors(table.factors, b); break;
    case 4: calc->SetOverlapCorrectionFactors(table.factors, b); break;
    case 5: calc->SetLowPbSolderFactors(table.factors, b); break;
    // Of the kinds BuildTableList creates, only 10 arrives here.
    default: calc->SetSurfaceCaliFactors(table.factors, b); break;
    }
    return calc->SaveFile();
}

// Creates the switches and the two columns of settings and connects each to the routines. Every
// control is entered in controls_ under its number; other methods fetch it from there and cast it
// without a test, so a number must keep its type of widget.
void CTabFactors::BuildSherman(QGroupBox* group) {
    // The switches beside the per-beam rows.
    auto* columns = new QHBoxLayout(group);
    auto* switches = new QVBoxLayout;
    auto* grid = new QGridLayout;
    columns->addLayout(switches, 0);
    columns->addSpacing(12);
    columns->addLayout(grid, 1);
    int row = 0;
    auto check = [&](int id, const char* text) {
        auto* box = new QCheckBox(QString::fromUtf8(text), group);
        plat::gui::SetControlId(box, id);
        switches->addWidget(box);
        controls_[id] = box;
        return box;
    };
    QCheckBox* journal = check(kJournal, "Актив. журнал Sherman");
    QCheckBox* language = check(kLanguage, "Вкл.язык Sherman");
    QCheckBox* removeTis = check(kRemoveTis, "Удалить ошибки TIS");
    QCheckBox* removeRf = check(kRemoveRf, "Убрать RF ошибки");
    QCheckBox* caching = check(kCaching, "Актив. Чист.Коэфф.");
    switches->addStretch(1);
    row = 0;
    // This helper and the two after it refer to the shared row counter, so each ++row below moves
    // everything that follows to the next grid line.
    auto caption = [&](int id, const char* text) {
        auto* label = new QLabel(QString::fromUtf8(text), group);
        plat::gui::SetControlId(label, id);
        grid->addWidget(label, row, 0);
        controls_[id] = label;
    };
    auto combo = [&](int id, int column, const QStringList& items) {
        auto* box = new QComboBox(group);
        plat::gui::SetControlId(box, id);
        box->addItems(items);
        box->setMinimumContentsLength(3);
        // The box keeps to a minimum length instead of growing with its longest entry, so long
        // file names do not widen the columns.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        grid->addWidget(box, row, column);
        controls_[id] = box;
        return box;
    };
    auto edit = [&](int id, int column, const std::u16string& prompt) {
        QLineEdit* field = CreateEditField(group, prompt);
        plat::gui::SetControlId(field, id);
        field->setMinimumWidth(40);
        grid->addWidget(field, row, column);
        controls_[id] = field;
        return field;
    };
    caption(kComptonCaption, "Комптон");
    // The first column offers two elements more than the second. An element that is in neither
    // list is added by SelectOrAppend when the routine holds it.
    QComboBox* compton1 = combo(kCompton1, 1, {"Al", "Na", "C", "O", "B", "Li"});
    QComboBox* compton2 = combo(kCompton2, 2, {"Al", "Na", "C", "O"});
    ++row;
    caption(kAnodeCaption, "Анод");
    QComboBox* anode1 = combo(kAnode1, 1, {"Ag", "Ta", "W", "Mo"});
    QComboBox* anode2 = combo(kAnode2, 2, {"Ag", "Ta", "W", "Mo"});
    ++row;
    caption(kIntervalCaption, "Интервал");
    edit(kInterval1, 1, u"Интервал");
    edit(kInterval2, 2, u"Интервал");
    ++row;
    caption(kIterationsCaption, "Макс итер.");
    edit(kIterations1, 1, u"Макс итер.");
    edit(kIterations2, 2, u"Макс итер.");
    ++row;
    caption(kUseLECaption, "Исп.допуск ЛЭ");
    // The position in this list is the stored value: 0, 1 or 2.
    const QStringList useLE = {Q(context_.String(kNever)), Q(context_.String(kAlways)), Q(context_.String(kCut))};
    QComboBox* useLE1 = combo(kUseLE1, 1, useLE);
    QComboBox* useLE2 = combo(kUseLE2, 2, useLE);
    ++row;
    caption(kLECutCaption, "LECut");
    edit(kLECut1, 1, u"LECut");
    edit(kLECut2, 2, u"LECut");
    ++row;
    QStringList tis;
    // Only the part before the first dot is shown and later stored, so "tube.ts" becomes "tube"
    // and "a.b.ts" becomes "a".
    for (const std::u16string& name :
         ListFiles(context_.SettingsPath(u"FP\\Sherman\\*.ts")))
        tis << Q(name.substr(0, name.find(u'.')));
    caption(kTisCaption1, "TIS B1");
    QComboBox* tis1 = combo(kTis1, 1, tis);
    // combo has already placed the box in one cell; adding it again moves it so that it spans both
    // value columns.
    grid->addWidget(tis1, row, 1, 1, 2);
    ++row;
    caption(kTisCaption2, "TIS B2");
    QComboBox* tis2 = combo(kTis2, 1, tis);
    grid->addWidget(tis2, row, 1, 1, 2);

    // clicked is emitted for the user's action but not for setChecked, so FillSherman can set the
    // boxes without causing writes.
    connect(journal, &QCheckBox::clicked, this, [this] { OnLogLevel(false); });
    connect(language, &QCheckBox::clicked, this, [this] { OnLogLevel(true); });
    connect(removeTis, &QCheckBox::clicked, this, [this](bool on) {
        if (context_.system) context_.system->SetSystemValue(keys::SystemRemoveTis, on ? 1 : 0);
    });
    connect(removeRf, &QCheckBox::clicked, this, [this](bool on) {
        // The current mode is fetched at each click, so the value goes to the mode in force now.
        // Without one, nothing is written.
        QelPtr<QelMode> current;
        if (context_.modeManager && plat::Succeeded(context_.modeManager->GetCurrentMode(current.Out())) && current)
            SetIndexedValueInt(current.Get(), kRemoveRfValue, on ? 1 : 0);
    });
    connect(caching, &QCheckBox::clicked, this, [this](bool on) {
        CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
        // While the mode locks caching, the click is ignored. FillSherman shows the box as off and
        // disabled for the same condition.
        if (!calc || (calc->GetMode() && calc->GetMode()->GetModeValue(keys::ModePureRateCachingLocked) != 0)) return;
        // The switch has no columns, so it applies to all three slots, including the beam without
        // controls. Slots can be null here because the array is read directly and not through
        // Reach.
        for (CCalcRCSherman* r : routines_)
            if (r) r->SetUsePureRateCaching(on);
        SaveRoutines();
    });
    const std::array<QComboBox*, 2> comptons = {compton1, compton2}, anodes = {anode1, anode2}, uses = {useLE1, useLE2},
                                    tises = {tis1, tis2};
    for (int c = 0; c < 2; ++c) {
        connect(comptons[c], &QComboBox::activated, this, [this, c] { OnCompton(c); });
        connect(anodes[c], &QComboBox::activated, this, [this, c] { OnAnode(c); });
        // The position in the box is handed over as the value itself. The third beam is not
        // included, unlike for the anode, Compton and tube file settings.
        connect(uses[c], &QComboBox::activated, this, [this, c](int index) {
            for (CCalcRCSherman* r : Reach(c, false)) r->SetUseLE(index);
            SaveRoutines();
        });
        connect(tises[c], &QComboBox::activated, this, [this, c, box = tises[c]](int index) {
            if (index < 0) return;
            for (CCalcRCSherman* r : Reach(c, true)) r->SetGenericTubeConditionFileName(box->itemText(index).toStdString());
            SaveRoutines();
        });
        // A number the binding accepts is stored as it is typed; any other text keeps the
        // routine's value, and leaving the field says so and shows that value again.
        BindNumber(c == 0 ? kInterval1 : kInterval2, c, true, [](const CCalcRCSherman& r) { return r.GetIntegrationInterval(); },
                   [](CCalcRCSherman& r, double v) { r.SetIntegrationInterval(static_cast<int>(v)); },
                   [](int id, SettingRef ref) { return Binding::Int(id, std::move(ref)).Range(1, 100000).Named(u"Интервал"); });
        // Neither this limit nor the LECut below reaches the third beam, whereas the interval
        // does.
        BindNumber(c == 0 ? kIterations1 : kIterations2, c, false, [](const CCalcRCSherman& r) { return r.GetMaxIterations(); },
                   [](CCalcRCSherman& r, double v) { r.SetMaxIterations(static_cast<int>(v)); },
                   [](int id, SettingRef ref) { return Binding::Int(id, std::move(ref)).Range(1, 1000).Named(u"Макс итер."); });
        BindNumber(c == 0 ? kLECut1 : kLECut2, c, false, [](const CCalcRCSherman& r) { return r.GetLECut(); },
                   [](CCalcRCSherman& r, double v) { r.SetLECut(v); },
                   [](int id, SettingRef ref) { return Binding::Double(id, std::move(ref)).Format(u"%.3f").Named(u"LECut"); });
    }
}

// Ties a number field to one routine value. Reading takes the column's visible routine, while
// writing goes to every routine Reach gives and saves straight away. The routines are looked up at
// each access, so the binding survives a change of calculation. The make function adds the type,
// range and name of the field.
void CTabFactors::BindNumber(int control, int column, bool withHidden, std::function<double(const CCalcRCSherman&)> get,
                             std::function<void(CCalcRCSherman&, double)> set,
                             const std::function<Binding(int, SettingRef)>& make) {
    SettingRef ref = SettingRef::FieldOf(
        [this, column, get](plat::Variant& out) {
            const std::vector<CCalcRCSherman*> routines = Reach(column, false);
            // With no routine in the column there is no value to show.
            if (routines.empty()) return false;
            out = plat::Variant::FromDouble(get(*routines.front()));
            return true;
        },
        [this, column, withHidden, set](const plat::Variant& value) {
            double number = 0.0;
            const std::vector<CCalcRCSherman*> routines = Reach(column, withHidden);
            // Both conditions are tested before the first routine is changed, so a refused value
            // leaves all of them as they were.
            if (routines.empty() || FAILED(FromVariant(value, number))) return false;
            for (CCalcRCSherman* r : routines) set(*r, number);
            SaveRoutines();
            return true;
        });
    bindings_.Bind(make(control, std::move(ref)).WriteAsTyped());
}

// Names the routines that a control in the given column acts on. With withHidden, the second
// column also covers slot 2, but only if its own routine exists. Null slots are left out, so
// callers can use the pointers without testing them; an empty result means there is nothing to
// set.
std::vector<CCalcRCSherman*> CTabFactors::Reach(int column, bool withHidden) const {
    std::vector<CCalcRCSherman*> out;
    if (CCalcRCSherman* r = routines_[static_cast<std::size_t>(column)]) out.push_back(r);
    if (column == 1 && withHidden && routines_[1] && routines_[2]) out.push_back(routines_[2]);
    return out;
}

void CTabFactors::SaveRoutines() {
    if (CCalculationModule* calc = page_ ? page_->Calculation() : nullptr) calc->SaveFile();
}

// Combines the two boxes into one log level and stores it as a system value. It does not touch the
// calculation, so there is no SaveRoutines here.
void CTabFactors::OnLogLevel(bool fromLanguage) {
    auto* journal = static_cast<QCheckBox*>(controls_[kJournal]);
    auto* language = static_cast<QCheckBox*>(controls_[kLanguage]);
    (void)fromLanguage;
    const int level = LogLevel(journal->isChecked(), language->isChecked());
    // Level 2 includes the journal, so that box is ticked along. setChecked does not emit clicked,
    // so this method is not entered again.
    if (level == 2) journal->setChecked(true);
    if (context_.system) context_.system->SetSystemValue(keys::SystemLogLevel, level);
}

void CTabFactors::OnAnode(int column) {
    auto* box = static_cast<QComboBox*>(controls_[column == 0 ? kAnode1 : kAnode2]);
    bool warned = false;
    const int z = AnodeZ(box->currentText().toStdU16String(), warned);
    if (warned) context_.Ask(this, context_.String(kAnodeWarning), {}, plat::gui::MB_OK);
    // The value is stored even after a warning; it is then the silver number that AnodeZ put in
    // place of the chosen one.
    for (CCalcRCSherman* r : Reach(column, true)) r->SetCoherentZ(z);
    SaveRoutines();
}

// Unlike the anode, light elements are accepted here without a warning, as the list itself offers
// Li, B and C.
void CTabFactors::OnCompton(int column) {
    auto* box = static_cast<QComboBox*>(controls_[column == 0 ? kCompton1 : kCompton2]);
    const int z = ElementNumberFromSymbol(box->currentText().toStdU16String(), true, true);
    for (CCalcRCSherman* r : Reach(column, true)) r->SetComptonZ(z);
    SaveRoutines();
}

// Looks up the routines behind the columns for the present mode and shows their settings, apart
// from the number fields, which the bindings fill afterwards. The slots hold plain pointers into
// the calculation's beam configurations, so they are renewed on every refresh.
void CTabFactors::FillSherman() {
    // Emptied first, so no pointer from an earlier calculation remains if there is none now.
    routines_ = {};
    CCalculationModule* calc = page_ ? page_->Calculation() : nullptr;
    const int modeId = page_ ? page_->ModeId() : 0;
    const int count = calc ? static_cast<int>(calc->GetBeamConfig().size()) : 0;
    const std::array<int, 3> beams = ShermanBeams(modeId, count);
    // Without a calculation the count is 0 and ShermanBeams returns -1 for each slot, so calc is
    // not used while null.
    for (int c = 0; c < 3; ++c)
        if (beams[static_cast<std::size_t>(c)] >= 0)
            routines_[static_cast<std::size_t>(c)] =
                calc->GetBeamConfig()[static_cast<std::size_t>(beams[static_cast<std::size_t>(c)])].GetShermanRoutine();
    // The same three modes as in ShermanBeams, where the columns stand for the second and fourth
    // beam. The captions must follow that choice; if they differed, the user would edit another
    // beam than the one named.
    const bool shifted = modeId == 29 || modeId == 22 || modeId == 24;
    static_cast<QLabel*>(controls_[kTisCaption1])->setText(shifted ? QStringLiteral("TIS B2") : QStringLiteral("TIS B1"));
    static_cast<QLabel*>(controls_[kTisCaption2])
        ->setText(!shifted ? QStringLiteral("TIS B2") : routines_[1] ? QStringLiteral("TIS B4") : QString());

    // These four depend on the system or the mode and not on a routine, so they are available even
    // without a calculation.
    for (int id : {kRemoveTis, kRemoveRf, kJournal, kLanguage}) controls_[id]->setEnabled(true);
    static_cast<QCheckBox*>(controls_[kRemoveTis])
        ->setChecked(context_.system && context_.system->GetSystemValue(keys::SystemRemoveTis) != 0);
    // If the current mode cannot be obtained, the pointer is reset and the box below appears
    // ticked.
    QelPtr<QelMode> current;
    if (!context_.modeManager || plat::Failed(context_.modeManager->GetCurrentMode(current.Out()))) current.Reset();
    static_cast<QCheckBox*>(controls_[kRemoveRf])
        ->setChecked(!current || GetIndexedValueInt(current.Get(), kRemoveRfValue, 1) != 0);
    const int level = context_.system ? context_.system->GetSystemValue(keys::SystemLogLevel) : 0;
    // Level 1 ticks the journal alone, and level 2 ticks the language as well.
    if (level == 1 || level == 2) {
        static_cast<QCheckBox*>(controls_[kJournal])->setChecked(true);
        static_cast<QCheckBox*>(controls_[kLanguage])->setChecked(level == 2);
    }

    // Settings common to both columns are read from the first routine present, so a lone second
    // column still supplies them.
    CCalcRCSherman* first = routines_[0] ? routines_[0] : routines_[1];
    const int shared[] = {kIterationsCaption, kUseLECaption, kIterations1, kUseLE1, kLECut1};
    if (!first) {
        for (int id : {kCaching, kIterationsCaption, kUseLECaption, kIterations1, kUseLE1, kLECut1, kUseLE2, kLECut2})
            controls_[id]->setEnabled(false);
        SetColumnEnabled(0, false);
        SetColumnEnabled(1, false);
        return;
    }
    auto* caching = static_cast<QCheckBox*>(controls_[kCaching]);
    if (calc->GetMode() && calc->GetMode()->GetModeValue(keys::ModePureRateCachingLocked) != 0) {
        caching->setEnabled(false);
        caching->setChecked(false);
    } else {
        caching->setEnabled(true);
        caching->setChecked(first->GetUsePureRateCaching());
    }
    // Must come before FillColumn. If column 0 has no routine, FillColumn switches its own fields
    // off again, while the two shared captions stay on for column 1.
    for (int id : shared) controls_[id]->setEnabled(true);
    FillColumn(0);
    FillColumn(1);
}

// The captions for Compton, anode and interval serve both columns but are switched with column 0.
// Those for iterations and the LE choice are in neither list, because FillSherman handles them
// itself.
void CTabFactors::SetColumnEnabled(int column, bool enabled) {
    static const std::vector<int> kColumn1 = {kCompton1,  kComptonCaption, kAnode1,    kAnodeCaption,
                                              kTis1,      kTisCaption1,    kInterval1, kIntervalCaption,
                                              kIterations1, kUseLE1,       kLECut1};
    static const std::vector<int> kColumn2 = {kCompton2, kAnode2,      kTis2,  kTisCaption2,
                                              kInterval2, kIterations2, kUseLE2, kLECut2};
    for (int id : column == 0 ? kColumn1 : kColumn2) controls_[id]->setEnabled(enabled);
}

// Enables or disables a column and sets its selection boxes. The number fields are not filled here
// but by their bindings in RefreshPage.
void CTabFactors::FillColumn(int column) {
    const CCalcRCSherman* r = routines_[static_cast<std::size_t>(column)];
    SetColumnEnabled(column, r != nullptr);
    if (!r) return;
    const bool one = column == 0;
    auto combo = [this](int id) { return static_cast<QComboBox*>(controls_[id]); };
    QComboBox* tis = combo(one ? kTis1 : kTis2);
    const QString file = QString::fromStdString(r->GetGenericTubeConditionFileName());
    // Selects the first entry that starts with the stored name, ignoring case; if none does, the
    // box keeps its selection.
    for (int i = 0; i < tis->count(); ++i)
        if (tis->itemText(i).startsWith(file, Qt::CaseInsensitive)) {
            tis->setCurrentIndex(i);
            break;
        }
    SelectOrAppend(combo(one ? kAnode1 : kAnode2), Q(ElementSymbol(r->GetCoherentZ(), false, false)));
    SelectOrAppend(combo(one ? kCompton1 : kCompton2), Q(ElementSymbol(r->GetComptonZ(), true, false)));
    // The stored value is the position in the list, so no translation is needed.
    combo(one ? kUseLE1 : kUseLE2)->setCurrentIndex(r->GetUseLE());
}

// The rows are removed as well, so no old factors remain visible while the tab is off.
void CTabFactors::DisableTab() {
    list_->clear();
    SetChildrenEnabled(false);
}

// Turns on the scrolling frame and the group only. The controls inside are decided by FillSherman,
// and the table list is enabled again by FillList.
void CTabFactors::EnableTab() {
    EnableScrollFrames();
    group_->setEnabled(true);
}

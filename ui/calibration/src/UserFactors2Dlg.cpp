// The user-factor tab.
#include "calibration/UserFactors2Dlg.h"
#include "pages/PageText.h"
#include "common/Elements.h"
#include "pages/EditField.h"
#include "pages/K73Button.h"
#include "pages/ListCellEditor.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "pages/StringIds.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kNamePrompt = 392;
constexpr int kElementHeading = 409, kFactorHeading = 410, kOffsetHeading = 411;
constexpr int kBeamEntry = 668;
constexpr int kNoDeleteDefault = 2028, kConfirmDelete = 2029, kConfirmDeleteCaption = 2030;
constexpr int kOutOfRange = 59142;
constexpr int kFactoryLevel = 0;
// Each list item carries its set's key under this role. The text can't serve as the key, because
// the factory default has an empty key and is shown under a name.
constexpr int kRoleName = Qt::UserRole;
// Lists of at least a few rows; the page's free height goes to them (their columns stretch).
constexpr int kListHeight = 160;
constexpr int kNotANumber = 9746, kDefaultUnchanged = 9747, kNameTaken = 9748;



// Compares in UTF-8, because the module's list holds narrow strings while the sets are keyed by
// UTF-16 region names. The match is exact, letter case included.
bool IsBaseSpecificRegion(const std::u16string& region) {
    const auto& names = CCalculationModule::BaseSpecificRegions();
    return std::find(names.begin(), names.end(), plat::ToUtf8(region)) != names.end();
}
} // namespace

// Builds the controls and connections but loads no sets; RefreshPage does that. A control gets its
// id here because UpdateButtons finds the buttons by id and not through members.
CUserFactors2Dlg::CUserFactors2Dlg(const PageContext& context, QWidget* parent)
    : CSetupPage(context, kDialogId, parent) {
    auto* columns = new QHBoxLayout;
    auto* factorsGroup = new QGroupBox(QStringLiteral("Факторы  "));
    plat::gui::SetControlId(factorsGroup, kFactorsGroup);
    factorsGroup->setFont(SetupFont16());
    auto* left = new QVBoxLayout(factorsGroup);
    beams_ = new QComboBox;
    plat::gui::SetControlId(beams_, kBeamCombo);
    left->addWidget(beams_);
    sets_ = new QListWidget;
    plat::gui::SetControlId(sets_, kSetList);
    left->addWidget(sets_);
    columns->addWidget(factorsGroup, 2);

    auto* selectedGroup = new QGroupBox(QStringLiteral("Выбранный фактор"));
    plat::gui::SetControlId(selectedGroup, kSelectedGroup);
    selectedGroup->setFont(SetupFont16());
    auto* right = new QVBoxLayout(selectedGroup);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Имя")));
    name_ = CreateEditField(nullptr, Context().String(kNamePrompt));
    plat::gui::SetControlId(name_, kNameEdit);
    nameRow->addWidget(name_, 1);
    right->addLayout(nameRow);
    factors_ = new QTableWidget(0, 3);
    plat::gui::SetControlId(factors_, kFactorList);
    factors_->setHorizontalHeaderLabels(
        {Q(Context().String(kElementHeading)), Q(Context().String(kFactorHeading)), Q(Context().String(kOffsetHeading))});
    factors_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    factors_->verticalHeader()->hide();
    factors_->setSelectionBehavior(QAbstractItemView::SelectRows);
    factors_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own in-place editing is off. Cells change through the ListCellEditor made below, which
    // asks CellPrompt about a cell and reports the new text to CellChanged.
    factors_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    right->addWidget(factors_);
    sets_->setMinimumHeight(kListHeight);
    factors_->setMinimumHeight(kListHeight - 40);
    columns->addWidget(selectedGroup, 3);
    Body()->addLayout(columns, 1);

    connect(AddButton(kDelete, QStringLiteral("Удалить")), &QAbstractButton::clicked, this, &CUserFactors2Dlg::OnDelete);
    connect(AddButton(kAdd, QStringLiteral("Добавить")), &QAbstractButton::clicked, this, &CUserFactors2Dlg::OnAdd);
    connect(AddButton(kApply, QStringLiteral("Применить")), &QAbstractButton::clicked, this, &CUserFactors2Dlg::OnApply);
    connect(AddButton(kSave, QStringLiteral("Сохранить")), &QAbstractButton::clicked, this, &CUserFactors2Dlg::OnSaveSet);
    // The handlers do nothing while filling_ is set, so code that rebuilds or reselects the list
    // must call OnSelection itself once the data is consistent.
    connect(sets_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_) OnSelection();
    });
    connect(beams_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_) OnBeamChanged(index);
    });
    cellEditor_ = new ListCellEditor(
        factors_, [this](ListCell cell) { return CellPrompt(cell.row, cell.column); },
        [this](ListCell cell, const std::u16string&) { CellChanged(cell.row, cell.column); }, this);
    // No set is loaded yet, so this leaves Apply, Save and Delete disabled until the page is
    // filled.
    UpdateButtons();
}

// Null when there is no engine, or when the engine gives no module. The methods that use the
// module test for that and then do nothing or return an empty result.
CCalculationModule* CUserFactors2Dlg::Calc() const {
    QelEngine* engine = Context().Engine();
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

QelPtr<QelMode> CUserFactors2Dlg::Mode() const { return Context().CurrentMode(); }

// Converts an offset between the stored and the shown unit; forDisplay gives the direction. With
// unitMode 0 and no density, 25000 is shown as 2.5 and 2.5 is stored as 25000. With density
// display, unitMode 0 and density 2.0, a stored 50 is shown as 50 * 2000 / 100 = 1000, and 1000
// goes back to 50. A change in one direction needs its inverse in the other, or a saved offset
// differs from the one typed.
double CUserFactors2Dlg::ConvertOffset(double value, bool forDisplay, int unitMode, int displayDensity, double density) {
    // Zero is zero in both units, so it skips the scaling and the divisions.
    if (value == 0.0) return 0.0;
    const double scale = unitMode == 0 ? 100.0 : unitMode == 1 ? 1000000.0 : 0.0;
    if (forDisplay) {
        if (displayDensity != 0 && density != 0.0) return value * (density * 1000.0) / scale;
        if (displayDensity == 0 && unitMode == 0) return value / 10000.0;
        return value;
    }
    if (displayDensity != 0 && scale != 0.0 && density != 0.0) return value * scale / density / 1000.0;
    if (displayDensity == 0 && unitMode == 0) return value * 10000.0;
    return value;
}

// Takes the display settings from the current mode. Without a mode, or when the density can't be
// read, it uses a density of 1.0. It also records the display setting in lastDisplayDensity_,
// which CheckDisplayDensity compares against.
double CUserFactors2Dlg::ConvertOffset(double value, bool forDisplay) {
    const QelPtr<QelMode> mode = Mode();
    int displayDensity = 0;
    double density = 1.0;
    if (mode) {
        GetIntProperty(mode.Get(), u"AnalogOutput.DisplayDensity", displayDensity);
        if (FAILED(GetDoubleProperty(mode.Get(), u"AnalogOutput.Density", density))) density = 1.0;
    }
    lastDisplayDensity_ = displayDensity;
    return ConvertOffset(value, forDisplay, unitMode_, displayDensity, density);
}

// Rebuilds the page when the mode's density setting differs from the one the offsets were last
// converted with. The rebuild reads the sets from the module again, so cell edits not yet saved
// are dropped.
void CUserFactors2Dlg::CheckDisplayDensity() {
    int displayDensity = 0;
    if (const QelPtr<QelMode> mode = Mode()) GetIntProperty(mode.Get(), u"AnalogOutput.DisplayDensity", displayDensity);
    if (displayDensity != lastDisplayDensity_) RefreshPage();
}

// The store follows from baseSpecific_ and beamIndex_, so both must be set before the call. A
// negative beamIndex_ means the store that isn't split by beam.
void CUserFactors2Dlg::CreateDefaultSet() {
    CCalculationModule* calc = Calc();
    if (!calc) return;
    // Each tab creates the default of the store it shows.
    if (baseSpecific_) calc->AddBaseSpecificSampleResultUserFactor();
    else if (beamIndex_ < 0) calc->AddSampleResultUserFactor();
    else calc->AddPerBeamResultUserFactor(beamIndex_);
}

// Returns the sets of the store the tab shows and puts the name of the current one into the
// argument. Without a module the result is empty and the argument keeps its value.
CalcUserFactorSets CUserFactors2Dlg::ReadSets(std::u16string& current) const {
    CCalculationModule* calc = Calc();
    if (!calc) return {};
    return baseSpecific_ ? calc->GetBaseSpecificUserFactors(current, 0, CCalculationModule::kBaseSpecificDataId)
                         : calc->GetUserFactor(current, beamIndex_);
}

// Writes the whole of data_ together with currentName_, not just the set that changed, and then
// saves the file. The file isn't saved if the module refuses the sets; either failure shows the
// same message.
void CUserFactors2Dlg::StoreSets() {
    CCalculationModule* calc = Calc();
    if (!calc) return;
    // Add, Delete, Apply and Save of the base-specific tab all write the base-specific store.
    const bool stored = baseSpecific_ ? calc->SetBaseSpecificUserFactors(data_, currentName_, 0,
                                                                        CCalculationModule::kBaseSpecificDataId)
                                      : calc->SetUserFactor(data_, currentName_, beamIndex_);
    if (!stored || !calc->SaveFile()) Refuse(Context().String(strid::SaveFailed));
}

void CUserFactors2Dlg::Refuse(const std::u16string& text) { Context().Ask(this, text, {}, plat::gui::MB_OK); }

// Starts the page afresh: drops the cached sets and rows, decides whether the beam list is shown,
// fills it, and lets FillSets load the sets for the chosen beam. filling_ stays set meanwhile,
// because clearing the combo box and inserting its first entry both change its index and would
// otherwise run OnBeamChanged on a half-filled list.
void CUserFactors2Dlg::RefreshPage() {
    filling_ = true;
    sets_->clear();
    data_.clear();
    rows_.clear();
    factors_->setRowCount(0);
    CCalculationModule* calc = Calc();
    const QelPtr<QelMode> mode = Mode();
    int displayDensity = 0;
    if (mode) GetIntProperty(mode.Get(), u"AnalogOutput.DisplayDensity", displayDensity);
    lastDisplayDensity_ = displayDensity;
    const bool perBeam = !baseSpecific_ && mode && mode->GetModeValue(keys::ModePerBeamUserFactors) != 0;
    beams_->setVisible(perBeam);
    beams_->clear();
    // -1 selects the sets shared by the beams. It stays that way unless the mode asks for factors
    // per beam, in which case the loop below and the first list entry replace it.
    beamIndex_ = baseSpecific_ ? 0 : -1;
    if (calc && perBeam) {
        for (int e = calc->GetNumberOfExposure() - 1; e >= 0; --e) {
            const QString text = Q(plat::Format(Context().String(kBeamEntry).c_str(), e + 1));
            // The list is sorted by text: "Луч 10" comes before "Луч 2".
            int at = 0;
            while (at < beams_->count() && beams_->itemText(at) < text) ++at;
            // The beam's index travels as item data, since the row doesn't tell it: with ten beams
            // the second row is beam 10 and carries 9.
            beams_->insertItem(at, text, e);
            std::u16string current;
            if (calc->GetUserFactor(current, e).empty()) {
                // CreateDefaultSet takes its beam from beamIndex_, so the member is moved to the
                // beam being filled. The final value is set after the loop.
                beamIndex_ = e;
                CreateDefaultSet();
            }
        }
        if (beams_->count() > 0) {
            beams_->setCurrentIndex(0);
            // Set by hand because filling_ keeps OnBeamChanged from doing it.
            beamIndex_ = beams_->itemData(0).toInt();
        }
    }
    filling_ = false;
    if (calc) FillSets();
    UpdateButtons();
}

// An index below zero means the combo box has no current entry, so there is no beam to load.
// Otherwise the beam comes from the item data, not from the row.
void CUserFactors2Dlg::OnBeamChanged(int index) {
    if (index < 0) return;
    filling_ = true;
    sets_->clear();
    filling_ = false;
    beamIndex_ = beams_->itemData(index).toInt();
    FillSets();
}

// Loads the sets of the chosen store, lists them and selects the current one. An empty store first
// gets its default set and is then read again, so that data_ holds what the module made. It also
// rebuilds template_, the starting values OnAdd gives a new set.
void CUserFactors2Dlg::FillSets() {
    CCalculationModule* calc = Calc();
    if (!calc) return;
    std::u16string current;
    data_ = ReadSets(current);
    if (data_.empty()) {
        CreateDefaultSet();
        data_ = ReadSets(current);
    }
    currentName_ = current;
    ListSets();
    if (!data_.empty()) SelectSet(currentName_);
    // SelectSet works silently, so the name field and the factor table are brought up to date
    // here.
    OnSelection();
    template_.clear();
    const auto& configs = calc->GetBeamConfig();
    if (!configs.empty()) {
        // Uses the beam's own configuration where there is one and otherwise the last. With three
        // configurations, beam index 1 takes the second, while -1 or 5 takes the third. The test
        // for a negative index must come before the cast to an unsigned type.
        const std::size_t index = beamIndex_ < 0 || baseSpecific_ || beamIndex_ >= static_cast<int>(configs.size())
                                      ? configs.size() - 1
                                      : static_cast<std::size_t>(beamIndex_);
        for (const std::string& region : configs[index].GetRegionEnergyOrder()) template_[plat::FromUtf8(region)] = {1.0, 0.0};
    }
    UpdateButtons();
}

// Rebuilds the list from data_ and leaves the choice of a row to the caller, which follows with
// SelectSet.
void CUserFactors2Dlg::ListSets() {
    // The factory default is only listed under its name; it keeps its empty name in the module.
    filling_ = true;
    sets_->clear();
    for (const auto& [name, set] : data_) {
        auto* item = new QListWidgetItem(Q(name.empty() ? std::u16string(kFactoryDefault) : name));
        item->setData(kRoleName, Q(name));
        sets_->addItem(item);
    }
    filling_ = false;
}

// Looks for the exact key first and then for the shown text regardless of case, so two sets that
// differ just in case are told apart. The empty key finds the factory default in the first pass.
// If nothing matches, the list is left without a selection and the result is false. No handler
// runs, so callers call OnSelection afterwards.
bool CUserFactors2Dlg::SelectSet(const std::u16string& name) {
    filling_ = true;
    int found = -1;
    for (int i = 0; i < sets_->count() && found < 0; ++i)
        if (U(sets_->item(i)->data(kRoleName).toString()) == name) found = i;
    for (int i = 0; i < sets_->count() && found < 0; ++i)
        if (sets_->item(i)->text().compare(Q(name), Qt::CaseInsensitive) == 0) found = i;
    sets_->clearSelection();
    if (found >= 0) {
        sets_->setCurrentRow(found);
        sets_->item(found)->setSelected(true);
    }
    filling_ = false;
    return found >= 0;
}

// An empty result can mean the factory default or no selection at all. Callers that must tell them
// apart test selectedItems() first.
std::u16string CUserFactors2Dlg::SelectedSetName() const {
    const auto items = sets_->selectedItems();
    return items.isEmpty() ? std::u16string() : U(items.front()->data(kRoleName).toString());
}

// Turns the shown name of the factory default, typed in any case, back into its empty key. Without
// this, saving the default with its name untouched would count as a rename.
std::u16string CUserFactors2Dlg::StoredName(const std::u16string& shown) {
    return Q(shown).compare(Q(kFactoryDefault), Qt::CaseInsensitive) == 0 ? std::u16string() : shown;
}

// Runs from the list's signal and directly after silent changes of the selection. With nothing
// selected the name field keeps its text while the factor table is emptied.
void CUserFactors2Dlg::OnSelection() {
    const auto items = sets_->selectedItems();
    if (!items.isEmpty()) name_->setText(items.front()->text());
    FillFactorList();
    UpdateButtons();
}

// Shows one table row per element, though a set is stored per region. Table row i and rows_[i]
// describe the same element and must be added together. Where several regions share an element,
// the numbers shown are those of the first one met. Refilling starts with both edit flags false,
// so pending cell edits are lost.
void CUserFactors2Dlg::FillFactorList() {
    factors_->setRowCount(0);
    rows_.clear();
    if (sets_->selectedItems().isEmpty()) return;
    const auto set = data_.find(SelectedSetName());
    if (set == data_.end()) return;
    std::map<std::u16string, std::size_t> rowOfElement;
    for (const auto& [region, factor] : set->second) {
        if (baseSpecific_ && !IsBaseSpecificRegion(region)) continue;
        const std::u16string element = LineCodeToElementSymbol(region);
        if (const auto it = rowOfElement.find(element); it != rowOfElement.end()) {
            // Every further region of the element goes with its row.
            rows_[it->second].regions.push_back(region);
            continue;
        }
        const int row = factors_->rowCount();
        factors_->insertRow(row);
        auto* elementItem = new QTableWidgetItem(Q(element));
        elementItem->setTextAlignment(Qt::AlignCenter);
        factors_->setItem(row, 0, elementItem);
        // The text is rounded: a stored 1.23456 shows as 1.2346. That is why OnSaveSet reads back
        // just the cells marked as edited.
        auto* slope = new QTableWidgetItem(Q(plat::Format(u"%0.4f", factor.first)));
        slope->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        factors_->setItem(row, 1, slope);
        // The base-specific tab leaves the offset column blank.
        auto* offset = new QTableWidgetItem(
            baseSpecific_ ? QString()
                          : Q(plat::Format(unitMode_ == 1 ? u"%0.0f" : u"%0.2f", ConvertOffset(factor.second, true))));
        offset->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        factors_->setItem(row, 2, offset);
        // The size before the push is the index the new row is about to get.
        rowOfElement[element] = rows_.size();
        rows_.push_back({{region}, false, false});
    }
}

// Delete depends on the number of sets and not on the selection: it needs at least two, so the
// last set can't be removed with it.
void CUserFactors2Dlg::UpdateButtons() {
    const bool selected = !sets_->selectedItems().isEmpty();
    if (auto* w = plat::gui::FindControl<QWidget>(this, kApply)) w->setEnabled(selected);
    if (auto* w = plat::gui::FindControl<QWidget>(this, kSave)) w->setEnabled(selected);
    if (auto* w = plat::gui::FindControl<QWidget>(this, kDelete)) w->setEnabled(data_.size() > 1);
    if (auto* w = plat::gui::FindControl<QWidget>(this, kAdd)) w->setEnabled(Calc() != nullptr);
}

// Gives the prompt for a factor or offset cell, and no value where the cell isn't to be edited:
// the element column, a row without an entry in rows_, or the factory default below the Factory
// level.
std::optional<std::u16string> CUserFactors2Dlg::CellPrompt(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || (column != 1 && column != 2)) return std::nullopt;
    // The factory default is changed at the Factory level only.
    if (!sets_->selectedItems().isEmpty() && SelectedSetName().empty() && Context().LoginLevel() != kFactoryLevel)
        return std::nullopt;
    const QTableWidgetItem* element = factors_->item(row, 0);
    // The leading :: reaches the free function; without it the name would mean this member.
    return ::CellPrompt(element ? U(element->text()) : std::u16string(),
                        Context().String(column == 1 ? kFactorHeading : kOffsetHeading));
}

// Runs once the new text is in the cell. A valid number just sets the cell's edit flag; data_
// stays as it was until OnSaveSet. For anything else the cell goes back to the stored value of the
// element's first region, or to 1.0 and 0.0 if that isn't found, and the flag is cleared, so an
// earlier valid edit of the same cell is dropped too.
void CUserFactors2Dlg::CellChanged(int row, int column) {
    QTableWidgetItem* item = factors_->item(row, column);
    if (!item || row >= static_cast<int>(rows_.size())) return;
    if (!ReadNumber(item->text())) {
        // A text that is no number is not kept: the cell shows the stored value again.
        std::pair<double, double> stored{1.0, 0.0};
        if (const auto set = data_.find(SelectedSetName()); set != data_.end())
            if (const auto factor = set->second.find(rows_[row].regions.front()); factor != set->second.end())
                stored = factor->second;
        item->setText(column == 1 ? Q(plat::Format(u"%0.4f", stored.first))
                                  : Q(plat::Format(unitMode_ == 1 ? u"%0.0f" : u"%0.2f", ConvertOffset(stored.second, true))));
        (column == 1 ? rows_[row].slopeEdited : rows_[row].offsetEdited) = false;
        Refuse(Context().String(kNotANumber));
        return;
    }
    (column == 1 ? rows_[row].slopeEdited : rows_[row].offsetEdited) = true;
}

// Adds a set with the template's values, selects it and stores it at once. currentName_ stays, so
// the new set isn't in use until Apply.
void CUserFactors2Dlg::OnAdd() {
    if (!Calc()) return;
    std::u16string name;
    // Takes the lowest free number: with NewFactor1 and NewFactor3 present the new set is
    // NewFactor2.
    for (int n = 1;; ++n) {
        name = plat::Format(u"NewFactor%d", n);
        if (data_.find(name) == data_.end()) break;
    }
    data_[name] = template_;
    filling_ = true;
    auto* item = new QListWidgetItem(Q(name));
    item->setData(kRoleName, Q(name));
    sets_->addItem(item);
    filling_ = false;
    SelectSet(name);
    OnSelection();
    StoreSets();
    UpdateButtons();
}

// Deletes the selected set after a confirmation. The factory default is refused before the
// question is asked. Afterwards the first set in the list is selected.
void CUserFactors2Dlg::OnDelete() {
    if (sets_->selectedItems().isEmpty()) return;
    const std::u16string name = SelectedSetName();
    if (name.empty()) {
        Refuse(Context().String(kNoDeleteDefault));
        return;
    }
    if (Context().Ask(this, Context().String(kConfirmDelete), Context().String(kConfirmDeleteCaption),
                      plat::gui::MB_YESNO) != plat::gui::IDYES)
        return;
    data_.erase(name);
    // Deleting a QListWidgetItem also takes it out of its list. Its key is gone from data_ by
    // then, and FillFactorList copes with a key it can't find.
    delete sets_->selectedItems().front();
    filling_ = true;
    sets_->clearSelection();
    if (sets_->count() > 0) {
        sets_->setCurrentRow(0);
        sets_->item(0)->setSelected(true);
    }
    filling_ = false;
    OnSelection();
    // When the current set was deleted, the newly selected one becomes current. This must precede
    // StoreSets, which would otherwise store the name of a set that no longer exists.
    if (name == currentName_) currentName_ = SelectedSetName();
    StoreSets();
    UpdateButtons();
}

// Stores data_ as it stands. Cell edits live in the table until OnSaveSet takes them over, so
// Apply doesn't include them.
void CUserFactors2Dlg::OnApply() {
    if (sets_->selectedItems().isEmpty()) return;
    // The selected set becomes current: a name typed and not saved names no set.
    currentName_ = SelectedSetName();
    StoreSets();
}

// Takes the edited name and cells into the selected set and stores it. The checks run against a
// copy of the set, so a refusal at any point leaves data_ as it was and the edits still in the
// table.
void CUserFactors2Dlg::OnSaveSet() {
    if (sets_->selectedItems().isEmpty()) return;
    const std::u16string oldName = SelectedSetName();
    const std::u16string edited = StoredName(U(name_->text()));
    const auto set = data_.find(oldName);
    if (set == data_.end()) return;
    const bool anyEdit = std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.slopeEdited || r.offsetEdited; });
    // Below the Factory level the default may be saved only unchanged: a new name or one edited
    // cell is enough to refuse. The name field is put back, the cells are not.
    if (oldName.empty() && Context().LoginLevel() != kFactoryLevel && (edited != oldName || anyEdit)) {
        name_->setText(Q(kFactoryDefault));
        Refuse(Context().String(kDefaultUnchanged));
        return;
    }
    // A rename must not overwrite another set; saving under the same name passes. An emptied name
    // field gives the default's key, so it is refused as taken while the default is in data_.
    if (edited != oldName && data_.count(edited) != 0) {
        Refuse(Context().String(kNameTaken));
        return;
    }
    // The stored set is the start: regions the page does not list and cells the user did not
    // edit keep their values exactly; an edited cell goes to every region of its element.
    CalcUserFactorSet regions = set->second;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        // The 0.0 for an unedited cell just gets past the test for missing numbers below; the edit
        // flags keep it from being written.
        const std::optional<double> slope = row.slopeEdited ? ReadNumber(factors_->item(static_cast<int>(r), 1)->text()) : 0.0;
        std::optional<double> offset = row.offsetEdited ? ReadNumber(factors_->item(static_cast<int>(r), 2)->text()) : 0.0;
        if (!slope || !offset) {
            Refuse(Context().String(kNotANumber));
            return;
        }
        // The cell holds the shown unit. Without density display and with unitMode 0, a typed 2.5
        // is stored as 25000.
        if (row.offsetEdited) offset = ConvertOffset(*offset, false);
        for (const std::u16string& region : row.regions) {
            auto& factor = regions[region];
            if (row.slopeEdited) factor.first = *slope;
            if (row.offsetEdited) factor.second = *offset;
            // Covers every region of the listed rows, edited or not, so a stored slope out of
            // range also blocks saving on the base-specific tab.
            if (baseSpecific_ && !IsUserFactorInRange(factor.first)) {
                Refuse(Context().String(kOutOfRange));
                return;
            }
        }
    }
    // Erase comes before insert, because the two names are equal when the set isn't renamed and
    // the reverse order would delete what was just saved. The iterator set is invalid from here
    // on; the values are already in regions.
    data_.erase(oldName);
    data_[edited] = std::move(regions);
    // The current set stays current under its new name.
    if (oldName == currentName_) currentName_ = edited;
    StoreSets();
    // The list shows the sets as stored, the saved one selected.
    ListSets();
    SelectSet(edited);
    // Rebuilds the rows from the stored values with their edit flags cleared, so another Save
    // starts without pending edits.
    OnSelection();
}

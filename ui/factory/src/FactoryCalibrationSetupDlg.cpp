// The factory calibration setup page: the mode, its beams' regions tables and its procedures,
// each choice a binding stored in the system settings at once.
#include "factory/FactoryCalibrationSetupDlg.h"
#include "calc/CalibrationModule.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "factory/CalculationSettingsModes.h"
#include "factory/FactoryFields.h"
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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kElementHeading = 427;
constexpr int kNoProcedure = 592;
constexpr int kBeamEntry = 593;
constexpr int kModeOff = 594;
constexpr int kStatusFormat = 595;
constexpr int kDuplicateTables = 718;
constexpr int kDuplicateProcedures = 719;

// Shared by the whole program through the two accessors below, so the choice outlives the page. 0
// means that no mode has been chosen; the page writes it when a mode is picked, whenever it shows
// its choices, and before calibration opens.
int g_factoryCalibrationMode = 0;

// The combo's own search: the first entry that begins with the text, letter case ignored.
int FindPrefix(const QComboBox* combo, const std::u16string& text) {
    // Gives -1 when no entry matches, which callers use directly as "nothing selected".
    return combo->findText(Q(text), Qt::MatchStartsWith);
}

} // namespace

int GetFactoryCalibrationMode() { return g_factoryCalibrationMode; }
void SetFactoryCalibrationMode(int mode) { g_factoryCalibrationMode = mode; }

// The order is fixed: Declare reads ids from the combos that Build creates, and Connect attaches
// to the same widgets. Connect also has to follow Declare, since Qt runs the slots of a signal in
// the order they were connected.
CFactoryCalibrationSetupDlg::CFactoryCalibrationSetupDlg(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context), store_(context), bindings_(*this, store_, context) {
    Build();
    Declare();
    Connect();
}

void CFactoryCalibrationSetupDlg::Build() {
    // The id set here is how a binding finds its control later, so a combo needs one before
    // Declare runs.
    auto combo = [this](int id) {
        auto* c = new QComboBox(this);
        plat::gui::SetControlId(c, id);
        c->setFont(SetupFont16());
        return c;
    };
    auto button = [this](int id, const QString& text) {
        CK73Button* b = factory::MakeButton(this, id, text);
        b->setFont(SetupFont16());
        return b;
    };
    mode_ = combo(kModeCombo);
    beam_ = combo(kBeamCombo);
    table_ = combo(kTableCombo);
    pure_ = combo(kPureCombo);
    factorSet_ = combo(kFactorSetCombo);
    status_ = new QLabel(QStringLiteral("Статус"), this);
    plat::gui::SetControlId(status_, kStatusText);
    status_->setWordWrap(true);
    rows_ = new QTableWidget(0, 4, this);
    plat::gui::SetControlId(rows_, kRowList);
    rows_->setFont(SetupFont16());
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->verticalHeader()->hide();
    rows_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The four headings match the column numbers that ShowRegionRows fills: element, minimum,
    // maximum, line.
    rows_->setHorizontalHeaderLabels({Q(context_.String(kElementHeading)), Q(context_.String(strid::MinHeading)),
                                      Q(context_.String(strid::MaxHeading)).trimmed(), Q(context_.String(strid::LineHeading))});
    calibrate_ = button(kCalibrateButton, QStringLiteral("Калибр."));
    configure_ = button(kConfigureButton, QStringLiteral("Настроить"));
    back_ = button(kBackButton, QStringLiteral("Назад"));

    auto* left = new QVBoxLayout;
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Режим"), this));
    modeRow->addWidget(mode_, 1);
    left->addLayout(modeRow);
    left->addWidget(status_);
    auto* tables = new QGroupBox(QStringLiteral("Таблица пределов"), this);
    auto* tablesLayout = new QVBoxLayout(tables);
    auto* beamRow = new QHBoxLayout;
    beamRow->addWidget(new QLabel(QStringLiteral("Луч"), tables));
    beamRow->addWidget(beam_, 1);
    tablesLayout->addLayout(beamRow);
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(QStringLiteral("Таблица пределов"), tables));
    tableRow->addWidget(table_, 1);
    tableRow->addWidget(configure_);
    tablesLayout->addLayout(tableRow);
    tablesLayout->addWidget(rows_, 1);
    left->addWidget(tables, 1);

    auto* right = new QVBoxLayout;
    auto* pureGroup = new QGroupBox(QStringLiteral("Анализ чистых элементов"), this);
    (new QVBoxLayout(pureGroup))->addWidget(pure_);
    auto* factorGroup = new QGroupBox(QStringLiteral("Установка факторов"), this);
    (new QVBoxLayout(factorGroup))->addWidget(factorSet_);
    auto* calibrateGroup = new QGroupBox(QStringLiteral("Калибр."), this);
    (new QVBoxLayout(calibrateGroup))->addWidget(calibrate_);
    right->addWidget(pureGroup);
    right->addWidget(factorGroup);
    right->addWidget(calibrateGroup);
    right->addStretch(1);
    right->addWidget(back_, 0, Qt::AlignRight);

    auto* page = new QHBoxLayout(this);
    page->addLayout(left, 3);
    page->addLayout(right, 2);
    m_bUseSetupFonts = false;
}

// The table's fill reads the mode and the beam, and both are set up by the mode's fill, so the
// mode has to be filled before the table. The beam combo has no binding of its own: its choice is
// not stored, it just selects which beam's table is shown and saved.
void CFactoryCalibrationSetupDlg::Declare() {
    // The mode and its beam's table: their lists depend on what is chosen above them.
    CustomBinding mode;
    mode.fill = [this](QWidget&) { FillModes(); };
    // The mode number stands for the choice here rather than the displayed name.
    mode.texts = [this](const QWidget&) { return std::vector<QString>{QString::number(SelectedMode())}; };
    mode.write = [this](const QWidget&, const std::vector<bool>&) {
        g_factoryCalibrationMode = SelectedMode();
        return true;
    };
    bindings_.Bind(Binding::Custom(kModeCombo, std::move(mode)).WriteAtOnce());
    CustomBinding table;
    table.fill = [this](QWidget&) { FillRegionsTables(); };
    table.texts = [this](const QWidget&) { return std::vector<QString>{table_->currentText()}; };
    table.write = [this](const QWidget&, const std::vector<bool>&) { return StoreRegionsTable(); };
    bindings_.Bind(Binding::Custom(kTableCombo, std::move(table)).WriteAtOnce());
    DeclareProcedure(pure_, CCalibrationProcedureLibrary::kPureProcedureKind);
    DeclareProcedure(factorSet_, CCalibrationProcedureLibrary::kFactorSetProcedureKind);
    // The condition reads factorSetFlag_, which FillModes refreshes for the selected mode, so it
    // is current only after the mode combo has been filled.
    bindings_.EnableWhen(kFactorSetCombo, [this] { return factorSetFlag_; });
}

// Binds a procedure combo by entry number, while the setting itself holds a name. Reading turns
// the stored name into an entry through ProcedureEntry; writing ignores the value passed in and
// takes the combo's current entry.
void CFactoryCalibrationSetupDlg::DeclareProcedure(QComboBox* combo, int kind) {
    bindings_.Bind(Binding::Combo(plat::gui::ControlId(combo),
                                  SettingRef::FieldOf(
                                      [this, combo, kind](plat::Variant& out) {
                                          // Before FillProcedureCombos has run there are no
                                          // entries, so there is no value to offer.
                                          if (combo->count() == 0) return false;
                                          const int entry = ProcedureEntry(combo, kind);
                                          // No usable stored name selects the last entry, "no
                                          // procedure". With three procedures the combo has 4
                                          // entries, so -1 becomes entry 3.
                                          out = IntVariant(entry < 0 ? combo->count() - 1 : entry);
                                          return true;
                                      },
                                      [this, combo, kind](const plat::Variant&) { return StoreProcedure(combo, kind); }))
                       .WriteAtOnce());
}

// The combos are connected through activated, which Qt emits for a user's choice and not for
// changes made by code. Refilling them in ShowChoices therefore does not call these handlers
// again.
void CFactoryCalibrationSetupDlg::Connect() {
    // After the bindings' own handlers: a choice is stored before what depends on it is shown.
    connect(mode_, &QComboBox::activated, this, [this](int) { ShowChoices(); });
    connect(beam_, &QComboBox::activated, this, [this](int) { ShowChoices(); });
    connect(table_, &QComboBox::activated, this, [this](int) { ShowRegionRows(); });
    for (QComboBox* combo : {pure_, factorSet_})
        connect(combo, &QComboBox::activated, this, [this](int) {
            // The procedure lists do not depend on each other, so the status and the button are
            // enough here and the combos need no refill.
            ShowProcedureStatus(SelectedMode());
            UpdateCalibrateButton();
        });
    connect(calibrate_, &QAbstractButton::clicked, this, &CFactoryCalibrationSetupDlg::OnCalibrate);
    connect(configure_, &QAbstractButton::clicked, this, &CFactoryCalibrationSetupDlg::OnConfigure);
    connect(back_, &QAbstractButton::clicked, this, &CFactoryCalibrationSetupDlg::OnBack);
}

// Returns false to refuse entry when more than one regions table file or more than one factory
// procedure file matches in the settings folder. The user gets a warning first, and nothing on the
// page has been changed by then.
bool CFactoryCalibrationSetupDlg::EnterPage() {
    const std::u16string folder = context_.SettingsPath(u"");
    const std::pair<const char16_t*, int> checks[] = {{u"calRegionsTableLib*.dat", kDuplicateTables},
                                                      {CCalibrationProcedureLibrary::kFactoryFilePattern, kDuplicateProcedures}};
    for (const auto& [pattern, message] : checks)
        if (HasMultipleMatchingFiles(folder + pattern)) {
            context_.Ask(this, context_.String(message), u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
            return false;
        }
    // The flag is cleared only once the module exists. If the page is entered without it, the
    // procedure lists are filled on a later entry instead of staying empty.
    if (firstEntry_ && context_.FactoryCalibrationModule()) {
        firstEntry_ = false;
        FillProcedureCombos();
    }
    // 0 is no real mode, so the next FillModes sees a different mode and rebuilds the beam list,
    // starting the page at beam 1.
    beamsOf_ = 0;
    ShowChoices();
    return true;
}

// Refreshes the page from the settings and then writes the shown choices back. The write matters
// when a default was shown: a table name taken from the library, or the first mode in the list,
// becomes the stored choice. Fill has to come first, because the later steps read the combos and
// factorSetFlag_.
void CFactoryCalibrationSetupDlg::ShowChoices() {
    bindings_.Fill();
    const int mode = SelectedMode();
    if (mode != 0) {
        g_factoryCalibrationMode = mode;
        // With no entry selected, the stored table name matched nothing in the list, and it is
        // left as it is.
        if (table_->currentIndex() >= 0) StoreRegionsTable();
        // A procedure is written back only if its stored name was found. Otherwise the combo shows
        // "no procedure", and storing that would replace a name missing from the list with an
        // empty one. The factor-set combo is also skipped while it is disabled.
        for (auto [combo, kind] : {std::pair{pure_, int(CCalibrationProcedureLibrary::kPureProcedureKind)},
                                   std::pair{factorSet_, int(CCalibrationProcedureLibrary::kFactorSetProcedureKind)}})
            if (combo->isEnabled() && ProcedureEntry(combo, kind) >= 0) StoreProcedure(combo, kind);
        ShowProcedureStatus(mode);
    }
    ShowRegionRows();
    UpdateCalibrateButton();
}

// The caller must have checked that the module exists. The "no procedure" text goes in last, and
// other methods recognise it by its position, count() - 1, so entries added after it would break
// them.
void CFactoryCalibrationSetupDlg::FillProcedureCombos() {
    CCalibrationProcedureLibrary* library = context_.FactoryCalibrationModule()->GetCalibrationProcedureLibrary();
    pure_->clear();
    factorSet_->clear();
    for (int i = 0; i < library->GetNumberOfPureProcedures(); ++i) pure_->addItem(Q(library->GetPureProcedure(i)->GetName()));
    for (int i = 0; i < library->GetNumberOfFactorSetProcedures(); ++i)
        factorSet_->addItem(Q(library->GetFactorSetProcedure(i)->GetName()));
    pure_->addItem(Q(context_.String(kNoProcedure)));
    factorSet_->addItem(Q(context_.String(kNoProcedure)));
}

// An unknown mode has an empty key.
std::u16string CFactoryCalibrationSetupDlg::ModeKey(int mode) const {
    const QelPtr<QelMode> object = context_.Mode(mode);
    return object ? object->GetKey() : std::u16string();
}

// modes_ runs parallel to the mode combo, so an entry number indexes both. The range check gives 0
// for an empty combo, whose current index is -1.
int CFactoryCalibrationSetupDlg::SelectedMode() const {
    const int entry = mode_->currentIndex();
    return entry >= 0 && entry < static_cast<int>(modes_.size()) ? modes_[std::size_t(entry)] : 0;
}

// Rebuilds the mode combo together with modes_, then brings the beams and the factor-set flag in
// line with the selected mode.
void CFactoryCalibrationSetupDlg::FillModes() {
    QelSystem* system = context_.system;
    QelModeManager* manager = context_.modeManager;
    mode_->clear();
    modes_.clear();
    for (int mode : CalculationSettingsModes) {
        // Beam 1 stands for the whole mode: if it is disabled, the mode is not offered. Skipped
        // modes are left out of modes_ as well, which keeps the two lists parallel.
        if (!system || !system->IsBeamEnabled(mode, 1)) continue;
        mode_->addItem(Q(manager ? manager->GetModeDisplayName(mode, -1) : plat::Format(u"%d", mode)));
        modes_.push_back(mode);
    }
    // Falls back to the first entry if the remembered mode is not offered. With modes_ holding 7
    // and 11, a remembered 11 selects entry 1 and a remembered 14 selects entry 0.
    int entry = 0;
    for (std::size_t i = 0; i < modes_.size(); ++i)
        if (modes_[i] == g_factoryCalibrationMode) entry = static_cast<int>(i);
    if (!modes_.empty()) mode_->setCurrentIndex(entry);
    // The beams of another mode start at beam 1; the same mode keeps the beam shown.
    if (SelectedMode() != beamsOf_) FillBeams();
    const QelPtr<QelMode> object = context_.Mode(SelectedMode());
    // Kept as a member because the combo's enable condition and UpdateCalibrateButton both read
    // it.
    factorSetFlag_ = object && object->GetModeValue(keys::ModeFactorSetCalibration) != 0;
}

// Shows one of three texts: no procedure, mode off, or the measured counts. A missing procedure is
// checked first, so it is reported even if the mode is also off. Without a calibration module the
// old text stays.
void CFactoryCalibrationSetupDlg::ShowProcedureStatus(int mode) {
    CCalibrationModule* calibration = context_.FactoryCalibrationModule();
    if (!calibration) return;
    CCalibrationProcedureLibrary* library = calibration->GetCalibrationProcedureLibrary();
    CCalibrationProcedure* pure = library->GetCurrentPureProcedureForMode(mode);
    CCalibrationProcedure* factors = library->GetCurrentFactorSetProcedureForMode(mode);
    // A mode without a factor-set calibration (mode value 39 of 0) needs its pure procedure only.
    const QelPtr<QelMode> object = context_.Mode(mode);
    const bool factorSet = object && object->GetModeValue(keys::ModeFactorSetCalibration) != 0;
    QelSystem* system = context_.system;
    if (!pure || (factorSet && !factors)) {
        status_->setText(Q(context_.String(kNoProcedure)));
    } else if (!system || !system->IsBeamEnabled(mode, 1)) {
        status_->setText(Q(context_.String(kModeOff)));
    } else {
        const CCalibrationShotLibrary& shots = *calibration->GetCalibrationShotLibrary();
        auto measured = [&](CCalibrationProcedure* procedure) {
            // The shots have to be matched to this mode before counting, since the counts are read
            // from the procedure's steps. Two matched shots out of five needed give "2 of 5".
            procedure->UpdateShotsFromCalibrationShotLibrary(shots, mode);
            return plat::Format(u"%i of %i", procedure->GetNumberOfStepsWithAssociatedCalibrationShots(),
                                procedure->GetNumberOfStepWithShot());
        };
        // The factor-set procedure is measured only if the mode needs it, which is also when the
        // check above has shown it not to be null.
        const std::u16string pureText = measured(pure), factorText = factorSet ? measured(factors) : u"-";
        status_->setText(Q(plat::Format(context_.String(kStatusFormat).c_str(), pureText.c_str(), factorText.c_str()) +
                           std::u16string(36, u' ')));
    }
}

// Beams are numbered from 1 and listed without gaps, so beam number = entry + 1 everywhere on this
// page. A mode without an object gets an empty list, which in turn leaves the table combo empty.
void CFactoryCalibrationSetupDlg::FillBeams() {
    beam_->clear();
    const QelPtr<QelMode> mode = context_.Mode(SelectedMode());
    const int beams = mode ? mode->GetModeValue(keys::ModeBeamRows) : 0;
    for (int b = 1; b <= beams; ++b) beam_->addItem(Q(plat::Format(context_.String(kBeamEntry).c_str(), b)));
    if (beam_->count() > 0) beam_->setCurrentIndex(0);
    // Remembers whose beams are listed, so a refill for the same mode keeps the user's beam.
    beamsOf_ = SelectedMode();
}

// Lists the tables offered for the selected mode and beam, then selects the stored one.
void CFactoryCalibrationSetupDlg::FillRegionsTables() {
    table_->clear();
    const int mode = SelectedMode(), beam = beam_->currentIndex() + 1;
    CCalibrationModule* calibration = context_.FactoryCalibrationModule();
    if (calibration && beam_->currentIndex() >= 0) {
        CCalRegionsTableLibrary* library = calibration->GetRegionsTableLibrary();
        std::vector<std::u16string> names;
        library->GetPotentialRegionsTables(mode, beam, names);
        for (const std::u16string& name : names) table_->addItem(Q(name));
        QelSystem* system = context_.system;
        std::u16string stored = system ? system->GetSelectedRegionsTable(mode, ModeKey(mode), beam) : std::u16string();
        // The settings take precedence; the library's own selection is used if they hold no name
        // for this beam.
        if (stored.empty()) stored = library->GetSelectedRegionsTableName(mode, beam);
        // A name that is not in the list gives -1, leaving the combo without a selection.
        // ShowChoices then stores nothing and ShowRegionRows shows no rows.
        table_->setCurrentIndex(FindPrefix(table_, stored));
    }
}

// Returns false without storing if no table is selected or there is no system. The full text of
// the entry is saved under the mode, its key and the beam number.
bool CFactoryCalibrationSetupDlg::StoreRegionsTable() {
    const int mode = SelectedMode();
    QelSystem* system = context_.system;
    if (table_->currentIndex() < 0 || !system) return false;
    system->SetSelectedRegionsTable(mode, ModeKey(mode), U(table_->currentText()), beam_->currentIndex() + 1);
    return true;
}

void CFactoryCalibrationSetupDlg::ShowRegionRows() {
    // Clearing first means that the early return below leaves an empty list rather than the rows
    // of the previous table.
    rows_->setRowCount(0);
    CCalibrationModule* calibration = context_.FactoryCalibrationModule();
    if (table_->currentIndex() < 0 || !calibration) return;
    QelRegionsTableData table;
    calibration->GetRegionsTableLibrary()->GetRegionTableData(U(table_->currentText()), table);
    auto cell = [this](int row, int column, const std::u16string& text) {
        auto* item = new QTableWidgetItem(Q(text));
        item->setTextAlignment(column == 0 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
        // The table widget takes ownership of the item.
        rows_->setItem(row, column, item);
    };
    // The rows must exist before the cells are set, because QTableWidget does not create rows for
    // setItem.
    rows_->setRowCount(table.GetRegionCount());
    for (int i = 0; i < table.GetRegionCount(); ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        cell(i, 0, ElementSymbol(table.GetRegionElement(index), true, false));
        cell(i, 1, plat::Format(u"%2.2f", table.GetRegionMin(index)));
        cell(i, 2, plat::Format(u"%2.2f", table.GetRegionMax(index)));
        cell(i, 3, LineTypeToName(table.GetRegionLineType(index)));
    }
}

// Finds the combo entry for the procedure name stored for the selected mode. The result is -1 if
// there is no system, mode, name or match, so a caller can treat any value from 0 up as a real
// procedure.
int CFactoryCalibrationSetupDlg::ProcedureEntry(const QComboBox* combo, int kind) const {
    const int mode = SelectedMode();
    const QelPtr<QelMode> object = mode == 0 ? QelPtr<QelMode>() : context_.Mode(mode);
    if (!context_.system || !object) return -1;
    const std::u16string name = context_.system->GetCalibrationProcedureName(mode, object->GetKey(), kind);
    // An empty name is no procedure: never the first entry that "begins" with it.
    const int found = name.empty() ? -1 : FindPrefix(combo, name);
    // The last entry is "no procedure" and counts as not found. In a combo of 4 entries, a match
    // at 3 gives -1 and a match at 1 gives 1. An empty combo gives -1 too.
    return found == combo->count() - 1 ? -1 : found;
}

// Fails without writing if there is no entry, no system or no mode.
bool CFactoryCalibrationSetupDlg::StoreProcedure(const QComboBox* combo, int kind) {
    const int entry = combo->currentIndex();
    const int mode = SelectedMode();
    QelSystem* system = context_.system;
    if (entry < 0 || !system || mode == 0) return false;
    // "No procedure" is stored as an empty name, not as its displayed text, and ProcedureEntry
    // reads an empty name back as -1.
    const std::u16string name = entry == combo->count() - 1 ? std::u16string() : U(combo->currentText());
    system->SetCalibrationProcedureName(mode, ModeKey(mode), name, kind);
    return true;
}

void CFactoryCalibrationSetupDlg::UpdateCalibrateButton() {
    // The last entry does not count as a choice: with 4 entries, 0 to 2 do. A combo holding just
    // "no procedure" can therefore not enable the button.
    auto chosen = [](const QComboBox* combo) { return combo->currentIndex() >= 0 && combo->currentIndex() < combo->count() - 1; };
    // The factor-set choice matters only if the mode asks for it. The flag comes from FillModes,
    // so this has to run after the modes are filled.
    calibrate_->setEnabled(chosen(pure_) && (!factorSetFlag_ || chosen(factorSet_)));
}

void CFactoryCalibrationSetupDlg::OnCalibrate() {
    // Set before the page is shown, so that code asking GetFactoryCalibrationMode from then on
    // gets the mode selected here.
    g_factoryCalibrationMode = SelectedMode();
    // Without the calibration page in this module (the container's empty page stands for it)
    // this page stays.
    CSetupBaseFormView* page = m_pContainer ? m_pContainer->Page(kCalibratePage) : nullptr;
    if (page && !page->inherits("CEmptySetupPage")) m_pContainer->ShowPage(kCalibratePage, true);
}

void CFactoryCalibrationSetupDlg::OnConfigure() {
    // Without a container there is nowhere to go, and the click does nothing.
    if (m_pContainer) m_pContainer->ShowPage(kRegionTablesPage, true);
}

void CFactoryCalibrationSetupDlg::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kFactoryMenuPage, true);
}

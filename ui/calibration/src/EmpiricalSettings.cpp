// Empirical calibration models tab.
#include "calibration/EmpiricalSettings.h"
#include "pages/PageText.h"
#include "pages/CalibrationLibraries.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationProcedureLibrary.h"
#include "calc/EmpiricalFactor.h"
#include "calc/EmpiricalModelValues.h"
#include "calc/FactorSetProcedure.h"
#include "interfaces/QuelvaDBInterface.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "pages/CalibrationPageLinks.h"
#include "pages/EditField.h"
#include "pages/LibraryEditorPage.h"
#include "pages/K73Button.h"
#include "pages/PageFont.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "results/DirFileInputDlg.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>

namespace {


// Written to m_calibrationState of a procedure created in RefreshPage, before the library is first
// saved with it.
constexpr float kUncalibrated = -1.0f;
// Shared by the call that sets a model for the mode and the call that clears it, so both address
// the same kind of calibration.
constexpr int kCalibrationKind = 3;
constexpr const char16_t* kNewModelUnit = u"%";
constexpr int kEmptyModelName = 9749;

} // namespace

// Only builds the widgets; the list and the active field stay empty until RefreshPage fills them.
// No library is held between actions: refresh and delete each open the libraries afresh, change
// them and save, and the row texts carry the model names from one action to the next. The raw
// widget pointers need no cleanup here, since each widget has this page as its Qt parent.
CEmpiricalSettings::CEmpiricalSettings(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    const QFont font = PageFont(16);
    activeLabel_ = new QLabel(QStringLiteral("Актив. модель:"), this);
    active_ = CreateEditField(this, u"Актив. модель:");
    plat::gui::SetControlId(active_, kActiveModel);
    active_->setReadOnly(true);
    listLabel_ = new QLabel(QStringLiteral("Модель:"), this);
    models_ = new QListWidget(this);
    plat::gui::SetControlId(models_, kModelList);
    // Rows must stay in library order, because RefreshPage uses the library index as the row to
    // select. With sorting on, an added name could land on another row and the wrong model would
    // be highlighted.
    models_->setSortingEnabled(false);
    models_->setSelectionMode(QAbstractItemView::SingleSelection);
    struct ButtonInfo {
        CK73Button** button;
        int id;
        const char16_t* text;
        void (CEmpiricalSettings::*handler)();
    };
    // Each entry holds the address of a member pointer, so the loop below can store the new button
    // into the class. Layout relies on all six being set.
    const ButtonInfo buttons[] = {{&activate_, kActivate, u"Актив-ть", &CEmpiricalSettings::OnActivateModel},
                                  {&new_, kNew, u"Новый", &CEmpiricalSettings::OnNewModel},
                                  {&delete_, kDelete, u"Удалить", &CEmpiricalSettings::OnDeleteModel},
                                  {&rename_, kRename, u"Переимен.", &CEmpiricalSettings::OnRenameModel},
                                  {&standards_, kStandards, u"Биб-ка стд-ов калиб.", &CEmpiricalSettings::OnStandardsLibrary},
                                  {&build_, kBuild, u"Создать модель", &CEmpiricalSettings::OnBuildModel}};
    for (const ButtonInfo& b : buttons) {
        *b.button = new CK73Button(this);
        plat::gui::SetControlId(*b.button, b.id);
        (*b.button)->setText(Q(b.text));
        (*b.button)->setFont(font);
        // The handler is captured by value because the table is gone once the constructor returns.
        connect(*b.button, &QAbstractButton::clicked, this, [this, h = b.handler]() { (this->*h)(); });
    }
    for (QWidget* w : std::initializer_list<QWidget*>{activeLabel_, active_, listLabel_, models_}) w->setFont(font);
    Layout();
}

CEmpiricalSettings::~CEmpiricalSettings() = default;

void CEmpiricalSettings::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    Layout();
}

// Sizes are clamped, so a page smaller than 420 by 300 is clipped rather than given negative
// sizes. At that minimum the list is 420 - 190 - 40 = 190 wide and ends at x = 200, and the
// buttons start at x = 220. Must run after the constructor has created every widget, as nothing is
// checked for null.
void CEmpiricalSettings::Layout() {
    const int w = std::max(width(), 420);
    const int h = std::max(height(), 300);
    const int buttonWidth = 190;
    const int listWidth = w - buttonWidth - 40;
    activeLabel_->setGeometry(10, 10, 140, 30);
    active_->setGeometry(150, 10, listWidth - 140, 30);
    listLabel_->setGeometry(10, 48, 140, 26);
    models_->setGeometry(10, 76, listWidth, h - 86);
    CK73Button* column[] = {activate_, new_, delete_, rename_, standards_, build_};
    // Button spacing shrinks with the height and stops growing at 50. For h = 300 it is min(50,
    // 280 / 6) = 46, making buttons 38 high with the last one ending at y = 278; from h = 320
    // upward it stays 50.
    const int step = std::min(50, (h - 20) / 6);
    for (int i = 0; i < 6; ++i) column[i]->setGeometry(w - buttonWidth - 10, 10 + i * step, buttonWidth, step - 8);
}

// Gives an empty pointer when there is no mode manager, so callers have to allow for a missing
// mode.
QelPtr<QelMode> CEmpiricalSettings::Mode() const {
    QelPtr<QelMode> mode;
    if (context_.modeManager) context_.modeManager->GetMode(mode.Out(), kEmpiricalMode);
    return mode;
}

std::u16string CEmpiricalSettings::MethodText() const {
    QelPtr<QelMode> mode = Mode();
    return mode ? mode->GetCalibrationMethod() : std::u16string();
}

QelPtr<QelEngineModule> CEmpiricalSettings::EngineModule() const { return QelPtr<QelEngineModule>::Share(context_.engineModule); }

// Prefers the engine of the page context and falls back to the one behind the engine module. The
// module pointer is declared outside the condition so that its reference lasts until the
// calculation module has been fetched. The result is null without an engine, which callers test.
CCalculationModule* CEmpiricalSettings::Calculation() const {
    QelEngine* engine = context_.Engine();
    QelPtr<QelEngineModule> module;
    if (!engine && (module = EngineModule())) engine = module->GetEngineInterface();
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}

QelPtr<CQuelvaDBInterface> CEmpiricalSettings::Database() const {
    QelPtr<CQuelvaDBInterface> database;
    if (QelPtr<QelEngineModule> module = EngineModule()) module->GetDatabase(database.Out());
    return database;
}

// Qt can keep a current item that is not selected, so both are checked. An empty result means
// either no selection or a model without a name; handlers that must tell these apart test the row
// as well.
std::u16string CEmpiricalSettings::SelectedName() const {
    QListWidgetItem* item = models_->currentItem();
    return item && item->isSelected() ? U(item->text()) : std::u16string();
}

// Looks the pages up once and keeps them; a page not found yet is tried again on the next call.
// namePage_ stays null if the container's page is of another type.
void CEmpiricalSettings::TakePages() {
    if (!m_pContainer) return;
    if (!calibrationPage_) calibrationPage_ = m_pContainer->Page(kCalibrationPage);
    if (!namePage_) namePage_ = dynamic_cast<CDirFileInputDlg*>(m_pContainer->Page(kNamePage));
}

// The caller owns the returned module and must keep it alive while using the library pointer taken
// from it. isNew reports that no procedures were found. Missing libraries are announced only on
// request, as in deletion, while refused files are always reported.
std::unique_ptr<CCalibrationModule> CEmpiricalSettings::OpenLibraries(bool* isNew, bool reportMissing) {
    auto module = std::make_unique<CCalibrationModule>();
    const CalibrationLibraries found = OpenCalibrationLibraries(*module, context_.settingsFolder);
    if (isNew) *isNew = !found.proceduresFound;
    if (reportMissing)
        for (const std::u16string& missing : found.missing) context_.Ask(this, missing, u"", plat::gui::MB_OK);
    // A refused file loads nothing and is moved aside by the next save, never written over.
    for (const std::u16string& error : found.refused)
        context_.Ask(this, error, u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
    return module;
}

// Searches by the name composed from the current calibration method and the model, so the result
// depends on the mode's method at the time of the call. Negative when nothing matches.
int CEmpiricalSettings::FindProcedure(CCalibrationProcedureLibrary& library, const std::u16string& model) const {
    return library.FindFactorSetProcedure(CFactorSetProcedure::CreateProcedureNameForMethod(MethodText(), model));
}

// Brings the page up to date and also completes the new and rename actions: OpenNamePage records
// which one is pending, and the name entered there is applied here. The order matters: the pending
// change comes first, then the list is rebuilt from the changed library.
void CEmpiricalSettings::RefreshPage() {
    TakePages();
    CCalculationModule* calc = Calculation();
    const std::u16string activeName = calc ? calc->GetEmpiricalCalName() : std::u16string();
    active_->setText(Q(activeName));

    bool isNew = false;
    std::unique_ptr<CCalibrationModule> module = OpenLibraries(&isNew, false);
    CCalibrationProcedureLibrary* library = module->GetCalibrationProcedureLibrary();
    if (isNew && library) library->Save();

    const int pending = m_nPendingAction;
    // Cleared before it is acted on, so a later refresh cannot repeat the action while the name
    // page still holds a confirmed result.
    m_nPendingAction = 0;
    bool confirmed = namePage_ && namePage_->m_nResult == kResultConfirmed;
    // A model needs a name: without one it could be made but never found again to delete.
    if (confirmed && (pending == kPendingNewModel || pending == kPendingRename) &&
        plat::Trim(namePage_->m_strName).empty()) {
        confirmed = false;
        context_.Ask(this, context_.String(kEmptyModelName), u"", plat::gui::MB_OK | plat::gui::MB_ICONWARNING);
    }
    if (library && confirmed && pending == kPendingNewModel) {
        CFactorSetProcedure* procedure =
            library->AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(namePage_->m_strName));
        procedure->m_calibrationState = kUncalibrated;
        // The standards' compositions are percentages: a new model reads in their unit.
        procedure->SetUnit(kNewModelUnit);
        library->Save();
        // Makes the new model the one selected when the list is rebuilt below.
        m_strModelName = namePage_->m_strName;
    } else if (library && confirmed && pending == kPendingRename) {
        RenameModel(library, namePage_->m_strName);
    }

    // Not cleared earlier, because RenameModel reads the old name from the current row.
    models_->clear();
    // The model last worked with takes precedence over the active one. The comparison ignores case
    // and the first match wins.
    const std::u16string& wanted = m_strModelName.empty() ? activeName : m_strModelName;
    bool selected = false;
    const int count = library ? library->GetNumberOfFactorSetProcedures() : 0;
    for (int i = 0; i < count; ++i) {
        const CFactorSetProcedure* p = library->GetFactorSetProcedure(i);
        // A null entry still gets a row, with empty text, so rows and library indices stay in
        // step.
        const std::u16string name = p ? p->GetName() : std::u16string();
        models_->addItem(Q(name));
        if (!selected && plat::EqualsNoCase(name, wanted)) {
            models_->setCurrentRow(i);
            selected = true;
        }
    }
    // Without a match the first row is highlighted but not activated. With no models at all, the
    // calibration is cleared in the mode, the calculation module and the field, so none of them
    // keeps naming a model.
    if (!selected) {
        if (models_->count() == 0) {
            if (context_.system) context_.system->SetModeCalibration(kEmpiricalMode, u"", u"", kCalibrationKind);
            if (calc) calc->SetEmpiricalCalFactors(0, u"", {});
            active_->clear();
        } else {
            models_->setCurrentRow(0);
        }
    }
    UpdateBuildButton();
}

// Depends on the row count, so it has to be called again after rows are added or removed.
void CEmpiricalSettings::UpdateBuildButton() { build_->setEnabled(models_->count() > 0); }

// Keeps three places in agreement: the field, the factors in the calculation module and the
// calibration recorded for the mode. OnDeleteModel passes an empty name when no model remains.
void CEmpiricalSettings::ActivateModel(const std::u16string& name) {
    active_->setText(Q(name));
    std::u16string method = MethodText();
    CEmpiricalFactor::List factors;
    QelPtr<CQuelvaDBInterface> database = Database();
    CEmpiricalFactor::GetFactors(name, database.Get(), factors);
    if (CCalculationModule* calc = Calculation()) calc->SetEmpiricalCalFactors(0, name, factors);
    // This method is recorded as an empty string, in whatever case it is written; other method
    // names pass through unchanged.
    if (plat::EqualsNoCase(method, u"Factory-Default")) method.clear();
    if (context_.system) context_.system->SetModeCalibration(kEmpiricalMode, method, name, kCalibrationKind);
}

void CEmpiricalSettings::OnActivateModel() {
    const std::u16string name = SelectedName();
    // The row is tested rather than the name, since a model may have an empty one. Testing it
    // first also keeps currentItem from being dereferenced when it is null.
    if (models_->currentRow() < 0 || !models_->currentItem()->isSelected()) return;
    ActivateModel(name);
}

// Prepares and shows the name page but changes no model; RefreshPage does that from the pending
// value. FillNamesInUse must run first, since the names in use are not set here.
void CEmpiricalSettings::OpenNamePage(int inputMode, int titleId, const std::u16string& name, int pending) {
    if (!namePage_) return;
    namePage_->m_nMode = inputMode;
    namePage_->m_strTitle = context_.String(titleId);
    namePage_->m_strPrompt = context_.String(716);
    namePage_->m_strName = name;
    namePage_->m_bHideFolders = true;
    namePage_->m_pOwner = this;
    m_nPendingAction = pending;
    if (m_pContainer) m_pContainer->ShowPage(kNamePage, true);
}

// The names in use are the current models' only: a deleted or renamed model's name is free again.
bool CEmpiricalSettings::FillNamesInUse() {
    TakePages();
    if (!namePage_) return false;
    namePage_->m_existingNames.clear();
    for (int i = 0; i < models_->count(); ++i) namePage_->m_existingNames.push_back(U(models_->item(i)->text()));
    return true;
}

void CEmpiricalSettings::OnNewModel() {
    if (!FillNamesInUse()) return;
    OpenNamePage(CDirFileInputDlg::kModeNewName, 717, u"", kPendingNewModel);
}

void CEmpiricalSettings::OnRenameModel() {
    if (!FillNamesInUse()) return;
    if (models_->currentRow() < 0 || !models_->currentItem()->isSelected()) return;
    OpenNamePage(CDirFileInputDlg::kModeRename, 765, SelectedName(), kPendingRename);
}

// Must be called while the list still shows the old rows, as the model to rename is the current
// one.
void CEmpiricalSettings::RenameModel(CCalibrationProcedureLibrary* library, const std::u16string& newName) {
    const int row = models_->currentRow();
    if (row < 0) return;
    const std::u16string activeName = U(active_->text());
    const std::u16string oldName = U(models_->item(row)->text());
    if (!library) return;
    const int index = FindProcedure(*library, oldName);
    // A lookup that finds nothing renames nothing: no list entry, factors or times move.
    if (index < 0) return;
    CFactorSetProcedure* procedure = library->GetFactorSetProcedure(index);
    // Copied before SetName, because the check against the active name below needs the old name.
    const std::u16string procedureName = procedure->GetName();
    models_->item(row)->setText(Q(newName));
    procedure->SetName(newName);
    // The model's stored factors and test times go with it: left behind, a new model of the old
    // name would inherit them.
    QelPtr<CQuelvaDBInterface> database = Database();
    if (database) CEmpiricalFactor::RenameFactors(database.Get(), oldName, newName);
    EmpiricalModelValues::Rename(Mode().Get(), oldName, newName);
    // Runs after the factors have been renamed, because ActivateModel loads them from the database
    // under the new name.
    if (!activeName.empty() && plat::EqualsNoCase(activeName, procedureName)) ActivateModel(newName);
    library->Save();
}

void CEmpiricalSettings::OnDeleteModel() {
    const int row = models_->currentRow();
    if (row < 0 || !models_->currentItem()->isSelected()) return;
    const std::u16string activeName = U(active_->text());
    // Taken as a copy, since the row it comes from is deleted before the name is last used.
    const std::u16string name = U(models_->item(row)->text());
    std::unique_ptr<CCalibrationModule> module = OpenLibraries(nullptr, true);
    CCalibrationProcedureLibrary* library = module->GetCalibrationProcedureLibrary();
    if (!library) return;
    {
        // A model of no name (left by an older file) is the first procedure without one.
        int index = -1;
        if (!name.empty()) index = FindProcedure(*library, name);
        // Runs only for an empty name. With procedures "A", "" and "", it stops at index 1 and
        // leaves the second unnamed one alone.
        for (int i = 0; name.empty() && index < 0 && i < library->GetNumberOfFactorSetProcedures(); ++i)
            if (library->GetFactorSetProcedure(i)->GetName().empty()) index = i;
        if (index >= 0) {
            // takeItem hands ownership of the item to the caller, hence the delete.
            delete models_->takeItem(row);
            library->RemoveFactorSetProcedure(index);
            QelPtr<CQuelvaDBInterface> database = Database();
            // Factors and test times are stored by model name, so a model without one has nothing
            // to look up.
            if (database && !name.empty()) CEmpiricalFactor::DeleteFactors(database.Get(), name);
            if (!name.empty()) EmpiricalModelValues::Remove(Mode().Get(), name);
        }
    }
    if (!activeName.empty()) {
        // If the active name is no longer found, the first remaining row becomes active, or the
        // empty name when the list is empty. This must follow the removal, or the deleted model
        // would still be found.
        if (library->FindFactorSetProcedure(activeName) < 0) ActivateModel(models_->count() > 0 ? U(models_->item(0)->text()) : std::u16string());
    }
    library->Save();
    UpdateBuildButton();
}

void CEmpiricalSettings::OnBuildModel() {
    TakePages();
    const std::u16string name = SelectedName();
    // Remembered so that the next refresh selects this model again.
    if (!name.empty()) m_strModelName = name;
    // The calibration page is shown only where the container has a real one.
    auto* target = dynamic_cast<EmpiricalModelTarget*>(calibrationPage_);
    if (!target) return;
    target->SetCurrentModelName(name);
    if (m_pContainer) m_pContainer->ShowPage(kCalibrationPage, true);
}

void CEmpiricalSettings::OnStandardsLibrary() {
    const std::u16string name = SelectedName();
    if (!name.empty()) m_strModelName = name;
    CSetupBaseFormView* editor = m_pContainer ? m_pContainer->Page(kLibraryEditorPage) : nullptr;
    auto* target = dynamic_cast<LibraryEditorPage*>(editor);
    // Also covers a missing container: the editor is then null, the cast gives null, and
    // m_pContainer is not used below.
    if (!target) return;
    target->SetStandardLibraryMode(true);
    m_pContainer->ShowPage(kLibraryEditorPage, true);
}

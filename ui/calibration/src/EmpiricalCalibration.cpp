// The empirical calibration page.
#include "calibration/EmpiricalCalibration.h"
#include "pages/PageText.h"
#include "pages/CalibrationLibraries.h"
#include "calibration/CalSpectrumView.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShot.h"
#include "calc/EmpiricalModelValues.h"
#include "calc/FactorSetProcedure.h"
#include "calibration/CalStdSelectionDlg.h"
#include "calibration/EmpiricalCurvePlot.h"
#include "calibration/EmpiricalCurveView.h"
#include "calibration/StandardFile.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMessages.h"
#include "pages/BaseForm.h"
#include "pages/Binding.h"
#include "pages/VariantConversions.h"
#include "pages/K73Button.h"
#include "pages/MainDialogLink.h"
#include "pages/PageFont.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

namespace gui = plat::gui;

namespace {


// Callback for the event hub. The owner is the page that subscribed in RefreshPage, and the call
// does not come on the window thread.
void OnStatusEvent(void* owner, QelObject* event) { static_cast<CEmpiricalCalibration*>(owner)->OnSystemStatus(event); }

// Removes backslashes wherever they stand, so it suits a single part of a step name and not the
// whole library\standard name.
std::u16string StripBackslashes(std::u16string text) {
    std::erase(text, u'\\');
    return text;
}


}  // namespace

// Creates and connects the controls; their data comes with RefreshPage when the page is shown.
// BindTestTime has to follow the creation of the time controls, because it uses the label's text
// as the field's name.
CEmpiricalCalibration::CEmpiricalCalibration(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(CBaseForm::IsTouchPlatform() ? kEmbeddedDialogId : kDialogId, 0, 0, parent), context_(context) {
    m_bUseSetupFonts = false;
    const QFont font = PageFont(16);
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setFont(font);
        return l;
    };
    auto button = [&](const QString& text, int id, void (CEmpiricalCalibration::*handler)()) {
        auto* b = new CK73Button(this);
        gui::SetControlId(b, id);
        b->setText(text);
        b->setFont(font);
        connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    modelLabel_ = label(QStringLiteral("Модель:"));
    models_ = new QComboBox(this);
    gui::SetControlId(models_, kModels);
    models_->setFont(font);
    // By now the combo already shows the new model, so the previous name is taken from
    // m_strCurrentModel. It is copied because SelectModel overwrites that member while it holds a
    // pointer to the name.
    connect(models_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        const std::u16string previous = m_strCurrentModel;
        SelectModel(&previous);
    });
    curves_ = new QListWidget(this);
    gui::SetControlId(curves_, kCurves);
    curves_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    curves_->setFont(font);
    connect(curves_, &QListWidget::itemClicked, this, [this] {
        FillStandardsList();
        EnableControls();
    });
    elements_ = new QComboBox(this);
    gui::SetControlId(elements_, kElements);
    elements_->setFont(font);
    connect(elements_, qOverload<int>(&QComboBox::activated), this, [this](int) { EnableControls(); });
    addCurve_ = button(QStringLiteral("Доб."), kAddCurve, &CEmpiricalCalibration::OnAddCurve);
    deleteCurve_ = button(QStringLiteral("Удалить"), kDeleteCurve, &CEmpiricalCalibration::OnDeleteCurve);
    curveSettings_ = button(QStringLiteral("Настройка"), kCurveSettings, &CEmpiricalCalibration::OnCurveSettings);

    standards_ = new QTableWidget(0, 5, this);
    gui::SetControlId(standards_, kStandards);
    standards_->setHorizontalHeaderLabels({QStringLiteral("Standards"), QStringLiteral("Library"), QStringLiteral("Acq Time"),
                                           QStringLiteral("Time"), QStringLiteral("Time Type")});
    standards_->setSelectionBehavior(QAbstractItemView::SelectRows);
    standards_->setSelectionMode(QAbstractItemView::SingleSelection);
    standards_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    standards_->verticalHeader()->hide();
    standards_->setFont(PageFont(14));
    standards_->horizontalHeader()->setFont(PageFont(14));
    connect(standards_, &QTableWidget::itemSelectionChanged, this, [this] { EnableControls(); });
    addStandards_ = button(QStringLiteral("Доб."), kAddStandards, &CEmpiricalCalibration::OnAddStandards);
    deleteStandard_ = button(QStringLiteral("Удалить"), kDeleteStandard, &CEmpiricalCalibration::OnDeleteStandard);
    acquire_ = button(Q(context_.String(820)), kAcquire, &CEmpiricalCalibration::OnAcquire);
    spectrum_ = button(QStringLiteral("Спектр"), kSpectrum, &CEmpiricalCalibration::OnSpectrum);
    progress_ = new QProgressBar(this);
    gui::SetControlId(progress_, kProgress);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    timeLabel_ = label(QStringLiteral("Время (с)"));
    testTime_ = new QLineEdit(this);
    gui::SetControlId(testTime_, kTestTime);
    testTime_->setFont(font);
    realTime_ = new QRadioButton(QStringLiteral("Реал. время"), this);
    gui::SetControlId(realTime_, kRealTime);
    totalTime_ = new QRadioButton(QStringLiteral("Общее время"), this);
    gui::SetControlId(totalTime_, kTotalTime);
    realTime_->setFont(font);
    totalTime_->setFont(font);
    unitLabel_ = label(QStringLiteral("Ед.изм:"));
    units_ = new QComboBox(this);
    gui::SetControlId(units_, kUnits);
    units_->setFont(font);
    connect(units_, qOverload<int>(&QComboBox::activated), this, [this](int) { ApplyUnits(); });
    ok_ = button(CBaseForm::IsTouchPlatform() ? QStringLiteral("Назад") : QStringLiteral("Сохр"), kOk,
                 &CEmpiricalCalibration::OnOK);
    BindTestTime();
    Layout();
}

// alive_ is cleared first, so a status event that arrives while UnsubscribeAll waits queues
// nothing more.
CEmpiricalCalibration::~CEmpiricalCalibration() {
    alive_ = false;
    // Returns only when no handler of this page runs any more.
    if (hub_) hub_->UnsubscribeAll(this);
}

void CEmpiricalCalibration::showEvent(QShowEvent* event) {
    CSetupBaseFormView::showEvent(event);
    RefreshPage();
}

void CEmpiricalCalibration::resizeEvent(QResizeEvent* event) {
    CSetupBaseFormView::resizeEvent(event);
    Layout();
}

// Works with at least 600 by 400 and keeps two button rows at the bottom. At a height of 400,
// bottom is 400 - 2 * 46 - 4 = 304, the table spans 44 to 276, and the progress bar lies below it
// from 282 to 300.
void CEmpiricalCalibration::Layout() {
    const int w = std::max(width(), 600), h = std::max(height(), 400);
    const int left = 6, column = 150, bh = 40;
    modelLabel_->setGeometry(left, 6, 80, 30);
    models_->setGeometry(left + 84, 6, 200, 30);
    // The unit beside the model it belongs to: the bottom row has no room for it beside "Сохр".
    unitLabel_->setGeometry(left + 300, 6, 66, 30);
    units_->setGeometry(left + 368, 6, 110, 30);
    const int top = 44, bottom = h - 2 * (bh + 6) - 4;
    curves_->setGeometry(left, top, column, bottom - top - 2 * (bh + 4) - 36);
    elements_->setGeometry(left, curves_->geometry().bottom() + 4, column, 30);
    addCurve_->setGeometry(left, elements_->geometry().bottom() + 4, column / 2 - 2, bh);
    deleteCurve_->setGeometry(left + column / 2 + 2, elements_->geometry().bottom() + 4, column / 2 - 2, bh);
    curveSettings_->setGeometry(left, addCurve_->geometry().bottom() + 4, column, bh);
    const int tableLeft = left + column + 8;
    standards_->setGeometry(tableLeft, top, w - tableLeft - 6, bottom - top - 28);
    const bool touch = TemplateId() == kEmbeddedDialogId;
    const int widths[] = {touch ? 64 : 74, touch ? 54 : 64, 96, 36, touch ? 50 : 58};
    // The template's widths, spread over the wider table of this window.
    int sum = 0;
    for (int cw : widths) sum += cw;
    const int avail = std::max(sum, standards_->width() - 4);
    // Spreads the width in proportion to the template's. Outside the touch layout the sum is 74 +
    // 64 + 96 + 36 + 58 = 328, so with 656 available each column doubles. The division rounds
    // down, so together the columns do not exceed the available width.
    for (int c = 0; c < 5; ++c) standards_->setColumnWidth(c, widths[c] * avail / sum);
    progress_->setGeometry(tableLeft, bottom - 22, w - tableLeft - 6, 18);
    int x = tableLeft;
    const int row1 = bottom + 4;
    for (CK73Button* b : {addStandards_, deleteStandard_, acquire_, spectrum_}) {
        const int bw = std::max(100, b->fontMetrics().horizontalAdvance(b->text()) + 28);
        b->setGeometry(x, row1, bw, bh);
        x += bw + 6;
    }
    const int row2 = row1 + bh + 6;
    timeLabel_->setGeometry(left, row2 + 5, 80, 30);
    testTime_->setGeometry(left + 84, row2 + 5, 60, 30);
    realTime_->setGeometry(left + 150, row2 + 8, 130, 26);
    totalTime_->setGeometry(left + 282, row2 + 8, 140, 26);
    ok_->setGeometry(w - 106, row2, 100, bh);
}

CCalibrationModule* CEmpiricalCalibration::Module() const { return context_.EmpiricalCalibrationModule(); }

// Fetched at the first need and then kept. If the engine module is absent or the call fails, the
// result is null and the next call tries again. database_ keeps the reference, so callers must not
// release the pointer.
CQuelvaDBInterface* CEmpiricalCalibration::Database() {
    if (!database_ && context_.engineModule) {
        CQuelvaDBInterface* db = nullptr;
        if (plat::Succeeded(context_.engineModule->GetDatabase(&db)) && db) database_ = QelPtr<CQuelvaDBInterface>::Adopt(db);
    }
    return database_.Get();
}

void CEmpiricalCalibration::Message(const std::u16string& text) { context_.Ask(this, text, {}, gui::MB_OK); }

// Looks up only the pages not found so far, so it can be called before each use. A page that does
// not exist, or is not of the expected type, stays null and is looked for again next time.
void CEmpiricalCalibration::TakeLinkedPages() {
    if (!m_pContainer) return;
    if (!m_pCurvePage) m_pCurvePage = dynamic_cast<CEmpiricalCurveView*>(m_pContainer->Page(kCurvePage));
    if (!m_pSelectionPage) m_pSelectionPage = dynamic_cast<CCalStdSelectionDlg*>(m_pContainer->Page(kSelectionPage));
    if (!m_pSpectrumPage) m_pSpectrumPage = m_pContainer->Page(kSpectrumPage);
}

// Runs on each showing, including the return from a linked page. The order matters: the libraries
// are opened first, then library_ and model_ are looked up in them, and only then is the linked
// page's result taken, because AddChosenStandards writes into model_. The lists are filled last
// and so show the added standards.
void CEmpiricalCalibration::RefreshPage() {
    TakeLinkedPages();
    CCalibrationModule* module = Module();
    if (!module) return;
    // While a standard is measured the libraries stay as they are: the run adds its shot to them.
    if (!acquiring_) OpenCalibrationLibraries(*module, context_.settingsFolder);
    library_ = module->GetCalibrationProcedureLibrary();
    model_ = m_strCurrentModel.empty() ? nullptr : library_->GetFactorSetProcedure(m_strCurrentModel);
    if (m_nPendingAction == kCurveAction) {
        if (m_pCurvePage && m_pCurvePage->m_nResult == kResultConfirmed) library_->Save();
        // Cleared whether or not the page was confirmed, so that a result is taken once and a
        // later showing does not apply it again.
        m_nPendingAction = 0;
    }
    if (m_nPendingAction == kSelectionAction) {
        if (m_pSelectionPage && m_pSelectionPage->m_nResult == kResultConfirmed) {
            AddChosenStandards();
            library_->Save();
        }
        m_nPendingAction = 0;
    }
    // ModelValue reads and writes properties of the current mode, so the empirical mode is made
    // current before SelectModel and LoadTestTime run.
    if (context_.modeManager) context_.modeManager->SetCurrentMode(kEmpiricalMode, -1);
    models_->clear();
    for (int i = 0; i < library_->GetNumberOfFactorSetProcedures(); ++i)
        models_->addItem(Q(library_->GetFactorSetProcedure(i)->GetName()));
    // The model last chosen on this page comes first, then the calculation module's empirical
    // calibration. If neither name is in the list, the first model is taken; with no models the
    // index stays -1.
    std::u16string wanted = m_strCurrentModel;
    if (wanted.empty()) {
        QelEngine* engine = context_.Engine();
        if (auto* calculation = engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr)
            wanted = calculation->GetEmpiricalCalName();
    }
    int index = -1;
    for (int i = 0; i < models_->count() && !wanted.empty(); ++i)
        if (plat::EqualsNoCase(U(models_->itemText(i)), wanted)) index = i;
    if (index < 0 && models_->count() > 0) index = 0;
    models_->setCurrentIndex(index);
    if (index >= 0) {
        model_ = library_->GetFactorSetProcedure(index);
        model_->UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), kEmpiricalMode);
    }
    // Null means that there is no previous model to store a time for: the fields are refilled, and
    // the selection cannot be turned down.
    SelectModel(nullptr);
    // Filled only while empty, so the chosen element outlasts a visit to another page. If the
    // engine gave no elements, the next showing tries again.
    if (elements_->count() == 0) {
        std::vector<int> elements;
        if (QelEngine* engine = context_.Engine()) engine->GetElementList(0, elements);
        QStringList symbols;
        for (int z : elements) symbols << Q(ElementSymbol(z));
        symbols.sort();
        elements_->addItems(symbols);
        elements_->setCurrentIndex(symbols.isEmpty() ? -1 : 0);
    }
    FillUnits(model_ ? model_->GetUnit() : std::u16string());
    // Asked again on every showing; the hub keeps one subscription.
    if (!hub_ && context_.eventHub) hub_ = QelPtr<QelEventHub>::Share(context_.eventHub);
    if (hub_) hub_->Subscribe(kSystemStatusEventId, this, &OnStatusEvent, 1);
    LoadTestTime();
    EnableControls();
}

// Switches to the model shown in the combo. The time fields still hold the previous model's
// values, so these are stored before LoadTestTime replaces them. If that fails, the combo goes
// back to the previous name, and model_ and the lists stay as they were.
void CEmpiricalCalibration::SelectModel(const std::u16string* previous) {
    if (previous && !previous->empty() && !SaveTestTime(*previous)) {
        // The previous model's time is refused: it stays chosen until the time is mended.
        models_->setCurrentIndex(models_->findText(Q(*previous)));
        return;
    }
    const std::u16string name = U(models_->currentText());
    if (!name.empty() && library_) {
        if (CFactorSetProcedure* m = library_->GetFactorSetProcedure(name)) {
            model_ = m;
            m_strCurrentModel = m->GetName();
            LoadModel(m_strCurrentModel);
            FillUnits(m->GetUnit());
            LoadTestTime();
        }
    }
    EnableControls();
}

// Refills the curve list and, through FillStandardsList, the table. List row i is curve i of the
// model, and one extra row at the end stands for all curves. GetSelectedCurve and
// AllCurvesSelected rely on this layout, so nothing may be added below that last row or sorted.
void CEmpiricalCalibration::LoadModel(const std::u16string& name) {
    CCalibrationModule* module = Module();
    model_ = library_ ? library_->GetFactorSetProcedure(name) : nullptr;
    if (model_ && module) model_->UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), kEmpiricalMode);
    curves_->clear();
    standards_->setRowCount(0);
    if (!model_) return;
    for (int i = 0; i < model_->GetNumberOfFactorSetCurves(); ++i) curves_->addItem(Q(model_->GetFactorSetCurve(i)->GetName()));
    bool found = false;
    // The remembered curve is selected before the extra row is added, so only real curves can
    // match. A name that matches none is forgotten.
    for (int i = 0; i < curves_->count() && !rememberedCurve_.empty(); ++i)
        if (U(curves_->item(i)->text()) == rememberedCurve_) {
            curves_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            found = true;
        }
    if (!found) rememberedCurve_.clear();
    curves_->addItem(Q(context_.String(727)));
    FillStandardsList();
}

// True when the last row is the topmost selected one, which means that it is selected alone. With
// four rows and only row 3 selected, 3 == 4 - 1 holds. With rows 1 and 3 selected the topmost is
// 1, and the selection counts as curve 1.
bool CEmpiricalCalibration::AllCurvesSelected() const {
    const QList<QListWidgetItem*> selected = curves_->selectedItems();
    if (selected.isEmpty()) return false;
    int first = curves_->count();
    for (QListWidgetItem* item : selected) first = std::min(first, curves_->row(item));
    return first == curves_->count() - 1;
}

// Returns the curve of the topmost selected row. Null can mean that nothing is selected, and then
// the name is empty, or that the row for all curves is selected, and then the name holds that
// row's text. Most handlers need no distinction and treat null as the whole model. The curve
// belongs to the model.
CFactorSetCurve* CEmpiricalCalibration::GetSelectedCurve(std::u16string* name) const {
    if (name) name->clear();
    const QList<QListWidgetItem*> selected = curves_->selectedItems();
    if (curves_->count() == 0 || selected.isEmpty() || !model_) return nullptr;
    int first = curves_->count();
    for (QListWidgetItem* item : selected) first = std::min(first, curves_->row(item));
    if (name) *name = U(curves_->item(first)->text());
    if (first == curves_->count() - 1) return nullptr;
    return model_->GetFactorSetCurve(first);
}

// Lists the steps linked to the selected curve, or all steps of the model when there is no single
// curve. Because of this filter a table row is not a step index, so the handlers find the step
// again by the library and standard names in the cells.
void CEmpiricalCalibration::FillStandardsList() {
    standards_->setRowCount(0);
    if (!model_) return;
    CFactorSetCurve* curve = GetSelectedCurve();
    CCalibrationModule* module = Module();
    for (int i = 0; i < model_->GetNumberOfFactorSetSteps(); ++i) {
        CFactorSetStep* step = model_->GetFactorSetStep(i);
        if (curve && !curve->IsStepAssociated(step)) continue;
        const int row = standards_->rowCount();
        standards_->insertRow(row);
        auto set = [&](int column, const std::u16string& text) { standards_->setItem(row, column, new QTableWidgetItem(Q(text))); };
        // The standard is the name's last part (a dot in it is no extension).
        const std::u16string& full = step->GetName();
        set(kStandardColumn, StripBackslashes(full.substr(full.find_last_of(u"\\/") + 1)));
        set(kLibraryColumn, StripBackslashes(GetParentFolder(step->GetName())));
        // The text "No" is read back: OnSpectrum and OnDeleteStandard compare the cell with it to
        // tell that the step has no shot, so it must change in all three places or in none.
        if (!step->HasCalibrationShot(0)) {
            set(kAcqTimeColumn, u"No");
            continue;
        }
        // The step's newest shot in the library, when it has its spectrum.
        const CCalibrationShotLibrary* shots = module ? module->GetCalibrationShotLibrary() : nullptr;
        const int newest = shots ? empcal::NewestShotOf(*shots, *step) : -1;
        const CCalibrationShot* shot = newest >= 0 ? shots->GetCalibrationShot(newest) : nullptr;
        // When no shot matches or its counts are empty, the three shot cells get no item at all.
        // Code that reads them must allow for a null item.
        if (shot && !shot->m_spectrum.counts.empty()) {
            const plat::SYSTEMTIME& t = shot->m_time;
            set(kAcqTimeColumn, plat::Format(u"%d/%d/%d,%d:%d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute));
            set(kTimeColumn, plat::Format(u"%d", shot->GetTestTimeMs() / 1000));
            set(kTimeTypeColumn, context_.String(shot->GetTimeType() ? 635 : 634));
        }
    }
}

// The table selects whole rows and one at a time, so the first selected cell tells the row; -1
// means no selection.
int CEmpiricalCalibration::SelectedStandardRow() const {
    const QList<QTableWidgetItem*> selected = standards_->selectedItems();
    return selected.isEmpty() ? -1 : selected.front()->row();
}

// Derives the buttons' states from the selections and acquiring_, so it has to be called after a
// change to either. The block for a running acquisition comes last because it overrides what was
// set before.
void CEmpiricalCalibration::EnableControls() {
    const int curveRows = static_cast<int>(curves_->selectedItems().size());
    const bool oneStandard = SelectedStandardRow() >= 0;
    addStandards_->setEnabled(models_->currentIndex() >= 0);
    deleteStandard_->setEnabled(oneStandard);
    spectrum_->setEnabled(oneStandard);
    // While acquiring only the stop button is live.
    acquire_->setEnabled(oneStandard || acquiring_);
    // Needs exactly one selected row and at least one curve besides the extra row. The settings
    // then open from the row for all curves too, while deleting needs a real curve.
    const bool oneCurve = curveRows == 1 && curves_->count() > 1;
    deleteCurve_->setEnabled(oneCurve && !AllCurvesSelected());
    curveSettings_->setEnabled(oneCurve);
    // An element may have one curve per model, so adding is possible only while no list row equals
    // the chosen element, ignoring case. OnAddCurve makes no such check itself and relies on the
    // disabled button.
    bool free = elements_->currentIndex() >= 0;
    for (int i = 0; i < curves_->count() && free; ++i)
        free = !plat::EqualsNoCase(U(curves_->item(i)->text()), U(elements_->currentText()));
    addCurve_->setEnabled(free);
    if (acquiring_)
        for (CK73Button* b : {addStandards_, addCurve_, curveSettings_, deleteStandard_, spectrum_, deleteCurve_})
            b->setEnabled(false);
}

void CEmpiricalCalibration::FillUnits(const std::u16string& unit) {
    std::vector<std::u16string> entries = {context_.String(680), context_.String(379), context_.String(492),
                                           context_.String(725)};
    const int index = empcal::ChooseUnitEntry(entries, unit);
    units_->clear();
    for (const std::u16string& e : entries) units_->addItem(Q(e));
    // Setting the index in code does not emit activated, so filling the combo does not run
    // ApplyUnits and save the model.
    units_->setCurrentIndex(index);
}

// The unit is kept twice, with the model in the procedure library and with each of the model's
// factors in the database. Both are written here so that they agree.
void CEmpiricalCalibration::ApplyUnits() {
    if (units_->currentIndex() < 0) return;
    const std::u16string unit = U(units_->currentText());
    if (model_ && library_) {
        model_->SetUnit(unit);
        library_->Save();
    }
    SetFactorsUnit(unit);
}

// Factors are read, changed and written back as a whole list under the model's name. The list may
// hold null entries, hence the check.
void CEmpiricalCalibration::SetFactorsUnit(const std::u16string& unit) {
    if (!model_) return;
    CEmpiricalFactor::List factors;
    CEmpiricalFactor::GetFactors(model_->GetName(), Database(), factors);
    for (auto& f : factors)
        if (f) f->m_unit = unit;
    CEmpiricalFactor::SaveFactors(model_->GetName(), Database(), factors);
}

// Sets the flag on the first factor that bears the curve's name, ignoring case, and writes the
// whole list back. It is called when the shots behind a curve change: after a measurement, and
// when a measured standard is added or removed. If the curve has no factor yet, no flag is set.
void CEmpiricalCalibration::MarkCurveFactor(const std::u16string& curve, bool dirty) {
    if (!model_) return;
    CEmpiricalFactor::List factors;
    CEmpiricalFactor::GetFactors(model_->GetName(), Database(), factors);
    for (auto& f : factors)
        if (f && plat::EqualsNoCase(f->m_name, curve)) {
            f->SetDirty(dirty);
            break;
        }
    CEmpiricalFactor::SaveFactors(model_->GetName(), Database(), factors);
}

// Makes a setting whose property name depends on the model. The name is built from timeModel_ at
// each read and write, not when the field is bound, so the same two fields serve whichever model
// timeModel_ names at that moment. Reading without a mode or model gives the fallback; writing
// without them fails.
SettingRef CEmpiricalCalibration::ModelValue(std::u16string (*key)(const std::u16string&), unsigned fallback) {
    return SettingRef::FieldOf(
        [this, key, fallback](plat::Variant& out) {
            QelPtr<QelMode> mode = context_.CurrentMode();
            unsigned value = fallback;
            if (mode && !timeModel_.empty()) GetUIntProperty(mode.Get(), key(timeModel_).c_str(), value);
            out = plat::Variant::FromInt(static_cast<int>(value));
            return true;
        },
        [this, key](const plat::Variant& value) {
            QelPtr<QelMode> mode = context_.CurrentMode();
            int number = 0;
            if (!mode || timeModel_.empty() || FAILED(FromVariant(value, number))) return false;
            return SUCCEEDED(SetUIntProperty(mode.Get(), key(timeModel_).c_str(), static_cast<unsigned>(number))) &&
                   SUCCEEDED(mode->Save());
        });
}

// The time field must be bound first, because TakeTestTime takes the front binding. The choice
// uses 1 for real time and 0 for total time, the same values that OnAcquire puts into a step's
// m_timeType.
void CEmpiricalCalibration::BindTestTime() {
    store_ = std::make_unique<ServiceSettingStore>(context_);
    timeFields_ = std::make_unique<BindingSet>(*this, *store_, context_);
    timeFields_->Bind(Binding::Int(kTestTime, ModelValue(&EmpiricalModelValues::TestTimeKey, EmpiricalModelValues::kDefaultTestTime))
                          .Range(1, kMaxTestTime)
                          .Named(U(timeLabel_->text())));
    timeFields_->Bind(Binding::Choice(kTimeTypeChoice,
                                      ModelValue(&EmpiricalModelValues::TestTimeTypeKey, EmpiricalModelValues::kDefaultTimeType),
                                      {{1, kRealTime}, {0, kTotalTime}}));
}

// timeModel_ has to be set before Fill, since ModelValue builds the property names from it.
// Without a database, a mode or a model name the fields keep what they show.
void CEmpiricalCalibration::LoadTestTime() {
    const std::u16string name = m_strCurrentModel.empty() ? U(models_->currentText()) : m_strCurrentModel;
    if (!Database() || !context_.CurrentMode() || name.empty()) return;
    timeModel_ = name;
    timeFields_->Fill();
}

// Reads the seconds from the field without storing them. Refused input is reported, the field is
// focused with its text selected for retyping, and the empty result tells the caller to stop.
std::optional<int> CEmpiricalCalibration::TakeTestTime() {
    const Binding& field = timeFields_->Bindings().front();
    const Binding::Taken taken = field.Take(*this, context_);
    int seconds = 0;
    if (!taken.error.empty() || !taken.value || FAILED(FromVariant(*taken.value, seconds))) {
        Message(taken.error);
        testTime_->setFocus();
        testTime_->selectAll();
        return std::nullopt;
    }
    return seconds;
}

// True means that the caller may go on, which includes the case that there is nothing to store to.
// The name passed in decides the target only if the fields have not been filled yet; otherwise the
// values go to the model in timeModel_.
bool CEmpiricalCalibration::SaveTestTime(const std::u16string& model) {
    if (!Database() || !context_.CurrentMode() || model.empty()) return true;
    // The fields belong to the model they were filled for.
    if (timeModel_.empty()) timeModel_ = model;
    return timeFields_->Save();
}

// The flag is set only when the camera was on, so RestoreCamera does not switch on a camera that
// the user had turned off.
void CEmpiricalCalibration::CameraOffForAcquisition() {
    if (context_.system && context_.system->GetSystemValue(3003) != 0) {
        cameraWasOn_ = true;
        context_.system->SetSystemValue(3003, 0);
        if (context_.mainDialog) context_.mainDialog->ApplyCameraSettings();
    }
}

// Called on each path that ends a run: the stop button, a refused start and a finishing status.
// Clearing the flag makes a second call do nothing.
void CEmpiricalCalibration::RestoreCamera() {
    if (!cameraWasOn_) return;
    cameraWasOn_ = false;
    if (context_.system) context_.system->SetSystemValue(3003, 1);
    if (context_.mainDialog) context_.mainDialog->ApplyCameraSettings();
}

// The same button starts and stops. A press during a run stops it and clears acquiring_, so
// ReactToStatus ignores status events still to come and no shots are saved for them. A start needs
// a selected standard, a standardized system and a valid time, checked in this order before
// anything on the step is changed.
void CEmpiricalCalibration::OnAcquire() {
    QelEngine* engine = context_.Engine();
    if (acquiring_) {
        if (engine) engine->StopCalibration();
        acquiring_ = false;
        acquire_->setText(Q(context_.String(820)));
        RestoreCamera();
        EnableControls();
        return;
    }
    const int row = SelectedStandardRow();
    if (row < 0) {
        Message(u"No std is selected");
        return;
    }
    if (!context_.system || !context_.system->IsStandardized()) {
        Message(context_.String(578));
        return;
    }
    // A test time that is no number stops here: the step keeps its time, so its shot stays its own.
    const std::optional<int> seconds = TakeTestTime();
    if (!seconds || !SaveTestTime(m_strCurrentModel)) return;
    // The step is looked up by the name in the row's cells, within the same set the table was
    // filled from: the steps of the selected curve, or those of the model when there is none.
    const std::u16string stepName = StripBackslashes(U(standards_->item(row, kLibraryColumn)->text())) + u"\\" +
                                    U(standards_->item(row, kStandardColumn)->text());
    CFactorSetStep* step = nullptr;
    if (CFactorSetCurve* curve = GetSelectedCurve()) {
        for (int i = 0; i < curve->GetNumberOfAssociatedFactorSteps() && !step; ++i)
            if (plat::EqualsNoCase(curve->GetAssociatedFactorStep(i)->GetName(), stepName)) step = curve->GetAssociatedFactorStep(i);
    } else if (model_) {
        for (int i = 0; i < model_->GetNumberOfFactorSetSteps() && !step; ++i)
            if (plat::EqualsNoCase(model_->GetFactorSetStep(i)->GetName(), stepName)) step = model_->GetFactorSetStep(i);
    }
    CCalibrationModule* module = Module();
    if (step && module && engine) {
        CameraOffForAcquisition();
        acquire_->setText(Q(context_.String(260)));
        // Kept because the new time and type are written and saved before the engine is asked to
        // start. A shot belongs to a step by name, time and time type. A step measured for 60000
        // ms that was left at 30000 after a refused start would no longer match its shot.
        const std::int32_t oldTime = step->m_acquisitionTimeMs;
        const int oldType = step->m_timeType;
        step->m_acquisitionTimeMs = static_cast<std::int32_t>(*seconds * 1000);
        step->m_timeType = realTime_->isChecked() ? 1 : 0;
        module->SetCurrentStepForCalibration(step, 0, step->m_timeType);
        library_->Save();
        // Set before the start, so that no status event of the run is handled while the page still
        // counts as idle, when ReactToStatus would drop it.
        acquiring_ = true;
        const plat::HRESULT hr = engine->StartEmpiricalCalibration();
        if (plat::Failed(hr)) {
            // Refused (a test is running): nothing was started, the page goes back to idle.
            acquiring_ = false;
            acquire_->setText(Q(context_.String(820)));
            RestoreCamera();
            // Nothing was measured: the step keeps the shot it had.
            step->m_acquisitionTimeMs = oldTime;
            step->m_timeType = oldType;
            library_->Save();
            Message(u"The acquisition could not be started: another measurement is running.");
        }
    }
    EnableControls();
}

// Runs on the hub's thread and therefore touches no widget. It copies three numbers out of the
// event, so the queued call does not need the event object itself. Events of another type are
// ignored.
void CEmpiricalCalibration::OnSystemStatus(QelObject* event) {
    auto* status = dynamic_cast<QelSystemStatusEvent*>(event);
    if (!status || !alive_) return;
    const int kind = status->GetKind();
    const unsigned word = status->GetStatusWord();
    const int progress = status->GetProgress();
    // The hub's thread hands the values to the window thread; the page may be gone by then.
    QPointer<CEmpiricalCalibration> self(this);
    QMetaObject::invokeMethod(
        this, [self, kind, word, progress] {
            if (self) self->HandleStatus(kind, word, progress);
        },
        Qt::QueuedConnection);
}

// Carries out on the window thread what ReactToStatus decided. While the run goes on, only the bar
// and the button text are updated. A stop or completion also ends the run through r.finish, and a
// completion saves the shots before that.
void CEmpiricalCalibration::HandleStatus(int kind, unsigned status, int progress) {
    const empcal::AcquisitionReaction r = empcal::ReactToStatus(kind, status, progress, acquiring_);
    if (!r.handled) return;
    acquiring_ = r.acquiring;
    if (r.checkInconsistent && context_.engineModule && context_.engineModule->HadInconsistentSpectrum())
        Message(context_.String(581));
    if (r.saveShots) {
        // The window does not respond during the pause and the save, hence the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (CCalibrationModule* module = Module()) module->GetCalibrationShotLibrary()->Save();
        QApplication::restoreOverrideCursor();
        if (model_) {
            if (CCalibrationModule* module = Module())
                model_->UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), kEmpiricalMode);
            // LoadModel empties the curve list, so the selected curve's name is remembered for it
            // to select again. Without this the closing step below would find no selected curve
            // and would not mark its factor.
            std::u16string curveName;
            GetSelectedCurve(&curveName);
            rememberedCurve_ = curveName;
            LoadModel(m_strCurrentModel);
        }
    }
    if (r.progress >= 0) progress_->setValue(r.progress);
    if (r.caption) acquire_->setText(Q(context_.String(r.caption)));
    if (r.finish) {
        if (QelEngine* engine = context_.Engine()) engine->StopCalibration();
        RestoreCamera();
        std::u16string curveName;
        // Reached after a reported stop as well as after completion. With no single curve selected
        // there is no factor to mark.
        if (GetSelectedCurve(&curveName)) MarkCurveFactor(curveName, true);
        EnableControls();
    }
}

// The new row goes in above the row for all curves, which has to stay last. Since list rows serve
// as curve indexes, this relies on AddFactorSetCurve placing the new curve at the end of the
// model.
void CEmpiricalCalibration::OnAddCurve() {
    if (!model_) {
        Message(u"Please Create Calibration Model First");
        return;
    }
    if (elements_->currentIndex() < 0) return;
    const std::u16string element = U(elements_->currentText());
    curves_->insertItem(curves_->count() - 1, Q(element));
    auto curve = std::make_unique<CFactorSetCurve>(element);
    curve->m_option = 1;
    model_->AddFactorSetCurve(std::move(curve));
    library_->Save();
    EnableControls();
}

// Removes the first selected curve from the model, its factor from the database and its row from
// the list. The model's own steps are not removed, only their links to this curve. If the model is
// the one the calculation module uses, the module is given the reduced factors, so that it does
// not go on calculating with the deleted one.
void CEmpiricalCalibration::OnDeleteCurve() {
    std::u16string name;
    const QList<QListWidgetItem*> selected = curves_->selectedItems();
    if (!model_ || selected.isEmpty() || AllCurvesSelected()) return EnableControls();
    name = U(selected.front()->text());
    for (int i = 0; i < model_->GetNumberOfFactorSetCurves(); ++i) {
        CFactorSetCurve* curve = model_->GetFactorSetCurve(i);
        if (curve->GetName() != name) continue;
        while (curve->GetNumberOfAssociatedFactorSteps() > 0) curve->RemoveAssociatedFactorStepAt(0);
        CEmpiricalFactor::List factors;
        CEmpiricalFactor::GetFactors(model_->GetName(), Database(), factors);
        std::erase_if(factors, [&](const auto& f) { return f && f->m_name == name; });
        CEmpiricalFactor::SaveFactors(model_->GetName(), Database(), factors);
        model_->RemoveFactorSetCurveAt(i);
        // takeItem hands the item over to the caller, so it has to be deleted here. The curve's
        // name was copied earlier because the item is gone afterwards.
        delete curves_->takeItem(curves_->row(selected.front()));
        library_->Save();
        QelEngine* engine = context_.Engine();
        if (auto* calculation = engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr)
            if (calculation->GetEmpiricalCalName() == model_->GetName())
                calculation->SetEmpiricalCalFactors(0, model_->GetName(), factors);
        // The curve has been removed and the indexes after it have shifted, so the loop must not
        // go on.
        break;
    }
    FillStandardsList();
    EnableControls();
}

// Tells the selection page which steps are already there, those of the selected curve or else
// those of the model, so that it offers only what is new. The choice is not available when this
// method returns: RefreshPage takes it when the page is shown again.
void CEmpiricalCalibration::OnAddStandards() {
    if (!model_) {
        Message(u"Please Create Calibration Model First");
        return;
    }
    TakeLinkedPages();
    if (!m_pSelectionPage) return;
    m_pSelectionPage->m_presentNames.clear();
    m_pSelectionPage->m_presentTimes.clear();
    m_pSelectionPage->m_presentTypes.clear();
    // Kept by name for the time of the visit, for AddChosenStandards to look up and LoadModel to
    // select again. It holds the extra row's text when that row is selected, and is empty without
    // a selection.
    GetSelectedCurve(&rememberedCurve_);
    auto offer = [&](const CFactorSetStep* step) {
        const CCalibrationShot* shot = step->GetCalibrationShot(0);
        m_pSelectionPage->m_presentNames.push_back(step->GetName());
        // A step without a shot is entered as 0 ms and type 1, so a real shot of that standard
        // differs from it and is still offered.
        m_pSelectionPage->m_presentTimes.push_back(shot ? step->m_acquisitionTimeMs : 0);
        m_pSelectionPage->m_presentTypes.push_back(shot ? step->m_timeType : 1);
    };
    if (CFactorSetCurve* curve = GetSelectedCurve())
        for (int i = 0; i < curve->GetNumberOfAssociatedFactorSteps(); ++i) offer(curve->GetAssociatedFactorStep(i));
    else
        for (int i = model_->GetNumberOfFactorSetSteps() - 1; i >= 0; --i) offer(model_->GetFactorSetStep(i));
    m_pSelectionPage->m_pCalibrationModule = Module();
    // Preset to cancelled, so that coming back without pressing OK adds nothing.
    m_pSelectionPage->m_nResult = kResultCancelled;
    m_nPendingAction = kSelectionAction;
    if (m_pContainer) m_pContainer->ShowPage(kSelectionPage, true);
}

// Turns each chosen row into a step with the assays from its file and adds it to the model. The
// step is then linked to the curve remembered by OnAddStandards, to each curve if the row for all
// curves was selected, or to none if nothing was.
void CEmpiricalCalibration::AddChosenStandards() {
    if (!model_ || !m_pSelectionPage) return;
    const std::u16string curveName = rememberedCurve_;
    CFactorSetCurve* curve = curveName.empty() ? nullptr : model_->FindFactorSetCurve(curveName);
    const bool allCurves = !curveName.empty() && curveName == context_.String(727);
    const std::vector<std::u16string>& names = m_pSelectionPage->m_chosenNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u16string stepName = m_pSelectionPage->m_strCurrentLibrary + u"\\" + names[i];
        auto step = std::make_unique<CFactorSetStep>(stepName);
        const empcal::StandardFile file = empcal::ReadStandardFile(context_.settingsFolder, stepName);
        // After the message the step is still added, with the assays that were read before the
        // failure.
        if (file.readFailed) Message(u"Read asy2 file failed");
        // An entry missing from the parallel lists gives 0 ms and type 1, the same values as a row
        // without a shot.
        step->m_acquisitionTimeMs = i < m_pSelectionPage->m_chosenTimes.size() ? m_pSelectionPage->m_chosenTimes[i] : 0;
        step->m_timeType = i < m_pSelectionPage->m_chosenTypes.size() ? m_pSelectionPage->m_chosenTypes[i] : 1;
        for (const empcal::StandardAssay& a : file.elements) {
            // A slot with both values 0 holds no assay and is skipped. A negative concentration is
            // raised to 0 and keeps its error: -0.5 with an error of 0.1 is added as 0.0 and 0.1.
            if (a.concentration == 0.0 && a.error == 0.0) continue;
            step->AddAssay(CAssay(a.symbol, std::max(0.0, a.concentration), a.error));
            step->m_option1 = step->m_option2 = 1;
            step->m_type.clear();
            step->m_text2.clear();
        }
        // The step is moved into the model here, so from now on only the returned pointer may be
        // used. The model owns what it points to.
        CFactorSetStep* added = model_->AddFactorSetStepUnique(std::move(step));
        const bool acquired = i < m_pSelectionPage->m_chosenAcquired.size() && m_pSelectionPage->m_chosenAcquired[i];
        if (curve) {
            curve->AddAssociatedFactorStepUnique(added);
            if (acquired) MarkCurveFactor(curve->GetName(), true);
        } else if (allCurves) {
            for (int c = 0; c < model_->GetNumberOfFactorSetCurves(); ++c)
                model_->GetFactorSetCurve(c)->AddAssociatedFactorStepUnique(added);
        }
    }
    if (CCalibrationModule* module = Module())
        model_->UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), kEmpiricalMode);
}

// With a curve selected, the standard is only unlinked from that curve and stays in the model.
// Without one, and after the user agrees, it is taken out of each curve and then out of the model.
void CEmpiricalCalibration::OnDeleteStandard() {
    const int row = SelectedStandardRow();
    if (row < 0 || !model_) return;
    const std::u16string standard = U(standards_->item(row, kStandardColumn)->text());
    const std::u16string libraryName = U(standards_->item(row, kLibraryColumn)->text());
    const QTableWidgetItem* acq = standards_->item(row, kAcqTimeColumn);
    // A date in the cell stands for a measured shot. A missing item, an empty text or "No" means
    // there was none, and then no curve's factor is marked.
    const bool acquired = acq && !acq->text().isEmpty() && acq->text().compare(QStringLiteral("No"), Qt::CaseInsensitive) != 0;
    const std::u16string stepName = libraryName + u"\\" + standard;
    auto matches = [&](const CFactorSetStep* s) { return s && s->GetName() == stepName; };
    if (CFactorSetCurve* curve = GetSelectedCurve()) {
        for (int i = 0; i < curve->GetNumberOfAssociatedFactorSteps(); ++i)
            if (matches(curve->GetAssociatedFactorStep(i))) {
                curve->RemoveAssociatedFactorStepAt(i);
                if (acquired) MarkCurveFactor(curve->GetName(), true);
                break;
            }
    } else {
        if (context_.Ask(this,
                         u"As no Curves are selected, you are trying to delete\nthe standard from the Factory Set "
                         u"Procedure.This will also remove the Standard from ALL Curves.\n\nDo you want to continue?",
                         {}, gui::MB_YESNO) != gui::IDYES)
            return;
        // The curves are linked to steps owned by the model, so the links are removed before the
        // steps themselves. Both loops run from the end, so that a removal does not shift the
        // indexes still to be visited.
        for (int c = 0; c < model_->GetNumberOfFactorSetCurves(); ++c) {
            CFactorSetCurve* curve = model_->GetFactorSetCurve(c);
            for (int i = curve->GetNumberOfAssociatedFactorSteps() - 1; i >= 0; --i)
                if (matches(curve->GetAssociatedFactorStep(i))) {
                    curve->RemoveAssociatedFactorStepAt(i);
                    if (acquired) MarkCurveFactor(curve->GetName(), true);
                }
        }
        for (int i = model_->GetNumberOfFactorSetSteps() - 1; i >= 0; --i)
            if (matches(model_->GetFactorSetStep(i))) model_->RemoveStepAt(i);
    }
    standards_->removeRow(row);
    library_->Save();
    EnableControls();
}

// Prepares the curve page completely before showing it: the model and library it works on, the
// model's factors from the database and the curve to open with.
void CEmpiricalCalibration::OnCurveSettings() {
    TakeLinkedPages();
    if (!m_pCurvePage || !model_) return;
    std::u16string name;
    GetSelectedCurve(&name);
    // The row for all curves has no curve behind it, so the first curve is opened instead. If that
    // row is the only one, the name stays empty.
    if (AllCurvesSelected()) name = curves_->count() > 1 ? U(curves_->item(0)->text()) : std::u16string();
    m_pCurvePage->m_pProcedure = model_;
    m_pCurvePage->m_pLibrary = library_;
    m_pCurvePage->m_factors.clear();
    CEmpiricalFactor::GetFactors(model_->GetName(), Database(), m_pCurvePage->m_factors);
    m_pCurvePage->m_strCurve = name;
    m_pCurvePage->m_bCalculatedNotAccepted = false;
    // The three switches are taken from the first factor for the page as a whole. With no factors
    // the page keeps the settings it had.
    if (!m_pCurvePage->m_factors.empty() && m_pCurvePage->m_factors.front()) {
        const CEmpiricalFactor& first = *m_pCurvePage->m_factors.front();
        m_pCurvePage->m_bNormalise = first.m_normaliseToTotal;
        m_pCurvePage->m_bCompton = first.m_compton;
        m_pCurvePage->m_bZeroOffset = first.m_zeroOffset;
    }
    // Set before ShowPage, so that RefreshPage knows on return which page's result to look at.
    m_nPendingAction = kCurveAction;
    if (m_pContainer) m_pContainer->ShowPage(kCurvePage, true);
}

// Looks the step up in the whole model, also when the table is filtered by a curve. A row without
// a date item, or with "No" in it, gets the message and the page does not change.
void CEmpiricalCalibration::OnSpectrum() {
    const int row = SelectedStandardRow();
    if (row < 0 || !model_) return;
    const std::u16string stepName =
        U(standards_->item(row, kLibraryColumn)->text()) + u"\\" + U(standards_->item(row, kStandardColumn)->text());
    CFactorSetStep* step = model_->FindFactorSetStep(stepName, 1);
    EnableControls();
    const QTableWidgetItem* acq = standards_->item(row, kAcqTimeColumn);
    if (!step || !acq || acq->text().compare(QStringLiteral("No"), Qt::CaseInsensitive) == 0) {
        Message(u"No Spectrum exists for this standard.\n\nYou must first perform an acquisition on the standard.");
        return;
    }
    TakeLinkedPages();
    // The spectrum page draws from the step and the model in its showEvent, so both have to be
    // handed over before ShowPage.
    if (auto* spectrumPage = dynamic_cast<CCalSpectrumDlg*>(m_pSpectrumPage)) {
        spectrumPage->SetFactorSetStep(step);
        spectrumPage->SetFactorSetProcedure(model_);
    }
    if (m_pSpectrumPage && m_pContainer) m_pContainer->ShowPage(kSpectrumPage, true);
}

// A refused test time keeps the page open and leaves the unit unsaved. Otherwise the unit shown is
// written to the model and its factors, even if the user did not touch it.
void CEmpiricalCalibration::OnOK() {
    if (!SaveTestTime(m_strCurrentModel)) return;
    ApplyUnits();
    if (m_pContainer) m_pContainer->ShowPage(0, true);
}

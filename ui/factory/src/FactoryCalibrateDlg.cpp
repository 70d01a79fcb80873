// The factory calibration page and its factor-calculation worker.
#include "factory/FactoryCalibrateDlg.h"
#include "factory/FactoryCalibrationAccess.h"
#include "calc/CalculationModule.h"
#include "calc/CalculationStatus.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShot.h"
#include "calc/FactorSetProcedure.h"
#include "common/PumpMessages.h"
#include "pages/K73Button.h"
#include "pages/PageText.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "pages/SystemAccess.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>



namespace {

// The worker's block: made by the page, owned and freed by the worker.
struct CalcFactorsParams {
    // Not owned: the procedure comes from the calibration module. The page's destructor waits for
    // the worker, so that the pointer is not used after the page has gone.
    CFactorSetProcedure* procedure = nullptr;
    std::u16string methodPath;
    // Made for this run alone, so the worker does not share the engine's live calculation. It is
    // freed together with the block.
    std::unique_ptr<CCalculationModule> calculation;
    int mode = 0;
    int iterations = 0;
    bool factorSet = true;
    bool debugInformation = false;
    bool iterationFlag = false;
};

plat::DWORD CalcFactorsThreadProc(void* argument) {
    // Taking ownership at once frees the block on each way out of the function.
    std::unique_ptr<CalcFactorsParams> block(static_cast<CalcFactorsParams*>(argument));
    const std::u16string path = block->methodPath;
    const bool ok = block->procedure->CalcFactors(block->calculation.get(), path, block->mode, block->mode != 15,
                                                  block->iterations, block->factorSet, block->debugInformation,
                                                  block->iterationFlag);
    // The exit code is the whole result: OnCalcTimer takes 0 as failed or aborted and looks for
    // the reason elsewhere.
    return ok ? 1 : 0;
}

}  // namespace

// The worker's status events wait here for the window thread, which alone reads the page.
struct CFactoryCalibrateDlg::ProgressMailbox {
    // Guards the event queue, which the worker fills and the window thread empties.
    std::mutex lock;
    std::deque<CalculationStatusEvent> events;
    // Set to null by the page's destructor. The mailbox is shared, so a call that is still queued
    // finds it alive and sees that the page has gone.
    CFactoryCalibrateDlg* page = nullptr;
};

namespace {

void Apply(CK73Button* button, const faccal::ButtonLook& look) {
    button->setText(Q(look.caption));
    button->SetNormalColors(look.normal[0], look.normal[1], look.normal[2]);
    button->SetActiveColors(look.active[0], look.active[1], look.active[2]);
    button->update();
}

// Blocks the window thread for the whole time, so no clicks or status events are handled during
// the pause.
void Wait300ms() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QApplication::restoreOverrideCursor();
}

}  // namespace

CFactoryCalibrateDlg::CFactoryCalibrateDlg(const PageContext& context, QWidget* parent)
    : tWndEventHelper<CSetupBaseFormView>(kTemplateId, 0, 0, parent), context_(context),
      mailbox_(std::make_shared<ProgressMailbox>()) {
    mailbox_->page = this;
    Build();
}

// Creates the controls and connects them. Texts given here to the measuring, factor and recovery
// buttons are provisional, as Apply later replaces them with a caption and colours that fit the
// state.
void CFactoryCalibrateDlg::Build() {
    // The handler is a pointer to a member function, captured by value, so one connection form
    // serves all the buttons.
    auto button = [this](int id, const QString& text, void (CFactoryCalibrateDlg::*handler)()) {
        auto* b = new CK73Button(this);
        plat::gui::SetControlId(b, id);
        b->setText(text);
        b->SetMultiLine(true);
        connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    auto label = [this](int id, const QString& text) {
        auto* l = new QLabel(text, this);
        if (id) plat::gui::SetControlId(l, id);
        return l;
    };
    auto check = [this](int id, const QString& text) {
        auto* c = new QCheckBox(text, this);
        plat::gui::SetControlId(c, id);
        return c;
    };
    auto progress = [this](int id) {
        auto* p = new QProgressBar(this);
        plat::gui::SetControlId(p, id);
        p->setTextVisible(false);
        p->setRange(0, 100);
        p->setValue(0);
        return p;
    };

    auto* standards = new QGroupBox(QStringLiteral("Калибр-ть стандарт"), this);
    auto* left = new QGridLayout(standards);
    left->setSpacing(3);
    modeCaption_ = new QLineEdit(this);
    plat::gui::SetControlId(modeCaption_, kModeCaption);
    modeCaption_->setReadOnly(true);
    left->addWidget(modeCaption_, 0, 0, 1, 2);
    left->addWidget(label(0, QStringLiteral("Остаток")), 1, 0);
    left->addWidget(label(0, QStringLiteral("Завершен")), 1, 1);
    remaining_ = new QListWidget(this);
    plat::gui::SetControlId(remaining_, kRemaining);
    done_ = new QListWidget(this);
    plat::gui::SetControlId(done_, kDone);
    left->addWidget(remaining_, 2, 0);
    left->addWidget(done_, 2, 1);
    // This signal also fires when code changes the row or clears the list, which is why
    // RefillStepLists blocks it.
    connect(remaining_, &QListWidget::currentRowChanged, this, [this](int) { OnRemainingSelChange(); });
    connect(done_, &QListWidget::currentRowChanged, this, [this](int) { OnDoneSelChange(); });
    auto* details = new QGridLayout;
    details->addWidget(label(0, QStringLiteral("Стандарт")), 0, 0);
    standardName_ = label(kStandardName, QStringLiteral("Назв.стандарта"));
    details->addWidget(standardName_, 0, 1);
    details->addWidget(label(0, QStringLiteral("Тип")), 1, 0);
    standardType_ = label(kStandardType, QStringLiteral("Тип стандарта"));
    details->addWidget(standardType_, 1, 1);
    details->setColumnStretch(1, 1);
    left->addLayout(details, 3, 0, 1, 2);
    measureOne_ = button(kMeasureOne, QStringLiteral("Анализ одним лучом"), &CFactoryCalibrateDlg::OnMeasureOneBeam);
    measureAll_ = button(kMeasureAll, QStringLiteral("Анализ всеми лучами"), &CFactoryCalibrateDlg::OnMeasureAllBeams);
    left->addWidget(measureOne_, 4, 0);
    left->addWidget(measureAll_, 4, 1);
    acquireProgress_ = progress(kAcquireProgress);
    left->addWidget(acquireProgress_, 5, 0, 1, 2);
    acquireStatus_ = label(kAcquireStatus, QStringLiteral("Статус"));
    statusLine_ = label(kStatusLine, QString());
    left->addWidget(acquireStatus_, 6, 0, 1, 2);
    left->addWidget(statusLine_, 7, 0, 1, 2);
    delete_ = button(kDelete, QStringLiteral("Удалить"), &CFactoryCalibrateDlg::OnDeleteShots);
    deleteAll_ = button(kDeleteAll, QStringLiteral("Удалить все"), &CFactoryCalibrateDlg::OnDeleteAllShots);
    left->addWidget(delete_, 8, 0);
    left->addWidget(deleteAll_, 8, 1);
    left->setRowStretch(2, 1);

    auto* factory = new QGroupBox(QStringLiteral("Завод.настройки"), this);
    auto* right = new QVBoxLayout(factory);
    right->setSpacing(3);
    setFactors_ = button(kSetFactors, QStringLiteral("Задать факторы"), &CFactoryCalibrateDlg::OnSetFactors);
    recovery_ = button(kRecovery, QStringLiteral("Режим восстановления"), &CFactoryCalibrateDlg::OnRecoveryMode);
    right->addWidget(setFactors_);
    calcProgress_ = progress(kCalcProgress);
    right->addWidget(calcProgress_);
    calcStatus_ = label(kCalcStatus, QString());
    calcStatus_->setWordWrap(true);
    // Room for a progress line wrapped once, so the rows below do not move while it runs.
    calcStatus_->setMinimumHeight(2 * calcStatus_->fontMetrics().lineSpacing());
    right->addWidget(calcStatus_);
    skipFactorSet_ = check(kSkipFactorSet, QStringLiteral("Пропустить FS"));
    debugOutput_ = check(kDebugOutput, QStringLiteral("Выходные данные отладки"));
    debugInfo_ = check(kDebugInfo, QStringLiteral("Отладоч. Инфо."));
    iterationFlag_ = check(kIterationFlag, QStringLiteral("К-во итераций"));
    for (QCheckBox* c : {skipFactorSet_, debugOutput_, debugInfo_, iterationFlag_}) right->addWidget(c);
    // The count beside its caption: the column has no room for another row on a small screen.
    auto* iterationRow = new QHBoxLayout;
    iterationRow->addWidget(label(0, QStringLiteral("# of iterations:")));
    iterations_ = new QComboBox(this);
    plat::gui::SetControlId(iterations_, kIterations);
    iterationRow->addWidget(iterations_, 1);
    right->addLayout(iterationRow);
    right->addWidget(label(0, QStringLiteral("Выбрать установ. фактор:")));
    selection_ = new QComboBox(this);
    plat::gui::SetControlId(selection_, kFactorSetSelection);
    right->addWidget(selection_);
    right->addStretch(1);
    right->addWidget(recovery_);
    back_ = button(kBack, QStringLiteral("Назад"), &CFactoryCalibrateDlg::OnBack);
    right->addWidget(back_);

    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->addWidget(standards, 2);
    page->addWidget(factory, 1);

    ApplySetupFonts();
    timer_ = new QTimer(this);
    // The timer polls for the end of the worker twice a second. It runs only while a calculation
    // does.
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &CFactoryCalibrateDlg::OnCalcTimer);
    UpdateAcquireButtons();
    Apply(recovery_, faccal::RecoveryLook(context_));
}

// The order matters: first cut the mailbox off from the page, then end the worker, then drop the
// status sink that the worker was calling. A measurement in progress is stopped as well.
CFactoryCalibrateDlg::~CFactoryCalibrateDlg() {
    mailbox_->page = nullptr;
    // The worker holds the procedure: it ends before the page (and the module) can go.
    if (worker_) {
        // The abort request comes first because the wait below has no limit and would otherwise
        // last for the full calculation.
        if (running_) running_->AbortCalcFactors();
        plat::WaitForSingleObject(worker_, plat::INFINITE);
        plat::CloseHandle(worker_);
        worker_ = nullptr;
        if (running_) running_->m_statusSink = nullptr;
    }
    if (acquiring_)
        if (QelEngine* engine = Engine()) engine->StopCalibration();
}

void CFactoryCalibrateDlg::Message(const std::u16string& text, const std::u16string& caption) {
    context_.Ask(this, text, caption, plat::gui::MB_OK);
}

bool CFactoryCalibrateDlg::Ask(const std::u16string& text) {
    // Anything but a clear yes counts as no, including a closed box.
    return context_.Ask(this, text, {}, plat::gui::MB_YESNO) == plat::gui::IDYES;
}

CCalibrationModule* CFactoryCalibrateDlg::Module() const { return context_.FactoryCalibrationModule(); }

// The first visit fills the combos and subscribes to status events; repeating that would add the
// entries again. Each visit then selects the factory mode, looks up its procedures and rebuilds
// the step lists.
bool CFactoryCalibrateDlg::EnterPage() {
    if (firstEntry_) {
        firstEntry_ = false;
        acquiring_ = false;
        UpdateAcquireButtons();
        calculating_ = false;
        UpdateSetFactorsButton();
        SubscribeEvent(context_.eventHub, kSystemStatusEventId);
        for (const char* entry : {"Def", "1", "2", "3", "4", "5", "6", "7"}) iterations_->addItem(QString::fromLatin1(entry));
        for (int id : {780, 781, 782, 783}) selection_->addItem(Q(context_.String(id)));
        selection_->setCurrentIndex(0);
    }
    iterations_->setCurrentIndex(0);
    skipConsistency_ = false;
    mode_ = faccal::FactoryMode();
    // The mode becomes current with the method active in it.
    if (context_.modeManager) context_.modeManager->SetCurrentMode(mode_, -1);
    QelPtr<QelMode> mode;
    if (!context_.modeManager || plat::Failed(context_.modeManager->GetMode(mode.Out(), mode_))) mode.Reset();
    modeCaption_->setText(mode ? Q(mode->GetCaption()) : QString());
    // Decides whether the factor-set procedure takes part at all: its steps in the lists, its
    // shots and the button that calculates factors.
    factorSet_ = mode && mode->GetModeValue(keys::ModeFactorSetCalibration) != 0;
    setFactors_->setEnabled(factorSet_);
    // A worker that is still running keeps its state, since OnCalcTimer resets it when the thread
    // ends.
    if (!factorSet_ && !worker_) {
        calculating_ = false;
        UpdateSetFactorsButton();
    }
    CCalibrationModule* module = Module();
    pure_ = module ? faccal::PureProcedureOf(*module, mode_) : nullptr;
    factorSetProcedure_ = module && factorSet_ ? faccal::FactorSetProcedureOf(*module, mode_) : nullptr;
    // Comes before the lists are filled, because a step is sorted into "remaining" or "done" by
    // the shots it holds.
    UpdateShots();
    RefillStepLists();
    stepIndex_ = repeatIndex_ = repeatCount_ = 0;
    return true;
}

// The two buttons start a measurement and also stop it, so their look follows acquiring_.
void CFactoryCalibrateDlg::UpdateAcquireButtons() {
    Apply(measureOne_, faccal::AcquireLook(context_, acquiring_, false));
    Apply(measureAll_, faccal::AcquireLook(context_, acquiring_, true));
}

void CFactoryCalibrateDlg::UpdateSetFactorsButton() { Apply(setFactors_, faccal::SetFactorsLook(context_, calculating_)); }

// Hands the library's shots to the steps of both procedures. Call it after the library changes and
// before RefillStepLists, or the lists show the old state.
void CFactoryCalibrateDlg::UpdateShots() {
    CCalibrationModule* module = Module();
    if (!module) return;
    const CCalibrationShotLibrary& shots = *module->GetCalibrationShotLibrary();
    if (pure_) pure_->UpdateShotsFromCalibrationShotLibrary(shots, mode_);
    if (factorSet_ && factorSetProcedure_) factorSetProcedure_->UpdateShotsFromCalibrationShotLibrary(shots, mode_);
}

// Adds a line for each step to one of the two lists. Row positions are turned back into steps by
// counting, so the step order must stay as StepsOf gives it, with the pure procedure filled before
// the factor-set one.
void CFactoryCalibrateDlg::FillSteps(CCalibrationProcedure* procedure, bool pure) {
    if (!procedure) return;
    const bool beam2 = context_.system && context_.system->IsBeamEnabled(mode_, 2);
    for (CCalibrationStep* step : faccal::StepsOf(procedure)) {
        std::u16string text;
        // A factor-set step reads like "Name (B1-FactorSet)". A pure step named "basemixture", in
        // upper or lower case, shows its type instead: "BMix-Type (B1-Pure)".
        if (!pure)
            text = plat::Format(u"%s (B%i-FactorSet)", step->GetName().c_str(), step->m_beamNumber);
        else if (plat::ToLower(step->GetName()) == u"basemixture")
            text = plat::Format(u"BMix-%s (B%i-Pure)", step->m_type.c_str(), step->m_beamNumber);
        else
            text = plat::Format(u"%s (B%i-Pure)", step->GetName().c_str(), step->m_beamNumber);
        if (!beam2 && step->m_beamNumber == 2) text += u" " + context_.String(577);
        // A pure step counts as done with its first shot, while a factor-set step needs
        // HasAllCalibrationShot to agree.
        const bool measured = pure ? step->HasCalibrationShot(0) : step->HasAllCalibrationShot();
        (measured ? done_ : remaining_)->addItem(Q(text));
        // These counts mark the border between pure and factor-set rows in each list, and the
        // selection and delete handlers depend on them.
        if (pure) ++(measured ? donePure_ : remainingPure_);
    }
}

void CFactoryCalibrateDlg::RefillStepLists() {
    {
        // Clearing and filling would otherwise call the selection handlers while the lists and the
        // counts disagree. Both handlers are called once by hand after the block.
        const QSignalBlocker a(remaining_), b(done_);
        remaining_->clear();
        done_->clear();
        remainingPure_ = donePure_ = 0;
        FillSteps(pure_, true);
        if (factorSet_) FillSteps(factorSetProcedure_, false);
        if (remaining_->count() > 0) remaining_->setCurrentRow(0);
    }
    OnDoneSelChange();
    OnRemainingSelChange();
}

// Turns the selected row into a step and prepares the two queues that the measuring buttons use.
// With three remaining pure steps, row 1 is a pure step and row 4 is factor-set step 4 - 3 = 1.
void CFactoryCalibrateDlg::OnRemainingSelChange() {
    const int index = remaining_->currentRow();
    currentStep_ = nullptr;
    oneBeam_.clear();
    allBeams_.clear();
    if (index < 0) {
        // With nothing left to measure the buttons stay enabled only during a measurement, where
        // they serve to stop it.
        measureOne_->setEnabled(acquiring_);
        measureAll_->setEnabled(acquiring_);
    } else {
        measureOne_->setEnabled(true);
        measureAll_->setEnabled(true);
        if (index < remainingPure_)
            currentStep_ = faccal::NthStepWithoutShot(pure_, index);
        else
            currentStep_ = faccal::NthStepWithoutShot(factorSetProcedure_, index - remainingPure_);
        if (currentStep_) {
            CCalibrationProcedure* owner = index < remainingPure_ ? pure_ : factorSetProcedure_;
            // The one-beam queue holds just the selected step. The other starts with the same step
            // and adds those of the same procedure that differ in exposure.
            oneBeam_ = {currentStep_};
            allBeams_ = {currentStep_};
            for (CCalibrationStep* other : faccal::StepsWithDifferentExposures(owner, currentStep_))
                allBeams_.push_back(other);
        }
    }
    ShowStepDetails();
}

void CFactoryCalibrateDlg::ShowStepDetails() {
    // During a measurement the progress bar and status line belong to the running step, so a
    // change of selection must not clear them.
    if (acquiring_) return;
    standardType_->clear();
    standardName_->clear();
    acquireStatus_->clear();
    acquireProgress_->setValue(0);
    if (!currentStep_) return;
    standardType_->setText(Q(currentStep_->m_type));
    standardName_->setText(Q(currentStep_->GetName()));
    // Each step takes 100 units of the bar, so two beams give a range of 0 to 200.
    acquireProgress_->setRange(0, 100 * static_cast<int>(allBeams_.size()));
    std::vector<int> beams;
    for (const CCalibrationStep* step : allBeams_) beams.push_back(step->m_beamNumber);
    acquireStatus_->setText(Q(faccal::BeamSummary(beams)));
    statusLine_->setText(QStringLiteral(" "));
}

void CFactoryCalibrateDlg::OnDoneSelChange() { delete_->setEnabled(done_->currentRow() >= 0); }

void CFactoryCalibrateDlg::OnMeasureOneBeam() { Measure(oneBeam_); }
void CFactoryCalibrateDlg::OnMeasureAllBeams() { Measure(allBeams_); }

// Starts the queue, or stops the measurement when one is running, whichever of the two buttons was
// pressed.
void CFactoryCalibrateDlg::Measure(const std::vector<CCalibrationStep*>& queue) {
    if (acquiring_) {
        StopAcquisition();
        return;
    }
    if (queue.empty()) return;
    // A copy is needed because RefillStepLists rebuilds oneBeam_ and allBeams_ between steps,
    // which would change the queue halfway through.
    queue_ = queue;
    stepIndex_ = repeatIndex_ = 0;
    repeatCount_ = queue_.front()->m_shotCount;
    acquireProgress_->setRange(0, 100 * static_cast<int>(queue_.size()));
    acquireProgress_->setValue(0);
    AcquireCurrentStep();
}

// Starts one shot of the step at stepIndex_. The queue must not be empty and the index must lie
// inside it; Measure and HandleStatus check this before calling.
void CFactoryCalibrateDlg::AcquireCurrentStep() {
    if (!context_.system || !context_.system->IsStandardized()) {
        Message(context_.String(578));
        return;
    }
    // The user's permission to skip the check holds for one start. It is used here and withdrawn
    // on the next line, so the shot after it is checked again.
    faccal::SetConsistencyCheck(context_, !skipConsistency_);
    skipConsistency_ = false;
    CCalibrationStep* step = queue_[static_cast<std::size_t>(stepIndex_)];
    if (CCalibrationModule* module = Module()) module->SetCurrentStepForCalibration(step, repeatIndex_, step->m_timeType);
    // Raised before the start, so that a status handled during that call already finds a
    // measurement in progress.
    acquiring_ = true;
    UpdateAcquireButtons();
    if (plat::Failed(faccal::StartCalibration(context_))) {
        // Nothing is measuring: the buttons say so rather than wait for an end that never comes.
        acquiring_ = false;
        UpdateAcquireButtons();
        return;
    }
    acquireStatus_->setText(Q(faccal::AcquireStatusLine(context_, stepIndex_, static_cast<int>(queue_.size()),
                                                        repeatIndex_, repeatCount_)));
}

void CFactoryCalibrateDlg::StopAcquisition() {
    if (QelEngine* engine = Engine()) engine->StopCalibration();
    acquiring_ = false;
    UpdateAcquireButtons();
}

void CFactoryCalibrateDlg::SetAcquireProgress(int percent) {
    acquireProgress_->setValue(faccal::AcquireProgress(stepIndex_, repeatIndex_, repeatCount_, percent));
}

// Events of another type are ignored.
void CFactoryCalibrateDlg::OnSystemStatus(QelObject* event) {
    auto* status = dynamic_cast<QelSystemStatusEvent*>(event);
    if (!status) return;
    HandleStatus(status->GetKind(), status->GetStatusWord(), status->GetProgress());
}

// Drives the measurement from one shot to the next. A stop ends it, and a completed shot moves the
// indexes on and starts the next one until the queue is used up. Kinds other than 1 change
// nothing.
void CFactoryCalibrateDlg::HandleStatus(int kind, unsigned word, int progress) {
    const faccal::StatusReaction r = faccal::ReactToStatus(kind, word, acquiring_);
    if (kind != 1) return;
    statusLine_->setText(QStringLiteral(" "));
    if (r.showProgress) SetAcquireProgress(progress);
    if (r.stopped) {
        StopAcquisition();
        if (faccal::HadInconsistentSpectrum(context_)) {
            Message(context_.String(581));
            // A yes affects the next start only, which the user has to make; nothing is measured
            // again from here.
            if (Ask(context_.String(582))) skipConsistency_ = true;
        }
        return;
    }
    if (!r.completed) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The library is saved after each completed shot, so a later stop does not cost the earlier
    // ones.
    if (CCalibrationModule* module = Module()) module->GetCalibrationShotLibrary()->Save();
    QApplication::restoreOverrideCursor();
    // With three shots to a step, repeatIndex_ goes from 0 to 1 and 2. The third completion moves
    // on to the next step and sets it back to 0.
    if (++repeatIndex_ >= repeatCount_) {
        ++stepIndex_;
        repeatIndex_ = 0;
    }
    // Covers both another shot of the same step and the first shot of the next one, so the count
    // is read again in either case.
    if (stepIndex_ < static_cast<int>(queue_.size())) {
        repeatCount_ = queue_[static_cast<std::size_t>(stepIndex_)]->m_shotCount;
        UpdateShots();
        RefillStepLists();
        Wait300ms();
        AcquireCurrentStep();
        return;
    }
    queue_.clear();
    // Must come before RefillStepLists: while acquiring_ is set, ShowStepDetails returns early and
    // the details would keep showing the finished step.
    StopAcquisition();
    UpdateShots();
    RefillStepLists();
}

// Returns false only when the copy could not be written, which tells the caller to stop. A null
// shot or a missing module leaves nothing to delete and counts as success.
bool CFactoryCalibrateDlg::DeleteShot(const CCalibrationShot* shot, bool save) {
    CCalibrationModule* module = Module();
    if (!shot || !module) return true;
    const std::u16string folder = context_.DataPath(u"Export\\CalShots");
    // The shot goes only once its copy is written.
    if (!faccal::ExportShot(folder, *shot)) {
        Message(plat::Format(context_.String(kShotKeptString).c_str(), shot->GetName().c_str(), folder.c_str()));
        return false;
    }
    module->GetCalibrationShotLibrary()->RemoveCalibrationShot(shot);
    // Lets a caller remove several shots and save the library once, with the last of them.
    if (save) {
        module->GetCalibrationShotLibrary()->Save();
        UpdateShots();
    }
    return true;
}

void CFactoryCalibrateDlg::DeleteStepShots(CCalibrationStep* step, bool save) {
    if (!step) return;
    // Taken first: removing a shot changes what the step's indexes give.
    std::vector<const CCalibrationShot*> shots;
    for (int i = 0; i < step->GetNumberOfCalibrationShots(); ++i)
        if (const CCalibrationShot* shot = step->GetCalibrationShot(i)) shots.push_back(shot);
    // The save flag is passed on with the last shot only: of three shots, the one at index 2
    // triggers it. The first failed export ends the loop and leaves the remaining shots in the
    // library.
    for (std::size_t i = 0; i < shots.size(); ++i)
        if (!DeleteShot(shots[i], save && i + 1 == shots.size())) break;
}

void CFactoryCalibrateDlg::OnDeleteShots() {
    const int index = done_->currentRow();
    if (index < 0) return;
    // Rows below donePure_ are pure steps. With two of them, row 3 is the factor-set step number 3
    // - 2 = 1 among those that have shots.
    CCalibrationStep* step = index < donePure_ ? faccal::NthStepWithShot(pure_, index)
                                               : faccal::NthStepWithShot(factorSetProcedure_, index - donePure_);
    DeleteStepShots(step, true);
    UpdateShots();
    RefillStepLists();
}

void CFactoryCalibrateDlg::OnDeleteAllShots() {
    // Two questions must both be answered with yes; a no to the first skips the second.
    if (!Ask(context_.String(584)) || !Ask(context_.String(585))) return;
    for (CCalibrationProcedure* procedure : {pure_, factorSet_ ? static_cast<CCalibrationProcedure*>(factorSetProcedure_) : nullptr}) {
        if (!procedure) continue;
        // The steps are collected up front, so deleting shots does not disturb the loop over them.
        const std::vector<CCalibrationStep*> steps = faccal::StepsOf(procedure);
        for (std::size_t i = 0; i < steps.size(); ++i) DeleteStepShots(steps[i], i + 1 == steps.size());
    }
    UpdateShots();
    RefillStepLists();
}

// Recreates the files of the mode on the window thread, with the page disabled for that time. A
// code of 0 means success; any other value is shown in a message next to the method's file name.
void CFactoryCalibrateDlg::OnRecoveryMode() {
    calcProgress_->setValue(0);
    calcStatus_->clear();
    setEnabled(false);
    QelPtr<QelMode> mode;
    if (context_.modeManager && plat::Succeeded(context_.modeManager->GetMode(mode.Out(), mode_)) && mode)
        if (QelEngine* engine = Engine()) {
            const int code = CCalibrationModule::RecreateEntireMode(mode_, true, true, true);
            if (code != 0)
                Message(plat::Format(context_.String(589).c_str(), engine->GetMethodFileName(mode.Get()).c_str(), code));
            else
                calcStatus_->setText(Q(context_.String(kRecoveredString)));
        }
    setEnabled(true);
}

void CFactoryCalibrateDlg::OnBack() {
    if (m_pContainer) m_pContainer->ShowPage(kSetupPage, true);
}

int CFactoryCalibrateDlg::GetIterationCount() const { return faccal::IterationCount(iterations_->currentIndex(), mode_); }

// Starts the calculation, or aborts it when one is running. The abort waits for the worker to end,
// so on return the button can start a new run.
void CFactoryCalibrateDlg::OnSetFactors() {
    if (calculating_) {
        // The flag is raised before the thread exists. A click handled in between, for example
        // while a message is open, has nothing to abort.
        if (!worker_) return;
        if (running_) running_->AbortCalcFactors();
        // Pumping messages keeps the window alive and lets queued progress through. OnCalcTimer is
        // called directly and clears worker_ once the thread has ended, which ends this loop.
        while (worker_) {
            PumpMessagesFor(100);
            OnCalcTimer();
        }
        calculating_ = false;
        UpdateSetFactorsButton();
        return;
    }
    calcStatus_->setText(QStringLiteral(" "));
    calculating_ = true;
    UpdateSetFactorsButton();
    StartFactorCalculation();
}

// Ends a start that did not get as far as the worker. It removes exactly one wait cursor, so it
// may be called only while the one set in StartFactorCalculation is in place.
void CFactoryCalibrateDlg::EndCalculation(bool) {
    QApplication::restoreOverrideCursor();
    calculating_ = false;
    UpdateSetFactorsButton();
}

// Checks and loads what the calculation needs on the window thread, copies the page's choices into
// a block and hands it to the worker. Progress comes back through the mailbox, and the end is
// noticed by OnCalcTimer.
void CFactoryCalibrateDlg::StartFactorCalculation() {
    if (worker_) {
        Message(context_.String(590));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CCalibrationModule* module = Module();
    factorSetProcedure_ = module ? faccal::FactorSetProcedureOf(*module, mode_) : nullptr;
    if (!factorSetProcedure_) {
        Message(context_.String(592));
        EndCalculation(true);
        return;
    }
    // The library's shots must be in the steps before the copies below are taken from them.
    UpdateShots();
    QelPtr<QelMode> mode;
    if (!context_.modeManager || plat::Failed(context_.modeManager->GetMode(mode.Out(), mode_))) mode.Reset();
    // The worker gets plain values here, so that it never has to read a control of the page.
    auto block = std::make_unique<CalcFactorsParams>();
    block->procedure = factorSetProcedure_;
    QelEngine* engine = Engine();
    block->methodPath = engine && mode ? engine->GetMethodFileName(mode.Get()) : std::u16string();
    block->calculation = std::make_unique<CCalculationModule>();
    block->mode = mode_;
    block->iterations = GetIterationCount();
    block->factorSet = !skipFactorSet_->isChecked();
    block->debugInformation = debugInfo_->isChecked();
    block->iterationFlag = iterationFlag_->isChecked();
    // These three go into the procedure itself and must be set before the thread starts.
    factorSetProcedure_->m_debugOutput = debugOutput_->isChecked();
    factorSetProcedure_->m_debugOutputFolder = plat::NativePath(context_.DataPath(u"CalibrationSummary"));
    factorSetProcedure_->m_factorSetSelection = selection_->currentIndex();
    // The worker reads copies of the pure shots: the steps may change while it runs.
    std::vector<const CCalibrationStep*> pureSteps;
    for (CCalibrationStep* step : faccal::StepsOf(pure_)) pureSteps.push_back(step);
    factorSetProcedure_->SetPureStepShots(CFactorSetProcedure::PureStepShotsOf(pureSteps));
    // The shots of the factor-set steps are passed over in the same way, after the pure ones.
    std::vector<const CCalibrationStep*> standards;
    for (int i = 0; i < factorSetProcedure_->GetNumberOfFactorSetSteps(); ++i)
        standards.push_back(factorSetProcedure_->GetFactorSetStep(i));
    factorSetProcedure_->SetFactorSetStepShots(CFactorSetProcedure::PureStepShotsOf(standards));
    ReportError(0, plat::Format(u"FactorSetSelection = %d, mode = %d", selection_->currentIndex(), mode_).c_str(), 3,
                nullptr, 0);
    // Returns 0 when the mode is loaded, 1 when there is no method file or mode, and 2 when
    // loading failed. The code appears in the message if the second attempt fails too.
    auto load = [&]() -> int {
        if (block->methodPath.empty() || !mode) return 1;
        block->calculation->SetSettingsFile(plat::ToUtf8(block->methodPath));
        block->calculation->SetShippedBalance(CCalculationModule::ShippedBalanceOf(mode_));
        return block->calculation->LoadMode(mode.Get(), true, false, true) ? 0 : 2;
    };
    int code = load();
    // One failed load leads to the mode being recreated and a single retry. Without a mode there
    // is nothing to recreate.
    if (code != 0 && mode) {
        CCalibrationModule::RecreateEntireMode(mode_, true, true, true);
        code = load();
    }
    if (code != 0) {
        Message(plat::Format(context_.String(589).c_str(), block->methodPath.c_str(), code));
        EndCalculation(true);
        return;
    }
    // One beam configuration with calculated factors is enough to ask before they are replaced.
    bool redo = false;
    for (int b = 0; b < block->calculation->GetNumberOfBeamConfig(); ++b)
        redo = redo || block->calculation->GetFactorSetStatus(b) == CCalculationModule::kFactorSetCalculated;
    if (redo) {
        // The wait cursor is lifted for the question and set again afterwards, so the later
        // restore, here or in EndCalculation, still finds one to remove.
        QApplication::restoreOverrideCursor();
        const bool yes = Ask(u"Please confirm that you wish to redo factors for this mode.");
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!yes) {
            EndCalculation(true);
            return;
        }
    }
    // OnCalcTimer judges the run by this text, so an error from an earlier run must not remain.
    errorText_.clear();
    // Kept apart from factorSetProcedure_, which EnterPage may set anew or to null while the
    // worker is still busy with this one.
    running_ = factorSetProcedure_;
    {
        std::lock_guard lock(mailbox_->lock);
        // Removes events left from an earlier run, which would otherwise show as progress of this
        // one.
        mailbox_->events.clear();
    }
    // Runs on the worker's thread. It captures the shared mailbox and not the page, so it touches
    // no control and the mailbox lives as long as the sink does.
    running_->m_statusSink = [box = mailbox_](const CalculationStatusEvent& event) {
        {
            // The lock covers only the push and is released before the window thread is called,
            // since DrainProgress takes the same lock.
            std::lock_guard lock(box->lock);
            box->events.push_back(event);
        }
        // The sink must not wait for the window thread: the destructor blocks that thread until
        // the worker ends, and each would wait for the other.
        plat::gui::RunOnGuiThread(
            [box] {
                if (box->page) box->page->DrainProgress();
            },
            false);
    };
    // Ownership passes to the thread with this pointer. If the thread is not created nobody takes
    // it over, so it is deleted below.
    CalcFactorsParams* owned = block.release();
    worker_ = plat::CreateThread(&CalcFactorsThreadProc, owned);
    if (!worker_) {
        delete owned;
        running_ = nullptr;
        Message(context_.String(kNotStartedString));
        EndCalculation(true);
        return;
    }
    // The platform's threads start at once; the priority follows straight away.
    plat::SetThreadPriority(worker_, plat::THREAD_PRIORITY_BELOW_NORMAL);
    timer_->start();
    QApplication::restoreOverrideCursor();
}

// Called by the timer and by the abort loop in OnSetFactors. The first call that finds the thread
// ended does the closing work; later ones return at once because worker_ is null.
void CFactoryCalibrateDlg::OnCalcTimer() {
    if (!worker_) return;
    plat::DWORD code = 0;
    if (!plat::GetExitCodeThread(worker_, &code) || code == plat::STILL_ACTIVE) return;
    plat::CloseHandle(worker_);
    worker_ = nullptr;
    timer_->stop();
    // The worker's last events may still be waiting: the end is judged after them.
    DrainProgress();
    CFactorSetProcedure* procedure = running_;
    running_ = nullptr;
    if (procedure) procedure->m_statusSink = nullptr;
    // Sent only when the engine is working in this mode, and regardless of whether the calculation
    // succeeded.
    if (QelEngine* engine = Engine(); engine && engine->GetActiveModeId() == mode_) SendModeRefresh();
    // An error reported by a progress event takes precedence; the procedure's own text is used
    // when none came.
    if (code == 0 && errorText_.empty() && procedure) errorText_ = procedure->GetCalcFactorsError();
    // An abort by the user also ends with code 0, but it is no failure to report, so it gets
    // neither the status text nor a message.
    if (code == 0 && errorText_ != CFactorSetProcedure::kUserAborted) {
        calcStatus_->setText(Q(u" " + context_.String(588)));
        Message(errorText_.empty() ? context_.String(kCalculationFailedString) : errorText_);
    }
    calculating_ = false;
    UpdateSetFactorsButton();
}

// A refresh that cannot be created is dropped without a message.
void CFactoryCalibrateDlg::SendModeRefresh() {
    QelPtr<QelModeRefreshMessage> message;
    if (plat::Failed(CreateModeRefreshMessage(message.Out())) || !message) return;
    message->SetModeId(mode_);
    faccal::SendMessage(context_, message.Get());
}

void CFactoryCalibrateDlg::DrainProgress() {
    std::deque<CalculationStatusEvent> events;
    {
        std::lock_guard lock(mailbox_->lock);
        // Swapping empties the queue in one step, so the lock is held briefly and the events are
        // shown without it. The worker can go on adding new ones meanwhile.
        events.swap(mailbox_->events);
    }
    for (const CalculationStatusEvent& event : events) OnCalcProgress(event);
}

void CFactoryCalibrateDlg::OnCalcProgress(const CalculationStatusEvent& event) {
    calcProgress_->setValue(event.GetProgress());
    // Draws the bar at once, so that each step shows even when several events are handled in a
    // row.
    calcProgress_->repaint();
    // An event without properties carries the percentage alone, and the last status text stays in
    // place.
    if (!event.GetProperties()) return;
    // A plain text is shown as it is and takes precedence over the status object, which is then
    // not looked at.
    if (const std::u16string* text = event.GetEventPropertyString(CalculationStatusEvent::kProgressString)) {
        calcStatus_->setText(Q(*text));
        return;
    }
    const CalcFactorsStatus* status = event.GetEventPropertyObject(CalculationStatusEvent::kCalcFactorsStatus);
    if (!status) return;
    calcStatus_->setText(Q(u" " + status->GetIterationText() + u" " +
                           plat::Format(u"Standard=%s  Beam=%s  iter=%s", status->GetStandardText().c_str(),
                                        status->GetBeamText().c_str(), status->GetIterationText().c_str())));
    // Kept for OnCalcTimer, which shows it when the run ends. A later error replaces an earlier
    // one, while an event without an error leaves it standing.
    if (!status->GetErrorText().empty()) errorText_ = status->GetErrorText();
}

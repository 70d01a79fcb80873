// The fingerprint page.
#include "libraries/FingerprintMgr.h"
#include "calc/CalculationModule.h"
#include "common/Elements.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMessages.h"
#include "libraries/FingerprintMode.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "pages/ElementSelection.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "pages/SetupContainer.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cstdio>

namespace {
// Ids looked up through String() when a caption or message is needed; the texts themselves are not
// kept here.
constexpr int kNotReady = 643, kSystemCaption = 642, kStartFailure = 644, kSystemError = 645;
constexpr int kNewTitle = 478, kNamePrompt = 477, kRenameTitle = 162, kNameTaken = 640, kMessageCaption = 641;
constexpr int kConfirm = 479, kConfirmCaption = 480, kAcquiring = 481, kReady = 273;
constexpr int kCompositionLabel = 482, kElementTitle = 483, kPercentTitle = 484;

} // namespace

// Builds the controls once. The list stays empty and the captions provisional until EnterPage
// fills them in.
CFingerprintMgr::CFingerprintMgr(const PageContext& context, QWidget* parent)
    : CSetupBaseFormView(kDialogId, 0, 0, parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    QVBoxLayout* side = nullptr;
    list_ = AddTitledList(*layout, kTitle, QStringLiteral("Отпечатки"), kList, side);
    // One row per side button, in the order they appear on the page, so a new button needs just
    // its id, its caption and its handler here.
    const struct {
        int id;
        const char16_t* text;
        void (CFingerprintMgr::*handler)();
    } buttons[] = {{kComposition, u"Состав", &CFingerprintMgr::OnComposition},
                   {kSpecial, u"Спец.эл-т", &CFingerprintMgr::OnSpecial},
                   {kRename, u"Переимен.", &CFingerprintMgr::OnRename},
                   {kDelete, u"Удалить", &CFingerprintMgr::OnDelete},
                   // The longer of the add button's two captions gives its width.
                   {kAdd, u"Остан-ка", &CFingerprintMgr::OnAdd},
                   {kBack, u"Назад", &CFingerprintMgr::OnBack}};
    for (const auto& b : buttons) {
        // The stretch goes in ahead of the back button and takes up the free height, which pushes
        // that button to the bottom of the column.
        if (b.id == kBack) side->addStretch(1);
        CK73Button* button = AddSideButton(*this, *side, b.id, QString::fromStdU16String(b.text));
        connect(button, &QAbstractButton::clicked, this, b.handler);
        // Kept because the caption of this button changes later and OnAdd reads it to decide what
        // a click means.
        if (b.id == kAdd) add_ = button;
    }
    // Created without a parent: adding it to the page's layout makes the page its owner. The same
    // holds for the progress bar below.
    status_ = new QLabel;
    plat::gui::SetControlId(status_, kStatus);
    status_->setFont(SetupFont16());
    layout->addWidget(status_);
    progress_ = new QProgressBar;
    plat::gui::SetControlId(progress_, kProgress);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setVisible(false);
    layout->addWidget(progress_);
}

// The hub was given a raw pointer to this page, so the subscription has to end before the object
// does.
CFingerprintMgr::~CFingerprintMgr() {
    if (subscribed_)
        if (QelEventHub* hub = context_.eventHub) hub->UnsubscribeAll(this);
}

// A null pointer, or an object that is not a button, is ignored, because qobject_cast gives null
// for both.
static void SetCaption(QObject* button, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(button)) b->setText(text);
}

// Serves a plain visit as well as the return from a page opened by one of the handlers. Those
// handlers leave their action in m_nMode, and a non-zero value here means there is a result to
// pick up. The subscription, the controls and the list are renewed first, the action comes last.
bool CFingerprintMgr::EnterPage() {
    if (QelEventHub* hub = context_.eventHub) {
        // Subscribed once: every entry renews it.
        hub->Unsubscribe(kSystemStatusEventId, this);
        // Holds the outcome of the latest attempt, which the destructor goes by.
        subscribed_ = SUCCEEDED(hub->Subscribe(kSystemStatusEventId, this, &CFingerprintMgr::OnMeasurementProgress, 1));
    }
    progress_->setRange(0, 100);
    progress_->setVisible(false);
    progress_->setValue(0);
    SetCaption(add_, String(kAddString));
    // Rebuilt before any pending action runs, since the check for a taken name and the relabelling
    // of a renamed row both work on the list's contents.
    list_->clear();
    std::vector<CFingerprint> records;
    if (context_.system && context_.system->GetFingerprintRecords({m_libraryName}, records))
        for (const CFingerprint& record : records) list_->addItem(QString::fromStdU16String(record.GetName()));
    if (list_->count() > 0) list_->setCurrentRow(0);
    // After the reset above: a measurement started here keeps its "Остан-ка" and its bar.
    if (m_nMode != 0) {
        ApplyPendingAction();
        // Cleared after the action has read it, so that the next entry does not apply the same
        // result again.
        m_nMode = 0;
    }
    return true;
}

void CFingerprintMgr::Show(int page) {
    if (m_pContainer) m_pContainer->ShowPage(page, true);
}

// Gives null when there is no container, no such page, or a page of another type; callers test for
// that before they open the page or read its result.
CLibInputDlg* CFingerprintMgr::NameEntry() const {
    return m_pContainer ? dynamic_cast<CLibInputDlg*>(m_pContainer->Page(kNameEntryPage)) : nullptr;
}

CGridEditDlg* CFingerprintMgr::Editor() const {
    return m_pContainer ? dynamic_cast<CGridEditDlg*>(m_pContainer->Page(kRecordEditorPage)) : nullptr;
}

// One button both starts and stops a measurement, and its caption is the state: the stop caption
// stops, the add caption starts, any other text does nothing. Code that changes the caption must
// therefore use the same two strings.
void CFingerprintMgr::OnAdd() {
    const QString caption = qobject_cast<QAbstractButton*>(add_)->text();
    if (caption == String(kStopString)) {
        // The test this page started, not a new command.
        if (command_) command_->StopTest();
        // The caption is left alone here; ApplyProgress puts it back once the status events report
        // the end.
        return;
    }
    if (caption != String(kAddString)) return;
    QelEngineModule* module = context_.engineModule;
    // Zero has no ready bit, so a missing module or a failed status query is treated like a system
    // that is not ready.
    plat::DWORD status = 0;
    if (module) {
        QelPtr<QelSystemStatus> snapshot;
        if (SUCCEEDED(module->GetSystemStatus(snapshot.Out())) && snapshot) status = snapshot->GetStatusWord();
    }
    if (!(status & kSystemStatusReady)) {
        context_.Ask(this, context_.String(kNotReady), context_.String(kSystemCaption), plat::gui::MB_ICONWARNING);
        return;
    }
    if (status & kSystemStatusError) {
        // The start failure bit just selects the wording; it is looked at only when the error bit
        // is set.
        context_.Ask(this, context_.String(status & kSystemStatusStartFailure ? kStartFailure : kSystemError),
                     context_.String(kSystemCaption), plat::gui::MB_ICONERROR);
        return;
    }
    CLibInputDlg* entry = NameEntry();
    if (!entry) return;
    PrepareNameEntry(*entry, context_.String(kNewTitle), context_.String(kNamePrompt), {}, CLibInputDlg::kNewRecord,
                     kPageIndex);
    // The measurement does not start yet. The mode is remembered while the name is typed, and
    // ApplyPendingAction continues from it on return.
    m_nMode = kMeasure;
    Show(kNameEntryPage);
}

// Row and old name are stored because the list is cleared and refilled before the new name is
// applied, so the current selection can't be relied on by then.
void CFingerprintMgr::OnRename() {
    const int row = list_->currentRow();
    CLibInputDlg* entry = NameEntry();
    if (row < 0 || !entry) return;
    selectedRow_ = row;
    selectedName_ = list_->item(row)->text().toStdU16String();
    PrepareNameEntry(*entry, context_.String(kRenameTitle), context_.String(kNamePrompt), selectedName_,
                     CLibInputDlg::kRenameLibrary, kPageIndex);
    m_nMode = kRenameAction;
    Show(kNameEntryPage);
}

// Acts at once, with no pending mode. The row goes only after the system reports success, so a
// failed deletion leaves it listed.
void CFingerprintMgr::OnDelete() {
    const int row = list_->currentRow();
    if (row < 0 || !context_.system) return;
    if (context_.system->DeleteFingerprint(list_->item(row)->text().toStdU16String(), m_libraryName))
        RemoveRowSelectingPrevious(*list_, row);
}

// Fills the shared record editor with the selected fingerprint's composition and opens it. The
// edited element column is read back in ApplyPendingAction.
void CFingerprintMgr::OnComposition() {
    const int row = list_->currentRow();
    CGridEditDlg* editor = Editor();
    if (row < 0 || !editor) return;
    selectedName_ = list_->item(row)->text().toStdU16String();
    editor->ReleaseRecord();
    editor->SetGradeRecord(false);
    editor->m_captionText = context_.String(kCompositionLabel);
    editor->m_recordNameText = selectedName_;
    GridTable& table = editor->m_table;
    // Starting from a fresh table drops the titles, choices and values of whatever was edited
    // before.
    table = GridTable{};
    table.columns = 2;
    table.titles[0] = context_.String(kElementTitle);
    table.titles[1] = context_.String(kPercentTitle);
    std::vector<int> elements;
    if (QelEngine* engine = context_.Engine()) engine->GetElementList(0, elements);
    // The blank choice lets a row be emptied; blank rows are left out when the elements are
    // stored.
    table.elementChoices.push_back(u"");
    for (int z : elements) table.elementChoices.push_back(ElementSymbol(z));
    table.elementChoices.push_back(u"LE");
    std::vector<std::pair<std::u16string, double>> composition;
    if (context_.system) context_.system->GetFingerprintComposition(selectedName_, composition);
    for (const auto& [element, value] : composition) {
        char text[32];
        // Two decimals, so 18.127 is shown as 18.13.
        std::snprintf(text, sizeof text, "%0.2f", value);
        table.values[0].push_back(element);
        table.values[1].push_back(plat::FromUtf8(text));
    }
    // Pads with empty rows up to the number of choices: the elements plus the blank and "LE". With
    // 3 elements and a composition of 2 rows, 3 rows are added to make 5. Both columns grow
    // together and stay equal in length; a composition already that long is left as it is.
    while (table.values[0].size() < elements.size() + 2) {
        table.values[0].push_back(u"");
        table.values[1].push_back(u"0");
    }
    table.widthsByFraction = true;
    table.widthFractions[0] = table.widthFractions[1] = 0.5;
    table.elementColumn = 0;
    // Only the elements are stored: the percentages are shown, not edited.
    table.readOnlyColumns = {1};
    editor->m_nReturnPage = kPageIndex;
    // Preset to cancelled, so that leaving the editor without a confirmation stores nothing.
    editor->m_nResult = kResultCancelled;
    editor->FillGradeGrid();
    m_nMode = kCompositionAction;
    Show(kRecordEditorPage);
}

void CFingerprintMgr::OnSpecial() {
    const int row = list_->currentRow();
    if (row < 0 || !context_.system || !m_pContainer || !m_pContainer->Page(kElementPage)) return;
    selectedName_ = list_->item(row)->text().toStdU16String();
    // Emptied first, so a lookup that finds nothing can't show the elements of the fingerprint
    // chosen before.
    specialElements_.clear();
    context_.system->GetSpecialElements(selectedName_, m_libraryName, specialElements_);
    // The element page shows the fingerprint's special elements ticked and hands back its choice.
    CSetupBaseFormView* page = m_pContainer->Page(kElementPage);
    if (auto* selector = dynamic_cast<ElementSelection*>(page)) selector->SetSelection(specialElements_);
    page->m_nResult = kResultCancelled;
    m_nMode = kSpecialAction;
    Show(kElementPage);
}

// The calculation module reloads its fingerprints before the page is left, so additions, renames
// and deletions made here reach it.
void CFingerprintMgr::OnBack() {
    if (CCalculationModule* calc = CalculationModuleOf(context_)) calc->LoadFingerprints();
    Show(kManagerPage);
}

// Second half of the actions begun by the handlers: m_nMode tells which sub-page was open, and its
// result and contents are taken from there. Without a confirmed result nothing is changed.
void CFingerprintMgr::ApplyPendingAction() {
    CLibInputDlg* entry = NameEntry();
    const bool named = entry && entry->m_nResult == kResultConfirmed;
    // Trimmed, so a name made of spaces alone becomes empty and counts as no name.
    const std::u16string name = named ? plat::Trim(entry->m_editText) : std::u16string();
    switch (m_nMode) {
    case kMeasure:
        if (named && !name.empty()) StartMeasurement(name);
        break;
    case kRenameAction:
        // The order matters: the stored record is renamed first, and the row text follows only if
        // that succeeded and the remembered row still exists in the refilled list.
        if (named && !name.empty() && context_.system &&
            context_.system->RenameFingerprint(name, selectedName_, m_libraryName) && selectedRow_ >= 0 &&
            selectedRow_ < list_->count())
            list_->item(selectedRow_)->setText(QString::fromStdU16String(name));
        break;
    case kCompositionAction:
        if (CGridEditDlg* editor = Editor(); editor && editor->m_nResult == kResultConfirmed && context_.system) {
            std::vector<std::u16string> elements;
            for (const std::u16string& element : editor->m_table.values[0])
                if (!element.empty() && element != u"0") elements.push_back(element);
            context_.system->SetFingerprintElements(elements, selectedName_);
        }
        break;
    case kSpecialAction: {
        CSetupBaseFormView* page = m_pContainer ? m_pContainer->Page(kElementPage) : nullptr;
        auto* selector = dynamic_cast<ElementSelection*>(page);
        // A missing page gives a null selector as well, so testing the selector also protects the
        // access to page.
        if (selector && page->m_nResult == kResultConfirmed && context_.system)
            context_.system->SetSpecialElements(selector->Selection(), selectedName_, m_libraryName);
        break;
    }
    default:
        break;
    }
}

// Checks the name, asks the user, then creates, sets up and runs the test command. Until the
// command is run, each early return leaves the page as it was.
void CFingerprintMgr::StartMeasurement(const std::u16string& name) {
    if (ListHoldsName(*list_, name)) {
        context_.Ask(this, context_.String(kNameTaken), context_.String(kMessageCaption), plat::gui::MB_ICONERROR);
        return;
    }
    if (context_.Ask(this, context_.String(kConfirm), context_.String(kConfirmCaption), plat::gui::MB_OKCANCEL) !=
        plat::gui::IDOK)
        return;
    QelObject* object = nullptr;
    if (FAILED(QelCreateObjectClient(kQelTestCommandId, &object)) || !object) return;
    QelPtr<QelTestCommand> command = QelPtr<QelTestCommand>::Adopt(static_cast<QelTestCommand*>(object));
    unsigned seconds = kDefaultTestSeconds;
    // Set again because a failed read may have altered the variable.
    if (!GetProfileSettingUInt(context_.system, u"FastID", u"Fingerprint", u"TestTimeSec", &seconds))
        seconds = kDefaultTestSeconds;
    // The setting is in seconds, the command takes milliseconds: 30 becomes 30000.
    command->SetDurationMs(static_cast<int>(seconds * 1000));
    command->SetSampleName(name.c_str());
    command->SetTextValue(kFingerprintLibraryText, m_libraryName.c_str());
    if (QelEngineModule* module = context_.engineModule) module->RunTestCommand(command.Get());
    // Kept so that a later click on the same button can stop this very test.
    command_ = command;
    SetCaption(add_, String(kStopString));
    // The name joins the list only when progress reaches 100, so an unfinished measurement adds no
    // row.
    pendingName_ = name;
    progress_->setVisible(true);
    progress_->setValue(1);
}

// Static callback of the hub; owner is the page pointer passed to Subscribe. The values are copied
// out of the event here, and the queued call works on the copies, not on the event.
void CFingerprintMgr::OnMeasurementProgress(void* owner, QelObject* event) {
    auto* status = static_cast<QelSystemStatusEvent*>(event);
    if (!owner || !status) return;
    const unsigned word = status->GetStatusWord();
    const int progress = status->GetProgress();
    // Becomes null if the page is destroyed while the call is still queued, and the call then does
    // nothing.
    QPointer<CFingerprintMgr> page(static_cast<CFingerprintMgr*>(owner));
    // The controls and the last values belong to the window thread.
    QMetaObject::invokeMethod(
        page.data(), [page, word, progress] { if (page) page->ApplyProgress(word, progress); }, Qt::QueuedConnection);
}

// Turns one status report into captions, list and bar. A report equal to the last one is skipped,
// and the last values are stored at the end because the steps before compare against them.
void CFingerprintMgr::ApplyProgress(unsigned status, int progress) {
    if (status == lastStatus_ && progress == lastProgress_) return;
    // Needs a bit from both groups; either one alone does not end the measurement. Dropping the
    // command leaves nothing for a later stop to act on.
    if ((status & kEndBits) && (status & kResultBits)) {
        SetCaption(add_, String(kAddString));
        command_.Reset();
    }
    if (progress > 1 && progress < 99) status_->setText(String(kAcquiring));
    // Runs on the step to 100 only: after 99, 100 the row is added, and a further 100 with another
    // status word does not repeat it.
    if (progress == 100 && lastProgress_ != 100) {
        SetCaption(add_, String(kAddString));
        // The pending name is empty when this page has no measurement of its own waiting, and the
        // list may already hold the name if the page was entered again meanwhile; neither case
        // adds a row.
        if (!pendingName_.empty() && !ListHoldsName(*list_, pendingName_)) {
            list_->addItem(QString::fromStdU16String(pendingName_));
            list_->setCurrentRow(list_->count() - 1);
        }
        pendingName_.clear();
        status_->setText(String(kReady));
    }
    // Progress 0 falls in neither branch and leaves the bar as it is; a negative value hides it.
    if (progress >= 1 && progress <= 100) {
        progress_->setVisible(true);
        progress_->setValue(progress);
    } else if (progress < 0) {
        progress_->setVisible(false);
    }
    lastStatus_ = status;
    lastProgress_ = progress;
}

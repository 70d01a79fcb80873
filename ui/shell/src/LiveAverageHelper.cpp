// Live averaging: the state machine, the averaging buttons and the run-control predicates.
#include "shell/LiveAverageHelper.h"
#include "pages/ServiceContext.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelSimulationStatus.h"
#include "interfaces/QelPtr.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include "platform/gui/StringTable.h"
#include <QWidget>

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::u16string ReplaceAll(std::u16string text, std::u16string_view what, const std::u16string& with) {
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::u16string Number(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The owner is the address of self_ given to Subscribe. Either event, live average or mode change,
// ends a running average through EndLiveAverage, without a question.
void OnAverageEvent(void* owner, QelObject*) {
    // The hub's thread: the state belongs to the GUI thread.
    std::weak_ptr<CLiveAverageHelper*> weak = *static_cast<std::shared_ptr<CLiveAverageHelper*>*>(owner);
    plat::gui::RunOnGuiThread(
        [weak]() {
            if (auto self = weak.lock()) (*self)->EndLiveAverage();
        },
        false);
}

} // namespace

CLiveAverageHelper::~CLiveAverageHelper() { UnsubscribeResultEvents(); }

// Both ids are strings that FinishLiveAverage shows; they are stored even without a hub, so a stop
// by hand can still ask.
void CLiveAverageHelper::SubscribeResultEvents(int questionId, int failureId) {
    questionId_ = questionId;
    failureId_ = failureId;
    QelEventHub* hub = Services().eventHub;
    if (!hub) return;
    hub->Subscribe(kLiveAverageEventId, &self_, &OnAverageEvent, 0);
    hub->Subscribe(kModeChangedEventId, &self_, &OnAverageEvent, 0);
    subscribed_ = true;
}

// Clearing subscribed_ makes a second call do nothing: CMainDlg's destructor calls this, and the
// base destructor calls it again.
void CLiveAverageHelper::UnsubscribeResultEvents() {
    if (!subscribed_) return;
    subscribed_ = false;
    if (QelEventHub* hub = Services().eventHub) hub->UnsubscribeAll(&self_);
}

const PageContext& CLiveAverageHelper::Services() {
    if (!services_) services_ = ServiceContext();
    return *services_;
}

ResultGroups* CLiveAverageHelper::Groups() {
    // A null answer is not final: the next call asks again.
    if (!groups_) groups_ = GetResultGroups();
    return groups_.get();
}

bool CLiveAverageHelper::IsLiveAverageSupported() {
    int value = 0;
    return GetUser1SettingInt(Services().system, u"General", u"SupportLiveAverage", value) && value != 0;
}

bool CLiveAverageHelper::IsHistoryAverageSupported() {
    int value = 0;
    return GetUser1SettingInt(Services().system, u"General", u"SupportHistAverage", value) && value != 0;
}

void CLiveAverageHelper::StartLiveAverage(int requiredCount) {
    if (on_) return;
    ResultGroups* groups = Groups();
    if (!groups) return;
    groups->StartLiveAverage();
    on_ = true;
    asked_ = false;
    required_ = requiredCount;
}

int CLiveAverageHelper::SelectedCount() {
    ResultGroups* groups = Groups();
    return groups ? groups->GetCount() : 0;
}

// Returns 1 when averaging ends without an average or the stop is cancelled, which leaves
// averaging on; otherwise the answer of FinishLiveAverage, negative on failure. With one result or
// none, averaging ends and nothing is computed.
int CLiveAverageHelper::StopLiveAverage(int messageId) {
    if (!on_) return 1;
    ResultGroups* groups = Groups();
    const int n = groups ? groups->GetCount() : 0;
    // Every way out of a stop by hand ends live averaging at the service too.
    auto endWithoutAverage = [&]() {
        on_ = false;
        if (groups) groups->EndLiveAverage(0);
        return 1;
    };
    if (n <= 1) return endWithoutAverage();
    if (required_ != 0 && n != required_ && messageId != 0) {
        std::u16string text = Services().String(messageId);
        // With 5 required and 3 taken, %1!d! becomes 5 and %2!d! becomes 3. Yes averages the 3, No
        // ends without an average. asked_ then keeps FinishLiveAverage from asking a second
        // question.
        text = ReplaceAll(ReplaceAll(text, u"%1!d!", Number(required_)), u"%2!d!", Number(n));
        const int answer = Services().Ask(PromptParent(), text, u"", plat::gui::MB_YESNOCANCEL);
        if (answer == plat::gui::IDCANCEL) return 1;
        if (answer == plat::gui::IDNO) return endWithoutAverage();
        asked_ = true;
    }
    return FinishLiveAverage(true);
}

// Takes a result only while averaging is on, and only a detailed one with status OK. Clearing
// asked_ lets a later finish ask again.
bool CLiveAverageHelper::AddResult(QelObject* result) {
    asked_ = false;
    if (!on_ || !result || !result_values::IsDetailed(result) || result_values::GetStatus(result) != kResultStatusOk) return false;
    ResultGroups* groups = Groups();
    if (!groups || FAILED(groups->AddLiveResult(result))) return false;
    // The test is for equality: after a No at 5 of 5, the sixth result does not ask again.
    if (required_ != 0 && groups->GetCount() == required_) FinishLiveAverage(false);
    return true;
}

void CLiveAverageHelper::SetEngineBusy(bool busy) {
    if (QelEngineModule* module = Services().engineModule) module->SetBusy(busy);
}

// The engine is marked busy from before the question until the average is done, so the two
// SetEngineBusy calls must stay paired on each path. byHand decides what No means: a stop by hand
// ends averaging, while at the required count averaging goes on.
int CLiveAverageHelper::FinishLiveAverage(bool byHand) {
    SetEngineBusy(true);
    bool yes = true;
    if (autoWarn_ && !asked_ && questionId_ != 0)
        yes = Services().Ask(PromptParent(), Services().String(questionId_), u"", plat::gui::MB_YESNO) ==
              plat::gui::IDYES;
    int answer = 1;
    if (yes) {
        answer = EndLiveAverage();
        if (answer < 0 && failureId_ != 0)
            Services().Ask(PromptParent(), Services().String(failureId_), u"", plat::gui::MB_OK);
    } else if (byHand) {
        on_ = false;
        if (ResultGroups* groups = Groups()) groups->EndLiveAverage(0);
    } else {
        // Averaging goes on; a stop by hand before the next result then averages without asking
        // twice.
        asked_ = true;
    }
    SetEngineBusy(false);
    return answer;
}

int CLiveAverageHelper::EndLiveAverage() {
    if (!on_) return 1;
    // Cleared before the average is computed and posted, so a call that comes back meanwhile finds
    // nothing to end and AddResult takes nothing.
    on_ = false;
    const int answer = ComputeAverage(true);
    if (ResultGroups* groups = Groups()) groups->EndLiveAverage(0);
    return answer;
}

int CLiveAverageHelper::ComputeAverage(bool publish) {
    ResultGroups* groups = Groups();
    if (!groups) return plat::E_FAIL;
    QelPtr<QelObject> average;
    const plat::HRESULT hr = groups->CreateAverage(1, average.Out());
    // Success without an object is turned into E_FAIL, so a caller that tests for a negative value
    // sees it.
    if (FAILED(hr) || !average) return FAILED(hr) ? hr : plat::E_FAIL;
    int id = -1;
    groups->GetAverageId(&id);
    result_values::SetRecordId(average.Get(), id);
    result_values::SetName(average.Get(), result_values::GetName(average.Get()));
    if (publish)
        if (QelEventHub* hub = Services().eventHub) hub->Post(average.Get(), 1, 0);
    return 0;
}

void CLiveAverageHelper::UpdateLiveAverageButton(CheckboxAdapter& button, int state) {
    CK73Button& b = button.GetButton();
    if (!IsLiveAverageSupported()) {
        b.hide();
        return;
    }
    button.SetChecked(on_);
    b.setEnabled(state >= 0);
    b.show();
}

void CLiveAverageHelper::UpdateHistoryAverageButton(CheckboxAdapter& button, int state) {
    CK73Button& b = button.GetButton();
    if (!IsHistoryAverageSupported()) {
        b.hide();
        return;
    }
    button.SetChecked(false);
    b.setEnabled(state >= 0);
    b.show();
}

void CLiveAverageHelper::UpdateSelectionButton(CheckboxAdapter& button, QelObject* result) {
    CK73Button& b = button.GetButton();
    if (!result || !result_values::IsDetailed(result)) {
        b.hide();
        return;
    }
    ResultGroups* groups = Groups();
    button.SetChecked(groups && groups->Contains(result));
    b.show();
}

void CLiveAverageHelper::ToggleResultSelection(CheckboxAdapter& button, QelObject* result) {
    // A result with record id -1 cannot be selected. Further down, a failed Add leaves the button
    // unchecked.
    if (!result || result_values::GetRecordId(result) == -1) return;
    ResultGroups* groups = Groups();
    if (!groups) return;
    if (groups->Contains(result)) {
        groups->Remove(result);
        button.SetChecked(false);
    } else {
        button.SetChecked(groups->Add(result) >= 0);
    }
}

// An instrument that is not simulated allows the check outright; with a simulated or absent one,
// the simulation flag of Mode(1) must be 0.
bool IsCalCheckAllowed(const PageContext& context) {
    QelInstrument* instrument = context.instrument;
    if (instrument && !instrument->IsSimulated()) return true;
    const QelPtr<QelMode> mode = context.Mode(1);
    return mode && mode->GetSimulationFlag() == 0;
}

// Follows the same pattern, but a simulated or absent instrument is judged by the system's
// simulation status; no system or a failed query means no. UpdateButtons asks this for its state
// 0.
bool IsStopAllowed(const PageContext& context) {
    QelInstrument* instrument = context.instrument;
    if (instrument && !instrument->IsSimulated()) return true;
    QelSystem* system = context.system;
    if (!system) return false;
    QelPtr<QelSimulationStatus> status;
    if (FAILED(system->GetSimulationStatus(status.Out())) || !status) return false;
    return status->GetSimulationFlag() == 0;
}

// The generic UI component and its event subscriptions.
#include "shell/QuelvaUI.h"
#include "pages/SystemAccess.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelMeasurementControl.h"
#include "platform/gui/Messages.h"

namespace {

// Forwarders from the hub's plain callbacks to the virtual handlers, so overrides take effect.
template <int (CQuelvaUIInterface::*Handler)(QelObject*, int)>
void Forward(void* owner, QelObject* event) {
    (static_cast<CQuelvaUIInterface*>(owner)->*Handler)(event, 0);
}

} // namespace

CQuelvaUI::CQuelvaUI() : CQuelvaUI(kId, VersionRecord().Set(1, 0, 0, 24, 3, 2006), u"QuelvaUI") {}

CQuelvaUI::CQuelvaUI(const char16_t* id, const VersionRecord& version, const char16_t* className)
    : CQuelvaUIInterface(id, version, className) {
    // Both constructors end up here, as the default one delegates with its own id and version.
    Construct();
}

void CQuelvaUI::Construct() {
    startedEvent_ = plat::CreateEvent(true, false);
    // The component keeps its own hold on the hub, because the destructor needs it to unsubscribe.
    hub_ = QelPtr<QelEventHub>::Share(GetEventHub(true));
    if (hub_) {
        // Only the started event is subscribed this early; the others wait for
        // SubscribeSystemEvents, which has a window to give the hub.
        hub_->Subscribe(kSystemStartedEventId, this, &Forward<&CQuelvaUIInterface::OnSystemStarted>, 0);
    }
}

CQuelvaUI::~CQuelvaUI() {
    // Work is stopped before the subscriptions, the hub and the event it may use are taken away.
    // Unsubscribing keeps the hub from calling Forward with a destroyed owner.
    StopAndWait();
    if (hub_) {
        hub_->UnsubscribeAll(this);
        hub_.Reset();
    }
    SetMeasurementControl(nullptr);
    GetEventHub(false);
    plat::CloseHandle(startedEvent_);
}

void CQuelvaUI::SignalStarted() { plat::SetEvent(startedEvent_); }

void CQuelvaUI::RequestExit() {
    if (QelSystemControl* control = GetSystemControlWrapper(true)) control->ShutdownSystem();
    // Posted even when there is no system control, so the message loop is told to end either way.
    plat::gui::PostQuitMessage(0);
}

void CQuelvaUI::SetMeasurementControl(QelMeasurementControl* control) {
    measurementControl_ = QelPtr<QelMeasurementControl>::Share(control);
}

bool CQuelvaUI::Start(int priority, std::intptr_t reserved) {
    // Blocks without a time limit until SignalStarted is called, so the thread that is to signal
    // must not be the one waiting here.
    plat::WaitForSingleObject(startedEvent_, plat::INFINITE);
    return CQuelvaComponent::Start(priority, reserved);
}

void CQuelvaUI::SubscribeSystemEvents(QWidget* window, int flag) {
    // Replaces the thread noted at construction, and does so even when there is no hub.
    creatorThread_ = plat::GetCurrentThreadId();
    if (!hub_) return;
    hub_->SetMainWindow(window);
    hub_->Subscribe(kErrorReportEventId, this, &Forward<&CQuelvaUIInterface::OnErrorReport>, 1);
    hub_->Subscribe(kSystemStatusEventId, this, &Forward<&CQuelvaUIInterface::OnSystemStatus>, 1);
    hub_->Subscribe(kInstrumentInfoEventId, this, &Forward<&CQuelvaUIInterface::OnInstrumentInfo>, 1);
    // A flag of 0 subscribes with 1, like the neighbouring events; any other flag subscribes with
    // 0, like the started event.
    hub_->Subscribe(kAnalysisResultEventId, this, &Forward<&CQuelvaUIInterface::OnAnalysisResult>, flag == 0 ? 1 : 0);
    hub_->Subscribe(u"{AD867BB5-E86E-4ac7-92D9-77D515D635A8}", this, &Forward<&CQuelvaUIInterface::OnEventAD867BB5>, 1);
    hub_->Subscribe(kSpectrumEventId, this, &Forward<&CQuelvaUIInterface::OnSpectrumData>, 1);
    hub_->Subscribe(kCalCheckResultEventId, this, &Forward<&CQuelvaUIInterface::OnEventA4F09E76>, 1);
    hub_->Subscribe(kExportProgressEventId, this, &Forward<&CQuelvaUIInterface::OnExportProgress>, 1);
    hub_->Subscribe(kModeListChangedEventId, this, &Forward<&CQuelvaUIInterface::OnEvent7CF3AC41>, 1);
    hub_->Subscribe(kModeChangedEventId, this, &Forward<&CQuelvaUIInterface::OnModeChanged>, 1);
}

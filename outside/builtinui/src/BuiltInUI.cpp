// The built-in dialog UI component.
#include "BuiltInUI.h"
#include "framework/FactoryClient.h"
#include "framework/SystemControlAccessor.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMessages.h"
#include "platform/Text.h"
#include "platform/gui/Messages.h"

namespace {

// The handler is a template argument, so each instantiation is a plain function that fits the
// hub's callback type. The owner comes back as void* and is cast straight to the base class, which
// relies on that base sharing the component's address.
template <int (CQuelvaUIInterface::*Handler)(QelObject*, int)>
void Forward(void* owner, QelObject* event) {
    (static_cast<CQuelvaUIInterface*>(owner)->*Handler)(event, 0);
}

QString FromU16(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CBuiltInUI::CBuiltInUI()
    : CQuelvaUIInterface(kId, VersionRecord::Of(1, 0, 0, 1, 6, 2007), u"BuiltInUI") {
    startedEvent_ = plat::CreateEvent(true, false);
    plat::gui::RunOnGuiThread(
        [this]() {
            // The callback holds a bare pointer to the component, so the window must not outlive
            // it; the destructor deletes the window for that reason.
            mainWindow_ = new CBuiltInDialog([this](bool start) { PostTestCommand(start); });
            mainWindow_->show();
        },
        true);
}

CBuiltInUI::~CBuiltInUI() {
    // No hub delivery may reach the component once it goes.
    if (hub_) {
        hub_->UnsubscribeAll(this);
        hub_->Release();
    }
    // Done in this body, while the derived part still exists: later, virtual calls would no longer
    // reach the overrides of this class.
    StopAndWait();
    if (QelMeasurementControl* control = measurementControl_.exchange(nullptr)) control->Release();
    // The QPointer turns null if the window was destroyed earlier, and deleting null does nothing.
    QPointer<CBuiltInDialog> window = mainWindow_;
    plat::gui::RunOnGuiThread([window]() { delete window.data(); }, true);
    plat::CloseHandle(startedEvent_);
}

bool CBuiltInUI::Start(int priority, std::intptr_t reserved) {
    // A second Start keeps the hub it has and does not subscribe twice. Without a hub the
    // component still starts, but gets no events and sends no test commands.
    if (!hub_) {
        QelObject* hub = nullptr;
        if (plat::Succeeded(QelCreateObjectClient(kQelEventHubId, &hub)) && hub) {
            hub_ = static_cast<QelEventHub*>(hub);
            hub_->Subscribe(kSystemStartedEventId, this, &Forward<&CQuelvaUIInterface::OnSystemStarted>, 0);
            hub_->Subscribe(kSystemStatusEventId, this, &Forward<&CQuelvaUIInterface::OnSystemStatus>, 1);
            hub_->Subscribe(kErrorReportEventId, this, &Forward<&CQuelvaUIInterface::OnErrorReport>, 1);
        }
    }
    SignalStarted();
    return CQuelvaComponent::Start(priority, reserved);
}

void CBuiltInUI::SignalStarted() { plat::SetEvent(startedEvent_); }

void CBuiltInUI::RequestExit() {
    if (QelSystemControl* control = GetSystemControl(true)) control->ShutdownSystem();
    plat::gui::PostQuitMessage(0);
}

QWidget* CBuiltInUI::GetMainWindow() { return mainWindow_.data(); }

void CBuiltInUI::SetMeasurementControl(QelMeasurementControl* control) {
    // The new reference is taken before the old one is released, so setting the same control again
    // cannot drop its last reference in between.
    if (control) control->AddRef();
    if (QelMeasurementControl* old = measurementControl_.exchange(control)) old->Release();
}

int CBuiltInUI::OnSystemStarted(QelObject*, int) {
    ShowStatus(QStringLiteral("System started"));
    return 0;
}

int CBuiltInUI::OnSystemStatus(QelObject* event, int) {
    if (!event) return 0;
    auto* status = static_cast<QelSystemStatusEvent*>(event);
    // The word is padded to eight hex digits: 0x1000 with progress 100 reads "System status
    // 0x00001000, 100%".
    ShowStatus(QStringLiteral("System status 0x%1, %2%")
                   .arg(status->GetStatusWord(), 8, 16, QLatin1Char('0'))
                   .arg(status->GetProgress()));
    return 0;
}

int CBuiltInUI::OnErrorReport(QelObject* event, int) {
    if (!event) return 0;
    auto* report = static_cast<QelErrorReport*>(event);
    // The report's text is put in last, so a "%1" inside it is not taken for a placeholder.
    ShowStatus(QStringLiteral("Error %1: %2").arg(report->GetCode()).arg(FromU16(report->GetText())));
    return 0;
}

void CBuiltInUI::PostTestCommand(bool start) {
    if (!hub_) return;
    QelObject* object = nullptr;
    if (plat::Failed(QelCreateObjectClient(kUserMessageId, &object)) || !object) return;
    auto* message = static_cast<QelUserMessage*>(object);
    // Every command advances the running number of the sample name.
    ++sampleNumber_;
    message->SetCode(start ? kStartTest : kStopTest);
    message->SetText(plat::Format(u"Sample %d", sampleNumber_).c_str());
    hub_->Post(message, 1, 0);
    message->Release();
}

void CBuiltInUI::ShowStatus(const QString& text) {
    // The lambda holds copies of the guarded pointer and the text, not the component, so it may
    // run after either the component or the window is gone.
    QPointer<CBuiltInDialog> window = mainWindow_;
    plat::gui::RunOnGuiThread(
        [window, text]() {
            if (window) window->SetStatus(text);
        },
        false);
}

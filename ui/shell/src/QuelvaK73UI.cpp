// The analyser UI component: event forwarding, test commands and the error map.
#include "shell/QuelvaK73UI.h"
#include "pages/DataRecord.h"
#include "shell/ErrorMap.h"
#include "shell/ProcessByName.h"
#include "shell/QuelvaK73UIApp.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "interfaces/QelMessages.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include "platform/gui/StringTable.h"
#include <QWidget>
#include <cstdarg>

using plat::gui::LoadStringById;

namespace {

// Passes the analyser's events on to the main dialog and turns the user's commands into messages
// for the event hub, the system or the engine. Handlers check an event's id before reading typed
// fields, then queue the dialog's work for the GUI thread, where the dialog is looked up at that
// moment. Start has to register the component and its window before the system events are
// subscribed. The flags in theApp() are shared between handlers, while modeLock_ guards the
// current mode and gHooksLock the two replaceable hooks.
std::mutex gHooksLock;
std::function<void(int)> gTerminator;
std::function<void()> gTransferToolEnder;

void Terminate(int code) {
    std::function<void(int)> terminator;
    {
        // The hook is copied under the lock and called outside it, so a hook may itself call
        // SetTerminator without blocking on this mutex.
        std::lock_guard lock(gHooksLock);
        terminator = gTerminator;
    }
    if (terminator)
        terminator(code);
    else
        plat::gui::PostQuitMessage(code);
}

void EndTransferTool() {
    std::function<void()> ender;
    {
        std::lock_guard lock(gHooksLock);
        ender = gTransferToolEnder;
    }
    if (ender)
        ender();
    else
        TerminateProcessByName(u"Hostdesk");
}

// A null object or a null id gives false, so a handler that passes this test may cast the object
// to the event's type.
bool IsEvent(QelObject* object, const char16_t* id) {
    const char16_t* own = object ? object->GetID() : nullptr;
    return own && std::u16string_view(own) == id;
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view what, std::u16string_view with) {
    // The search goes on behind the inserted text, so a replacement that itself contains %1 is not
    // expanded again. The searched text must not be empty, or the loop would never end.
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

// An empty function brings back the default, which posts a quit message.
void CQuelvaK73UI::SetTerminator(std::function<void(int)> terminator) {
    std::lock_guard lock(gHooksLock);
    gTerminator = std::move(terminator);
}

void CQuelvaK73UI::SetTransferToolEnder(std::function<void()> ender) {
    std::lock_guard lock(gHooksLock);
    gTransferToolEnder = std::move(ender);
}

plat::HRESULT CreateUiComponent(QelObject** out) {
    // The application object initialises on the host's GUI thread, which asks for the component.
    plat::gui::RunOnGuiThread([]() { theApp().InitInstance(); }, true);
    *out = new (std::nothrow) CQuelvaK73UI();
    return 0;
}

CQuelvaK73UI::CQuelvaK73UI() : CQuelvaUI(kOwnId, VersionRecord().Set(1, 0, 0, 14, 1, 2006), u"QuelvaK73UI") {
    if (hub_) {
        // The hub gets this as a plain pointer, which is why the destructor has to unsubscribe
        // before the object goes.
        hub_->Subscribe(
            kSystemStartedEventId, this,
            [](void* owner, QelObject* e) { static_cast<CQuelvaK73UI*>(owner)->OnSystemStartedRefresh(e, 0); }, 0);
        hub_->Subscribe(
            kSystemStateChangedEventId, this,
            [](void* owner, QelObject* e) { static_cast<CQuelvaK73UI*>(owner)->OnSystemStateChanged(e, 0); }, 1);
    }
    // Tests stay locked until the first state event allows them.
    theApp().testAllowed = false;
}

CQuelvaK73UI::~CQuelvaK73UI() {
    // Stopping comes first, so that the component's own work has ended before its subscriptions
    // and members are taken away.
    StopAndWait();
    if (hub_) hub_->UnsubscribeAll(this);
    // Another component may have registered since; its entry must stay.
    if (theApp().Component() == this) theApp().SetComponent(nullptr);
    std::lock_guard lock(modeLock_);
    currentMode_.Reset();
}

bool CQuelvaK73UI::Start(int priority, std::intptr_t reserved) {
    theApp().SetComponent(this);
    // The window is set before SubscribeSystemEvents takes it, and without a dialog it is null.
    MainDialogLink* dialog = theApp().MainDialog();
    SetMainWindow(dialog ? dialog->Window() : nullptr);
    SubscribeSystemEvents(GetMainWindow(), 0);
    SignalStarted();
    return CQuelvaUI::Start(priority, reserved);
}

void CQuelvaK73UI::Stop() { CQuelvaComponent::Stop(); }

// Keeps its own reference to the system, instrument or engine, told apart by id; a second one with
// the same id replaces the first. Null, a missing id or an unknown one gives false.
bool CQuelvaK73UI::AttachComponent(QelObject* component) {
    if (!component) return false;
    const char16_t* id = component->GetID();
    const std::u16string_view sv = id ? std::u16string_view(id) : std::u16string_view();
    if (sv == kQelSystemId)
        system_ = QelPtr<QelSystem>::Share(static_cast<QelSystem*>(component));
    else if (sv == kQelInstrumentId)
        instrument_ = QelPtr<QelInstrument>::Share(static_cast<QelInstrument*>(component));
    else if (sv == kQelEngineId)
        engine_ = QelPtr<QelEngine>::Share(static_cast<QelEngine*>(component));
    else
        return false;
    return true;
}

void CQuelvaK73UI::OnGuiThread(QelObject* event, std::function<void(QelObject*)> work) {
    // The closure holds a reference, so the event outlives the sender's own until the work has
    // run.
    plat::gui::RunOnGuiThread(
        [event = QelPtr<QelObject>::Share(event), work = std::move(work)]() { work(event.Get()); }, false);
}

int CQuelvaK73UI::OnAnalysisResult(QelObject* event, int) {
    OnGuiThread(event, [](QelObject* e) {
        // The dialog is asked for when the work runs, since it may have gone after the event was
        // queued.
        if (MainDialogLink* d = theApp().MainDialog()) d->OnResultArrived(e);
    });
    return 0;
}

int CQuelvaK73UI::OnSpectrumData(QelObject* event, int) {
    OnGuiThread(event, [](QelObject* e) {
        if (MainDialogLink* d = theApp().MainDialog()) d->OnSpectrumData(e);
    });
    return 0;
}

int CQuelvaK73UI::OnErrorReport(QelObject* report, int) {
    if (!theApp().moduleReady || !IsEvent(report, kQelErrorReportId)) return 0;
    OnGuiThread(report, [](QelObject* r) {
        if (MainDialogLink* d = theApp().MainDialog()) d->OnSettingsErrorReport(r);
    });
    auto* typed = static_cast<QelErrorReport*>(report);
    const int severity = typed->GetSeverity();
    // Severities 1 and 2 also go through the error map, which may show a box or end the program;
    // others stop at the dialog.
    if (severity == 1 || severity == 2) ReportSystemError(typed, severity);
    return 0;
}

int CQuelvaK73UI::OnSystemStatus(QelObject* event, int) {
    if (!theApp().moduleReady) return 0;
    OnGuiThread(event, [](QelObject* e) {
        if (MainDialogLink* d = theApp().MainDialog()) d->OnSystemStatus(e);
    });
    return 0;
}

int CQuelvaK73UI::OnInstrumentInfo(QelObject* event, int) {
    OnGuiThread(event, [](QelObject* e) {
        if (MainDialogLink* d = theApp().MainDialog()) {
            d->OnSettingsInstrumentInfo(e);
            d->OnInstrumentInfo(e);
        }
    });
    if (!IsEvent(event, kInstrumentInfoEventId)) return 0;
    auto* info = static_cast<QelEvent*>(event);
    int code = 0;
    // Codes up to 99 end here; the serial number is compared from 100 on.
    if (FAILED(GetEventPropertyInt(info, u"InfoCode", code)) || code <= 99) return 0;
    // exchange lets a single event through per run, even if two arrive on different threads at
    // once.
    if (theApp().serialCheckDone.exchange(true)) return 0;
    std::u16string instrumentSerial;
    GetEventPropertyString(info, u"SerialNumber", instrumentSerial);
    QelSystem* system = theApp().GetSystem();
    if (!system || !system->IsDatabaseReady()) return 0;
    std::u16string databaseSerial;
    system->GetAnalyzerSerialNumber(databaseSerial);
    const int compared = system->CompareAnalyzerSerialNumber(instrumentSerial.c_str());
    // Results other than 1 and 2 need no question.
    if (compared != 1 && compared != 2) return 0;
    QWidget* window = GetMainWindow();
    std::u16string text = ReplaceAll(LoadStringById(502), u"%1", instrumentSerial);
    text = ReplaceAll(text, u"%2", databaseSerial);
    // Yes carries on with both numbers unchanged. No leads to a second question: Yes there stores
    // the instrument's number in the database, and No ends the program.
    if (plat::gui::MessageBox(window, text, LoadStringById(383), plat::gui::MB_YESNO) == plat::gui::IDYES) return 0;
    if (plat::gui::MessageBox(window, LoadStringById(503), LoadStringById(383), plat::gui::MB_YESNO) ==
        plat::gui::IDYES)
        system->SetAnalyzerSerialNumber(instrumentSerial.c_str());
    else
        plat::gui::PostQuitMessage(0);
    return 0;
}

int CQuelvaK73UI::OnModeChanged(QelObject* event, int) {
    if (!IsEvent(event, kModeChangedEventId)) return 0;
    QelMode* mode = nullptr;
    static_cast<QelModeChangedEvent*>(event)->GetMode(&mode);
    if (!mode) return 0;
    // Read before the mode is handed over: once the lock is free, another event may replace
    // currentMode_ and release this object. The steps below need just the number.
    const int modeId = mode->GetModeId();
    {
        // The lock covers the exchange alone, so the system and window calls below run without it.
        std::lock_guard lock(modeLock_);
        currentMode_ = QelPtr<QelMode>::Adopt(mode);
    }
    if (QelSystem* system = GetSystem(true)) system->SetSettingInt(u"user", u"UI", u"LastMode", modeId);
    if (QWidget* window = GetMainWindow()) plat::gui::PostMessage(window, kModeChangedMessage);
    plat::gui::RunOnGuiThread(
        [modeId]() {
            if (MainDialogLink* d = theApp().MainDialog()) d->OnModeChanged(modeId);
        },
        false);
    return 0;
}

int CQuelvaK73UI::OnEvent7CF3AC41(QelObject* event, int) {
    OnGuiThread(event, [](QelObject* e) {
        if (MainDialogLink* d = theApp().MainDialog()) d->OnModePageEvent(e);
    });
    return 0;
}

int CQuelvaK73UI::OnEventA4F09E76(QelObject* event, int) {
    OnGuiThread(event, [](QelObject* e) {
        if (MainDialogLink* d = theApp().MainDialog()) d->OnReferenceResult(e);
    });
    return 0;
}

int CQuelvaK73UI::OnSystemStarted(QelObject*, int) {
    // Without a window the start time is not taken either.
    if (!GetMainWindow()) return 0;
    theApp().ReselectCurrentMode();
    startFlag_ = false;
    plat::GetLocalTime(&startTime_);
    if (system_ && system_->NeedsTimeUpdate())
        plat::gui::MessageBox(GetMainWindow(), LoadStringById(375), LoadStringById(383), plat::gui::MB_ICONWARNING);
    return 0;
}

int CQuelvaK73UI::OnSystemStartedRefresh(QelObject*, int) {
    theApp().SelectMode(-1);
    return 0;
}

int CQuelvaK73UI::OnSystemStateChanged(QelObject* event, int) {
    if (!IsEvent(event, kSystemStateChangedEventId)) return 0;
    const int state = static_cast<QelSystemStateChangedEvent*>(event)->GetState();
    // States 1 and 8 enable the mode page but not the tests; 0, 4 and 5 allow both.
    const bool enabled = state == 0 || state == 1 || state == 4 || state == 5 || state == 8;
    // Set before the dialog's update is queued, so the buttons are refreshed with the new value
    // already in place.
    theApp().testAllowed = enabled && (state == 0 || state == 4 || state == 5);
    plat::gui::RunOnGuiThread(
        [enabled]() {
            if (MainDialogLink* d = theApp().MainDialog()) {
                d->EnableModePage(enabled);
                d->UpdateButtons();
            }
        },
        false);
    return 0;
}

void CQuelvaK73UI::ReportSystemError(QelErrorReport* report, int severity) {
    // While one report is being handled, further ones are dropped here and get no box, so boxes
    // don't pile up.
    if (!report || theApp().errorBoxBusy.exchange(true)) return;
    // Copied because the queued work may run after the report has been released.
    const std::u16string reportText = report->GetText();
    plat::gui::RunOnGuiThread(
        [reportText]() {
            if (MainDialogLink* d = theApp().MainDialog()) d->SetLastError(reportText);
        },
        false);
    const int code = report->GetCode();
    const ErrorDecision decision = DecideError(report->GetSourceId(), code, severity);
    std::u16string text;
    // Text stays empty when the decision is not to show, and the box is then skipped.
    if (decision.show)
        text = decision.stringId == kErrorTextOwnDescription ? reportText : LoadStringById(decision.stringId);
    // Ended before the box, so this doesn't wait for the user's answer.
    if (decision.endTransferTool) EndTransferTool();
    if (!text.empty()) plat::gui::MessageBox(GetMainWindow(), text, u"", plat::gui::MB_OK);
    // A fatal report ends the program from the GUI thread, after its box.
    if (decision.fatal) plat::gui::RunOnGuiThread([code]() { Terminate(code); }, false);
    // Has to be reached on every way out after the exchange, or later errors would never be shown.
    theApp().errorBoxBusy = false;
}

void CQuelvaK73UI::PostTestCommand(int kind, int) {
    std::u16string sample;
    // The calibration check has a fixed sample name and leaves the counter alone; other kinds
    // count up first, so after 4 the sample gets number 5.
    if (kind == kTestCalCheck) {
        sample = LoadStringById(227);
        LogComponentLine(0x10000000, u"%s", LoadStringById(402).c_str());
    } else {
        const int number = ++theApp().sampleCounter;
        // The loaded text is itself the format and must take exactly one integer; string 403 below
        // takes the kind and then the sample name.
        sample = plat::Format(LoadStringById(401).c_str(), number);
        LogComponentLine(0x10000000, LoadStringById(403).c_str(), kind, sample.c_str());
    }
    if (sample.size() > 255) sample.resize(255);
    QelPtr<QelUserMessage> message;
    if (SUCCEEDED(CreateUserMessage(message.Out(), kind, sample.c_str())) && message)
        if (QelEventHub* hub = GetEventHub(true)) hub->Post(message.Get(), 1);
}

void CQuelvaK73UI::PostCommand3(QelObject* event) {
    QelEventHub* hub = GetEventHub(true);
    if (!hub) return;
    // The event is posted ahead of the command message; with a null event the message goes alone.
    if (event) hub->Post(event, 1);
    QelPtr<QelUserMessage> message;
    if (SUCCEEDED(CreateUserMessage(message.Out(), 3, nullptr)) && message) hub->Post(message.Get(), 1);
}

void CQuelvaK73UI::ForwardValueToSystem(unsigned value) {
    if (QelSystem* system = GetSystem(true)) system->ForwardValue(value);
}

void CQuelvaK73UI::ForwardCodeToSystem(int code) {
    // Uses the system given to AttachComponent, so a code that comes earlier is dropped.
    if (system_) system_->ForwardCode(code);
}

bool CQuelvaK73UI::IsSystemReady() const { return theApp().testAllowed.load(); }

// The leading :: picks the free function, which the member of the same name would hide.
void CQuelvaK73UI::SendRecord16() { ::SendRecord16(engine_.Get()); }

void CQuelvaK73UI::SendRecordValue(int kind, float value, unsigned parameter) {
    ::SendRecordValue(engine_.Get(), kind, value, parameter);
}

void CQuelvaK73UI::WriteInfoFields(const std::vector<std::u16string>& names, const std::vector<std::u16string>& values) {
    // GetCurrentMode hands over a reference, and Adopt releases it at the end.
    auto mode = QelPtr<QelMode>::Adopt(GetCurrentMode());
    if (!mode) return;
    // Stops at the shorter list. Fields are numbered from 1, so entry 0 becomes field 1, and the
    // value is passed before the name.
    for (std::size_t i = 0; i < values.size() && i < names.size(); ++i)
        mode->SetInfoField(static_cast<int>(i) + 1, values[i].c_str(), names[i].c_str(), 0);
}

namespace {

void PostUiRequest(int kind, std::initializer_list<std::pair<const char16_t*, int>> values) {
    QelObject* created = nullptr;
    if (FAILED(CreateObjectById(kQelUiRequestId, &created)) || !created) return;
    auto request = QelPtr<QelEvent>::Adopt(static_cast<QelEvent*>(created));
    int old = 0;
    GetEventPropertyInt(request.Get(), u"Flags", old);
    // The bits are added to those already set: Flags 2 with kind 9 gives 11. Kind 0 leaves Flags
    // as they are.
    if (kind != 0) request->SetProperty(u"Flags", plat::Variant::FromInt(old | kind));
    for (const auto& [name, value] : values) request->SetProperty(name, plat::Variant::FromInt(value));
    if (QelEventHub* hub = GetEventHub(true)) hub->Post(request.Get(), 1);
}

} // namespace

void CQuelvaK73UI::PostCommand9(int a, int b) { PostUiRequest(9, {{u"Value1", a}, {u"Value3", b}}); }

void CQuelvaK73UI::PostCommand4(int a) { PostUiRequest(4, {{u"Value2", a}}); }

plat::SYSTEMTIME* CQuelvaK73UI::GetSystemStartTime(plat::SYSTEMTIME* out) {
    // The time is the one OnSystemStarted took; a null pointer is simply returned.
    if (out) *out = startTime_;
    return out;
}

QelMode* CQuelvaK73UI::GetCurrentMode() {
    std::lock_guard lock(modeLock_);
    // Copying the pointer adds a reference under the lock, and Detach gives it to the caller, who
    // must release it. Null if no mode has arrived yet.
    return QelPtr<QelMode>(currentMode_).Detach();
}

// The arguments must match the format's placeholders, as with printf. Nothing is written without
// an error handler.
void CQuelvaK73UI::LogComponentLine(int level, const char16_t* format, ...) {
    if (!errorHandler_.IsValid()) return;
    plat::SYSTEMTIME t;
    plat::GetLocalTime(&t);
    std::u16string line = plat::Format(u"[%02u/%02u/%04u  %02u:%02u:%02u:%03u]", t.wMonth, t.wDay, t.wYear, t.wHour,
                                       t.wMinute, t.wSecond, t.wMilliseconds);
    std::va_list args;
    va_start(args, format);
    std::u16string text = plat::FormatV(format, args);
    va_end(args);
    // The cut applies to the message alone; the 26 characters of the time prefix come on top, so a
    // line has at most 538.
    if (text.size() > 512) text.resize(512);
    line += text;
    QelPtr<QelErrorReport> report;
    if (FAILED(CreateErrorReport(report.Out(), level, line.c_str(), 3, nullptr)) || !report) return;
    // The handler gets a borrowed pointer, and the report's reference here ends on return.
    errorHandler_.Invoke(reinterpret_cast<std::intptr_t>(report.Get()), 0);
}

// The recording service stand-ins of the host's tests.
#include "RecordingServices.h"
#include "fakeui/FakeUiIds.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "host/HostServices.h"
#include "platform/Text.h"

#include <chrono>
#include <thread>

namespace hosttest {
namespace {

// Puts recording substitutes for the measuring system's services behind the object factory, so
// that tests can check which calls the host makes and in what order. RegisterRecordingServices
// installs creators that hand out shared static fakes, or new heap objects for error reports and
// version messages. The fakes write to the one Recorder, whose Scenario decides how chosen calls
// answer. Tests reset the Recorder before a start and read its log afterwards; its mutex guards
// scenario, log, subscriptions and version messages against calls from several threads.
std::string U8(const char16_t* text) { return text ? plat::ToUtf8(text) : std::string("null"); }
// The fakes use this helper to append an entry. Inside Recorder's own methods the same name means
// the member that returns a copy of the log.
void Log(std::string entry) { Recorder::Instance().Add(std::move(entry)); }

// The root interface's boilerplate with a counted reference; owned objects go at the last release.
template <typename I>
class Counted : public I {
public:
    // A static object must pass false for owned: Release would otherwise delete something that
    // never came from new.
    Counted(const char16_t* id, bool owned) : id_(id), owned_(owned) {}
    // Release deletes through this class, so the destructor must be virtual for the strings of a
    // derived fake to be destroyed.
    virtual ~Counted() = default;
    plat::HRESULT QueryInterface(const plat::IID&, void** out) override {
        // Clearing the pointer keeps a caller that ignores the result from using a stale value.
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(++refs_); }
    plat::ULONG Release() override {
        // The count is kept in a local because refs_ is gone after the delete. One atomic
        // decrement also means that only one of several releasing threads sees 0.
        const int left = --refs_;
        if (left == 0 && owned_) delete this;
        return static_cast<plat::ULONG>(left);
    }
    plat::LONG ReservedOperation1() override { return -1; }
    const char16_t* GetID() override { return id_; }
    // 1 is not negative, so a caller that tests for a failed HRESULT goes on.
    plat::HRESULT Initialize(std::intptr_t) override { return 1; }
    plat::LONG ReservedOperation2() override { return -1; }
    // Each call allocates a new string, which then belongs to the caller.
    plat::HRESULT GetIDString(plat::BSTR* out) override {
        if (!out) return plat::E_POINTER;
        *out = plat::SysAllocString(id_);
        return plat::S_OK;
    }
    // For a static fake this is the number of references handed out and not yet released.
    int References() const { return refs_; }

private:
    const char16_t* id_;
    bool owned_;
    // An owned object starts with its creator's reference, a static one with none. The initialiser
    // reads owned_, so owned_ must stay declared before refs_.
    std::atomic<int> refs_{owned_ ? 1 : 0};
};

// Adds the property accessors for the event types; both refuse every name.
template <typename I>
class CountedEvent : public Counted<I> {
public:
    using Counted<I>::Counted;
    plat::HRESULT GetProperty(const char16_t*, plat::VARIANT*) override { return plat::E_INVALIDARG; }
    plat::HRESULT SetProperty(const char16_t*, const plat::VARIANT&) override { return plat::E_INVALIDARG; }
};

// Lives on the heap and starts with one reference, which belongs to whoever gets it from
// CreateReport or NewErrorReport.
class FakeErrorReport : public CountedEvent<QelErrorReport> {
public:
    FakeErrorReport() : CountedEvent(kQelErrorReportId, true) {}
    int GetCode() override { return code_; }
    std::u16string GetText() override { return text_; }
    int GetSeverity() override { return severity_; }
    std::u16string GetSourceId() override { return source_; }
    // Assigning a null pointer to a u16string is undefined, so null is stored as an empty text,
    // here and in SetText.
    void SetSourceId(const char16_t* source) override { source_ = source ? source : u""; }
    void SetCode(int code) override { code_ = code; }
    void SetText(const char16_t* text) override { text_ = text ? text : u""; }
    void SetSeverity(int severity) override { severity_ = severity; }
    // Gives the bare text; code, severity and source are left out.
    std::u16string Format() override { return text_; }

private:
    int code_ = 0;
    int severity_ = 0;
    std::u16string text_, source_;
};

// Holds what the host fills in until FakeEventHub::Post copies the values into the Recorder.
class FakeVersionMessage : public CountedEvent<QelVersionInfoMessage> {
public:
    FakeVersionMessage() : CountedEvent(kQelVersionInfoMessageId, true) {}
    void SetHostVersion(int a, int b, int c, int d, int e, int f) override { Fill(values_.host, a, b, c, d, e, f); }
    void SetPublisherVersion(int a, int b, int c, int d, int e, int f) override {
        Fill(values_.publisher, a, b, c, d, e, f);
    }
    void SetPublisherData(std::intptr_t data) override { values_.data = data; }
    const VersionMessage& Values() const { return values_; }

private:
    // The target is a reference to an array of exactly six, so an array of another size does not
    // compile.
    static void Fill(int (&to)[6], int a, int b, int c, int d, int e, int f) {
        const int values[6] = {a, b, c, d, e, f};
        for (int i = 0; i < 6; ++i) to[i] = values[i];
    }
    VersionMessage values_;
};

// Behaves like a system whose database is ready but empty: setting lookups give the caller's
// default or false, and setting writes are refused. Flush is the one call it records.
class FakeSystem : public Counted<QelSystem> {
public:
    FakeSystem() : Counted(kQelSystemId, false) {}
    using QelSystem::GetSettingString;
    plat::HRESULT Flush() override {
        Log("System.Flush");
        return plat::S_OK;
    }
    int GetSystemValue(int) override { return 0; }
    plat::HRESULT SetSystemValue(int, int) override { return plat::E_NOTIMPL; }
    float GetSystemValueFloat(int) override { return 0; }
    plat::HRESULT SetSystemValueFloat(int, float) override { return plat::E_NOTIMPL; }
    bool GetSettingText(const char16_t*, const char16_t*, const char16_t*, std::u16string&) override { return false; }
    bool GetSetting(const char16_t*, const char16_t*, const char16_t*, plat::VARIANT*) override { return false; }
    plat::HRESULT SetSetting(const char16_t*, const char16_t*, const char16_t*, const char16_t*, bool) override {
        return plat::E_NOTIMPL;
    }
    bool GetSettingWString(const char16_t*, const char16_t*, const char16_t*, std::u16string&) override {
        return false;
    }
    plat::HRESULT SetSettingWString(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {
        return plat::E_NOTIMPL;
    }
    // Returns the caller's own string, so the reference is valid as long as that string is. A null
    // default becomes an empty text, since a null pointer must not be assigned.
    std::u16string& GetSettingString(std::u16string& out, const char16_t*, const char16_t*, const char16_t*,
                                     const char16_t* defaultValue) override {
        out = defaultValue ? defaultValue : u"";
        return out;
    }
    int GetSettingInt(const char16_t*, const char16_t*, const char16_t*, int defaultValue) override {
        return defaultValue;
    }
    plat::HRESULT SetSettingInt(const char16_t*, const char16_t*, const char16_t*, int) override {
        return plat::E_NOTIMPL;
    }
    plat::HRESULT DeleteSetting(const char16_t*, const char16_t*, const char16_t*) override { return plat::S_FALSE; }
    plat::HRESULT SetPasswordSetting(const char16_t*, const char16_t*, const char16_t*) override {
        return plat::E_NOTIMPL;
    }
    int CheckPasswordSetting(const char16_t*, const char16_t*, const char16_t*) override { return -1; }
    plat::HRESULT AddUserWithPasswordSetting(UserAccount, const char16_t*, const char16_t*) override {
        return plat::E_NOTIMPL;
    }
    // An empty list is a success here: the count becomes 0, while the vector and the other outputs
    // stay as the caller left them.
    plat::HRESULT EnumerateUsers(int* count, std::vector<std::u16string>*, int, int*, int*) override {
        if (count) *count = 0;
        return plat::S_OK;
    }
    bool FindUser(std::u16string, UserAccount&) override { return false; }
    plat::HRESULT AddUser(UserAccount) override { return plat::E_NOTIMPL; }
    plat::HRESULT UpdateUser(UserAccount) override { return plat::E_NOTIMPL; }
    bool DeleteUser(std::u16string) override { return false; }
    bool VerifyUserPassword(std::u16string, std::u16string) override { return false; }
    bool IsDatabaseReady() override { return true; }
    plat::HRESULT GetAnalyzerSerialNumber(std::u16string&) override { return plat::S_FALSE; }
    int CompareAnalyzerSerialNumber(const char16_t*) override { return 1; }
    plat::HRESULT SetAnalyzerSerialNumber(const char16_t*) override { return plat::E_NOTIMPL; }
    plat::HRESULT GetSerialNumberText(std::u16string&, int) override { return plat::S_FALSE; }
    bool NeedsTimeUpdate() override { return false; }
    plat::HRESULT ForwardValue(unsigned) override { return plat::S_OK; }
    plat::HRESULT ForwardCode(int) override { return plat::S_OK; }
    plat::HRESULT GetSimulationStatus(QelSimulationStatus** out) override {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    bool QueryDatabase(int, const char16_t*, QelRecordSet** out) override {
        if (out) *out = nullptr;
        return false;
    }
    bool QueryDatabaseWithParameters(int, const char16_t*, const std::vector<std::u16string>&,
                                     QelRecordSet** out) override {
        if (out) *out = nullptr;
        return false;
    }
    long long GetMaxRecordId(int, const char16_t*, const char16_t*) override { return -1; }
    long long GetMinRecordId(int, const char16_t*, const char16_t*) override { return -1; }
};

class FakeMeasurementControl : public Counted<QelMeasurementControl> {
public:
    FakeMeasurementControl() : Counted(kQelMeasurementControlId, false) {}
    plat::HRESULT SetLiveVideo(bool) override { return plat::S_OK; }
    plat::HRESULT SetLiveVideoSetting(int) override { return plat::S_OK; }
    // S_FALSE counts as success, so a caller has to look at the pointer, not just the result, to
    // learn that there is no camera.
    plat::HRESULT GetCamera(QelObject** out) override {
        if (out) *out = nullptr;
        return plat::S_FALSE;
    }
    int GetCameraParameter() override { return 0; }
    bool HasCamera() override { return false; }
    bool HasCollimator() override { return false; }
    bool IsVacuumEnabled() override { return false; }
    std::u16string GetStatusText() override { return u""; }
};

// These two stand ahead of the other instances because FakeEngineModule and FakeSystemControl use
// them in their inline methods.
FakeSystem gSystem;
FakeMeasurementControl gMeasurementControl;

class FakeEngineModule : public Counted<QelEngineModule> {
public:
    FakeEngineModule() : Counted(kQelEngineModuleId, false) {}
    plat::HRESULT GetEngine(QelEngine** out) override {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    QelEngine* GetEngineInterface() override { return nullptr; }
    plat::HRESULT GetActiveMode(QelMode** out) override {
        if (out) *out = nullptr;
        return plat::S_FALSE;
    }
    // Unlike the getters beside it, this one succeeds: out must not be null, and the caller
    // receives a reference it has to release.
    plat::HRESULT GetMeasurementControl(QelMeasurementControl** out) override {
        Log("Engine.GetMeasurementControl");
        gMeasurementControl.AddRef();
        *out = &gMeasurementControl;
        return plat::S_OK;
    }
    plat::HRESULT GetSystemStatus(QelSystemStatus** out) override {
        if (out) *out = nullptr;
        return plat::E_NOTIMPL;
    }
    plat::HRESULT SetBusy(bool) override { return plat::S_OK; }
    bool IsBusy() override { return false; }
    plat::HRESULT Terminate() override {
        Log("Engine.Terminate");
        return plat::S_OK;
    }
};

// Plays the part of start-up that a Scenario can steer: the results of StartLogger and
// StartSystem, and whether a built-in UI can be made.
class FakeSystemControl : public Counted<QelSystemControl> {
public:
    FakeSystemControl() : Counted(kQelSystemControlId, false) {}
    plat::HRESULT SetMainWindow(void*, plat::DWORD, plat::DWORD) override { return plat::S_OK; }
    bool IsEmbeddedPlatform() override {
        Log("IsEmbeddedPlatform");
        return false;
    }
    bool IsGradeSelectionEnabled() override { return false; }
    plat::HRESULT ShutdownSystem() override {
        Log("ShutdownSystem");
        // This is the event that RegisterThread hands out, so threads waiting on it wake up and
        // can finish.
        plat::SetEvent(Recorder::Instance().StopEvent());
        return plat::S_OK;
    }
    // Every thread gets the same event whatever its id, so one shut-down signals them all.
    plat::HANDLE RegisterThread(plat::DWORD) override { return Recorder::Instance().StopEvent(); }
    plat::HRESULT UnregisterThread(plat::DWORD) override { return plat::S_OK; }
    plat::HRESULT StartLogger(int flags) override {
        Log("StartLogger " + std::to_string(flags));
        // One copy serves the whole call, so the delay and the result belong to the same scenario
        // even if a test resets the Recorder meanwhile.
        const Scenario scenario = Recorder::Instance().Current();
        // With startLoggerMs at 300 the first entry appears at once and "StartLogger done" about
        // 300 ms later, so a test can see what the host did in between. With 0 the second entry is
        // not written.
        if (scenario.startLoggerMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(scenario.startLoggerMs));
            Log("StartLogger done");
        }
        return scenario.startLogger;
    }
    plat::HRESULT StartSystem(int flags) override {
        // The flags are logged in hexadecimal, unlike those of StartLogger: 18 gives "StartSystem
        // 0x12". Tests match this text.
        Log(plat::FormatA("StartSystem 0x%x", flags));
        return Recorder::Instance().Current().startSystem;
    }
    plat::HRESULT CreateBuiltInUI(const char16_t* id, void*, const char16_t* name, int flag,
                                  QelObject** out) override {
        Log("CreateBuiltInUI " + U8(id) + " " + U8(name) + " " + std::to_string(flag));
        *out = nullptr;
        // The output has been cleared by now, so a refusal leaves the caller with null.
        if (!Recorder::Instance().Current().builtInUi) return plat::E_NOTIMPL;
        // The requested id appears only in the log; the object made is the tests' own UI,
        // whichever id was asked for.
        return QelCreateObjectClient(kFakeUiId, out);
    }
    plat::HRESULT RegisterUI(QelObject*, const char16_t* name) override {
        Log("RegisterUI " + U8(name));
        return plat::S_OK;
    }
    plat::HRESULT ShowMessage(const char16_t*) override { return plat::S_OK; }
    plat::HRESULT GetSystemInterface(QelSystem** out) override {
        Log("GetSystemInterface");
        gSystem.AddRef();
        *out = &gSystem;
        return plat::S_OK;
    }
    bool IsBeamRangeGradingEnabled() override { return false; }
    bool HasEightFilters() override { return false; }
    bool IsOptionEnabled(int) override { return false; }
    int GetStartFlags() override { return 0; }
    bool IsSystemRunning() override { return false; }
    int GetRegisteredThreadCount() override { return 0; }
};

// Keeps subscriptions but dispatches nothing: Post and RaiseEvent only record. A test that wants a
// callback to run calls Recorder::Deliver.
class FakeEventHub : public Counted<QelEventHub> {
public:
    FakeEventHub() : Counted(kQelEventHubId, false) {}
    plat::HRESULT Subscribe(const char16_t* eventId, void* owner, QelEventCallback callback, int flag) override {
        Log("Subscribe " + U8(eventId) + " " + std::to_string(flag));
        Recorder::Instance().AddSubscription(Subscription{eventId, owner, callback, flag});
        return plat::S_OK;
    }
    // Only logged. The stored subscription stays, so Deliver still reaches the callback until
    // UnsubscribeAll removes the owner's entries.
    plat::HRESULT Unsubscribe(const char16_t* eventId, void*) override {
        Log("Unsubscribe " + U8(eventId));
        return plat::S_OK;
    }
    plat::HRESULT UnsubscribeAll(void* owner) override {
        Log("UnsubscribeAll");
        Recorder::Instance().RemoveSubscriptions(owner);
        return plat::S_OK;
    }
    plat::HRESULT Post(QelObject* event, int flag, int reserved) override {
        Log("Post " + U8(event->GetID()) + " " + std::to_string(flag) + " " + std::to_string(reserved));
        // The view compares the ids by content, not by address. The cast relies on
        // CreateVersionMessage being the source of events with this id; another class under the
        // same id would make it undefined. The values are copied because the hub takes no
        // reference to the event.
        if (std::u16string_view(event->GetID()) == kQelVersionInfoMessageId)
            Recorder::Instance().AddVersionMessage(static_cast<FakeVersionMessage*>(event)->Values());
        return plat::S_OK;
    }
    plat::HRESULT RaiseEvent(const char16_t* eventId, int flag) override {
        Log("RaiseEvent " + U8(eventId) + " " + std::to_string(flag));
        return plat::S_OK;
    }
    plat::HRESULT SetMainWindow(void* window) override {
        // Records whether a window was set or cleared, not its address, which would differ between
        // runs.
        Log(window ? "Hub.SetMainWindow window" : "Hub.SetMainWindow null");
        return plat::S_OK;
    }
    void* GetMainWindow() override { return nullptr; }
    plat::HRESULT Flush(plat::DWORD) override { return plat::S_OK; }
};

class FakeErrorReporter : public Counted<QelErrorReporter> {
public:
    FakeErrorReporter() : Counted(kQelErrorReporterId, false) {}
    // Code 5, text "x", severity 2, no source and flag 0 give "ReportError 5 x 2 none 0". A null
    // text is written as "null", a null source as "none".
    plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* source, int flag) override {
        Log("ReportError " + std::to_string(code) + " " + U8(text) + " " + std::to_string(severity) + " " +
            (source ? U8(source) : "none") + " " + std::to_string(flag));
        return plat::S_OK;
    }
    // Reads the report during the call and takes no reference, so the caller still has to release
    // its own.
    plat::HRESULT SubmitReport(QelErrorReport* report) override {
        Log("SubmitReport " + std::to_string(report->GetCode()) + " " + std::to_string(report->GetSeverity()) + " " +
            plat::ToUtf8(report->GetSourceId()) + " " + plat::ToUtf8(report->GetText()));
        return plat::S_OK;
    }
};

// Each step leaves an entry, so a test can check the order of Prepare, Begin and End.
class FakeDAConverter : public Counted<QelDAConverter> {
public:
    FakeDAConverter() : Counted(kQelDAConverterId, false) {}
    plat::HRESULT Prepare() override {
        Log("DA.Prepare");
        return plat::S_OK;
    }
    plat::HRESULT Begin() override {
        Log("DA.Begin");
        return plat::S_OK;
    }
    plat::HRESULT End() override {
        Log("DA.End");
        return plat::S_OK;
    }
};

class FakeInstrument : public Counted<QelInstrument> {
public:
    FakeInstrument() : Counted(kQelInstrumentId, false) {}
    bool IsSimulated() override { return true; }
    std::u16string GetSerialNumber() override { return {}; }
    plat::DWORD GetStatusFlags() override { return 0; }
    unsigned GetVacuumPressure() override { return kNoVacuumReading; }
    plat::HRESULT AnnounceInfo() override { return plat::E_NOTIMPL; }
};

// Accepts every line and drops it, so trace output does not mix with the entries in the Recorder.
class FakeLogger : public Counted<QelLogger> {
public:
    FakeLogger() : Counted(kQelLoggerId, false) {}
    bool IsTraceEnabled(const char16_t*, int) override { return false; }
    plat::HRESULT Trace(const char16_t*, std::va_list) override { return plat::S_OK; }
    plat::HRESULT LogTimedLine(const char16_t*) override { return plat::S_OK; }
    plat::HRESULT LogMarker(const char16_t*) override { return plat::S_OK; }
    plat::HRESULT ReloadTraceSettings() override { return plat::S_OK; }
};

// Adds nothing to the root interface; it exists so that a request for this id yields an object.
class FakeGradeLibraryManager : public Counted<QelObject> {
public:
    FakeGradeLibraryManager() : Counted(host::kGradeLibraryManagerId, false) {}
};

// These objects live for the whole process, and Recorder::Reset leaves their reference counts
// alone. A count can carry over from one case to the next, so compare it with a value taken
// earlier.
FakeSystemControl gControl;
FakeEventHub gHub;
FakeEngineModule gEngine;
FakeErrorReporter gReporter;
FakeDAConverter gConverter;
FakeInstrument gInstrument;
FakeLogger gLogger;
FakeGradeLibraryManager gGradeLibraryManager;

// The object itself is the template argument, so each service gets its own plain function and
// needs no captured state: HandOut<gHub> and HandOut<gLogger> are two different creators.
template <auto& Object>
plat::HRESULT HandOut(QelObject** out) {
    // This reference is the caller's; without it the matching Release would take the count below
    // zero.
    Object.AddRef();
    *out = &Object;
    return plat::S_OK;
}

plat::HRESULT CreateControl(QelObject** out) {
    // The scenario is read at each creation, not at registration. A service can thus be missing in
    // one case although its creator stays registered for the whole process.
    if (Recorder::Instance().Current().controlMissing) return plat::E_FAIL;
    return HandOut<gControl>(out);
}
plat::HRESULT CreateEngine(QelObject** out) {
    if (Recorder::Instance().Current().engineMissing) return plat::E_FAIL;
    return HandOut<gEngine>(out);
}
// A new report already counts one reference, so there is no AddRef here as there is in HandOut.
plat::HRESULT CreateReport(QelObject** out) {
    *out = new FakeErrorReport();
    return plat::S_OK;
}
plat::HRESULT CreateVersionMessage(QelObject** out) {
    *out = new FakeVersionMessage();
    return plat::S_OK;
}

} // namespace

Recorder& Recorder::Instance() {
    // Built on first use, and the language guarantees a single construction even when several
    // threads arrive together.
    static Recorder recorder;
    return recorder;
}

// A manual-reset event that starts unsignalled: once set, it stays set for every waiting thread
// until Reset clears it.
Recorder::Recorder() : stop_(plat::CreateEvent(true, false)) {}

// Threads of the previous case should have ended by now, or their late entries land in the new
// log.
void Recorder::Reset(const Scenario& scenario) {
    std::lock_guard lock(mutex_);
    scenario_ = scenario;
    log_.clear();
    subscriptions_.clear();
    versions_.clear();
    // Otherwise threads of the next case would find the event still set by the last ShutdownSystem
    // and take it as their own signal to stop.
    plat::ResetEvent(stop_);
}

Scenario Recorder::Current() {
    std::lock_guard lock(mutex_);
    return scenario_;
}

void Recorder::Add(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
}

// Returns a copy, so Entries and Has can search it without holding the mutex while other threads
// go on logging.
std::vector<std::string> Recorder::Log() {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::string> Recorder::Entries(const std::string& prefix) {
    std::vector<std::string> found;
    // The temporary copy lives until the loop ends. Log takes the mutex itself, so this must not
    // run with mutex_ already held.
    for (const std::string& entry : Log())
        if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    return found;
}

// Compares whole entries, unlike Entries: "StartLogger" does not match "StartLogger 1".
bool Recorder::Has(const std::string& entry) {
    for (const std::string& e : Log())
        if (e == entry) return true;
    return false;
}

bool Recorder::WaitFor(const std::string& prefix, int milliseconds) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (!Entries(prefix).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more look catches an entry added during the last sleep. It also makes a wait of 0 ms a
    // single check.
    return !Entries(prefix).empty();
}

std::vector<Subscription> Recorder::Subscriptions() {
    std::lock_guard lock(mutex_);
    return subscriptions_;
}

void Recorder::AddSubscription(Subscription subscription) {
    std::lock_guard lock(mutex_);
    subscriptions_.push_back(std::move(subscription));
}

void Recorder::RemoveSubscriptions(void* owner) {
    std::lock_guard lock(mutex_);
    // Matches by the owner's address, so all events of that owner go at once.
    std::erase_if(subscriptions_, [owner](const Subscription& s) { return s.owner == owner; });
}

void Recorder::Deliver(const std::u16string& eventId, QelObject* event) {
    // The loop runs over a copy with the mutex free, so a callback may log, subscribe or
    // unsubscribe without blocking itself. An entry removed during delivery is still called this
    // time.
    for (const Subscription& s : Subscriptions())
        if (s.eventId == eventId) s.callback(s.owner, event);
}

void Recorder::AddVersionMessage(const VersionMessage& message) {
    std::lock_guard lock(mutex_);
    versions_.push_back(message);
}

std::vector<VersionMessage> Recorder::VersionMessages() {
    std::lock_guard lock(mutex_);
    return versions_;
}

void RegisterRecordingServices() {
    static std::once_flag once;
    // Each fixture calls this in its SetUp, but the creators need to be registered only once per
    // process.
    std::call_once(once, [] {
        QelRegisterInterfaceClient(kQelSystemControlId, kQelRegisterCreator, &CreateControl);
        QelRegisterInterfaceClient(kQelEventHubId, kQelRegisterCreator, &HandOut<gHub>);
        QelRegisterInterfaceClient(kQelEngineModuleId, kQelRegisterCreator, &CreateEngine);
        QelRegisterInterfaceClient(kQelSystemId, kQelRegisterCreator, &HandOut<gSystem>);
        QelRegisterInterfaceClient(kQelInstrumentId, kQelRegisterCreator, &HandOut<gInstrument>);
        QelRegisterInterfaceClient(kQelLoggerId, kQelRegisterCreator, &HandOut<gLogger>);
        QelRegisterInterfaceClient(host::kGradeLibraryManagerId, kQelRegisterCreator,
                                   &HandOut<gGradeLibraryManager>);
        QelRegisterInterfaceClient(kQelErrorReportId, kQelRegisterCreator, &CreateReport);
        QelRegisterInterfaceClient(kQelVersionInfoMessageId, kQelRegisterCreator, &CreateVersionMessage);
        // Singletons as in the measuring system: nobody makes the error reporter before the
        // host's first report asks for it.
        QelRegisterInterfaceClient(kQelErrorReporterId, kQelRegisterCreator | kQelRegisterSingleton,
                                   &HandOut<gReporter>);
        QelRegisterInterfaceClient(kQelDAConverterId, kQelRegisterCreator | kQelRegisterSingleton,
                                   &HandOut<gConverter>);
    });
}

int InstrumentReferences() { return gInstrument.References(); }
int LoggerReferences() { return gLogger.References(); }
// No reference is added: the pointer is for comparison with the one the host holds and must not be
// released.
QelMeasurementControl* TheMeasurementControl() { return &gMeasurementControl; }

// The caller owns the one reference and releases it once. The source id stays empty unless it is
// set afterwards.
QelErrorReport* NewErrorReport(int code, const char16_t* text, int severity) {
    auto* report = new FakeErrorReport();
    report->SetCode(code);
    report->SetText(text);
    report->SetSeverity(severity);
    return report;
}

} // namespace hosttest

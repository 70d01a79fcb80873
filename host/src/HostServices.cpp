// Cached accessors, creators and error reports of the host.
#include "host/HostServices.h"
#include "framework/CachedService.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"

#include <atomic>
#include <string>

namespace host {
namespace {

// Gives the host one place to reach framework objects by their IDs. Shared services sit in one
// atomic slot each, filled and emptied through the getters; other objects come through CreateInto
// with a reference that the caller must release. The error functions build a report or go straight
// to the error reporter, which is fetched for each call and not cached. The slots must be emptied
// while the factory module is still loaded, so CQuelvaApp's destructor calls ReleaseCachedServices
// before it frees that module.
std::atomic<QelSystemControl*> gSystemControl{nullptr};
std::atomic<QelEventHub*> gEventHub{nullptr};
std::atomic<QelSystem*> gSystem{nullptr};
std::atomic<QelObject*> gGradeLibraryManager{nullptr};
std::atomic<QelInstrument*> gInstrument{nullptr};
std::atomic<QelDAConverter*> gDAConverter{nullptr};
std::atomic<QelLogger*> gLogger{nullptr};

// The cast is unchecked, so T must be the type that the ID stands for. On failure the output is
// null, but callers also test the pointer after a success.
template <typename T>
plat::HRESULT CreateInto(const char16_t* id, T** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    QelObject* object = nullptr;
    const plat::HRESULT hr = QelCreateObjectClient(id, &object, nullptr);
    if (plat::Succeeded(hr)) *out = static_cast<T*>(object);
    return hr;
}

template <typename T>
T* ExistingSingleton(const char16_t* id) {
    // The suffix asks the factory for an object that already exists, so shut-down does not start a
    // service just to end it. A found object carries a reference that the caller releases.
    const std::u16string lookup = std::u16string(id) + kQelNoCreateSuffix;
    T* object = nullptr;
    if (plat::Failed(CreateInto(lookup.c_str(), &object))) return nullptr;
    return object;
}

// The host's static holders: whatever is still cached when the program ends is released here.
struct ReleaseAtExit {
    // Runs with the static destructors, so an end through std::_Exit, as in
    // CQuelvaApp::EndProcess, skips it.
    ~ReleaseAtExit() { ReleaseCachedServices(); }
} gReleaseAtExit;

} // namespace

QelSystemControl* GetSystemControl(bool get) { return CachedService(gSystemControl, kQelSystemControlId, get); }
QelEventHub* GetEventHub(bool get) { return CachedService(gEventHub, kQelEventHubId, get); }
QelSystem* GetSystem(bool get) { return CachedService(gSystem, kQelSystemId, get); }
QelObject* GetGradeLibraryManager(bool get) { return CachedService(gGradeLibraryManager, kGradeLibraryManagerId, get); }
QelInstrument* GetInstrument(bool get) { return CachedService(gInstrument, kQelInstrumentId, get); }
QelDAConverter* GetDAConverter(bool get) { return CachedService(gDAConverter, kQelDAConverterId, get); }
QelLogger* GetLogger(bool get) { return CachedService(gLogger, kQelLoggerId, get); }

// The logger and the system control go last, so both slots are still filled while the other
// services are released.
void ReleaseCachedServices() {
    GetDAConverter(false);
    GetGradeLibraryManager(false);
    GetSystem(false);
    GetEventHub(false);
    GetInstrument(false);
    GetLogger(false);
    GetSystemControl(false);
}

plat::HRESULT CreateVersionInfoMessage(QelVersionInfoMessage** out) { return CreateInto(kQelVersionInfoMessageId, out); }
plat::HRESULT CreateEngineModule(QelEngineModule** out) { return CreateInto(kQelEngineModuleId, out); }

plat::HRESULT CreateErrorReport(QelErrorReport** out, int code, const char16_t* text, int severity,
                                const char16_t* sourceId) {
    const plat::HRESULT hr = CreateInto(kQelErrorReportId, out);
    // A success without an object also returns here, before the setters would use a null pointer.
    if (plat::Failed(hr) || !*out) return hr;
    (*out)->SetCode(code);
    (*out)->SetText(text ? text : u"");
    (*out)->SetSeverity(severity);
    (*out)->SetSourceId(sourceId ? sourceId : u"");
    return hr;
}

QelErrorReporter* GetErrorReporter() {
    QelErrorReporter* reporter = nullptr;
    if (plat::Failed(CreateInto(kQelErrorReporterId, &reporter))) return nullptr;
    return reporter;
}
QelDAConverter* GetExistingDAConverter() { return ExistingSingleton<QelDAConverter>(kQelDAConverterId); }

plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int flag) {
    QelErrorReporter* reporter = GetErrorReporter();
    // Callers can tell a missing reporter, E_FAIL, from the reporter's own result.
    if (!reporter) return plat::E_FAIL;
    const plat::HRESULT hr = reporter->ReportError(code, text, severity, sourceId, flag);
    reporter->Release();
    return hr;
}

// Failures are dropped silently, since there is nowhere left to report them. The report's own
// reference is released whether or not a reporter took it.
void ReportHostError(int code, const char16_t* text) {
    QelErrorReport* report = nullptr;
    if (plat::Failed(CreateErrorReport(&report, code, text, kHostErrorSeverity, nullptr)) || !report) return;
    report->SetSourceId(kHostSourceId);
    if (QelErrorReporter* reporter = GetErrorReporter()) {
        reporter->SubmitReport(report);
        reporter->Release();
    }
    report->Release();
}

} // namespace host

// Trace lines, markers and error reports of the bridge through the services that already exist.
#include "bridge/ServiceClient.h"
#include "common/ServiceAccess.h"
#include "bridge/KeptService.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelLogger.h"
#include "platform/Text.h"
#include <atomic>
#include <mutex>
#include <string>
#ifdef BRIDGE_HAS_FACTORY_CLIENT
#include "framework/FactoryClient.h"
#endif

namespace handheld {

namespace trace {
// Formats trace lines and markers and passes them to the logger, passes error reports to a
// reporter, and hands out a few shared services. Trace calls test their switch, fetch the existing
// logger, log and release it again, and do nothing when there is no logger. Error reports go
// through a replaceable source, or else through the existing-object lookup. GetLogger and the
// service getters at the end work differently: they keep an object between calls, and a create
// argument of 0 makes GetLogger drop its own.
TraceSwitch BinaryFile1(u"BinaryFile", 1), BinaryFile2(u"BinaryFile", 2), BinaryFile4(u"BinaryFile", 4);
TraceSwitch Camera1(u"Camera", 1), Camera2(u"Camera", 2), Camera4(u"Camera", 4);
TraceSwitch CameraLeak2(u"CameraLeak", 2), CameraLeak4(u"CameraLeak", 4);
TraceSwitch TriggerTest2(u"TriggerTest", 2), TriggerTest4(u"TriggerTest", 4);
TraceSwitch Port1(u"Port", 1), Port2(u"Port", 2), Port4(u"Port", 4);
TraceSwitch XRFPort1(u"XRFPort", 1), XRFPort2(u"XRFPort", 2), XRFPort4(u"XRFPort", 4);
TraceSwitch XRFUSBPort1(u"XRFUSBPort", 1), XRFUSBPort2(u"XRFUSBPort", 2), XRFUSBPort4(u"XRFUSBPort", 4);
TraceSwitch USBPort2(u"USBPort", 2), USBPort4(u"USBPort", 4);
TraceSwitch SQATimingTest1_2(u"SQATimingTest1", 2), SQATimingTest1_4(u"SQATimingTest1", 4);
} // namespace trace

// Level and category must both match exactly: USBPort with level 1 gives null, since that category
// has only levels 2 and 4.
TraceSwitch* FindTraceSwitch(std::u16string_view category, int level) {
    using namespace trace;
    // The table is kept by hand. A switch defined above but left out here still works for its own
    // callers, yet cannot be found by name.
    TraceSwitch* const all[] = {
        &BinaryFile1, &BinaryFile2, &BinaryFile4, &Camera1, &Camera2, &Camera4, &CameraLeak2, &CameraLeak4,
        &TriggerTest2, &TriggerTest4, &Port1, &Port2, &Port4, &XRFPort1, &XRFPort2, &XRFPort4,
        &XRFUSBPort1, &XRFUSBPort2, &XRFUSBPort4, &USBPort2, &USBPort4, &SQATimingTest1_2, &SQATimingTest1_4,
    };
    for (TraceSwitch* s : all) {
        if (s->GetLevel() == level && s->GetName() == category) {
            return s;
        }
    }
    return nullptr;
}

namespace {

// The logger keeps one text per line: the switch's category, the text and, for timed lines, the
// milliseconds.
std::u16string LineText(const TraceSwitch& traceSwitch, const char16_t* text, int milliseconds) {
    // Only -1 means untimed; a duration of 0 is still printed, as "(0 ms)".
    if (milliseconds == -1) {
        return plat::Format(u"%s: %s", traceSwitch.GetName().c_str(), text != nullptr ? text : u"");
    }
    return plat::Format(u"%s: %s (%d ms)", traceSwitch.GetName().c_str(), text != nullptr ? text : u"",
                        milliseconds);
}

// Guards g_reporterSource, which may be replaced while another thread is reporting.
std::mutex g_sourceLock;
ErrorReporterSource g_reporterSource;

// Owns one logger reference while it is not null; GetLogger alone fills and empties it.
std::atomic<QelLogger*> g_keptLogger{nullptr};

} // namespace

void LogTraceLine(TraceSwitch& traceSwitch, const char16_t* text, int milliseconds, int /*flag*/) {
    // Testing the switch first spares a disabled line the logger lookup and the formatting.
    if (!traceSwitch.IsEnabled()) {
        return;
    }
    QelLogger* logger = common::GetExistingLogger();
    if (logger == nullptr) {
        return;
    }
    logger->LogTimedLine(LineText(traceSwitch, text, milliseconds).c_str());
    logger->Release();
}

void LogTraceMarker(TraceSwitch& traceSwitch, const char16_t* text, int value) {
    if (!traceSwitch.IsEnabled()) {
        return;
    }
    QelLogger* logger = common::GetExistingLogger();
    if (logger == nullptr) {
        return;
    }
    const std::u16string line =
        plat::Format(u"%s: %s %d", traceSwitch.GetName().c_str(), text != nullptr ? text : u"", value);
    logger->LogMarker(line.c_str());
    logger->Release();
}

void SetErrorReporterSource(ErrorReporterSource source) {
    std::lock_guard<std::mutex> lock(g_sourceLock);
    g_reporterSource = std::move(source);
}

// The suffix is added to the component's id before the factory is asked. A build without the
// factory client gives null for any id, so callers must handle null.
QelObject* GetExistingObject(const char16_t* componentId) {
#ifdef BRIDGE_HAS_FACTORY_CLIENT
    const std::u16string id = std::u16string(componentId) + u"-SINGLETON_NO_CREATE";
    QelObject* object = nullptr;
    if (plat::Failed(QelCreateObjectClient(id.c_str(), &object))) {
        return nullptr;
    }
    return object;
#else
    (void)componentId;
    return nullptr;
#endif
}

QelErrorReporter* GetExistingErrorReporter() {
    ErrorReporterSource source;
    {
        // The source is copied under the lock and called after it is released, so a source that
        // itself calls SetErrorReporterSource does not deadlock.
        std::lock_guard<std::mutex> lock(g_sourceLock);
        source = g_reporterSource;
    }
    // An installed source has the last word: if it returns null, the factory lookup is not tried.
    if (source) {
        return source();
    }
    return static_cast<QelErrorReporter*>(GetExistingObject(kQelErrorReporterId));
}

plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int flag) {
    QelErrorReporter* reporter = GetExistingErrorReporter();
    if (reporter == nullptr) {
        return plat::E_FAIL;
    }
    const plat::HRESULT hr = reporter->ReportError(code, text, severity, sourceId, flag);
    reporter->Release();
    return hr;
}

// The returned logger is borrowed: the reference stays with g_keptLogger, so callers do not
// release it and must be done with it before anyone passes 0.
QelLogger* GetLogger(int create) {
    if (create == 0) {
        // The exchange hands the pointer to one caller only, so two simultaneous calls with 0
        // cannot release it twice.
        if (QelLogger* kept = g_keptLogger.exchange(nullptr)) {
            kept->Release();
        }
        return nullptr;
    }
    if (QelLogger* kept = g_keptLogger.load()) {
        return kept;
    }
    QelLogger* fresh = common::GetExistingLogger();
    if (fresh == nullptr) {
        return nullptr;
    }
    QelLogger* expected = nullptr;
    // When the exchange fails, it stores the pointer already kept in "expected", which is why that
    // one is returned after the surplus reference is dropped.
    if (!g_keptLogger.compare_exchange_strong(expected, fresh)) {
        fresh->Release();  // another caller kept one first
        return expected;
    }
    return fresh;
}

// The function-local static is built on the first call, once even with several threads, so it does
// not depend on the start-up order of other globals.
KeptService& SystemService() {
    static KeptService service(kQelSystemId);
    return service;
}
KeptService& ModeManagerService() {
    static KeptService service(kQelModeManagerId);
    return service;
}
KeptService& EventHubService() {
    static KeptService service(kQelEventHubId);
    return service;
}
KeptService& InstrumentService() {
    static KeptService service(kQelInstrumentId);
    return service;
}

// The casts are unchecked: each getter's type has to agree with the id its service was built with.
QelSystem* GetSystem(int create) { return static_cast<QelSystem*>(SystemService().Get(create)); }
QelModeManager* GetModeManager(int create) { return static_cast<QelModeManager*>(ModeManagerService().Get(create)); }
QelEventHub* GetEventHub(int create) { return static_cast<QelEventHub*>(EventHubService().Get(create)); }
QelInstrument* GetInstrument(int create) { return static_cast<QelInstrument*>(InstrumentService().Get(create)); }

} // namespace handheld

// The bridge's side of the service framework: the trace switches of the bridge, trace lines and
// markers through the existing logger, and error reports through the existing error reporter.
#pragma once
#include "common/TraceSwitch.h"
#include "framework/QelObject.h"
#include "platform/Types.h"
#include <functional>

class QelLogger;
class QelErrorReporter;
class QelSystem;
class QelModeManager;
class QelEventHub;
class QelInstrument;

namespace handheld {

// The bridge's trace switches (category and level).
namespace trace {
extern TraceSwitch BinaryFile1, BinaryFile2, BinaryFile4;
extern TraceSwitch Camera1, Camera2, Camera4;
extern TraceSwitch CameraLeak2, CameraLeak4;
extern TraceSwitch TriggerTest2, TriggerTest4;
extern TraceSwitch Port1, Port2, Port4;
extern TraceSwitch XRFPort1, XRFPort2, XRFPort4;
extern TraceSwitch XRFUSBPort1, XRFUSBPort2, XRFUSBPort4;
extern TraceSwitch USBPort2, USBPort4;
extern TraceSwitch SQATimingTest1_2, SQATimingTest1_4;
} // namespace trace

// The switch of that category and level from the table above; null when the bridge has none.
TraceSwitch* FindTraceSwitch(std::u16string_view category, int level);

// When the switch is on and a logger exists: one timed line for the switch's category.
// milliseconds -1 is a line without a time; callers pass flag 0.
void LogTraceLine(TraceSwitch& traceSwitch, const char16_t* text, int milliseconds, int flag);
// The same as a marker entry with a value.
void LogTraceMarker(TraceSwitch& traceSwitch, const char16_t* text, int value);

// Reports through the existing error reporter; E_FAIL (report lost) when there is none.
plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int flag);

// The object of that component ID that already exists, with a reference for the caller, or null
// (the factory is asked with "-SINGLETON_NO_CREATE").
QelObject* GetExistingObject(const char16_t* componentId);

// The existing error reporter with a reference for the caller, or null. Tests replace the factory
// lookup; an empty function restores it.
QelErrorReporter* GetExistingErrorReporter();
using ErrorReporterSource = std::function<QelErrorReporter*()>;
void SetErrorReporterSource(ErrorReporterSource source);

// The kept logger: 1 asks for the existing one once and keeps it (borrowed, no reference for the
// caller); 0 releases the kept one (at exit).
QelLogger* GetLogger(int create);

class KeptService;
// The kept services (create 1: made on first use and kept, borrowed by the caller; 0: released).
QelSystem* GetSystem(int create);
QelModeManager* GetModeManager(int create);
QelEventHub* GetEventHub(int create);
QelInstrument* GetInstrument(int create);
// The kept reference behind each accessor (tests replace its creator).
KeptService& SystemService();
KeptService& ModeManagerService();
KeptService& EventHubService();
KeptService& InstrumentService();

} // namespace handheld

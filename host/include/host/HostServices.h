// The host's reach into the measuring system: cached accessors of the service singletons,
// creators of the objects it hands over, and its error reports.
#pragma once
#include "interfaces/QelDAConverter.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelLogger.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "interfaces/QelVersionInfo.h"

namespace host {

inline constexpr const char16_t* kGradeLibraryManagerId = u"{42414282-9EE5-446f-9F7A-718BD867CA4A}";
// The source ID of the host's own error reports.
inline constexpr const char16_t* kHostSourceId = u"{701E30AF-A763-4c46-9855-B1AB5E1ECBF7}";
inline constexpr int kHostErrorSeverity = 3;

// true: the cached object, created through the factory on first use (null when it cannot be had);
// false: the cached object is released and the cache emptied.
QelSystemControl* GetSystemControl(bool get);
QelEventHub* GetEventHub(bool get);
QelSystem* GetSystem(bool get);
QelObject* GetGradeLibraryManager(bool get);
QelInstrument* GetInstrument(bool get);
QelDAConverter* GetDAConverter(bool get);
QelLogger* GetLogger(bool get);
// Empties every cache above.
void ReleaseCachedServices();

// The factory's result; *out is add-referenced for the caller.
plat::HRESULT CreateVersionInfoMessage(QelVersionInfoMessage** out);
plat::HRESULT CreateEngineModule(QelEngineModule** out);
plat::HRESULT CreateErrorReport(QelErrorReport** out, int code, const char16_t* text, int severity,
                                const char16_t* sourceId);
// The error reporter (add-referenced), created through the factory when none exists yet: the
// host's start-up reports come before anything else has asked for it. Null when it cannot be had.
QelErrorReporter* GetErrorReporter();
// The existing singleton only (add-referenced); null when there is none.
QelDAConverter* GetExistingDAConverter();

// Hands the values to the error reporter; E_FAIL without one.
plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int flag);
// One error report of severity 3 from the host's source; dropped only when no error reporter can
// be had.
void ReportHostError(int code, const char16_t* text);

} // namespace host

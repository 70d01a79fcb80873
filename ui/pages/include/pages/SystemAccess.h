// The process's measuring-system services: cached accessors (true gets, creating on first use;
// false releases), look-ups of existing instances, creators of event and message objects, and the
// error reporter. Only the context's own filling (ServiceContext), the module entry and the UI
// component reach the services here; a page or view takes them from its PageContext.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelLogger.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelResultRowBuilder.h"
#include "interfaces/QelPtr.h"

#include "interfaces/QelFactoryHardware.h"
#include "interfaces/QelDAConverter.h"
inline constexpr const char16_t* kQelUiRequestId = u"{C31313DA-47E1-4a95-8086-13B3CDAE8DFF}";

// Cached accessors: the module keeps one reference per component.
QelSystem* GetSystem(bool get);
QelModeManager* GetModeManager(bool get);
QelEventHub* GetEventHub(bool get);
QelInstrument* GetInstrument(bool get);
QelLogger* GetLogger(bool get);
QelSystemControl* GetSystemControlWrapper(bool get);
QelObject* GetGradeLibraryManager(bool get);
inline QelObject* GetGradeLibraryManagerWrapper(bool get) { return GetGradeLibraryManager(get); }
QelObject* GetComponentRegistry(bool get);
QelObject* GetDoseLimitSettings(bool get);
QelObject* GetDAConverter(bool get);
QelEngineModule* GetEngineModule(bool get);

// Existing instances only: the pointer (also written to *out), null when there is none. Nothing
// is cached; the caller releases.
QelSystem* GetExistingSystem(QelSystem** out);
QelEventHub* GetExistingEventHub(QelEventHub** out);
QelEngineModule* GetExistingEngineModule(QelEngineModule** out);
QelInstrument* GetExistingInstrument(QelInstrument** out);
// The measurement control of the given engine module, else of the existing one; null when either
// is missing.
QelPtr<QelMeasurementControl> GetExistingMeasurementControl(QelEngineModule* module = nullptr);
// Any ID: the existing singleton or null.
QelObject* GetExistingObject(const char16_t* id);

// The existing error reporter's ReportError, E_FAIL when none exists.
plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int flag);

// Creators: a new object through the factory; the factory's result.
plat::HRESULT CreateObjectById(const char16_t* id, QelObject** out);
plat::HRESULT CreateUserMessage(QelUserMessage** out, int code, const char16_t* text);
plat::HRESULT CreateSelectModeMessage(QelSelectModeMessage** out);
plat::HRESULT CreateModeRefreshMessage(QelModeRefreshMessage** out);
plat::HRESULT CreateErrorReport(QelErrorReport** out, int code, const char16_t* text, int severity,
                                const char16_t* sourceId);
plat::HRESULT CreateSpectrum(QelObject** out);
// A row builder for one painting pass of a result's element table.
plat::HRESULT CreateResultRowBuilder(QelResultRowBuilder** out);

// Modes.
plat::HRESULT GetModeById(QelMode** out, int modeId);
plat::HRESULT DeleteMethodByName(int modeId, const char16_t* name);
plat::HRESULT RenameMethodByName(int modeId, const char16_t* name, const char16_t* newName);
// Makes the named method active in its mode; the current mode stays as it is.
plat::HRESULT SelectMethodByName(int modeId, const char16_t* name);
// The same on the given mode manager (a page's context's); E_FAIL without one.
plat::HRESULT DeleteMethodByName(QelModeManager* manager, int modeId, const char16_t* name);
plat::HRESULT RenameMethodByName(QelModeManager* manager, int modeId, const char16_t* name, const char16_t* newName);
plat::HRESULT SelectMethodByName(QelModeManager* manager, int modeId, const char16_t* name);

// Releases the cached instrument when a module's static holder goes away.
struct ReleaseInstrumentAtExit {
    ~ReleaseInstrumentAtExit() { GetInstrument(false); }
};

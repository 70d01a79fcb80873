// Cached and existing-instance accessors of the system's services, creators and mode helpers.
#include "pages/SystemAccess.h"
#include "framework/CachedService.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include <string>

namespace {

// Hands out the program's shared services and creates its messages and reports, with an id naming
// each object. The Get accessors pass CachedService an atomic slot of their own, while the
// GetExisting ones go to the factory on each call and keep nothing here. ReportError and
// GetExistingMeasurementControl build on that second path, the method and mode helpers on the mode
// manager. Creators return the factory's HRESULT and hand the object back through an out pointer.
template <typename T>
T* Existing(const char16_t* id, T** out) {
    QelObject* found = GetExistingObject(id);
    // The cast is not checked at run time, so T must be the type of the object behind this id; a
    // null stays null.
    T* typed = static_cast<T*>(found);
    // One pointer goes out both ways with no further reference taken here. ReportError receives it
    // through out, GetExistingMeasurementControl through the result; a caller must not adopt both.
    if (out) *out = typed;
    return typed;
}

// One slot for each cached accessor below. They are constant-initialised, so they are null before
// a static constructor elsewhere can call an accessor.
std::atomic<QelSystem*> gSystem{nullptr};
std::atomic<QelModeManager*> gModeManager{nullptr};
std::atomic<QelEventHub*> gEventHub{nullptr};
std::atomic<QelInstrument*> gInstrument{nullptr};
std::atomic<QelLogger*> gLogger{nullptr};
std::atomic<QelSystemControl*> gSystemControl{nullptr};
std::atomic<QelObject*> gGradeLibraryManager{nullptr};
std::atomic<QelObject*> gComponentRegistry{nullptr};
std::atomic<QelObject*> gDoseLimitSettings{nullptr};
std::atomic<QelObject*> gDAConverter{nullptr};
std::atomic<QelEngineModule*> gEngineModule{nullptr};

} // namespace

QelSystem* GetSystem(bool get) { return CachedService(gSystem, kQelSystemId, get); }
QelModeManager* GetModeManager(bool get) { return CachedService(gModeManager, kQelModeManagerId, get); }
QelEventHub* GetEventHub(bool get) { return CachedService(gEventHub, kQelEventHubId, get); }
QelInstrument* GetInstrument(bool get) { return CachedService(gInstrument, kQelInstrumentId, get); }
QelLogger* GetLogger(bool get) { return CachedService(gLogger, kQelLoggerId, get); }
QelSystemControl* GetSystemControlWrapper(bool get) { return CachedService(gSystemControl, kQelSystemControlId, get); }
QelObject* GetGradeLibraryManager(bool get) { return CachedService(gGradeLibraryManager, kQelGradeLibraryManagerId, get); }
QelObject* GetComponentRegistry(bool get) { return CachedService(gComponentRegistry, kQelComponentRegistryId, get); }
QelObject* GetDoseLimitSettings(bool get) { return CachedService(gDoseLimitSettings, kQelDoseLimitSettingsId, get); }
QelObject* GetDAConverter(bool get) { return CachedService(gDAConverter, kQelDAConverterId, get); }
QelEngineModule* GetEngineModule(bool get) { return CachedService(gEngineModule, kQelEngineModuleId, get); }

// A null id and a failed factory call both come back as null, so the caller does not learn the
// HRESULT.
QelObject* GetExistingObject(const char16_t* id) {
    if (!id) return nullptr;
    // The null test has to come first, since a u16string cannot be built from a null pointer.
    const std::u16string lookup = std::u16string(id) + kQelNoCreateSuffix;
    QelObject* found = nullptr;
    if (FAILED(QelCreateObjectClient(lookup.c_str(), &found))) return nullptr;
    return found;
}

QelSystem* GetExistingSystem(QelSystem** out) { return Existing(kQelSystemId, out); }
QelEventHub* GetExistingEventHub(QelEventHub** out) { return Existing(kQelEventHubId, out); }
QelEngineModule* GetExistingEngineModule(QelEngineModule** out) { return Existing(kQelEngineModuleId, out); }
QelInstrument* GetExistingInstrument(QelInstrument** out) { return Existing(kQelInstrumentId, out); }

// Uses the given module, or looks up the existing one when given is null. Share suits the caller's
// pointer, which stays the caller's; Adopt takes over the one fetched here. The result is empty
// when there is no module or the call fails.
QelPtr<QelMeasurementControl> GetExistingMeasurementControl(QelEngineModule* given) {
    auto module = given ? QelPtr<QelEngineModule>::Share(given)
                        : QelPtr<QelEngineModule>::Adopt(GetExistingEngineModule(nullptr));
    QelPtr<QelMeasurementControl> control;
    // Drops whatever a failed call may have left, so a non-empty result comes only from a
    // successful one.
    if (module && FAILED(module->GetMeasurementControl(control.Out()))) control.Reset();
    return control;
}

// Looks the reporter up anew on each call and holds it just for that call. With no reporter
// nothing is sent and the result is E_FAIL.
plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int flag) {
    QelPtr<QelErrorReporter> reporter;
    Existing(kQelErrorReporterId, reporter.Out());
    if (!reporter) return plat::E_FAIL;
    return reporter->ReportError(code, text, severity, sourceId, flag);
}

plat::HRESULT CreateObjectById(const char16_t* id, QelObject** out) { return QelCreateObjectClient(id, out); }

template <typename T>
static plat::HRESULT CreateTyped(const char16_t* id, T** out) {
    // Tested before the factory is called, so that no object is created that could not be handed
    // over.
    if (!out) return plat::E_INVALIDARG;
    QelObject* created = nullptr;
    const plat::HRESULT hr = QelCreateObjectClient(id, &created);
    *out = SUCCEEDED(hr) ? static_cast<T*>(created) : nullptr;
    return hr;
}

// A null text leaves the new message's text as the factory made it, whereas CreateErrorReport sets
// an empty string in that case.
plat::HRESULT CreateUserMessage(QelUserMessage** out, int code, const char16_t* text) {
    const plat::HRESULT hr = CreateTyped(kUserMessageId, out);
    if (SUCCEEDED(hr) && *out) {
        (*out)->SetCode(code);
        if (text) (*out)->SetText(text);
    }
    return hr;
}

plat::HRESULT CreateSelectModeMessage(QelSelectModeMessage** out) { return CreateTyped(kSelectModeMessageId, out); }

plat::HRESULT CreateModeRefreshMessage(QelModeRefreshMessage** out) { return CreateTyped(kModeRefreshMessageId, out); }

plat::HRESULT CreateErrorReport(QelErrorReport** out, int code, const char16_t* text, int severity,
                                const char16_t* sourceId) {
    const plat::HRESULT hr = CreateTyped(kQelErrorReportId, out);
    // A success code alone is not enough to go on: *out is tested as well, in case the factory
    // succeeds without giving an object.
    if (SUCCEEDED(hr) && *out) {
        (*out)->SetCode(code);
        (*out)->SetText(text ? text : u"");
        (*out)->SetSeverity(severity);
        (*out)->SetSourceId(sourceId);
    }
    return hr;
}

plat::HRESULT CreateSpectrum(QelObject** out) { return CreateObjectById(kSpectrumEventId, out); }

plat::HRESULT CreateResultRowBuilder(QelResultRowBuilder** out) { return CreateTyped(kQelResultRowBuilderId, out); }

plat::HRESULT GetModeById(QelMode** out, int modeId) {
    if (!out) return plat::E_INVALIDARG;
    *out = nullptr;
    // *out is already null here, so a missing manager cannot leave the caller with a stale
    // pointer.
    QelModeManager* manager = GetModeManager(true);
    return manager ? manager->GetModeEx(out, modeId, -1) : plat::E_FAIL;
}

namespace {

// Common path of the three ByName helpers: finds the handle for the name, then runs the action
// with it. The action's HRESULT is passed on; E_FAIL is added here for a null manager.
template <typename Action>
plat::HRESULT WithMethod(QelModeManager* manager, int modeId, const char16_t* name, Action action) {
    if (!manager) return plat::E_FAIL;
    return action(*manager, manager->FindMethod(modeId, name));
}

} // namespace

plat::HRESULT DeleteMethodByName(QelModeManager* manager, int modeId, const char16_t* name) {
    return WithMethod(manager, modeId, name,
                      [modeId](QelModeManager& m, QelMethodHandle h) { return m.DeleteMethod(modeId, h); });
}

plat::HRESULT RenameMethodByName(QelModeManager* manager, int modeId, const char16_t* name, const char16_t* newName) {
    return WithMethod(manager, modeId, name, [modeId, newName](QelModeManager& m, QelMethodHandle h) {
        return m.RenameMethod(modeId, h, newName);
    });
}

plat::HRESULT SelectMethodByName(QelModeManager* manager, int modeId, const char16_t* name) {
    return WithMethod(manager, modeId, name,
                      [modeId](QelModeManager& m, QelMethodHandle h) { return m.ActivateMethod(modeId, h); });
}

// The overloads without a manager use the cached one. If there is none, the null passes through
// and WithMethod answers E_FAIL.
plat::HRESULT DeleteMethodByName(int modeId, const char16_t* name) {
    return DeleteMethodByName(GetModeManager(true), modeId, name);
}

plat::HRESULT RenameMethodByName(int modeId, const char16_t* name, const char16_t* newName) {
    return RenameMethodByName(GetModeManager(true), modeId, name, newName);
}

plat::HRESULT SelectMethodByName(int modeId, const char16_t* name) {
    return SelectMethodByName(GetModeManager(true), modeId, name);
}

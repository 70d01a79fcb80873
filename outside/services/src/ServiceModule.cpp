// The service module: registers every service (as a singleton) and every object class of the
// measuring system with the factory while it loads.
#include "AnalysisResultObject.h"
#include "CalCheckResultObject.h"
#include "EngineModuleService.h"
#include "EngineService.h"
#include "ErrorReport.h"
#include "ExportEngine.h"
#include "ErrorReporterService.h"
#include "EventHubService.h"
#include "FactoryContext.h"
#include "GradeLibraryManager.h"
#include "GradeLookupService.h"
#include "InstrumentService.h"
#include "CameraService.h"
#include "DoseLimitService.h"
#include "LoggerService.h"
#include "MeasurementEngine.h"
#include "ModeManagerService.h"
#include "NamedValueSet.h"
#include "VariantList.h"
#include "CompoundTemplateObject.h"
#include "ResultRowBuilder.h"
#include "SelectModeMessage.h"
#include "SpectrumObject.h"
#include "SystemControlService.h"
#include "StandInClock.h"
#include "SystemService.h"
#include "UiRequest.h"
#include "UserMessage.h"
#include "TestCommandObject.h"
#include "VersionInfoMessage.h"
#include "CsvTableObject.h"
#include "framework/FactoryClient.h"
#include "platform/Text.h"
#include "simulator/DetectorDrift.h"
#include <cmath>
#include <cstdint>
#include <new>

namespace {
ServiceContextPtr Context() {
    static const ServiceContextPtr context = std::make_shared<FactoryContext>();
    return context;
}

template <typename T> plat::HRESULT CreateService(QelObject** out) {
    *out = new (std::nothrow) T(Context());
    return 0;
}

template <typename T> plat::HRESULT CreateObject(QelObject** out) {
    *out = new (std::nothrow) T();
    return 0;
}

constexpr int kSingleton = kQelRegisterCreator | kQelRegisterSingleton;

struct Registration {
    const char16_t* id;
    int flags;
    QelCreatorFunction creator;
};

const Registration kRegistrations[] = {
    {kQelSystemControlId, kSingleton, &CreateService<SystemControlService>},
    {kQelSystemId, kSingleton, &CreateService<SystemService>},
    {kQelModeManagerId, kSingleton, &CreateService<ModeManagerService>},
    {kQelEngineModuleId, kSingleton, &CreateService<EngineModuleService>},
    {kQelEngineId, kSingleton, &CreateService<EngineService>},
    {kQelEventHubId, kSingleton, &CreateObject<EventHubService>},
    {kQelLoggerId, kSingleton, &CreateService<LoggerService>},
    {kQelErrorReporterId, kSingleton, &CreateService<ErrorReporterService>},
    {kQelInstrumentId, kSingleton, &CreateService<InstrumentService>},
    {kQelCameraId, kSingleton, &CreateService<CameraService>},
    {kQelMeasurementEngineId, kSingleton, &CreateService<MeasurementEngine>},
    {kQelGradeLibraryManagerId, kSingleton, &CreateService<GradeLibraryManager>},
    {kQelLookupServiceId, kSingleton, &CreateService<GradeLookupService>},
    {kQelAnalysisResultId, kQelRegisterCreator, &CreateService<AnalysisResultObject>},
    {kQelSpectrumDataId, kQelRegisterCreator, &CreateObject<SpectrumObject>},
    {kQelCalCheckResultId, kQelRegisterCreator, &CreateObject<CalCheckResultObject>},
    {kQelErrorReportId, kQelRegisterCreator, &CreateObject<ErrorReport>},
    {kUserMessageId, kQelRegisterCreator, &CreateObject<UserMessage>},
    {kQelTestCommandId, kQelRegisterCreator, &CreateObject<TestCommandObject>},
    {kUiRequestId, kQelRegisterCreator, &CreateObject<UiRequest>},
    {kQelNamedValueSetId, kQelRegisterCreator, &CreateObject<NamedValueSet>},
    {kQelVariantListId, kQelRegisterCreator, &CreateObject<VariantList>},
    {kQelExporterId, kQelRegisterCreator, &CreateObject<ExporterObject>},
    {kQelCompoundTemplateClassId, kQelRegisterCreator, &CreateObject<CompoundTemplateObject>},
    {kQelVersionInfoMessageId, kQelRegisterCreator, &CreateObject<VersionInfoMessage>},
    {kQelResultRowBuilderId, kQelRegisterCreator, &CreateObject<ResultRowBuilder>},
    {kQelCsvTableId, kQelRegisterCreator, &CreateObject<CsvTableObject>},
    {kSelectModeMessageId, kQelRegisterCreator,
     [](QelObject** out) -> plat::HRESULT {
         *out = new (std::nothrow) SelectModeMessage(kSelectModeMessageId);
         return 0;
     }},
    {kModeRefreshMessageId, kQelRegisterCreator,
     [](QelObject** out) -> plat::HRESULT {
         *out = new (std::nothrow) ModeRefreshMessage(kModeRefreshMessageId);
         return 0;
     }},
};

// The factory pages' services; the registry answers from the registrations of this module.
class ComponentRegistry final : public ServiceObject<QelComponentRegistry> {
public:
    ComponentRegistry() : ServiceObject(kQelComponentRegistryId) {}
    bool IsComponentAvailable(const char16_t* componentId) override;
};

const Registration kFactoryRegistrations[] = {
    {kQelDoseLimitSettingsId, kSingleton, &CreateService<DoseLimitService>},
    {kQelComponentRegistryId, kSingleton, &CreateObject<ComponentRegistry>},
};

bool ComponentRegistry::IsComponentAvailable(const char16_t* componentId) {
    if (!componentId) return false;
    const std::u16string id = componentId;
    auto listed = [&](const auto& table) {
        for (const Registration& r : table)
            if (plat::EqualsNoCase(r.id, id)) return true;
        return false;
    };
    return listed(kRegistrations) || listed(kFactoryRegistrations);
}

struct ModuleRegistrar {
    ModuleRegistrar() {
        for (const Registration& r : kRegistrations)
            QelRegisterInterfaceClient(r.id, r.flags, r.creator);
        for (const Registration& r : kFactoryRegistrations)
            QelRegisterInterfaceClient(r.id, r.flags, r.creator);
    }
};
const ModuleRegistrar registrar;
} // namespace

namespace {
template <typename T> void RebuildService(QelObject* object) { T::RebuildInPlace(static_cast<T*>(object), Context()); }
template <typename T> void RebuildObject(QelObject* object) { T::RebuildInPlace(static_cast<T*>(object)); }

struct Rebuild {
    const char16_t* id;
    void (*rebuild)(QelObject*);
};

// Those with threads first (a run or a camera pacer posts to the hub), the hub next (its
// delivery thread stops and every subscription goes), then the rest.
const Rebuild kRebuildOrder[] = {
    {kQelMeasurementEngineId, &RebuildService<MeasurementEngine>},
    {kQelCameraId, &RebuildService<CameraService>},
    {kQelEventHubId, &RebuildObject<EventHubService>},
    {kQelEngineModuleId, &RebuildService<EngineModuleService>},
    {kQelEngineId, &RebuildService<EngineService>},
    {kQelInstrumentId, &RebuildService<InstrumentService>},
    {kQelLookupServiceId, &RebuildService<GradeLookupService>},
    {kQelGradeLibraryManagerId, &RebuildService<GradeLibraryManager>},
    {kQelModeManagerId, &RebuildService<ModeManagerService>},
    {kQelSystemId, &RebuildService<SystemService>},
    {kQelDoseLimitSettingsId, &RebuildService<DoseLimitService>},
    {kQelLoggerId, &RebuildService<LoggerService>},
    {kQelErrorReporterId, &RebuildService<ErrorReporterService>},
    {kQelSystemControlId, &RebuildService<SystemControlService>},
    {kQelComponentRegistryId, &RebuildObject<ComponentRegistry>},
};

QelPtr<QelObject> Living(const char16_t* id) {
    QelObject* out = nullptr;
    QelCreateObjectClient((std::u16string(id) + kQelNoCreateSuffix).c_str(), &out);
    return QelPtr<QelObject>::Adopt(out);
}

bool InRebuildOrder(const char16_t* id) {
    for (const Rebuild& r : kRebuildOrder)
        if (plat::EqualsNoCase(r.id, id)) return true;
    return false;
}

template <std::size_t N> bool AllLivingInRebuildOrder(const Registration (&table)[N]) {
    for (const Registration& r : table)
        if ((r.flags & kQelRegisterSingleton) && !InRebuildOrder(r.id) && Living(r.id)) return false;
    return true;
}
} // namespace

// For tests: every living service of the module rebuilt as a fresh installation has it (from the
// folders the environment names now). Callers keep their pointers. Nothing of the previous case may
// still run: no measurement, no page, no event handler. E_FAIL when a living singleton is not in
// the rebuild order, so that a new service cannot slip past the reset.
extern "C" QUELVA_EXPORT plat::HRESULT QelResetServicesForTest() {
    if (!AllLivingInRebuildOrder(kRegistrations) || !AllLivingInRebuildOrder(kFactoryRegistrations)) return plat::E_FAIL;
    standin::MoveClock(0);
    sim::SetDetectorDrift({});
    for (const Rebuild& r : kRebuildOrder)
        if (QelPtr<QelObject> object = Living(r.id)) r.rebuild(object.Get());
    return plat::S_OK;
}

// For tests, at a test program's end, as the host's shut-down does: a run still going is stopped
// and its thread joined before the process's statics go (the run reads them). S_OK when a run was
// stopped, S_FALSE when none was going.
extern "C" QUELVA_EXPORT plat::HRESULT QelEndRunsForTest() {
    QelPtr<QelObject> object = Living(kQelMeasurementEngineId);
    auto* engine = dynamic_cast<MeasurementEngine*>(object.Get());
    if (!engine) return plat::S_FALSE;
    const bool running = engine->IsRunning();
    engine->Stop();
    return running ? plat::S_OK : plat::S_FALSE;
}

// For tests: the measuring system's clock moved this many seconds from the computer's (0: the
// computer's time again, as every reset leaves it).
extern "C" QUELVA_EXPORT plat::HRESULT QelMoveClockForTest(std::int64_t seconds) {
    standin::MoveClock(seconds);
    return plat::S_OK;
}

// For tests and the service bench: the simulated detector drifts from now on (the gain error as a
// part of the reported gain, the offset error and the rate shift's factor and minimum in keV);
// all 0: no drift, as every reset leaves it.
extern "C" QUELVA_EXPORT plat::HRESULT QelSetDetectorDriftForTest(double gainError, double offsetErrorKeV,
                                                                 double shiftFactorKeV, double shiftPower,
                                                                 double shiftMinKeV) {
    sim::DetectorDrift drift;
    drift.gainError = gainError;
    drift.offsetErrorKeV = offsetErrorKeV;
    drift.shiftFactorKeV = shiftFactorKeV;
    drift.shiftPower = shiftPower;
    drift.shiftMinKeV = shiftMinKeV;
    for (double value : {gainError, offsetErrorKeV, shiftFactorKeV, shiftPower, shiftMinKeV})
        if (!std::isfinite(value)) return plat::E_INVALIDARG;
    if (!(gainError > -0.5 && gainError < 0.5)) return plat::E_INVALIDARG;
    sim::SetDetectorDrift(drift);
    return plat::S_OK;
}

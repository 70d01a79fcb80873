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
#include "SystemService.h"
#include "UiRequest.h"
#include "UserMessage.h"
#include "TestCommandObject.h"
#include "VersionInfoMessage.h"
#include "CsvTableObject.h"
#include "framework/FactoryClient.h"
#include "platform/Text.h"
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

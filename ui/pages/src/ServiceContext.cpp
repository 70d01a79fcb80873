// The process's services behind a page context.
#include "pages/ServiceContext.h"
#include "common/Folders.h"
#include "pages/SystemAccess.h"
#include "platform/gui/StringTable.h"

// Fills only the services, folders and strings set here. The engine, event hub, instrument and the
// other members ServiceContext adds keep their defaults, so pages given this context must do
// without them.
PageContext StoredResultsContext() {
    PageContext context;
    context.system = GetSystem(true);
    context.modeManager = GetModeManager(true);
    context.gradeLibraries = static_cast<QelGradeLibraryManager*>(GetGradeLibraryManager(true));
    // Looked up at each call rather than once here, so a service that appears after the context
    // was made is still found.
    context.gradeLookup = [] {
        return QelPtr<QelLookupService>::Adopt(static_cast<QelLookupService*>(GetExistingObject(kQelLookupServiceId)));
    };
    context.settingsFolder = GetSettingsDirectory();
    context.dataFolder = GetDataDirectory();
    context.strings = &plat::gui::StringTable::Instance();
    return context;
}

// Starts from the stored-results context, so a service added there reaches both kinds of page.
PageContext ServiceContext() {
    PageContext context = StoredResultsContext();
    context.engineModule = GetEngineModule(true);
    context.eventHub = GetEventHub(true);
    context.systemControl = GetSystemControlWrapper(true);
    context.instrument = GetInstrument(true);
    context.doseLimits = static_cast<QelDoseLimitSettings*>(GetDoseLimitSettings(true));
    context.componentRegistry = static_cast<QelComponentRegistry*>(GetComponentRegistry(true));
    return context;
}

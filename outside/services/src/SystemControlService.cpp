// System start and shut-down, thread registration and the platform flags.
#include "SystemControlService.h"
#include "interfaces/QelMeasurementEngine.h"
#include "platform/Module.h"
#include "PublisherAvailableEvent.h"
#include "SystemStateChangedEvent.h"
#include "SystemService.h"
#include "SystemStatusEvent.h"
#include "framework/QuelvaComponent.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelLogger.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelVersionInfo.h"
#include "platform/Text.h"
#include "platform/gui/Messages.h"

SystemControlService::SystemControlService(ServiceContextPtr context)
    : ServiceObject(kQelSystemControlId), context_(std::move(context)) {}

SystemControlService::~SystemControlService() {
    // The hub was given this object as a bare pointer, so the subscription has to end before the
    // object does.
    if (versionHub_) versionHub_->UnsubscribeAll(this);
    if (stopEvent_) plat::CloseHandle(stopEvent_);
}

// The hub calls this static function with the owner that Publish subscribed, which is why the cast
// back holds. Both properties are turned into text, whatever type the variants carry.
void SystemControlService::OnVersionInfo(void* owner, QelObject* event) {
    auto* self = static_cast<SystemControlService*>(owner);
    plat::Variant host, publisher;
    static_cast<QelEvent*>(event)->GetProperty(u"HostVersion", &host);
    static_cast<QelEvent*>(event)->GetProperty(u"PublisherVersion", &publisher);
    std::u16string hostText, publisherText;
    host.ToString(hostText);
    publisher.ToString(publisherText);
    if (auto logger = self->context_->Get<QelLogger>(kQelLoggerId))
        logger->TraceF(u"Host version %s, system version %s", hostText.c_str(), publisherText.c_str());
}

void SystemControlService::Publish() {
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return;
    {
        std::lock_guard lock(mutex_);
        // A set versionHub_ doubles as the mark that the subscription exists, so a restarted
        // system does not subscribe again and log each version twice. Subscribing comes before the
        // announcement below, so an answer to it is not missed.
        if (!versionHub_) {
            hub->Subscribe(kQelVersionInfoMessageId, this, &SystemControlService::OnVersionInfo, 1);
            versionHub_ = hub;
        }
    }
    auto* available = new PublisherAvailableEvent(kVersionMajor, kVersionMinor, kVersionBuild, 0);
    hub->Post(available, 1, 0);
    // Gives up this method's own reference once the event is posted.
    available->Release();
    hub->RaiseEvent(kPublishRequestEventId, 1);
}

plat::HRESULT SystemControlService::SetMainWindow(void* window, plat::DWORD msgBox, plat::DWORD msgOther) {
    std::lock_guard lock(mutex_);
    mainWindow_ = window;
    msgBox_ = msgBox;
    msgOther_ = msgOther;
    return plat::S_OK;
}

void* SystemControlService::MainWindow(plat::DWORD* msgBox, plat::DWORD* msgOther) {
    std::lock_guard lock(mutex_);
    if (msgBox) *msgBox = msgBox_;
    if (msgOther) *msgOther = msgOther_;
    return mainWindow_;
}

// Any nonzero setting counts as on. Without a system service the default decides, so grade
// selection is then on and the other flags are off.
bool SystemControlService::Flag(const char16_t* key, int defaultValue) {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    return (system ? system->GetSettingInt(kFlagProfile, kFlagSection, key, defaultValue) : defaultValue) !=
           0;
}

bool SystemControlService::IsEmbeddedPlatform() {
    return Flag(u"EmbeddedPlatform", 0);
}
bool SystemControlService::IsGradeSelectionEnabled() {
    return Flag(u"GradeSelection", 1);
}
bool SystemControlService::IsBeamRangeGradingEnabled() {
    return Flag(u"BeamRangeGrading", 0);
}
bool SystemControlService::HasEightFilters() {
    return Flag(u"EightFilters", 0);
}
bool SystemControlService::IsOptionEnabled(int option) {
    const std::u16string key = plat::Format(u"Option%d", option);
    return Flag(key.c_str(), 0);
}

plat::HANDLE SystemControlService::RegisterThread(plat::DWORD threadId) {
    std::lock_guard lock(mutex_);
    // Created by whichever comes first, a registration or a shut-down. It is a manual-reset event,
    // so one SetEvent releases every waiting thread and it stays set until StartSystem resets it.
    // All threads share this handle and the service closes it, so a thread must not.
    if (!stopEvent_) stopEvent_ = plat::CreateEvent(true, false);
    if (!stopEvent_) return nullptr;
    threads_.insert(threadId);
    return stopEvent_;
}

plat::HRESULT SystemControlService::UnregisterThread(plat::DWORD threadId) {
    std::lock_guard lock(mutex_);
    // S_FALSE tells that the id was not registered.
    return threads_.erase(threadId) ? plat::S_OK : plat::S_FALSE;
}

int SystemControlService::GetRegisteredThreadCount() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
}

plat::HRESULT SystemControlService::ShutdownSystem() {
    {
        std::lock_guard lock(mutex_);
        // Created even when no thread has registered yet: a thread that registers after the
        // shut-down then receives a handle that is already set and can end at once.
        if (!stopEvent_) stopEvent_ = plat::CreateEvent(true, false);
        // Every framework thread waits on this handle: setting it ends them all.
        if (stopEvent_) plat::SetEvent(stopEvent_);
        running_ = false;
    }
    // Called with the mutex released, because a thread that unregisters while the engine stops
    // needs it. The order matters: the engine stops before the settings are flushed, and the flush
    // comes before the databases close.
    if (auto engine = context_->Get<QelMeasurementEngine>(kQelMeasurementEngineId)) engine->Stop();
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) {
        system->Flush();
        // A clean end leaves no journal beside the databases.
        if (auto* service = dynamic_cast<SystemService*>(system.Get())) service->CloseDatabases();
    }
    if (auto logger = context_->Get<QelLogger>(kQelLoggerId)) logger->LogMarker(u"System shut down");
    return plat::S_OK;
}

plat::HRESULT SystemControlService::StartLogger(int) {
    auto logger = context_->Get<QelLogger>(kQelLoggerId);
    if (!logger) return plat::E_FAIL;
    return logger->LogMarker(u"Logger started");
}

// Posts the progress status and, for a state of 0 or more, a state change as well. A failed start
// passes -1, so only its status goes out; a ready system passes 0, which is a real state.
void SystemControlService::PostStatus(plat::DWORD status, int progress, int state) {
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return;
    auto* statusEvent = new SystemStatusEvent(status, progress);
    hub->Post(statusEvent, 1, 0);
    statusEvent->Release();
    if (state >= 0) {
        auto* stateEvent = new SystemStateChangedEvent(state);
        hub->Post(stateEvent, 1, 0);
        stateEvent->Release();
    }
}

plat::HRESULT SystemControlService::StartSystem(int flags) {
    {
        std::lock_guard lock(mutex_);
        // A second start changes nothing: GetStartFlags goes on reporting the switches of the
        // start that is running.
        if (running_) return plat::S_FALSE;
        startFlags_ = flags;
        // A system started again after a shut-down lets its new threads run.
        if (stopEvent_) plat::ResetEvent(stopEvent_);
    }
    // Each use comes before running_ is set, so a failed start leaves the system stopped and
    // StartSystem can be called again. It must run without the mutex held, since it calls into
    // other services.
    auto fail = [&](const char16_t* why) {
        if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
            reporter->ReportError(-1, why, kSeverityError, kQelSystemControlId, 0);
        PostStatus(kSystemStatusStartFailure, 0, -1);
        return plat::E_FAIL;
    };
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system) return fail(u"No system service");
    if (!system->IsDatabaseReady()) {
        std::u16string file, reason;
        if (!system->GetDatabaseProblem(file, reason)) return fail(u"The databases cannot be opened");
        const std::u16string text = u"The database " + file + u" cannot be opened: " + reason;
        // The text goes in as an argument, not as the format, because a file name or SQLite's
        // reason may contain a percent sign.
        if (auto logger = context_->Get<QelLogger>(kQelLoggerId)) logger->TraceF(u"%s", text.c_str());
        return fail(text.c_str());
    }
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    std::vector<int> modeIds;
    // A failed query and an empty list are treated alike: without at least one mode the start ends
    // here, before the engine is touched.
    if (!modes || plat::Failed(modes->GetAllModes(modeIds)) || modeIds.empty())
        return fail(u"No analysis modes");
    {
        std::lock_guard lock(mutex_);
        // Set before the engine starts, so that whatever asks IsSystemRunning during the engine's
        // start already gets true.
        running_ = true;
    }
    if (auto logger = context_->Get<QelLogger>(kQelLoggerId))
        logger->TraceF(u"System started (switches 0x%X)", static_cast<unsigned>(flags));
    if (auto engine = context_->Get<QelMeasurementEngine>(kQelMeasurementEngineId)) engine->Start();
    // The UI is offered its services before the ready status is posted, so it can already hold
    // them when that status arrives.
    AttachToUi();
    PostStatus(kSystemStatusReady, 100, 0);
    if (auto instrument = context_->Get<QelInstrument>(kQelInstrumentId)) {
        // A database that belongs to no instrument yet is taken by the simulated one (a real
        // instrument's database is made for it at the factory).
        std::u16string databaseSerial;
        // Anything but S_OK, S_FALSE included, counts as no serial number stored. A serial that is
        // already there is left alone.
        if (instrument->IsSimulated() && system->GetAnalyzerSerialNumber(databaseSerial) != plat::S_OK)
            system->SetAnalyzerSerialNumber(instrument->GetSerialNumber().c_str());
        instrument->AnnounceInfo();
    }
    Publish();
    return plat::S_OK;
}

void SystemControlService::AttachToUi() {
    QelObject* ui = nullptr;
    {
        std::lock_guard lock(mutex_);
        // Offered once, for the start that follows its registration: the UI is not counted, so a
        // later start must not reach one that has gone since; the host registers each run's UI.
        ui = ui_;
        ui_ = nullptr;
    }
    // The mutex is free again here, so the component may call back into this service while it is
    // being attached.
    if (!ui) return;
    // A framework component keeps what it can use of what it is offered; another UI is offered nothing.
    auto* component = dynamic_cast<CQuelvaComponent*>(ui);
    if (!component) return;
    for (const char16_t* id : {kQelSystemId, kQelInstrumentId, kQelEngineId})
        if (QelObject* service = context_->GetService(id)) {
            component->AttachComponent(service);
            // GetService hands over a counted reference, which is given back once the component
            // has had its chance to take its own. A service that does not exist is skipped and the
            // rest are still offered.
            service->Release();
        }
}

plat::HRESULT SystemControlService::CreateBuiltInUI(const char16_t*, void*, const char16_t*, int,
                                                    QelObject** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    // The built-in dialog UI is a module beside the program that registers its component while it
    // loads; without the module there is no built-in UI.
    if (!plat::LoadLibrary(kQelBuiltInUiModule)) return plat::E_NOTIMPL;
    QelObject* ui = context_->GetService(kQelBuiltInUiId);
    // E_NOTIMPL above means that the module could not be loaded; E_FAIL means that it loaded but
    // no UI component is available under the id. On success the reference from GetService passes
    // to the caller.
    if (!ui) return plat::E_FAIL;
    *out = ui;
    return plat::S_OK;
}

plat::HRESULT SystemControlService::RegisterUI(QelObject* ui, const char16_t* name) {
    if (!ui) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    // Framework components are owned by the host and not reference counted: kept, never released.
    ui_ = ui;
    uiName_ = name ? name : u"";
    return plat::S_OK;
}

plat::HRESULT SystemControlService::ShowMessage(const char16_t* text) {
    const std::u16string message = text ? text : u"";
    if (auto logger = context_->Get<QelLogger>(kQelLoggerId))
        logger->LogTimedLine((u"Message: " + message).c_str());
    plat::DWORD msgBox = 0;
    // MainWindow copies the values and releases the mutex before the send below. Holding it while
    // waiting would block a window thread that calls back into this service.
    void* window = MainWindow(&msgBox);
    // The text has already been logged, so without a window it is not lost; S_FALSE tells the
    // caller that nobody saw it.
    if (!window || !msgBox) return plat::S_FALSE;
    // wParam 0: the text with the plain OK box; the window's thread shows it while we wait.
    plat::gui::SendMessage(static_cast<QObject*>(window), msgBox, 0,
                           reinterpret_cast<plat::gui::LPARAM>(message.c_str()));
    return plat::S_OK;
}

bool SystemControlService::AskToContinueRepeats() {
    // The main window's message-box request for the repeats' question; its thread shows the box.
    constexpr plat::gui::WPARAM kRepeatQuestion = 0x10000000u;
    constexpr plat::gui::LRESULT kYes = 6;
    plat::DWORD msgBox = 0;
    void* window = MainWindow(&msgBox);
    // With nobody to ask, the repeats go on.
    if (!window || !msgBox) return true;
    // Only a yes continues; any other result, such as a closed box, ends the repeats.
    return plat::gui::SendMessage(static_cast<QObject*>(window), msgBox, kRepeatQuestion, 0) == kYes;
}

plat::HRESULT SystemControlService::GetSystemInterface(QelSystem** out) {
    if (!out) return plat::E_POINTER;
    *out = context_->Get<QelSystem>(kQelSystemId).Detach();
    return *out ? plat::S_OK : plat::E_FAIL;
}

int SystemControlService::GetStartFlags() {
    std::lock_guard lock(mutex_);
    return startFlags_;
}

bool SystemControlService::IsSystemRunning() {
    std::lock_guard lock(mutex_);
    return running_;
}

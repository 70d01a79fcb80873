// The host's application object: start-up, UI loading, system start, host handlers and shut-down.
#include "host/QuelvaApp.h"
#include "host/HostServices.h"
#include "common/Folders.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "framework/QuelvaThread.h"
#include "interfaces/QelEvent.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "platform/Text.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include "platform/gui/StringTable.h"
#include "shell/QuelvaUIInterface.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace host {
namespace {

constexpr const char16_t* kCaption = u"Quelva";
constexpr const char16_t* kFatalTemplate = u"Fatal error:\n$SHORT_DESC\n\nExiting application";
constexpr int kHostErrorCode = 4;
constexpr plat::DWORD kStartWaitMs = 1000;
// Shut-down waits at most this long for the system start still running on the worker.
constexpr plat::DWORD kStartDoneWaitMs = 30000;
constexpr plat::DWORD kThreadEndWaitMs = 10000;
// The offer for a database that cannot be opened (file, reason), and its text when the UI module
// brought no string table.
constexpr int kDamagedDatabaseTextId = 4310;
constexpr const char16_t* kDamagedDatabaseText =
    u"База данных %s не открывается: %s.\nОтложить повреждённый файл (он будет переименован с датой) и "
    u"начать новую базу?\n\"Нет\" - выход из программы.";
constexpr int kDamagedAsideFailedTextId = 4311;
constexpr const char16_t* kDamagedAsideFailedText = u"Не удалось переименовать файл %s.";
// Formatted messages are held to 256 characters with the terminator.
constexpr std::size_t kMessageChars = 255;

void Note(const char* line) {
    std::fprintf(stderr, "Quelva: %s\n", line);
    std::fflush(stderr);
}

void ReportHostMessage(std::u16string text) {
    if (text.size() > kMessageChars) text.resize(kMessageChars);
    ReportHostError(kHostErrorCode, text.c_str());
}

template <void (CQuelvaApp::*Handler)(QelObject*, int), int Flag>
void Forward(void* owner, QelObject* event) {
    (static_cast<CQuelvaApp*>(owner)->*Handler)(event, Flag);
}

} // namespace

struct CQuelvaApp::JobPacket {
    CQuelvaApp* owner = nullptr;
    Job job = nullptr;
    QelObject* object = nullptr;
    int value1 = 0;
    int value2 = 0;
    plat::HANDLE ended = nullptr;
};

CQuelvaApp::CQuelvaApp(HostOptions options) : options_(std::move(options)) {
    // The factory stays loaded for the whole run.
    factory_ = plat::LoadLibrary(kQelFactoryModuleName);
    systemStartDone_ = plat::CreateEvent(true, false);
}

CQuelvaApp::~CQuelvaApp() {
    WaitServicesStarted();
    if (worker_) {
        // The worker ends once the main thread has stopped.
        if (mainThread_) mainThread_->Stop();
        // A job that has not ended still sets its event: the handle stays then.
        if (plat::WaitForSingleObject(worker_, kThreadEndWaitMs) == plat::WAIT_OBJECT_0) plat::CloseHandle(worker_);
    }
    if (mainThread_) {
        // Deleting a framework thread stops it and waits for its worker.
        mainThread_->Delete();
        mainThread_ = nullptr;
    }
    {
        std::lock_guard lock(publishLock_);
        if (publisher_) publisher_->Release();
        publisher_ = nullptr;
    }
    if (systemObject_) systemObject_->Release();
    if (engineModule_) engineModule_->Release();
    // Every cached service goes back before the factory that made it is freed.
    ReleaseCachedServices();
    if (factory_) plat::FreeLibrary(factory_);
    if (systemStartDone_) plat::CloseHandle(systemStartDone_);
}

void CQuelvaApp::ShowBox(QWidget* parent, const std::u16string& text, const char16_t* caption) {
    if (options_.headlessBoxes) {
        std::fprintf(stderr, "Quelva: %s\n", plat::ToUtf8(text).c_str());
        std::fflush(stderr);
        return;
    }
    plat::gui::MessageBox(parent, text, caption, plat::gui::MB_OK);
}

bool CQuelvaApp::Fail(const char16_t* message) {
    ShowBox(nullptr, message, kCaption);
    Note("start-up failed");
    failureCode_ = kExitStartFailed;
    return false;
}

bool CQuelvaApp::InitInstance(std::u16string_view commandLine, bool firstInstance) {
    if (plat::WSAStartup() != 0) return Fail(u"Windows sockets initialization failed.");
    if (!firstInstance) return Fail(u"Another Corvath NDT application is running.");
    switches_ = ParseCommandLine(commandLine);
    // Best effort: an ordinary user may not raise the priority.
    plat::SetPriorityClass(plat::HIGH_PRIORITY_CLASS);
    QCoreApplication::setOrganizationName(QStringLiteral("QuelvaPC"));
    plat::SetCurrentDirectory(GetRootDirectory());

    StartServicesAside();
    return ContinueWithUi();
}

void CQuelvaApp::StartServicesAside() {
    servicesStarting_ = std::thread([this] {
        QelSystemControl* control = GetSystemControl(true);
        if (!control) return;
        systemControlHeld_ = true;
        loggerFailed_ = plat::Failed(control->StartLogger(0));
        // The system serialises its own use of the databases. The one setting the main dialog
        // reads while it is made comes from the settings database alone: that one is opened
        // first, on its own, so that the read need not wait for the results database too. The
        // engine module is not needed before the system start.
        control->IsEmbeddedPlatform();
        if (QelSystem* system = GetSystem(true)) {
            std::u16string file, reason;
            system->GetDatabaseProblem(file, reason);
        }
        // The system's main thread starts beside the UI's start too (its class may come with the
        // services); it is waited for once the UI is there.
        mainThread_ = static_cast<CQuelvaThread*>(
            CreateComponent(options_.mainThreadId, nullptr, kMainThreadName, 0, nullptr, nullptr));
        if (mainThread_) mainThread_->Start(0);
        // A missing engine module is skipped wherever it is used.
        CreateEngineModule(&engineModule_);
    });
}

void CQuelvaApp::WaitServicesStarted() {
    if (!servicesStarting_.joinable()) return;
    servicesStarting_.join();
    if (loggerFailed_) ShowBox(nullptr, u"Failed to start logger", kCaption);
}

bool CQuelvaApp::ContinueWithUi() {
    const std::vector<UiTableRow>& table = options_.uiTable.empty() ? DefaultUiTable() : options_.uiTable;
    const UiTableRow row = LookupUi(table, switches_.uiChoice);
    analyserUi_ = switches_.uiChoice == kAnalyserUiChoice;
    std::u16string path;
    if (!row.moduleFile.empty()) {
        const std::u16string folder = options_.moduleFolder.empty() ? GetModuleDirectory() : options_.moduleFolder;
        path = folder + u"/" + row.moduleFile;
    }

    ui_ = LoadUI(path, row.componentId.c_str(), nullptr, row.displayName.c_str(), 1);
    WaitServicesStarted();
    // Without the system control the UI was not started.
    if (!systemControlHeld_) return Fail(u"Failed to create system interface");
    if (!ui_) return Fail(u"Failed to create user interface");
    // Only an analyser UI that came from its module shows fatal errors itself; the built-in
    // dialog UI that stands in for a missing module does not.
    analyserUi_ = analyserUi_ && uiModule_ != nullptr;

    if (mainThread_) WaitStarted(mainThread_, kMainThreadName);

    const bool runsToCompletion = ui_->RunsToCompletion();
    if (!runsToCompletion) {
        if (QelEventHub* hub = GetEventHub(true)) {
            hub->SetMainWindow(nullptr);
            hub->Subscribe(kPublishRequestEventId, this, &Forward<&CQuelvaApp::OnPublishRequest, 0>, 0);
            hub->Subscribe(kPublisherAvailableEventId, this, &Forward<&CQuelvaApp::OnPublisherAvailable, 0>, 0);
            if (!analyserUi_)
                hub->Subscribe(kErrorReportEventId, this, &Forward<&CQuelvaApp::ShowFatalErrorBox, 0>, 1);
            subscribed_ = true;
        }
    }

    if (mainThread_ && !mainThread_->WaitStarted(options_.mainThreadStartLimitMs)) {
        // A main thread that never runs would leave the system start waiting for good.
        const double seconds = (kStartWaitMs + options_.mainThreadStartLimitMs) / 1000.0;
        ReportHostMessage(plat::Format(u">>> %s - %s failed to start after %.1f sec.", kMainThreadName,
                                       mainThread_->GetClassName(), seconds));
        return Fail(u"Failed to start system");
    }

    if (!OfferDamagedDatabases()) {
        Note("start-up stopped at a database that cannot be opened");
        failureCode_ = kExitStartFailed;
        return false;
    }

    worker_ = RunJobOnWorkerThread(this, &CQuelvaApp::StartSystem, nullptr, 0, 0);
    if (!worker_) return Fail(u"Failed to start system");

    QWidget* window = ui_->GetMainWindow();
    if (switches_.hideUi && window) window->hide();

    if (runsToCompletion) {
        if (mainThread_) mainThread_->WaitStopped(plat::INFINITE);
        return false;
    }
    mainWindow_ = window;
    return true;
}

bool CQuelvaApp::OfferDamagedDatabases() {
    WaitServicesStarted();
    QelSystem* system = GetSystem(true);
    if (!system) return true;
    auto text = [](int id, const char16_t* fallback) {
        std::u16string loaded = plat::gui::LoadStringById(id);
        return loaded.empty() ? std::u16string(fallback) : loaded;
    };
    auto log = [](const std::u16string& line) {
        Note(plat::ToUtf8(line).c_str());
        if (QelLogger* logger = GetLogger(true)) logger->TraceF(u"%s", line.c_str());
    };
    std::u16string file, reason;
    // The settings database first, then the results: each damaged file is offered on its own.
    for (int offer = 0; offer < 2 && system->GetDatabaseProblem(file, reason); ++offer) {
        // Only a file that is there can be kept aside; a folder that cannot be made fails the start.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(plat::FromU16(file), ec)) return true;
        log(u"The database " + file + u" cannot be opened: " + reason);
        const std::u16string question =
            plat::Format(text(kDamagedDatabaseTextId, kDamagedDatabaseText).c_str(), file.c_str(), reason.c_str());
        // Nobody can answer on a screen nobody sees: the file stays as it is.
        if (options_.headlessBoxes) {
            ShowBox(nullptr, question, kCaption);
            return false;
        }
        const unsigned type = plat::gui::MB_YESNO | plat::gui::MB_ICONERROR | plat::gui::MB_DEFBUTTON2;
        if (plat::gui::MessageBox(nullptr, question, kCaption, type) != plat::gui::IDYES) return false;
        std::u16string aside;
        if (system->SetDamagedDatabaseAside(aside) != plat::S_OK) {
            ShowBox(nullptr, plat::Format(text(kDamagedAsideFailedTextId, kDamagedAsideFailedText).c_str(), file.c_str()),
                    kCaption);
            return false;
        }
        log(u"The database " + file + u" is kept aside as " + aside + u"; a new one is made");
    }
    return true;
}

CQuelvaUIInterface* CQuelvaApp::LoadUI(const std::u16string& path, const char16_t* id, void* creatorArgument,
                                        const char16_t* name, int) {
    QelObject* component = nullptr;
    if (!path.empty()) component = CreateComponent(id, creatorArgument, name, 0, path.c_str(), &uiModule_);
    // The system control registers the UI or makes the built-in one: its start is over from here.
    WaitServicesStarted();
    if (!systemControlHeld_) return static_cast<CQuelvaUIInterface*>(component);
    if (component) {
        if (QelSystemControl* control = GetSystemControl(true)) control->RegisterUI(component, name);
    } else {
        component = CreateBuiltInUI(kDialogUiId, nullptr, kDialogUiName, 0);
    }
    if (!component) return nullptr;

    auto* ui = static_cast<CQuelvaUIInterface*>(component);
    ui->SetStartFlags(static_cast<int>(switches_.flags));
    ui->Start(0);
    if (!ui->WaitStarted(kStartWaitMs))
        ReportHostMessage(plat::Format(u"UI failed to start after %.1f sec.", kStartWaitMs / 1000.0));
    return ui;
}

QelObject* CQuelvaApp::CreateComponent(const char16_t* id, void* creatorArgument, const char16_t* name,
                                       int startFlag, const char16_t* moduleFile, plat::HMODULE* handleOut) {
    const char16_t* label = name ? name : u"";
    QelObject* component = nullptr;
    if (moduleFile) {
        plat::HMODULE module = LoadModuleAndCreate(moduleFile, id, &component, creatorArgument);
        if (component && handleOut) *handleOut = module;
    } else {
        QelCreateObjectClient(id, &component, nullptr);
    }
    if (!component) {
        ReportHostMessage(plat::Format(u"Error creating object: %s", label));
        return nullptr;
    }
    if (switches_.flags & kSwitchDebug) static_cast<CQuelva*>(component)->debug = true;
    if (startFlag == 1) {
        auto* thread = static_cast<CQuelvaThread*>(component);
        thread->Start(0);
        WaitStarted(thread, label);
    }
    return component;
}

void CQuelvaApp::WaitStarted(CQuelvaThread* thread, const char16_t* label) {
    if (!thread->WaitStarted(kStartWaitMs))
        ReportHostMessage(plat::Format(u">>> %s - %s failed to start after %.1f sec.", label, thread->GetClassName(),
                                       kStartWaitMs / 1000.0));
}

QelObject* CQuelvaApp::CreateBuiltInUI(const char16_t* id, void* creatorArgument, const char16_t* name, int flag) {
    QelSystemControl* control = GetSystemControl(true);
    if (!control) return nullptr;
    QelObject* ui = nullptr;
    if (plat::Failed(control->CreateBuiltInUI(id, creatorArgument, name, flag, &ui))) return nullptr;
    return ui;
}

plat::HMODULE CQuelvaApp::LoadModuleAndCreate(const char16_t* moduleFile, const char16_t* id, QelObject** out,
                                              void*) {
    *out = nullptr;
    plat::HMODULE module = plat::LoadLibrary(moduleFile);
    if (!module) return nullptr;
    // The module registered its component while it loaded.
    if (plat::Succeeded(QelCreateObjectClient(id, out, nullptr)) && *out) {
        static_cast<CQuelvaID*>(*out)->SetID(id);
        return module;
    }
    *out = nullptr;
    plat::FreeLibrary(module);
    return nullptr;
}

plat::HANDLE CQuelvaApp::RunJobOnWorkerThread(CQuelvaApp* owner, Job job, QelObject* object, int value1,
                                              int value2) {
    // The job's end is an event of its own: the caller does not wait until the thread is scheduled.
    plat::HANDLE ended = plat::CreateEvent(true, false);
    if (!ended) return nullptr;
    auto* packet = new JobPacket{owner, job, object, value1, value2, ended};
    if (object) object->AddRef();
    try {
        std::thread(&CQuelvaApp::WorkerJobThreadProc, packet).detach();
    } catch (const std::system_error&) {
        if (object) object->Release();
        delete packet;
        plat::CloseHandle(ended);
        return nullptr;
    }
    return ended;
}

plat::DWORD CQuelvaApp::WorkerJobThreadProc(void* argument) {
    auto* packet = static_cast<JobPacket*>(argument);
    packet->job(packet->owner, packet->object, 0);
    if (packet->object) packet->object->Release();
    const plat::HANDLE ended = packet->ended;
    delete packet;
    plat::SetEvent(ended);
    return 0;
}

void CQuelvaApp::StartSystem(CQuelvaApp* owner, QelObject*, int) { owner->StartSystemOnWorker(); }

void CQuelvaApp::StartSystemOnWorker() {
    QelSystemControl* control = GetSystemControl(true);
    const int flags = static_cast<int>(switches_.flags);
    const plat::HRESULT started = control ? control->StartSystem(flags) : plat::E_FAIL;
    if (control) control->GetSystemInterface(&systemObject_);
    if (!(flags & kSwitchNcli) && engineModule_) {
        QelMeasurementControl* measurement = nullptr;
        if (plat::Succeeded(engineModule_->GetMeasurementControl(&measurement)) && measurement) {
            ui_->SetMeasurementControl(measurement);
            measurement->Release();
        }
    }
    if (plat::Failed(started)) {
        ReportError(-1, u"Failed to start system", kSeverityFatal, nullptr, 0);
        Note("system start failed");
    } else {
        if (QelDAConverter* converter = GetDAConverter(true)) {
            converter->Prepare();
            converter->Begin();
        }
        if (QelEventHub* hub = GetEventHub(true)) hub->RaiseEvent(kSystemStartedEventId, 1);
        Note("system started");
    }
    plat::SetEvent(systemStartDone_);
    if (mainThread_) mainThread_->WaitStopped(plat::INFINITE);
}

bool CQuelvaApp::WaitSystemStartDone(plat::DWORD milliseconds) {
    return worker_ && plat::WaitForSingleObject(systemStartDone_, milliseconds) == plat::WAIT_OBJECT_0;
}

int CQuelvaApp::ExitInstance(int loopExitCode) {
    // The system the opening holds goes below.
    WaitServicesStarted();
    // A start-up that ended before it had the system (a second instance among them) leaves the
    // system alone.
    if (!systemControlHeld_) return loopExitCode;
    if (subscribed_) {
        // No handler may reach this object once it is gone.
        if (QelEventHub* hub = GetEventHub(true)) hub->UnsubscribeAll(this);
        subscribed_ = false;
    }
    if (worker_) WaitSystemStartDone(kStartDoneWaitMs);
    if (QelDAConverter* converter = GetExistingDAConverter()) {
        converter->End();
        converter->Release();
        GetDAConverter(false);
    }
    if (engineModule_) {
        engineModule_->Terminate();
        engineModule_->Release();
        engineModule_ = nullptr;
    }
    if (systemObject_) systemObject_->Flush();
    if (QelSystemControl* control = GetSystemControl(true)) {
        control->ShutdownSystem();
        Note("system shut down");
    }
    GetGradeLibraryManager(false);
    GetSystem(false);
    GetEventHub(false);
    if (systemObject_) systemObject_->Release();
    systemObject_ = nullptr;
    return loopExitCode;
}

plat::HRESULT CQuelvaApp::ShutdownSystem() {
    QelSystemControl* control = GetSystemControl(true);
    return control ? control->ShutdownSystem() : plat::E_FAIL;
}

void CQuelvaApp::ShowFatalErrorBox(QelObject* object, int) {
    if (!object) return;
    object->AddRef();
    auto* report = static_cast<QelErrorReport*>(object);
    if (report->GetSeverity() != kSeverityFatal) {
        object->Release();
        return;
    }
    std::u16string text = kFatalTemplate;
    const std::u16string placeholder = u"$SHORT_DESC";
    text.replace(text.find(placeholder), placeholder.size(), report->GetText());
    // A fatal end is not a clean one: the report's code, else (or when the exit status would
    // read 0) the start-failure code.
    const int code = (report->GetCode() & 0xFF) != 0 ? report->GetCode() : kExitStartFailed;
    object->Release();
    QWidget* window = mainWindow_.load();
    ShowBox(window, text, u"Error");
    if (window)
        EndLoop(code);
    else
        EndProcess(code);
}

void CQuelvaApp::OnPublishRequest(QelObject*, int) {
    std::lock_guard lock(publishLock_);
    if (!publisher_)
        publishPending_ = true;
    else
        PublishVersionInfo();
}

void CQuelvaApp::OnPublisherAvailable(QelObject* event, int) {
    std::lock_guard lock(publishLock_);
    if (publisher_ || !event) return;
    event->AddRef();
    publisher_ = event;
    if (publishPending_) PublishVersionInfo();
}

void CQuelvaApp::PublishVersionInfo() {
    std::lock_guard lock(publishLock_);
    if (!publisher_) return;
    QelVersionInfoMessage* message = nullptr;
    if (plat::Failed(CreateVersionInfoMessage(&message)) || !message) return;
    auto* publisher = static_cast<QelPublisherAvailableEvent*>(publisher_);
    message->SetHostVersion(2, 0, 0, 1, 6, 2007);
    message->SetPublisherVersion(publisher->GetMajorVersion(), publisher->GetMinorVersion(),
                                 publisher->GetBuildNumber(), 1, 6, 2007);
    message->SetPublisherData(publisher->GetPublisherData());
    if (QelEventHub* hub = GetEventHub(true)) hub->Post(message, 0, 0);
    message->Release();
}

void CQuelvaApp::EndLoop(int code) {
    if (options_.endLoop)
        options_.endLoop(code);
    else
        plat::gui::PostQuitMessage(code);
}

void CQuelvaApp::EndProcess(int code) {
    if (options_.endProcess) {
        options_.endProcess(code);
        return;
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace host

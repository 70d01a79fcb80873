// The host's application object: start-up, the UI module and the system start, the host's event
// handlers (fatal errors, version publishing) and the ordered shut-down.
#pragma once
#include "host/HostSwitches.h"
#include "host/UiTable.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelSystem.h"
#include "platform/Kernel.h"
#include "platform/Module.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CQuelvaThread;
class CQuelvaUIInterface;
class QWidget;

namespace host {

// A start-up that ends the program before its message loop ends it with this code.
inline constexpr int kExitStartFailed = 1;
inline constexpr const char16_t* kMainThreadName = u"Main thread";
inline constexpr const char16_t* kMainThreadId = u"{5039AF55-9D1D-47f0-AFA0-A62FDC4924E0}";

struct HostOptions {
    // Empty: the program's own folder.
    std::u16string moduleFolder;
    // Empty: the system's table of UI modules.
    std::vector<UiTableRow> uiTable;
    const char16_t* mainThreadId = kMainThreadId;
    // How long the host waits, beyond its first second, for the main thread before it gives up.
    plat::DWORD mainThreadStartLimitMs = 10000;
    // Nobody can answer a box on a screen nobody sees: its text goes to the error output instead.
    bool headlessBoxes = false;
    // Ends the message loop with the code (default: the GUI layer's quit message).
    std::function<void(int)> endLoop;
    // Ends the process at once (default: flush and leave with the code).
    std::function<void(int)> endProcess;
};

class CQuelvaApp {
public:
    explicit CQuelvaApp(HostOptions options = {});
    virtual ~CQuelvaApp();
    CQuelvaApp(const CQuelvaApp&) = delete;
    CQuelvaApp& operator=(const CQuelvaApp&) = delete;

    // The start-up up to the message loop. false: no message loop; the program ends with
    // StartFailureCode() after ExitInstance.
    bool InitInstance(std::u16string_view commandLine, bool firstInstance);
    // The ordered shut-down; returns the loop's exit code.
    int ExitInstance(int loopExitCode);
    // 0 unless start-up failed.
    int StartFailureCode() const { return failureCode_; }

    virtual void OnPublishRequest(QelObject* event, int flag);
    virtual void OnPublisherAvailable(QelObject* event, int flag);
    // Shows a fatal report and ends the program; other reports are ignored.
    virtual void ShowFatalErrorBox(QelObject* report, int flag);
    virtual plat::HRESULT ShutdownSystem();
    virtual void OnIdleHook() {}
    virtual QelObject* CreateComponent(const char16_t* id, void* creatorArgument, const char16_t* name, int startFlag,
                                       const char16_t* moduleFile, plat::HMODULE* handleOut);
    virtual QelObject* CreateBuiltInUI(const char16_t* id, void* creatorArgument, const char16_t* name, int flag);
    virtual CQuelvaUIInterface* LoadUI(const std::u16string& path, const char16_t* id, void* creatorArgument,
                                       const char16_t* name, int flag);
    // Posts the version message; nothing before a publisher is known.
    void PublishVersionInfo();

    const HostSwitches& Switches() const { return switches_; }
    CQuelvaUIInterface* UiComponent() const { return ui_; }
    CQuelvaThread* MainThread() const { return mainThread_; }
    QWidget* MainWindow() const { return mainWindow_.load(); }
    plat::HMODULE UiModule() const { return uiModule_; }
    // Waits until the system start on the worker has finished its work (not the thread's end).
    bool WaitSystemStartDone(plat::DWORD milliseconds);

private:
    struct JobPacket;
    using Job = void (*)(CQuelvaApp* owner, QelObject* object, int value);

    bool Fail(const char16_t* message);
    void ShowBox(QWidget* parent, const std::u16string& text, const char16_t* caption);
    bool ContinueWithUi();
    // A database that cannot be opened is named; the user keeps the file aside with its date and
    // goes on with a new one, or quits. false: quit.
    bool OfferDamagedDatabases();
    // The services module, the system control, the logger, the databases, the system's main
    // thread and the engine module start beside the UI's module and its splash. What the UI asks of them meanwhile waits in the
    // factory for its maker; the host waits for the whole start before it uses the system control
    // itself, offers a damaged database, or shuts down.
    void StartServicesAside();
    // Waits a while for a started framework thread and reports one that is late.
    void WaitStarted(CQuelvaThread* thread, const char16_t* label);
    void WaitServicesStarted();
    static plat::HMODULE LoadModuleAndCreate(const char16_t* moduleFile, const char16_t* id, QelObject** out,
                                             void* creatorArgument);
    static plat::HANDLE RunJobOnWorkerThread(CQuelvaApp* owner, Job job, QelObject* object, int value1, int value2);
    static plat::DWORD WorkerJobThreadProc(void* packet);
    static void StartSystem(CQuelvaApp* owner, QelObject* object, int value);
    void StartSystemOnWorker();
    void EndLoop(int code);
    void EndProcess(int code);

    HostOptions options_;
    plat::HMODULE factory_ = nullptr;
    QelEngineModule* engineModule_ = nullptr;
    CQuelvaThread* mainThread_ = nullptr;
    HostSwitches switches_;
    bool analyserUi_ = false;
    plat::HMODULE uiModule_ = nullptr;
    CQuelvaUIInterface* ui_ = nullptr;
    QelSystem* systemObject_ = nullptr;
    bool publishPending_ = false;
    QelObject* publisher_ = nullptr;
    std::atomic<QWidget*> mainWindow_{nullptr};
    std::recursive_mutex publishLock_;
    plat::HANDLE worker_ = nullptr;
    std::thread servicesStarting_;
    // Set by the services' start, read once it is joined.
    bool loggerFailed_ = false;
    plat::HANDLE systemStartDone_ = nullptr;
    bool subscribed_ = false;
    bool systemControlHeld_ = false;
    int failureCode_ = 0;
};

} // namespace host

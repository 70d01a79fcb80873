// The module's application object: the running UI component, the main dialog and the
// module-wide state the pages read. It is initialised on the GUI thread once the host's
// QApplication exists (when the host first creates the component), never during the load.
#pragma once
#include "pages/MainDialogLink.h"
#include "pages/PageContext.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include <atomic>
#include <functional>
#include <memory>

class CQuelvaK73UI;

class CQuelvaK73UIApp {
public:
    using MainDialogFactory = std::function<std::unique_ptr<MainDialogLink>()>;

    // Installs the message-pump and message-sink hooks of the shared code and creates the main
    // dialog (the factory set by the module); once.
    bool InitInstance();
    bool IsInitialised() const { return mainDialog_ != nullptr; }
    void SetMainDialogFactory(MainDialogFactory factory) { factory_ = std::move(factory); }
    // Drops the main dialog (module unload, tests).
    void ExitInstance();

    MainDialogLink* MainDialog() const { return mainDialog_.get(); }
    CQuelvaK73UI* Component() const { return component_.load(); }
    void SetComponent(CQuelvaK73UI* component) { component_ = component; }

    std::atomic<bool> moduleReady{false};
    std::atomic<bool> testAllowed{false};
    std::atomic<int> sampleCounter{0};
    std::atomic<bool> errorBoxBusy{false};
    std::atomic<bool> serialCheckDone{false};

    // What the main dialog hands its pages: the services, and the running component's engine,
    // current mode, measurement control and test commands as they are when asked for.
    PageContext MakePageContext();

    // Forwarding accessors of the UI component.
    QelSystem* GetSystem();
    QelEngine* GetEngine();
    QelEngine* GetCalibrationEngine();
    plat::HRESULT GetCurrentMode(QelMode** out);
    QelMeasurementControl* GetMeasurementControl();
    void SelectMode(int modeId);
    void ReselectCurrentMode();
    void SendRecordValue(int kind, float value, unsigned parameter);
    void SendRecord16();

private:
    void InstallHooks();
    MainDialogFactory factory_;
    std::unique_ptr<MainDialogLink> mainDialog_;
    std::atomic<CQuelvaK73UI*> component_{nullptr};
};

CQuelvaK73UIApp& theApp();

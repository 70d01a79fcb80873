// The system-control service: starts the logger and the system, shuts it down through the stop
// handle every registered framework thread waits on, keeps the main window and answers the
// platform and option flags from settings.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelSystemControl.h"
#include <mutex>
#include <set>
#include <string>

class SystemControlService final : public ServiceObject<QelSystemControl> {
public:
    // The version the system publishes.
    static constexpr int kVersionMajor = 2;
    static constexpr int kVersionMinor = 0;
    static constexpr int kVersionBuild = 0;

    // Where the flags live: section and profile of the named settings.
    static constexpr const char16_t* kFlagSection = u"SystemControl";
    static constexpr const char16_t* kFlagProfile = u"system";

    explicit SystemControlService(ServiceContextPtr context);

    plat::HRESULT SetMainWindow(void* window, plat::DWORD msgBox, plat::DWORD msgOther) override;
    bool IsEmbeddedPlatform() override;
    bool IsGradeSelectionEnabled() override;
    plat::HRESULT ShutdownSystem() override;
    plat::HANDLE RegisterThread(plat::DWORD threadId) override;
    plat::HRESULT UnregisterThread(plat::DWORD threadId) override;
    plat::HRESULT StartLogger(int flags) override;
    plat::HRESULT StartSystem(int flags) override;
    plat::HRESULT CreateBuiltInUI(const char16_t* id, void* creatorArgument, const char16_t* name, int flag,
                                  QelObject** out) override;
    plat::HRESULT RegisterUI(QelObject* ui, const char16_t* name) override;
    plat::HRESULT ShowMessage(const char16_t* text) override;
    plat::HRESULT GetSystemInterface(QelSystem** out) override;
    bool IsBeamRangeGradingEnabled() override;
    bool HasEightFilters() override;
    bool IsOptionEnabled(int option) override;
    int GetStartFlags() override;
    bool IsSystemRunning() override;
    int GetRegisteredThreadCount() override;

    // The main window and its message ids as set (for the services that ask the UI).
    void* MainWindow(plat::DWORD* msgBox = nullptr, plat::DWORD* msgOther = nullptr);
    // Asks the main window whether a repeat series goes on (its Yes/No box of the repeats); true
    // on Yes, and without a window to ask.
    bool AskToContinueRepeats();

private:
    ~SystemControlService() override;
    bool Flag(const char16_t* key, int defaultValue);
    // Announces the system's version to the host and asks for the host's.
    void Publish();
    static void OnVersionInfo(void* owner, QelObject* event);
    void PostStatus(plat::DWORD status, int progress, int state);
    // Offers the registered UI the system, the instrument and the engine.
    void AttachToUi();

    ServiceContextPtr context_;
    std::mutex mutex_;
    plat::HANDLE stopEvent_ = nullptr;
    std::set<plat::DWORD> threads_;
    void* mainWindow_ = nullptr;
    plat::DWORD msgBox_ = 0;
    plat::DWORD msgOther_ = 0;
    QelObject* ui_ = nullptr;
    std::u16string uiName_;
    int startFlags_ = 0;
    bool running_ = false;
    // The hub the version answer is subscribed on (kept, to unsubscribe from the same one).
    QelPtr<QelEventHub> versionHub_;
};

// The measuring system's control service: logger, system start and shut-down, thread registration,
// the main window, platform flags.
#pragma once
#include "framework/QelObject.h"
#include "platform/Kernel.h"

class QelSystem;

inline constexpr const char16_t* kQelSystemControlId = u"{7D36778B-8587-41bf-AC09-B28144FD50BE}";

class QelSystemControl : public QelObject {
public:
    // The window that receives message-box requests (msgBox) and a second request (msgOther).
    virtual plat::HRESULT SetMainWindow(void* window, plat::DWORD msgBox, plat::DWORD msgOther) = 0;
    virtual bool IsEmbeddedPlatform() = 0;
    virtual bool IsGradeSelectionEnabled() = 0;
    virtual plat::HRESULT ShutdownSystem() = 0;
    // Registers a framework thread; the answer is the system's stop handle, shared by every framework
    // thread and owned by this service (never closed by the caller). Null on failure.
    virtual plat::HANDLE RegisterThread(plat::DWORD threadId) = 0;
    virtual plat::HRESULT UnregisterThread(plat::DWORD threadId) = 0;
    // Host only.
    virtual plat::HRESULT StartLogger(int flags) = 0;
    virtual plat::HRESULT StartSystem(int flags) = 0;
    virtual plat::HRESULT CreateBuiltInUI() = 0;
    virtual plat::HRESULT RegisterUI(QelObject* ui, const char16_t* name) = 0;
    virtual plat::HRESULT ShowMessage(const char16_t* text) = 0;
    // The system interface, add-referenced for the caller.
    virtual plat::HRESULT GetSystemInterface(QelSystem** out) = 0;

protected:
    ~QelSystemControl() = default;
};

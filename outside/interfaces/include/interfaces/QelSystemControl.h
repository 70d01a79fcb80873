// The measuring system's control service: logger, system start and shut-down, thread registration,
// the main window, platform flags.
#pragma once
#include "framework/QelObject.h"
#include "platform/Kernel.h"

class QelSystem;

inline constexpr const char16_t* kQelSystemControlId = u"{7D36778B-8587-41bf-AC09-B28144FD50BE}";

// Switch flags of the host's command line, as StartSystem receives them.
inline constexpr int kSwitchDebug = 0x1;
inline constexpr int kSwitchSim = 0x40;
inline constexpr int kSwitchNser = 0x80;
inline constexpr int kSwitchNcli = 0x100;
inline constexpr int kSwitchTest = 0x200;
inline constexpr int kSwitchNoHardware = 0x800;

inline constexpr const char16_t* kQelBuiltInUiModule = u"QuelvaBuiltInUI.ui";
inline constexpr const char16_t* kQelBuiltInUiId = u"{7BE64A35-7F5A-4be8-B1D8-7C30B0B5EB86}";

class QelSystemControl : public QelObject {
public:
    // The window that receives message-box requests (msgBox) and a second request (msgOther):
    // the main window's QObject (static_cast<QObject*>(widget)), a message target of the GUI
    // platform layer. Set null before the window goes away.
    virtual plat::HRESULT SetMainWindow(void* window, plat::DWORD msgBox, plat::DWORD msgOther) = 0;
    // Platform and option flags, kept as settings of section "SystemControl", profile "system".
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
    // The built-in dialog UI (id, creator argument, display name, flag) into *out: the component
    // kQelBuiltInUiId of the module kQelBuiltInUiModule in the program's folder. Without the module the
    // answer is E_NOTIMPL, without the component E_FAIL, *out null either way.
    virtual plat::HRESULT CreateBuiltInUI(const char16_t* id, void* creatorArgument, const char16_t* name,
                                          int flag, QelObject** out) = 0;
    virtual plat::HRESULT RegisterUI(QelObject* ui, const char16_t* name) = 0;
    // Logs the text and, with a main window set, asks it to show the text in a message box
    // (msgBox with wParam 0 and the text in lParam; returns once the box is closed).
    virtual plat::HRESULT ShowMessage(const char16_t* text) = 0;
    // The system interface, add-referenced for the caller.
    virtual plat::HRESULT GetSystemInterface(QelSystem** out) = 0;

    // Further option flags (settings as above): grading by beam range, the eight-filter wheel, and
    // numbered options ("Option<n>").
    virtual bool IsBeamRangeGradingEnabled() = 0;
    virtual bool HasEightFilters() = 0;
    virtual bool IsOptionEnabled(int option) = 0;
    // The switch flags StartSystem received (0 before).
    virtual int GetStartFlags() = 0;
    // Whether StartSystem succeeded and ShutdownSystem has not run since.
    virtual bool IsSystemRunning() = 0;
    // The number of threads registered now.
    virtual int GetRegisteredThreadCount() = 0;

protected:
    ~QelSystemControl() = default;
};

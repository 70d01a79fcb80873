// Private window messages between threads and windows, and work handed to the GUI thread.
// A window that receives messages derives from MessageTarget; posted messages are delivered
// later on the window's thread, sent messages run there at once and return the answer (from
// another thread the sender blocks until the window has answered). A message to a window that
// is destroyed before delivery is dropped.
#pragma once
#include "platform/Types.h"
#include <QObject>
#include <cstdint>
#include <functional>

namespace plat::gui {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr unsigned WM_USER = 0x400;
constexpr unsigned WM_APP = 0x8000;

class QUELVA_EXPORT MessageTarget {
public:
    virtual ~MessageTarget();
    virtual LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

// window must be a QObject that is also a MessageTarget; false when it is not (or is null).
QUELVA_EXPORT bool PostMessage(QObject* window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
// The handler's answer; 0 when the window is not a MessageTarget.
QUELVA_EXPORT LRESULT SendMessage(QObject* window, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs work on the GUI thread: at once when called there, else queued (wait: block until done).
// Without a QApplication the work runs on the caller's thread.
QUELVA_EXPORT void RunOnGuiThread(std::function<void()> work, bool wait);
QUELVA_EXPORT bool IsGuiThread();

// Ends the application's message loop with the code, from any thread.
QUELVA_EXPORT void PostQuitMessage(int exitCode);

} // namespace plat::gui

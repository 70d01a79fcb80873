// Waiting without freezing the window: the shared code has no window system of its own, so the
// user interface installs the two hooks of its message loop.
#pragma once
#include <functional>

namespace common {

struct MessagePumpHooks {
    // Handles one waiting window message; false when the queue was empty.
    std::function<bool()> handleOneMessage;
    // The application's idle handler with an increasing count; false when it wants no more idle time.
    std::function<bool(int count)> onIdle;
};
// Installed by the window thread's owner; empty hooks leave only the sleeping.
void SetMessagePumpHooks(MessagePumpHooks hooks);

} // namespace common

// Handles waiting messages, runs the idle handler and sleeps 10 ms per round until the time has
// passed; at least one round even for 0. Runs on the window thread.
void PumpMessagesFor(unsigned milliseconds);

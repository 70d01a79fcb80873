// The timed message pump over the installed hooks.
#include "common/PumpMessages.h"

#include "platform/Time.h"

#include <mutex>

namespace common {
namespace {
std::mutex g_lock;
MessagePumpHooks g_hooks;
} // namespace

void SetMessagePumpHooks(MessagePumpHooks hooks) {
    std::lock_guard lock(g_lock);
    g_hooks = std::move(hooks);
}

} // namespace common

void PumpMessagesFor(unsigned milliseconds) {
    common::MessagePumpHooks hooks;
    {
        // Hooks are copied under the lock and called without it, so a hook may itself call
        // SetMessagePumpHooks; a running pump keeps its copy.
        std::lock_guard lock(common::g_lock);
        hooks = common::g_hooks;
    }
    const std::uint64_t entry = plat::GetTickCount64();
    for (;;) {
        if (hooks.handleOneMessage)
            while (hooks.handleOneMessage()) {
            }
        if (hooks.onIdle)
            for (int count = 0; hooks.onIdle(count); ++count) {
            }
        plat::Sleep(10);
        // The time is checked last, so even 0 milliseconds gives one full round and one sleep.
        if (plat::GetTickCount64() >= entry + milliseconds) return;
    }
}

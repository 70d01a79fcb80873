// The time source of the devices and of the ports that drive them: a tick count and a sleep,
// so that tests can run the long power-up and recovery waits on a manual clock.
#pragma once
#include "platform/Types.h"

namespace dev {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual plat::DWORD TickCount() = 0;
    virtual void Sleep(plat::DWORD milliseconds) = 0;
};

// The machine's own clock (the platform's tick count and sleep).
Clock& SystemClock();

} // namespace dev

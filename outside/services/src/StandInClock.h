// The measuring system's own clock: the computer's local time, unless a test has moved it.
#pragma once
#include "platform/Time.h"
#include <cstdint>

namespace standin {

// The local time as the measuring system reads it.
plat::SYSTEMTIME LocalTime();

// From now on the system's clock runs this many seconds ahead (behind when negative) of the
// computer's; 0 gives the computer's time back.
void MoveClock(std::int64_t seconds);

} // namespace standin

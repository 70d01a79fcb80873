// The host program's run: single instance, application, start-up, message loop and shut-down.
#pragma once

namespace host {

inline constexpr const char16_t* kInstanceMutexName = u"QuelvaMainApp";

// The program's exit code. SIGTERM and SIGINT end the message loop cleanly (code 0).
int RunHost(int argc, char** argv);

} // namespace host

// The UI contract's base: remembers the creating thread.
#include "shell/QuelvaUIInterface.h"

CQuelvaUIInterface::CQuelvaUIInterface(const char16_t* id, const VersionRecord& version, const char16_t* className)
    : CQuelvaComponent(id, version, className, nullptr), creatorThread_(plat::GetCurrentThreadId()) {}

// Tells a program whether another instance of it already runs, by a named mutex held for the
// guard's life. An instance that ended without releasing it leaves the name to the next one.
#pragma once
#include "platform/Kernel.h"

namespace guard {

// The name under which the transfer tool holds its guard.
inline constexpr const char16_t* kHostdeskMutexName = u"QuelvaHostdesk";

class CSingleInstanceGuard {
public:
    explicit CSingleInstanceGuard(const char16_t* mutexName);
    ~CSingleInstanceGuard();
    CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
    CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

    bool IsFirstInstance() const { return firstInstance_; }
    // The error the system reported right after creating the mutex.
    plat::DWORD CreateError() const { return createError_; }

private:
    plat::DWORD createError_ = 0;
    plat::HANDLE mutex_ = nullptr;
    bool firstInstance_ = true;
};

} // namespace guard

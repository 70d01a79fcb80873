// Tells a program whether another instance of it already runs, by a named mutex.
#include "guard/SingleInstanceGuard.h"

namespace guard {

CSingleInstanceGuard::CSingleInstanceGuard(const char16_t* mutexName) {
    mutex_ = plat::CreateMutex(true, mutexName);
    createError_ = plat::GetLastError();
    if (mutex_ && createError_ == plat::ERROR_ALREADY_EXISTS) {
        const plat::DWORD wait = plat::WaitForSingleObject(mutex_, 0);
        // Taken at once or abandoned by an instance that ended: this instance now holds it.
        if (wait == plat::WAIT_TIMEOUT) firstInstance_ = false;
    }
}

CSingleInstanceGuard::~CSingleInstanceGuard() {
    if (!mutex_) return;
    if (firstInstance_) plat::ReleaseMutex(mutex_);
    plat::CloseHandle(mutex_);
    mutex_ = nullptr;
}

} // namespace guard

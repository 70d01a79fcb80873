// A snapshot of the system's status word and progress.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelEngineModule.h"

// Takes both values in the constructor and offers no way to change them, so a caller that wants
// newer figures needs a new object.
class SystemStatusObject final : public ServiceObject<QelSystemStatus> {
public:
    SystemStatusObject(plat::DWORD status, int progress)
        : ServiceObject(kQelSystemStatusId), status_(status), progress_(progress) {}
    plat::DWORD GetStatusWord() override { return status_; }
    int GetProgress() override { return progress_; }

private:
    plat::DWORD status_;
    int progress_;
};

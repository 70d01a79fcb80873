// The engine module's hand-outs and status.
#include "EngineModuleService.h"
#include "MeasurementEngine.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelSystem.h"
#include "MeasurementControlObject.h"
#include <new>
#include "SystemStatusObject.h"
#include "QuelvaDatabaseObject.h"
#include "SystemService.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelResults.h"
#include "interfaces/QelSystemControl.h"

// Gives callers the engine, the active mode and helper objects, and reports whether the system
// runs. Services are looked up in the context at each call and not kept; the state held here is
// two atomic flags. Once Terminate has set its flag, the engine, measurement control, refreshes
// and test commands are refused, while the active mode, the status and the database can still be
// asked for. Here the reference is detached from the smart pointer, so the caller must release it.
plat::HRESULT EngineModuleService::GetEngine(QelEngine** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (terminated_) return QEL_E_NOT_RUNNING;
    *out = context_->Get<QelEngine>(kQelEngineId).Detach();
    return *out ? plat::S_OK : plat::E_FAIL;
}

QelEngine* EngineModuleService::GetEngineInterface() {
    // The engine is a singleton the factory keeps alive, so the pointer stays valid without the
    // reference given back here.
    auto engine = context_->Get<QelEngine>(kQelEngineId);
    // Unlike GetEngine, this passes on no reference, so the caller must not release the pointer.
    return terminated_ ? nullptr : engine.Get();
}

plat::HRESULT EngineModuleService::GetActiveMode(QelMode** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    return modes ? modes->GetCurrentMode(out) : plat::E_FAIL;
}

plat::HRESULT EngineModuleService::GetMeasurementControl(QelMeasurementControl** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (terminated_) return QEL_E_NOT_RUNNING;
    *out = new (std::nothrow) MeasurementControlObject(context_);
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

// Does not fail when the system is stopped or terminated: the caller then gets a status object
// with 0 for both values.
plat::HRESULT EngineModuleService::GetSystemStatus(QelSystemStatus** out) {
    if (!out) return plat::E_POINTER;
    auto control = context_->Get<QelSystemControl>(kQelSystemControlId);
    const bool running = control && control->IsSystemRunning() && !terminated_;
    *out = new SystemStatusObject(running ? kSystemStatusReady : 0, running ? 100 : 0);
    return plat::S_OK;
}

plat::HRESULT EngineModuleService::SetBusy(bool busy) {
    busy_ = busy;
    return plat::S_OK;
}

// Nothing in this class resets terminated_, so the step is final for this object.
plat::HRESULT EngineModuleService::Terminate() {
    terminated_ = true;
    busy_ = false;
    return plat::S_OK;
}

plat::HRESULT EngineModuleService::GetDatabase(CQuelvaDBInterface** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    // The database object works on the concrete service class, so another implementation of the
    // interface, or no service at all, ends in E_FAIL.
    auto* own = dynamic_cast<SystemService*>(system.Get());
    if (!own) return plat::E_FAIL;
    *out = new (std::nothrow) QuelvaDatabaseObject(QelPtr<SystemService>::Share(own));
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

plat::HRESULT EngineModuleService::Refresh(int what) {
    if (terminated_) return QEL_E_NOT_RUNNING;
    // Bits other than kRefreshMatching ask for nothing here and still succeed.
    if (!(what & kRefreshMatching)) return plat::S_OK;
    auto engine = context_->Get<QelEngine>(kQelEngineId);
    // This call can reload the method's settings, so it has to come before the cut-offs are set
    // below.
    auto* calc = engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    if (!calc) return plat::E_FAIL;
    calc->LoadFingerprints();
    QelPtr<QelMode> mode;
    auto system = context_->Get<QelSystem>(kQelSystemId);
    // Outside a fingerprint mode the fingerprints are still read again, but the cut-offs stay as
    // they are.
    if (system && plat::Succeeded(GetActiveMode(mode.Out())) && mode && mode->GetModeValue(kFingerprintModeValue) != 0) {
        FingerprintLibraryParams params;
        params.libraryName = mode->GetFingerprintLibraryName();
        // Parameters that cannot be had leave the old cut-offs in place, and the refresh still
        // reports success.
        if (system->GetFingerprintLibraryParams(params)) {
            calc->SetFPMatchCutoff(params.matchCutoff);
            calc->SetFPSigmaCutoff(params.sigmaCutoff);
        }
    }
    return plat::S_OK;
}

plat::HRESULT EngineModuleService::RunTestCommand(QelTestCommand* command) {
    if (!command) return plat::E_POINTER;
    if (terminated_) return QEL_E_NOT_RUNNING;
    auto engine = context_->Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    // The cast is unchecked: the service registered under this id must be a MeasurementEngine.
    return engine ? static_cast<MeasurementEngine*>(engine.Get())->RunCommand(command) : plat::E_FAIL;
}

// The engine module: hands out the engine and the active mode, keeps the busy flag and the
// system status, and ends the engine's work on Terminate.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelEngineModule.h"
#include <atomic>

class EngineModuleService final : public ServiceObject<QelEngineModule> {
public:
    explicit EngineModuleService(ServiceContextPtr context)
        : ServiceObject(kQelEngineModuleId), context_(std::move(context)) {}

    plat::HRESULT GetEngine(QelEngine** out) override;
    QelEngine* GetEngineInterface() override;
    plat::HRESULT GetActiveMode(QelMode** out) override;
    plat::HRESULT GetMeasurementControl(QelMeasurementControl** out) override;
    plat::HRESULT GetSystemStatus(QelSystemStatus** out) override;
    plat::HRESULT SetBusy(bool busy) override;
    bool IsBusy() override { return busy_.load(); }
    plat::HRESULT Terminate() override;
    bool HadInconsistentSpectrum() override;
    void SetConsistencyCheck(bool check) override;
    // The engine's calculation module re-reads the selected fingerprints and the active
    // fingerprint mode's library cut-offs.
    plat::HRESULT Refresh(int what) override;
    plat::HRESULT RunTestCommand(QelTestCommand* command) override;
    // The results database's calibration tables (through the system service).
    plat::HRESULT GetDatabase(CQuelvaDBInterface** out) override;

private:
    ServiceContextPtr context_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> terminated_{false};
};

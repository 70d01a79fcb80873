// The measurement control the engine module hands the UI: the vacuum monitoring switch (a named
// setting) and the hardware status text of the simulated instrument. It has no camera and no
// collimator.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelMeasurementControl.h"

class MeasurementControlObject final : public ServiceObject<QelMeasurementControl> {
public:
    // The switch: section and profile as the instrument's own settings.
    static constexpr const char16_t* kVacuumKey = u"VacuumMonitoring";

    explicit MeasurementControlObject(ServiceContextPtr context)
        : ServiceObject(kQelMeasurementControlId), context_(std::move(context)) {}

    plat::HRESULT SetLiveVideo(bool) override { return plat::S_FALSE; }
    plat::HRESULT SetLiveVideoSetting(int) override { return plat::S_FALSE; }
    plat::HRESULT GetCamera(QelObject** out) override;
    int GetCameraParameter() override { return 0; }
    bool HasCamera() override { return false; }
    bool HasCollimator() override { return false; }
    bool IsVacuumEnabled() override;
    std::u16string GetStatusText() override;

private:
    ServiceContextPtr context_;
};

// The measurement control the engine module hands the UI: the vacuum monitoring switch (a named
// setting), the hardware status text of the simulated instrument, and its camera and collimator
// (present unless the instrument's settings say "0"; the camera keeps the LED and live state).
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

    plat::HRESULT SetLiveVideo(bool on) override;
    plat::HRESULT SetLiveVideoSetting(int setting) override;
    plat::HRESULT GetCamera(QelObject** out) override;
    // What the camera is set up with.
    int GetCameraParameter() override { return kCameraParameter; }
    static constexpr int kCameraParameter = 1;
    bool HasCamera() override;
    bool HasCollimator() override;
    plat::HRESULT SetCameraLed(bool on) override;
    plat::HRESULT SetCameraLedLevel(int level) override;
    std::uint8_t GetImageFlag() override;
    plat::HRESULT SetCollimator(bool on, int positionId, double value) override;
    bool IsVacuumEnabled() override;
    std::u16string GetStatusText() override;

    // The simulated detector, anode and serial number: "Simulation" settings ("DetectorIdA",
    // "DetectorIdB", "DetectorFlag", "DetectorName", "AnodeElement", "InstrumentSerial") over the
    // simulated SDD (2, 1, on), Rh (45) and 1.
    int GetDetectorIdA() override;
    int GetDetectorIdB() override;
    bool GetDetectorFlag() override;
    plat::HRESULT GetDetectorName(std::u16string& out) override;
    std::int16_t GetAnodeElement() override;
    int GetSerialNumber() override;
    // The simulated boards: 30 words in the profile's board file (the shipped block while
    // there is none). "Simulation" / "PdbFailure" set to "read" or "write" makes that one fail.
    static PdbSettingsBlock ShippedBoard();
    plat::HRESULT ReadPdbSettings(PdbSettingsBlock& out) override;
    plat::HRESULT WritePdbSettings(const PdbSettingsBlock& block, PdbSettingsBlock previous) override;

private:
    std::u16string Simulation(const char16_t* key);
    int SimulationInt(const char16_t* key, int fallback);

    ServiceContextPtr context_;
};

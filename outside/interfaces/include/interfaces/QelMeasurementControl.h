// The measurement control the engine module hands the UI: camera, LED, collimator, vacuum and the
// hardware status text.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelFactoryHardware.h"
#include <cstdint>
#include <string>

inline constexpr const char16_t* kQelMeasurementControlId = u"{0B7E3D5A-9C24-4F81-8E6B-3A1D5C9F7E20}";

class QelMeasurementControl : public QelObject {
public:
    // False stops the live camera video.
    virtual plat::HRESULT SetLiveVideo(bool on) = 0;
    virtual plat::HRESULT SetLiveVideoSetting(int setting) = 0;
    // The camera object, add-referenced; null without a camera.
    virtual plat::HRESULT GetCamera(QelObject** out) = 0;
    virtual int GetCameraParameter() = 0;
    virtual bool HasCamera() = 0;
    virtual bool HasCollimator() = 0;
    virtual bool IsVacuumEnabled() = 0;
    virtual std::u16string GetStatusText() = 0;
    // The camera's LED and its level (0 to 100), and the flag stored with each camera image.
    virtual plat::HRESULT SetCameraLed(bool) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT SetCameraLedLevel(int) { return plat::E_NOTIMPL; }
    virtual std::uint8_t GetImageFlag() { return 0; }
    // The collimator of the measurement: on or off, at the wheel position id with its value.
    virtual plat::HRESULT SetCollimator(bool, int /*positionId*/, double /*value*/) { return plat::E_NOTIMPL; }

    // The installed detector's identity (two numbers and a flag) and name, the tube's anode element
    // and the instrument's serial number.
    virtual int GetDetectorIdA() { return 0; }
    virtual int GetDetectorIdB() { return 0; }
    virtual bool GetDetectorFlag() { return false; }
    virtual plat::HRESULT GetDetectorName(std::u16string& out) {
        out.clear();
        return plat::E_NOTIMPL;
    }
    virtual std::int16_t GetAnodeElement() { return 0; }
    virtual int GetSerialNumber() { return 0; }
    // The boards' settings block: read from the instrument; written with the block it replaces.
    virtual plat::HRESULT ReadPdbSettings(PdbSettingsBlock& out) {
        out = PdbSettingsBlock();
        return plat::E_NOTIMPL;
    }
    virtual plat::HRESULT WritePdbSettings(const PdbSettingsBlock&, PdbSettingsBlock /*previous*/) { return plat::E_NOTIMPL; }

protected:
    ~QelMeasurementControl() = default;
};

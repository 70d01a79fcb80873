// The instrument hardware as the system sees it.
#pragma once
#include "framework/QelObject.h"
#include <string>

inline constexpr const char16_t* kQelInstrumentId = u"{E0D30871-F0DB-4c3b-8141-43C9229580CA}";

// Error codes of the instrument's error reports.
inline constexpr int kInstrumentErrorDisconnected = -920;
inline constexpr int kInstrumentErrorLedFault = -960;
// Status flag of the instrument information: the test stand's lid is open.
inline constexpr plat::DWORD kInstrumentLidOpen = 0x80;
inline constexpr unsigned kNoVacuumReading = 0xFFFF;

class QelInstrument : public QelObject {
public:
    // True while no hardware serves the measurements (the simulated instrument).
    virtual bool IsSimulated() = 0;

    // What the instrument-information event carries: the serial number, the status flags
    // (kInstrumentLidOpen among them) and the vacuum pressure (kNoVacuumReading without one).
    virtual std::u16string GetSerialNumber() = 0;
    virtual plat::DWORD GetStatusFlags() = 0;
    virtual unsigned GetVacuumPressure() = 0;
    // The simulated instrument's switches; each change raises the instrument-information event.
    // Real hardware has none.
    virtual plat::HRESULT SetLidOpen(bool) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT SetVacuumPressure(unsigned) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT SetSerialNumber(const char16_t*) { return plat::E_NOTIMPL; }
    // Raises the instrument-information event with the present values.
    virtual plat::HRESULT AnnounceInfo() = 0;

    // The X-ray tube's two set values (the caller's units), normal operation (0 while a service
    // test drives the tube) and the beam.
    virtual plat::HRESULT SetFirstTubeValue(int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT SetSecondTubeValue(int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT SetNormalOperation(int) { return plat::E_NOTIMPL; }
    virtual plat::HRESULT SetBeamOn(int) { return plat::E_NOTIMPL; }
    virtual bool IsBeamOn() { return false; }
    // The filter wheel: positions 1 to 7, 0 none; the instrument's type code ("I", "O", "-", "/"
    // or another text); the id of a position (0 when it has none).
    virtual plat::HRESULT SelectPosition(int) { return plat::E_NOTIMPL; }
    virtual int GetPosition() { return 0; }
    virtual std::u16string GetTypeCode() { return {}; }
    virtual int GetPositionId(int) { return 0; }
    virtual plat::HRESULT SetCollimator(bool, int /*positionId*/, double /*value*/) { return plat::E_NOTIMPL; }
    // Reads the hardware values of the results database's "GeneralSettings" again.
    virtual plat::HRESULT Refresh() { return plat::E_NOTIMPL; }

protected:
    ~QelInstrument() = default;
};

// The instrument: this measuring system has no hardware driver yet, so the instrument is the
// simulated one. It keeps the simulated lid, vacuum reading and serial number and announces them
// as the instrument-information event at the system start and whenever one changes.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelInstrument.h"
#include <mutex>
#include <optional>
#include <string>

class InstrumentService final : public ServiceObject<QelInstrument> {
public:
    // Where the simulated instrument's serial number is kept, and its shipped value; the
    // settings database of a new installation belongs to this instrument.
    static constexpr const char16_t* kSection = u"Instrument";
    static constexpr const char16_t* kProfile = u"system";
    static constexpr const char16_t* kSerialKey = u"SerialNumber";
    static constexpr const char16_t* kShippedSerial = u"SIM-7300-0001";

    explicit InstrumentService(ServiceContextPtr context)
        : ServiceObject(kQelInstrumentId), context_(std::move(context)) {}

    bool IsSimulated() override { return true; }
    std::u16string GetSerialNumber() override;
    plat::DWORD GetStatusFlags() override;
    unsigned GetVacuumPressure() override;
    plat::HRESULT SetLidOpen(bool open) override;
    plat::HRESULT SetVacuumPressure(unsigned pressure) override;
    plat::HRESULT SetSerialNumber(const char16_t* serial) override;
    plat::HRESULT AnnounceInfo() override;

    // The tube, beam and filter wheel the simulated instrument keeps; the type code is the
    // setting "TypeCode" (empty when missing); position ids are the positions 1 to 7.
    static constexpr const char16_t* kTypeCodeKey = u"TypeCode";
    plat::HRESULT SetFirstTubeValue(int value) override;
    plat::HRESULT SetSecondTubeValue(int value) override;
    plat::HRESULT SetNormalOperation(int on) override;
    plat::HRESULT SetBeamOn(int on) override;
    bool IsBeamOn() override;
    plat::HRESULT SelectPosition(int position) override;
    int GetPosition() override;
    std::u16string GetTypeCode() override;
    int GetPositionId(int position) override { return position >= 1 && position <= 7 ? position : 0; }
    plat::HRESULT SetCollimator(bool on, int positionId, double value) override;
    struct Tube {
        int first = 0;
        int second = 0;
        int normalOperation = 1;
        bool beamOn = false;
        bool collimatorOn = false;
        int collimatorId = 0;
        double collimatorValue = 1.0;
    };
    Tube TubeState();

    // Re-reads the hardware values of "GeneralSettings" (row "HH"); its two delays (ms) come before
    // each acquisition of a run.
    plat::HRESULT Refresh() override;
    double AcquisitionDelaySeconds();

private:
    double delaySeconds_ = 0.0;
    ServiceContextPtr context_;
    std::mutex mutex_;
    bool lidOpen_ = false;
    unsigned pressure_ = kNoVacuumReading;
    std::optional<std::u16string> serial_;
    Tube tube_;
    int position_ = 1;
};

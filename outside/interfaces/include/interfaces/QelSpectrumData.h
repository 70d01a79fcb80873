// A measured spectrum of one beam: counts by channel with its energy scale and times. Posted on
// the hub as the spectrum event, stored with its result, and read by the spectrum views.
#pragma once
#include "interfaces/QelEvent.h"
#include "platform/Time.h"
#include <cstdint>
#include <string>

// The spectrum object's class is the spectrum event.
inline constexpr const char16_t* kQelSpectrumDataId = kSpectrumEventId;
inline constexpr int kMaxSpectrumChannels = 2048;

class QelSpectrumData : public QelEvent {
public:
    // The name of the result the spectrum belongs to (a new BSTR; empty when none).
    virtual plat::HRESULT GetName(plat::BSTR* out) = 0;
    // The first part of the legend label: the sample name.
    virtual std::u16string GetLabel() = 0;
    // Beam number from 1; the beam index from 0 and the index of the result's last beam.
    virtual int GetBeamNumber() = 0;
    virtual int GetBeamIndex() = 0;
    virtual int GetLastBeamIndex() = 0;
    // 0 while no data has arrived.
    virtual std::uint16_t GetChannelCount() = 0;
    // Energy of channel i = i x gain + offset, keV.
    virtual double GetEnergyOffset() = 0;
    virtual double GetEnergyGain() = 0;
    virtual double GetLiveTime() = 0;
    virtual double GetRealTime() = 0;
    // GetChannelCount() counts; null when there are none. Valid while the object lives.
    virtual const std::uint32_t* GetCounts() = 0;
    // When the acquisition ended (local time).
    virtual plat::SYSTEMTIME GetAcquisitionTime() = 0;

    // Filling (the measuring system and the loaders). E_INVALIDARG for more than
    // kMaxSpectrumChannels channels, a negative count or a gain not above 0; nothing changes then.
    virtual plat::HRESULT SetCounts(const std::uint32_t* counts, int channels, double offsetKeV, double gainKeV) = 0;
    virtual void SetTimes(double liveSeconds, double realSeconds, const plat::SYSTEMTIME& acquired) = 0;
    virtual void SetNames(const char16_t* resultName, const char16_t* label) = 0;
    // Beam index from 0 and the last beam index of the result.
    virtual void SetBeam(int beamIndex, int lastBeamIndex) = 0;

protected:
    ~QelSpectrumData() = default;
};

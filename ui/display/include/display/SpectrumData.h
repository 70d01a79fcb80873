// What a spectrum chart reads of a measured or stored spectrum: name, label, beam, channels and
// energy scale. The views keep a shared reference and never write through it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class SpectrumData {
public:
    virtual ~SpectrumData() = default;

    // The result the spectrum belongs to.
    virtual std::u16string GetName() const = 0;
    // First part of the legend label.
    virtual std::u16string GetLabel() const = 0;
    virtual int GetBeamNumber() const = 0;
    // 0 while no data has arrived yet.
    virtual std::uint16_t GetChannelCount() const = 0;
    virtual double GetEnergyOffset() const = 0;  // keV of channel 0
    virtual double GetEnergyGain() const = 0;    // keV per channel
    virtual double GetLiveTime() const = 0;      // seconds
    // At least GetChannelCount() entries.
    virtual const std::uint32_t* GetCounts() const = 0;
};

using SpectrumDataPtr = std::shared_ptr<const SpectrumData>;

// A spectrum held in memory: what a stored-spectrum loader fills and what tests hand the views.
#pragma once
#include "display/SpectrumData.h"
#include <vector>

// Owns its counts, texts and energy scale and answers the SpectrumData getters straight from these
// fields. The constructor or the setters fill them unchecked, and a reader sees a change at its
// next call.
class CMemorySpectrum : public SpectrumData {
public:
    CMemorySpectrum() = default;
    CMemorySpectrum(std::u16string name, std::u16string label, int beam, std::vector<std::uint32_t> counts,
                    double offset, double gain, double liveTime)
        : name_(std::move(name)), label_(std::move(label)), beam_(beam), counts_(std::move(counts)),
          offset_(offset), gain_(gain), liveTime_(liveTime) {}

    std::u16string GetName() const override { return name_; }
    std::u16string GetLabel() const override { return label_; }
    int GetBeamNumber() const override { return beam_; }
    // Clamped before narrowing to 16 bits: 70000 stored channels report 65535, where the bare cast
    // would wrap to 4464.
    std::uint16_t GetChannelCount() const override {
        return static_cast<std::uint16_t>(counts_.size() > 0xFFFF ? 0xFFFF : counts_.size());
    }
    double GetEnergyOffset() const override { return offset_; }
    double GetEnergyGain() const override { return gain_; }
    double GetLiveTime() const override { return liveTime_; }
    // Points into counts_, so SetCounts or destruction invalidates it; with no counts it may be
    // null while the channel count is 0.
    const std::uint32_t* GetCounts() const override { return counts_.data(); }

    void SetName(std::u16string name) { name_ = std::move(name); }
    void SetLabel(std::u16string label) { label_ = std::move(label); }
    void SetBeamNumber(int beam) { beam_ = beam; }
    void SetCounts(std::vector<std::uint32_t> counts) { counts_ = std::move(counts); }
    void SetEnergyScale(double offset, double gain) {
        offset_ = offset;
        gain_ = gain;
    }
    void SetLiveTime(double seconds) { liveTime_ = seconds; }

private:
    std::u16string name_;
    std::u16string label_;
    int beam_ = 1;
    std::vector<std::uint32_t> counts_;
    double offset_ = 0.0;
    // Stays 0 in a default-built spectrum until SetEnergyScale, which leaves every channel at the
    // same energy.
    double gain_ = 0.0;
    double liveTime_ = 0.0;
};

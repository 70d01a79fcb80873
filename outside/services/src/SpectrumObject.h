// A measured spectrum of one beam: the spectrum event's object and what the results database
// stores and loads.
#pragma once
#include "EventObject.h"
#include "interfaces/QelSpectrumData.h"
#include <mutex>
#include <string>
#include <vector>

// One mutex guards all the fields, and each setter changes its group under a single lock. Each
// getter locks only for itself, so a caller that reads several values while a setter runs may mix
// old and new ones; fill the object completely before sharing it.
class SpectrumObject final : public EventObject<QelSpectrumData> {
public:
    SpectrumObject() : EventObject(kQelSpectrumDataId) {}

    plat::HRESULT GetName(plat::BSTR* out) override {
        if (!out) return plat::E_POINTER;
        // The name is copied into a new BSTR under the lock; the caller owns it and has to free
        // it.
        std::lock_guard lock(lock_);
        *out = plat::SysAllocString(name_.c_str());
        return plat::S_OK;
    }
    std::u16string GetLabel() override {
        std::lock_guard lock(lock_);
        return label_;
    }
    // Takes no lock of its own: GetBeamIndex locks the mutex, which is not recursive. Index 0
    // gives beam number 1.
    int GetBeamNumber() override { return GetBeamIndex() + 1; }
    int GetBeamIndex() override {
        std::lock_guard lock(lock_);
        return beamIndex_;
    }
    int GetLastBeamIndex() override {
        std::lock_guard lock(lock_);
        return lastBeamIndex_;
    }
    std::uint16_t GetChannelCount() override {
        std::lock_guard lock(lock_);
        // The narrowing loses nothing only while kMaxSpectrumChannels, the limit SetCounts
        // enforces, fits in 16 bits.
        return static_cast<std::uint16_t>(counts_.size());
    }
    double GetEnergyOffset() override {
        std::lock_guard lock(lock_);
        return offset_;
    }
    double GetEnergyGain() override {
        std::lock_guard lock(lock_);
        return gain_;
    }
    double GetLiveTime() override {
        std::lock_guard lock(lock_);
        return live_;
    }
    double GetRealTime() override {
        std::lock_guard lock(lock_);
        return real_;
    }
    // The counts are set once before the object is handed out, so the pointer stays valid.
    const std::uint32_t* GetCounts() override {
        std::lock_guard lock(lock_);
        return counts_.empty() ? nullptr : counts_.data();
    }
    plat::SYSTEMTIME GetAcquisitionTime() override {
        std::lock_guard lock(lock_);
        return acquired_;
    }

    plat::HRESULT SetCounts(const std::uint32_t* counts, int channels, double offsetKeV, double gainKeV) override {
        // Written as !(gain > 0) so that NaN is refused along with zero and negative gains. Zero
        // channels are accepted even with a null pointer and empty the spectrum. A refused call
        // leaves the previous data untouched.
        if (channels < 0 || channels > kMaxSpectrumChannels || !(gainKeV > 0.0) || (channels > 0 && !counts))
            return plat::E_INVALIDARG;
        std::lock_guard lock(lock_);
        counts_.assign(counts, counts + channels);
        offset_ = offsetKeV;
        gain_ = gainKeV;
        return plat::S_OK;
    }
    void SetTimes(double liveSeconds, double realSeconds, const plat::SYSTEMTIME& acquired) override {
        std::lock_guard lock(lock_);
        live_ = liveSeconds;
        real_ = realSeconds;
        acquired_ = acquired;
    }
    void SetNames(const char16_t* resultName, const char16_t* label) override {
        std::lock_guard lock(lock_);
        name_ = resultName ? resultName : u"";
        label_ = label ? label : u"";
    }
    void SetBeam(int beamIndex, int lastBeamIndex) override {
        std::lock_guard lock(lock_);
        // Keeps 0 <= beamIndex_ <= lastBeamIndex_: SetBeam(2, 1) stores 2 and 2, SetBeam(-1, -1)
        // stores 0 and 0.
        beamIndex_ = beamIndex < 0 ? 0 : beamIndex;
        lastBeamIndex_ = lastBeamIndex < beamIndex_ ? beamIndex_ : lastBeamIndex;
    }

private:
    std::mutex lock_;
    std::u16string name_, label_;
    int beamIndex_ = 0;
    int lastBeamIndex_ = 0;
    std::vector<std::uint32_t> counts_;
    double offset_ = 0.0, gain_ = 0.0, live_ = 0.0, real_ = 0.0;
    plat::SYSTEMTIME acquired_{};
};

// A measured or stored spectrum object of the measuring system seen by the spectrum views: holds
// one reference to the object for as long as the view keeps it.
#pragma once
#include "display/SpectrumData.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSpectrumData.h"

class CQelSpectrumSource : public SpectrumData {
public:
    // Takes a reference of its own; null gives a null pointer.
    static SpectrumDataPtr Wrap(QelSpectrumData* spectrum);

    explicit CQelSpectrumSource(QelSpectrumData* spectrum);
    CQelSpectrumSource(const CQelSpectrumSource&) = delete;
    CQelSpectrumSource& operator=(const CQelSpectrumSource&) = delete;

    std::u16string GetName() const override;
    std::u16string GetLabel() const override { return spectrum_->GetLabel(); }
    int GetBeamNumber() const override { return spectrum_->GetBeamNumber(); }
    std::uint16_t GetChannelCount() const override { return spectrum_->GetChannelCount(); }
    double GetEnergyOffset() const override { return spectrum_->GetEnergyOffset(); }
    double GetEnergyGain() const override { return spectrum_->GetEnergyGain(); }
    double GetLiveTime() const override { return spectrum_->GetLiveTime(); }
    const std::uint32_t* GetCounts() const override { return spectrum_->GetCounts(); }

private:
    QelPtr<QelSpectrumData> spectrum_;
};

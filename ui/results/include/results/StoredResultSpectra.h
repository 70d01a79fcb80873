// The overlay chooser's stored spectra on the data page: the spectra stored with the results, as
// the system service lists and loads them.
#pragma once
#include "display/StoredSpectrumSource.h"
#include "interfaces/QelSystem.h"

class StoredResultSpectra final : public StoredSpectrumSource {
public:
    // Null: nothing is listed or loaded.
    explicit StoredResultSpectra(QelSystem* system) : system_(system) {}

    bool ListSpectrumDays(std::vector<SpectrumDayRecord>& out) override;
    bool ListSpectraOfDay(std::vector<StoredSpectrumRecord>& out, const plat::SYSTEMTIME& first,
                          const plat::SYSTEMTIME& last) override;
    SpectrumDataPtr LoadStoredSpectrum(const StoredSpectrumRecord& record) override;

private:
    QelSystem* system_;
};

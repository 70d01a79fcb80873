// Where the overlay chooser finds stored spectra: the days that have spectra, the spectra of a
// day, and loading one of them. The measuring system's results database stands behind it.
#pragma once
#include "display/SpectrumData.h"
#include "platform/Time.h"
#include <string>
#include <vector>

struct SpectrumDayRecord {
    plat::SYSTEMTIME date;
    int spectrumCount = 0;
};

struct StoredSpectrumRecord {
    std::u16string name;
    int beamNumber = 0;
};

class StoredSpectrumSource {
public:
    virtual ~StoredSpectrumSource() = default;
    virtual bool ListSpectrumDays(std::vector<SpectrumDayRecord>& out) = 0;
    // The spectra stored between the two instants (both included).
    virtual bool ListSpectraOfDay(std::vector<StoredSpectrumRecord>& out, const plat::SYSTEMTIME& first,
                                  const plat::SYSTEMTIME& last) = 0;
    // Null when the record cannot be loaded.
    virtual SpectrumDataPtr LoadStoredSpectrum(const StoredSpectrumRecord& record) = 0;
};

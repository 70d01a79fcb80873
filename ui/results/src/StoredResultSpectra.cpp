// Stored spectra through the system service.
#include "results/StoredResultSpectra.h"
#include "display/QelSpectrumSource.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSpectrumData.h"
#include "pages/SystemAccess.h"

// Lists and loads stored spectra through the system service, copying the service's records into
// the page-side ones. Both lists clear their output first, so a false return leaves it empty. A
// record from ListSpectraOfDay carries the name and beam number that LoadStoredSpectrum needs.
bool StoredResultSpectra::ListSpectrumDays(std::vector<SpectrumDayRecord>& out) {
    out.clear();
    std::vector<StoredSpectrumDay> days;
    if (!system_ || !system_->ListSpectrumDays(days, 0)) return false;
    for (const StoredSpectrumDay& day : days) out.push_back(SpectrumDayRecord{day.date, day.spectrumCount});
    return true;
}

bool StoredResultSpectra::ListSpectraOfDay(std::vector<StoredSpectrumRecord>& out, const plat::SYSTEMTIME& first,
                                           const plat::SYSTEMTIME& last) {
    out.clear();
    std::vector<StoredSpectrumEntry> spectra;
    if (!system_ || !system_->ListSpectraOfDay(spectra, first, last)) return false;
    for (const StoredSpectrumEntry& s : spectra) out.push_back(StoredSpectrumRecord{s.name, s.beamNumber});
    return true;
}

SpectrumDataPtr StoredResultSpectra::LoadStoredSpectrum(const StoredSpectrumRecord& record) {
    QelObject* created = nullptr;
    // Beam numbers count from 1 in the record and from 0 in the load call: beam 1 is loaded as 0,
    // and a number below 1 is refused before an object is created.
    if (!system_ || record.beamNumber < 1 || CreateSpectrum(&created) < 0 || !created) return nullptr;
    // Adopt takes over the creation reference, so the failed load below releases the spectrum.
    auto spectrum = QelPtr<QelSpectrumData>::Adopt(static_cast<QelSpectrumData*>(static_cast<QelEvent*>(created)));
    if (!system_->LoadResultSpectrum(record.name.c_str(), record.beamNumber - 1, spectrum.Get())) return nullptr;
    return CQelSpectrumSource::Wrap(spectrum.Get());
}

// The calculation's debug records that the corrections page switches on (system values): the
// calculation journal, a block of text per test appended to a file in the data folder, and a
// record of every capture, each measured beam's spectrum as a file of its own.
#pragma once
#include "ServiceContext.h"
#include "calc/ElementConcentration.h"
#include "simulator/SpectrumSynthesizer.h"
#include <filesystem>
#include <string>
#include <vector>

class QelMode;

namespace calcjournal {

inline constexpr int kCalculationJournalValue = 1006;
inline constexpr int kWriteAllCapturesValue = 1007;
// A journal that grows past this is kept as the old one and started again.
inline constexpr std::uintmax_t kJournalLimitBytes = 4u << 20;

std::filesystem::path JournalFile(const std::filesystem::path& dataFolder);
std::filesystem::path OldJournalFile(const std::filesystem::path& dataFolder);
std::filesystem::path CapturesFolder(const std::filesystem::path& dataFolder);

// A test's spectra (of the mode's beams that measured, in order) and what its calculation gave
// (rows with their mode beam in `beamOf`, or the reason it failed), as the system values ask;
// `notes` (the corrections made on the spectra) go to the journal before the rows.
// Nothing that cannot be written stops the test.
void Record(ServiceContext& context, QelMode* mode, const std::vector<sim::BeamSettings>& beams,
            const std::vector<sim::SimulatedSpectrum>& spectra, const std::vector<ElementConcentration>& rows,
            const std::vector<int>& beamOf, bool calculated, const std::string& error,
            const std::vector<std::string>& notes = {});

}  // namespace calcjournal

// The calculation journal and the record of every capture.
#include "CalculationJournal.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

namespace calcjournal {

// Writes text records of a calculation into the data folder. Record is the way in: two system
// values decide whether it writes a CSV file for each measured spectrum, appends a block to the
// journal, does both or does nothing. The journal is shared between threads and guarded by a lock,
// while captures avoid each other through distinct file names. File errors are not reported to the
// caller.
std::filesystem::path JournalFile(const std::filesystem::path& dataFolder) { return dataFolder / "CalcJournal.txt"; }
std::filesystem::path OldJournalFile(const std::filesystem::path& dataFolder) { return dataFolder / "CalcJournal.old.txt"; }
std::filesystem::path CapturesFolder(const std::filesystem::path& dataFolder) { return dataFolder / "Captures"; }

namespace {

// The format must take seven unsigned numbers in this order, from year down to milliseconds. The
// time part "%02u%02u%02u-%03u" turns 14:07:09 and 42 ms into "140709-042".
std::string Stamp(const char* format) {
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    return plat::FormatA(format, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                         now.wMilliseconds);
}

// Moves a full journal aside before appending, so the file may pass the limit by its last block.
// The rename replaces the previous old journal, so at most one is kept.
void AppendJournal(const std::filesystem::path& dataFolder, const std::string& block) {
    // Never destroyed: a measuring thread may still write while the process's statics go.
    static std::mutex& lock = *new std::mutex;
    std::lock_guard guard(lock);
    const std::filesystem::path file = JournalFile(dataFolder);
    std::error_code ec;
    // A failed size query returns the largest possible number, which would look like a full
    // journal. The ec test, evaluated after the call, rules that out when the file does not exist
    // yet.
    if (std::filesystem::file_size(file, ec) >= kJournalLimitBytes && !ec)
        std::filesystem::rename(file, OldJournalFile(dataFolder), ec);
    // Declared after the guard, so the stream is flushed and closed before the lock is released.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

void WriteCaptures(const std::filesystem::path& dataFolder, int modeId, const std::vector<int>& modeBeams,
                   const std::vector<sim::SimulatedSpectrum>& spectra) {
    static std::atomic<unsigned> sequence{0};
    const std::filesystem::path folder = CapturesFolder(dataFolder);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string stamp = Stamp("%04u%02u%02u-%02u%02u%02u-%03u");
    // Separates captures made within the same millisecond. All beams of one capture share the
    // stamp and this number and differ only in the ending, such as "-7-B1.csv" and "-7-B3.csv".
    const unsigned number = ++sequence;
    for (std::size_t s = 0; s < spectra.size() && s < modeBeams.size(); ++s) {
        const sim::SimulatedSpectrum& spectrum = spectra[s];
        std::ostringstream text;
        text << "Mode;" << modeId << "\nBeam;" << modeBeams[s] << "\nLiveSeconds;"
             << plat::FormatA("%.6f", spectrum.liveTimeSeconds) << "\nRealSeconds;"
             << plat::FormatA("%.6f", spectrum.realTimeSeconds) << "\nOffsetKeV;"
             << plat::FormatA("%.9g", spectrum.offsetKeV) << "\nGainKeV;" << plat::FormatA("%.9g", spectrum.gainKeV)
             << "\nChannel;Counts\n";
        for (std::size_t c = 0; c < spectrum.counts.size(); ++c) text << c << ';' << spectrum.counts[c] << '\n';
        const std::string body = text.str();
        plat::WriteFileAtomic(folder / plat::FormatA("%s-%u-B%d.csv", stamp.c_str(), number, modeBeams[s]), body.data(),
                              body.size());
    }
}

}  // namespace

void Record(ServiceContext& context, QelMode* mode, const std::vector<sim::BeamSettings>& beams,
            const std::vector<sim::SimulatedSpectrum>& spectra, const std::vector<ElementConcentration>& rows,
            const std::vector<int>& beamOf, bool calculated, const std::string& error,
            const std::vector<std::string>& notes) {
    const auto system = context.Get<QelSystem>(kQelSystemId);
    if (!system) return;
    const bool journal = system->GetSystemValue(kCalculationJournalValue) != 0;
    const bool captures = system->GetSystemValue(kWriteAllCapturesValue) != 0;
    // Leaves before any text is built when both records are off.
    if (!journal && !captures) return;
    const int modeId = mode ? mode->GetModeId() : 0;
    // Spectra carry no beam number, so it is worked out here: the n-th spectrum belongs to the
    // n-th beam with a positive live time, counted from 1. Live times of 10, 0 and 5 give {1, 3},
    // so the second spectrum is labelled beam 3.
    std::vector<int> modeBeams;
    for (std::size_t b = 0; b < beams.size(); ++b)
        if (beams[b].liveTimeSeconds > 0.0) modeBeams.push_back(static_cast<int>(b) + 1);
    const std::filesystem::path data = context.DataFolder();
    // Captures do not depend on the calculation's success, so the spectra of a failed one are kept
    // too.
    if (captures) WriteCaptures(data, modeId, modeBeams, spectra);
    if (!journal) return;
    std::ostringstream block;
    block << Stamp("%04u-%02u-%02u %02u:%02u:%02u.%03u") << " mode " << modeId;
    for (std::size_t s = 0; s < spectra.size() && s < modeBeams.size(); ++s)
        block << plat::FormatA(" B%d %.2f s", modeBeams[s], spectra[s].liveTimeSeconds);
    block << '\n';
    for (const std::string& note : notes) block << "  " << note << '\n';
    // A failed calculation logs its error in place of the rows. Otherwise fractions are printed as
    // percent, 0.0125 as 1.250000 %, and a row without an entry in beamOf shows B0.
    if (!calculated) block << "  not calculated: " << error << '\n';
    else
        for (std::size_t r = 0; r < rows.size(); ++r)
            block << plat::FormatA("  %-2s B%d %.6f %% +- %.6f %% LOD %.6f %%%s\n", rows[r].symbol.c_str(),
                                   r < beamOf.size() ? beamOf[r] : 0, rows[r].fraction * 100.0, rows[r].error2s * 100.0,
                                   rows[r].lod * 100.0, rows[r].belowLod ? " <LOD" : "");
    // The block is handed over whole, so blocks from different threads do not mix in the file.
    AppendJournal(data, block.str());
}

}  // namespace calcjournal

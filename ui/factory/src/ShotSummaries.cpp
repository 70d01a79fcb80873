// The match summary and the dump of the factory shot library.
#include "factory/ShotSummaries.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/QlMatrix2.h"
#include "calc/SpectrumFitting.h"
#include "common/FileOps.h"
#include "platform/Text.h"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <new>

namespace shotsummary {

namespace {

// Rows ahead of the channels in the dump. It must equal the number of initialisers of values in
// WriteDump, where a smaller list would leave zero rows unnoticed.
constexpr int kParameterRows = 11;
// Least number of channel rows; a longer spectrum raises it for the whole matrix.
constexpr int kDumpChannels = 2048;

} // namespace

// Only shots of type Pure are tried and counted, so matched plus failed equals pure. The body is
// collected first because the totals stand above it: of 10 shots with 6 pure and one failure, the
// head says 5 of 6 and 1 of 6.
std::u16string MatchSummary(const CCalibrationShotLibrary& library) {
    CSpectrumFitting fitting;
    int pure = 0, matched = 0, failed = 0;
    std::u16string body;
    for (int i = 0; i < library.GetNumberOfCalibrationShots(); ++i) {
        const CCalibrationShot* shot = library.GetCalibrationShot(i);
        // Slope comes first in this call, but SetSpectrum below takes the offset first.
        double slope = 1.0, offset = 0.0;
        shot->GetRestandardizedEnergyScale(0, slope, offset);
        if (shot->m_type != u"Pure") continue;
        ++pure;
        const CExposureCondition& c = shot->m_condition;
        body += plat::Format(u"ProbeSB-%s\t%s \t %s %0.1fkV\t %0.1fuA\t Filter-%i\n", c.m_probe.c_str(),
                             shot->m_name.c_str(), shot->m_type.c_str(), double(c.m_kV), double(c.m_uA), c.m_filter);
        // The shot's own count: a shorter spectrum is never read past its end.
        fitting.SetSpectrum(shot->m_spectrum.counts.data(), shot->GetNumberOfChannels(), offset, slope);
        if (fitting.MatchPureElement(shot->m_name)) {
            body += u"OK\n\n";
            ++matched;
        } else {
            body += u"*****Match failed*****\n\n";
            ++failed;
        }
    }
    body += u"\n";
    return plat::Format(u"Summary \n Matches %i of %i. Failures %i of %i\n "
                        u"----------------------------------------------------\n",
                        matched, pure, failed, pure) +
           body;
}

// Writes one column per shot and one line per parameter or channel. Shots arrive column by column
// while the file is written line by line, hence the matrix in between.
DumpResult WriteDump(const CCalibrationShotLibrary& library, const TextWriter& write, std::size_t* needBytes) {
    const int shots = library.GetNumberOfCalibrationShots();
    int channels = kDumpChannels;
    for (int n = 0; n < shots; ++n) channels = std::max(channels, library.GetCalibrationShot(n)->GetNumberOfChannels());
    const int rows = kParameterRows + channels;
    // Set before the allocation so the caller can report it after a failure. 20 shots of 2048
    // channels need 2059 * 20 * 8 = 329440 bytes. The casts keep the product out of int range
    // limits.
    if (needBytes) *needBytes = std::size_t(rows) * std::size_t(shots) * sizeof(double);
    std::unique_ptr<QlMatrix2> matrix;
    try {
        matrix = std::make_unique<QlMatrix2>(rows, shots);
    } catch (const std::bad_alloc&) {
        return DumpResult::kNoMemory;
    }
    QlMatrix2& m = *matrix;
    // One past the highest channel with a rate in any shot; the empty rows behind it are not
    // written. If two shots end at channels 700 and 1200, used is 1201 and 1212 lines follow the
    // header.
    int used = 0;
    std::string header[2];
    for (int n = 0; n < shots; ++n) {
        const CCalibrationShot& shot = *library.GetCalibrationShot(n);
        const CalShotSpectrum& s = shot.m_spectrum;
        double slope = 1.0, offset = 0.0;
        shot.GetRestandardizedEnergyScale(0, slope, offset);
        const double values[kParameterRows] = {s.realSeconds, s.liveSeconds, shot.m_condition.m_uA,
                                               shot.m_condition.m_kV, double(shot.m_condition.m_filter), offset,
                                               slope, double(shot.m_analysisNumber), s.vacuumPressure,
                                               s.realTimeMultiplier, s.probeTemperature};
        for (int r = 0; r < kParameterRows; ++r) m[r][n] = values[r];
        for (int c = 0; c < shot.GetNumberOfChannels(); ++c) {
            double rate = 0.0;
            // A shot without real time gets zero rates instead of a division by zero, and so does
            // not extend used.
            if (s.realSeconds != 0.0) rate = s.counts[std::size_t(c)] / s.realSeconds;
            m[kParameterRows + c][n] = rate;
            if (rate != 0.0) used = std::max(used, c + 1);
        }
        header[0] += plat::ToAnsi(shot.m_name) + ",";
        header[1] += plat::ToAnsi(shot.m_type) + ",";
    }
    // Without append this starts a fresh file; all later writes add to it. With no shots, two
    // empty header lines are still written.
    if (!write(header[0] + "\n" + header[1] + "\n", false)) return DumpResult::kWriteFailed;
    std::string text;
    const int last = kParameterRows + used;
    for (int r = 0; r < last; ++r) {
        const double* row = m[r];
        for (int n = 0; n < shots; ++n) {
            // "%5.7f," without the locale: to_chars is exact and gives printf's digits.
            char buffer[64];
            // The limit leaves one byte for the comma. to_chars adds no terminating zero, so the
            // text is taken up to the end pointer.
            auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, row[n], std::chars_format::fixed, 7);
            *result.ptr++ = ',';
            text.append(buffer, result.ptr);
        }
        text += '\n';
        // Flushes after row 0 and then after each further 100 rows, so the text held in memory
        // stays short.
        if (r % 100 == 0) {
            if (!write(text, true)) return DumpResult::kWriteFailed;
            text.clear();
        }
    }
    // Writes the rows since the last flush, or nothing if that flush took the final row.
    return text.empty() || write(text, true) ? DumpResult::kWritten : DumpResult::kWriteFailed;
}

// The returned writer holds its own copy of the path and can outlive the argument.
TextWriter FileWriter(const std::u16string& path) {
    const std::filesystem::path file(common::PlatformPathText(path));
    return [file](const std::string& text, bool append) {
        std::error_code ec;
        // The error code is not examined here: if the folder is missing, the fopen that follows
        // fails and reports it.
        std::filesystem::create_directories(file.parent_path(), ec);
        if (append) {
            std::FILE* f = std::fopen(file.c_str(), "ab");
            if (!f) return false;
            const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
            // The file is closed first, even after a short write. Closing flushes the buffer, so
            // it can fail on its own and counts as a write error.
            return std::fclose(f) == 0 && ok;
        }
        // New content goes to a neighbouring temporary file and replaces the target by a rename,
        // so a failed write leaves the former file as it was. Appending works on the target
        // directly.
        std::filesystem::path temporary = file;
        temporary += ".tmp";
        std::FILE* f = std::fopen(temporary.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) != 0 || !ok) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
        std::filesystem::rename(temporary, file, ec);
        return !ec;
    };
}

} // namespace shotsummary

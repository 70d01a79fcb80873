// The two service summaries of the factory shot library: the match summary of the pure shots and
// the dump of every shot's values and count rates. Their formats are read by service tools.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

class CCalibrationShotLibrary;

namespace shotsummary {

// Writes text (ANSI bytes) to the file, replacing it or appending; false on failure.
using TextWriter = std::function<bool(const std::string& text, bool append)>;

// "UberChecksummary.txt": each "Pure" shot matched against the element of its name, with the
// shot's own channel count.
std::u16string MatchSummary(const CCalibrationShotLibrary& library);

// "UberCalsummary.csv": the header lines (replacing the file), then the numeric rows appended
// after row 0 and every hundredth row. The matrix has 11 rows and room for the largest channel
// count of any shot (at least 2048). needBytes gets the matrix's size.
enum class DumpResult { kWritten, kNoMemory, kWriteFailed };
DumpResult WriteDump(const CCalibrationShotLibrary& library, const TextWriter& write, std::size_t* needBytes = nullptr);

// A writer on a file path: a replacing write goes through a temporary file, appends extend the
// file; the folder is made.
TextWriter FileWriter(const std::u16string& path);

} // namespace shotsummary

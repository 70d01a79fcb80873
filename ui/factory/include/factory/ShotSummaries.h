// The two service summaries of the factory shot library: the match summary of the pure shots and
// the dump of every shot's values and count rates. Their formats are read by service tools.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

class CCalibrationShotLibrary;

namespace shotsummary {

// Writes text to the file, replacing it or appending; false on failure.
using TextWriter = std::function<bool(const std::string& text, bool append)>;

// "UberChecksummary.txt": each "Pure" shot matched against the element of its name.
std::string MatchSummary(const CCalibrationShotLibrary& library);

// "UberCalsummary.csv": the header lines (replacing the file), then the numeric rows appended
// after row 0 and every hundredth row. False when the matrix cannot be had (nothing written) or
// a write failed; needBytes then holds the matrix's size.
bool WriteDump(const CCalibrationShotLibrary& library, const TextWriter& write, std::size_t* needBytes = nullptr);

// A writer on a file path (ANSI text, folders made).
TextWriter FileWriter(const std::u16string& path);

} // namespace shotsummary

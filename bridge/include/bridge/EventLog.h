// The system event log of the handheld, kept as a text file "eventlog.txt" in the data folder:
// one time-stamped line per record with its record id and zone mask.
#pragma once
#include <filesystem>
#include <string_view>

// Where the records go; by default <data root>/eventlog.txt. Tests point it elsewhere.
void SetEventLogPath(const std::filesystem::path& path);
std::filesystem::path EventLogPath();

// Appends one raw record; false when the log cannot be written.
bool WriteEventLogRecord(unsigned recordId, unsigned zoneMask, std::u16string_view text);

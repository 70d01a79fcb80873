// Where the measuring system keeps its files on an instrument profile: the names and folders the
// profile transfers carry (settings database "Settings\Quelva<SN>.sdf", results database
// "Data\QuelvaData<SN>.sdf", the mode file and the boards' block as ".dat" files of Settings), so
// that an import, a run of the host and an export keep all of them. <SN> is the serial number of
// the profile's "serial.txt"; without one the names carry none.
#pragma once
#include "ServiceContext.h"
#include <filesystem>
#include <string>

namespace profile {

// The serial number of "serial.txt" in the data folder or its parent (the profile's root), ANSI
// or UTF-16 with its mark; empty when there is none or it is not letters and digits.
std::u16string SerialNumber(const std::filesystem::path& dataFolder);

std::filesystem::path SettingsDatabase(ServiceContext& context);
std::filesystem::path ResultsDatabase(ServiceContext& context);
std::filesystem::path ModesFile(ServiceContext& context);
std::filesystem::path BoardFile(ServiceContext& context);

// Files of the layout before this one, moved once to their new names (an SQLite database with its
// "-wal" and "-shm" files) when the new one does not exist yet.
inline constexpr const char* kOldSettingsDatabase = "QelSettings.db";
inline constexpr const char* kOldResultsDatabase = "QelResults.db";
inline constexpr const char* kOldModesFile = "QelModes.ini";
inline constexpr const char* kOldBoardFile = "PdbBoard.bin";

} // namespace profile

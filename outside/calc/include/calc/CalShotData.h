// One calibration shot as a CSV file of ours (layout in the README, "Calibration shot CSV"):
// "name,value" lines for the shot's values, then "channel,count" lines.
#pragma once
#include "calc/CalibrationShot.h"
#include "platform/Types.h"
#include <filesystem>
#include <string>

class QUELVA_EXPORT CalShotData {
public:
    // Writes the shot into the folder under a file name of its own, made safe from its name,
    // type, beam text and time, with "_2", "_3" ... when that name is taken: never over another
    // file. False (LastError) when nothing was written.
    bool ExportToCSV(const std::filesystem::path& folder, const CCalibrationShot& shot);
    // Reads a file written by ExportToCSV into the shot; false (LastError), shot unchanged, when
    // the file does not read whole.
    bool ImportFromCSV(const std::filesystem::path& file, CCalibrationShot& shot);

    // The file the last export wrote.
    const std::filesystem::path& LastPath() const { return m_lastPath; }
    const std::u16string& LastError() const { return m_error; }

private:
    std::filesystem::path m_lastPath;
    std::u16string m_error;
};

// One calibration shot as a CSV file of ours (layout in the README, "Calibration shot CSV"):
// "name,value" lines for the shot's values, then "channel,count" lines.
#pragma once
#include "calc/CalibrationShot.h"
#include "platform/Types.h"
#include <filesystem>
#include <string>

class CCalibrationShotLibrary;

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

    // Removes the shot from the library once its copy is written into the folder; false (the
    // shot kept, LastError says why) when the copy was not written or the library lacks it.
    bool DeleteShot(CCalibrationShotLibrary& library, const CCalibrationShot* shot, const std::filesystem::path& folder);
    // DeleteShot for every shot of the step. The step's shots are all taken before the first is
    // removed, so none is skipped and none is used after it was freed. The number removed; a
    // shot whose copy failed stays (LastError).
    int DeleteStepShots(CCalibrationShotLibrary& library, const CCalibrationStep& step,
                        const std::filesystem::path& folder);

private:
    std::filesystem::path m_lastPath;
    std::u16string m_error;
};

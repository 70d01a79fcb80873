// Finding and reading the empirical calibration's procedure and shot libraries in the settings
// folder, with one rule for a missing file: it is a new, empty library under the default name
// (its first save makes it), and the answer says so, so a page can warn and a change that only
// edits existing standards can leave everything as it is. A file that does not read whole loads
// nothing and is moved aside by the next save, never written over. Every page that reads these
// libraries (the empirical settings, calibration and curve pages, the standard libraries' steps)
// opens them with OpenCalibrationLibraries, on its module or on
// PageContext::EmpiricalCalibrationModule(), with the context's settingsFolder.
#pragma once
#include <string>
#include <vector>

class CCalibrationModule;

struct CalibrationLibraries {
    bool proceduresFound = false;
    bool shotsFound = false;
    // Both read (a missing one reads as empty); false when a file was refused.
    bool read = false;
    // "No EmpCalProcLib*.dat file" and "No EmpCalShotLib*.dat file", for each missing one.
    std::vector<std::u16string> missing;
    // Why each refused file was refused.
    std::vector<std::u16string> refused;

    bool BothFound() const { return proceduresFound && shotsFound; }
};

// Points the module's libraries at the folder's files and reads them.
CalibrationLibraries OpenCalibrationLibraries(CCalibrationModule& module, const std::u16string& settingsFolder);

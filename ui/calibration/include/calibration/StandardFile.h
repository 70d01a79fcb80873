// A calibration standard's assay file: "<settings>\CalStdlib\<library>\<standard>.asy2", a data
// file of type 34 holding a concentration and an error per element.
#pragma once
#include <string>
#include <vector>

class CCalibrationShotLibrary;
class CFactorSetStep;

namespace empcal {

struct StandardAssay {
    int z = 0;
    std::u16string symbol;
    double concentration = 0.0;  // as stored (may be negative)
    double error = 0.0;
};

struct StandardFile {
    bool exists = false;
    bool readFailed = false;  // "Read asy2 file failed": what was read before is kept
    // Every element slot of the file with its values, zeros included.
    std::vector<StandardAssay> elements;
};

// The file of a step named "<library>\<standard>".
// Below the settings folder's "CalStdlib".
std::u16string StandardFilePath(const std::u16string& settingsFolder, const std::u16string& stepName);
StandardFile ReadStandardFile(const std::u16string& settingsFolder, const std::u16string& stepName);

// The index of the newest shot of the library that belongs to the step (its name, time and time
// type); -1 when none does.
int NewestShotOf(const CCalibrationShotLibrary& shots, const CFactorSetStep& step);

}  // namespace empcal

// A calibration standard's assay file: "<settings>\CalStdlib\<library>\<standard>.asy2", a data
// file of type 34 holding a concentration and an error per element.
#pragma once
#include <string>
#include <vector>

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
std::u16string StandardFilePath(const std::u16string& stepName);
StandardFile ReadStandardFile(const std::u16string& stepName);

}  // namespace empcal

// The empirical calibration's library files.
#include "pages/CalibrationLibraries.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationProcedureLibrary.h"
#include "calc/CalibrationShotLibrary.h"
#include "common/FileOps.h"

namespace {

// Trailing separators of either kind are dropped, so a folder given with or without one yields the
// same path.
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder;
    while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
    return path + u"\\" + name;
}

// The folder's one file of the pattern, else the default name; found says which.
std::u16string LibraryFile(const std::u16string& folder, const char16_t* pattern, const char16_t* defaultName,
                           bool& found) {
    const std::u16string file = FindSingleFile(Join(folder, pattern));
    found = !file.empty();
    return Join(folder, found ? file : std::u16string(defaultName));
}

} // namespace

CalibrationLibraries OpenCalibrationLibraries(CCalibrationModule& module, const std::u16string& settingsFolder) {
    CalibrationLibraries answer;
    // The module must already hold both libraries, since the pointers are dereferenced at once.
    CCalibrationProcedureLibrary& procedures = *module.GetCalibrationProcedureLibrary();
    CCalibrationShotLibrary& shots = *module.GetCalibrationShotLibrary();
    // Both paths have to be set before InitLibraries runs, because the libraries load from
    // m_filePath.
    procedures.m_filePath = LibraryFile(settingsFolder, CCalibrationProcedureLibrary::kFilePattern,
                                        CCalibrationProcedureLibrary::kDefaultFileName, answer.proceduresFound);
    shots.m_filePath = LibraryFile(settingsFolder, CCalibrationShotLibrary::kFilePattern,
                                   CCalibrationShotLibrary::kDefaultFileName, answer.shotsFound);
    // A missing file is only noted in the answer. The path then holds the default name, and
    // InitLibraries is called all the same.
    if (!answer.proceduresFound) answer.missing.push_back(u"No EmpCalProcLib*.dat file");
    if (!answer.shotsFound) answer.missing.push_back(u"No EmpCalShotLib*.dat file");
    answer.read = module.InitLibraries(false, nullptr, nullptr, nullptr);
    // Asked only after InitLibraries, so that the answer reflects this load. Each library is asked
    // separately, so both errors can be reported.
    if (procedures.IsRefused()) answer.refused.push_back(procedures.LastError());
    if (shots.IsRefused()) answer.refused.push_back(shots.LastError());
    return answer;
}

// The library of empirical calibration models, kept in one file of our own ("EmpCalProcLib*.dat":
// a magic, a version and a closing count, written through a temporary file). A file that does
// not read whole is refused: nothing of it is loaded, and the next save moves it aside first.
#pragma once
#include "calc/FactorSetProcedure.h"
#include "calc/LibraryFileState.h"
#include "platform/Types.h"
#include <memory>
#include <string>
#include <vector>

class QUELVA_EXPORT CCalibrationProcedureLibrary {
public:
    static constexpr const char16_t* kFilePattern = u"EmpCalProcLib*.dat";
    static constexpr const char16_t* kDefaultFileName = u"EmpCalProcLib.dat";

    CCalibrationProcedureLibrary() = default;
    CCalibrationProcedureLibrary(CCalibrationProcedureLibrary&&) = default;
    CCalibrationProcedureLibrary& operator=(CCalibrationProcedureLibrary&&) = default;

    // Reads m_filePath (a Windows-style or native path); a missing file is an empty library.
    // False, with LastError, for a file that does not read whole: the library is then empty.
    bool Load();
    // Writes the library to m_filePath. A file refused by the last Load is first renamed to
    // "<name>.bad" (or "<name>.bad2" ...), never written over. False (LastError) on failure.
    bool Save();
    const std::u16string& LastError() const { return m_file.error; }
    bool IsRefused() const { return m_file.refused; }
    // Where the last save moved a refused file (empty when none).
    const std::u16string& MovedAsideTo() const { return m_file.movedAside; }

    int GetNumberOfFactorSetProcedures() const { return static_cast<int>(m_procedures.size()); }
    // Null out of range.
    CFactorSetProcedure* GetFactorSetProcedure(int index) const;
    // By name, letter case ignored; null when none.
    CFactorSetProcedure* GetFactorSetProcedure(const std::u16string& name) const;
    // The index of the first procedure of that name (letter case ignored), -1 when none.
    int FindFactorSetProcedure(const std::u16string& name) const;
    // The library takes the procedure; returns it.
    CFactorSetProcedure* AddFactorSetProcedure(std::unique_ptr<CFactorSetProcedure> procedure);
    // False out of range.
    bool RemoveFactorSetProcedure(int index);

    std::u16string m_filePath;

private:
    std::vector<std::unique_ptr<CFactorSetProcedure>> m_procedures;
    CalLibraryFileState m_file;
};

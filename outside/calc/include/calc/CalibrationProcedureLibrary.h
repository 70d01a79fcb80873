// The library of empirical calibration models, kept in one file of our own ("EmpCalProcLib*.dat":
// a magic, a version and a closing count, written through a temporary file). A file that does
// not read whole is refused: nothing of it is loaded, and the next save moves it aside first.
#pragma once
#include "calc/FactorSetProcedure.h"
#include "calc/LibraryFileState.h"
#include "calc/PureProcedure.h"
#include "platform/Types.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QUELVA_EXPORT CCalibrationProcedureLibrary {
public:
    static constexpr const char16_t* kFilePattern = u"EmpCalProcLib*.dat";
    static constexpr const char16_t* kDefaultFileName = u"EmpCalProcLib.dat";
    // The factory calibration's library: pure and factor-set procedures of the shipped modes.
    static constexpr const char16_t* kFactoryFilePattern = u"calProcLib*.dat";
    static constexpr const char16_t* kFactoryFileName = u"calProcLib.dat";
    // Kinds of a mode's procedure choice (QelSystem::SetCalibrationProcedureName).
    static constexpr int kPureProcedureKind = 2;
    static constexpr int kFactorSetProcedureKind = 3;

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

    int GetNumberOfPureProcedures() const { return static_cast<int>(m_pure.size()); }
    // Null out of range; by name letter case ignored, null when none.
    CPureProcedure* GetPureProcedure(int index) const;
    CPureProcedure* GetPureProcedure(const std::u16string& name) const;
    CPureProcedure* AddPureProcedure(std::unique_ptr<CPureProcedure> procedure);

    // The mode's chosen procedure name of a kind (2 pure, 3 factor set; empty for none), as the
    // system keeps it per mode key. Set by whoever owns the settings (the engine).
    using ProcedureNameSource = std::function<std::u16string(int mode, int kind)>;
    void SetProcedureNameSource(ProcedureNameSource source) { m_nameSource = std::move(source); }
    // The procedure in force for the mode: the one named (when name is given) or the mode's choice
    // from the name source; null for none, an empty name, or a name the library does not hold.
    CPureProcedure* GetCurrentPureProcedureForMode(int mode, const char16_t* name = nullptr) const;
    CFactorSetProcedure* GetCurrentFactorSetProcedureForMode(int mode, const char16_t* name = nullptr) const;

    // The shipped factory library: for each listed mode a pure procedure "<mode>-Pure" (one step
    // per element of its elements on every beam, repeats as given) and a factor-set procedure
    // "<mode>-Factors" over the shipped samples (factory steps).
    struct ShippedMode {
        int mode = 0;
        int beams = 1;
        std::vector<int> elements;
        int repeats = 1;
        std::int32_t timeMs = 10000;
        std::vector<std::u16string> samples;
        // The samples' certified compositions, in the order of `samples` (missing: none).
        std::vector<std::vector<CAssay>> sampleAssays;
    };
    void BuildShipped(const std::vector<ShippedMode>& modes);

    std::u16string m_filePath;

private:
    std::vector<std::unique_ptr<CFactorSetProcedure>> m_procedures;
    std::vector<std::unique_ptr<CPureProcedure>> m_pure;
    ProcedureNameSource m_nameSource;
    CalLibraryFileState m_file;
};

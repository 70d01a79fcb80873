// The library of calibration shots, kept in one file of our own ("EmpCalShotLib*.dat", binary: a
// magic, a version, the shots and a closing count, written through a temporary file). A file that
// does not read whole is refused: nothing of it is loaded, and the next save moves it aside first.
#pragma once
#include "calc/CalibrationShot.h"
#include "calc/LibraryFileState.h"
#include "platform/Types.h"
#include <memory>
#include <string>
#include <vector>

class QUELVA_EXPORT CCalibrationShotLibrary {
public:
    static constexpr const char16_t* kFilePattern = u"EmpCalShotLib*.dat";
    static constexpr const char16_t* kDefaultFileName = u"EmpCalShotLib1.dat";
    static constexpr const char16_t* kFactoryFileName = u"calShotLib.dat";

    CCalibrationShotLibrary() = default;
    CCalibrationShotLibrary(CCalibrationShotLibrary&&) = default;
    CCalibrationShotLibrary& operator=(CCalibrationShotLibrary&&) = default;

    // As CCalibrationProcedureLibrary's: a missing file is empty, a refused one loads nothing and
    // is renamed to "<name>.bad" (or ".bad2" ...) by the next Save.
    bool Load();
    bool Save();
    const std::u16string& LastError() const { return m_file.error; }
    bool IsRefused() const { return m_file.refused; }
    const std::u16string& MovedAsideTo() const { return m_file.movedAside; }

    int GetNumberOfCalibrationShots() const { return static_cast<int>(m_shots.size()); }
    // Null out of range. The shot lives until it is removed or the library is loaded again.
    CCalibrationShot* GetCalibrationShot(int index) const;
    // The same shot, shared with the steps that belong to it (empty out of range).
    std::shared_ptr<const CCalibrationShot> GetSharedShot(int index) const;
    // The library takes the shot; returns it.
    CCalibrationShot* AddCalibrationShot(std::unique_ptr<CCalibrationShot> shot);
    // False when the library does not hold it.
    bool RemoveCalibrationShot(const CCalibrationShot* shot);
    // Removes the shots with all these values (the condition as Matches takes it); their count.
    int DeleteShot(const CExposureCondition& condition, const std::u16string& name, const std::u16string& type,
                   const std::u16string& text, std::int32_t testTimeMs, std::int32_t timeType,
                   std::int32_t analysisNumber);
    // The shots of that name (letter case counts) taken under the condition, oldest first; an
    // empty type or text takes any.
    std::vector<const CCalibrationShot*> FindShots(const CExposureCondition& condition, const std::u16string& name,
                                                   const std::u16string& type, const std::u16string& text) const;
    // Shots of a step "<old>\<standard>" become "<new>\<standard>" (library part compared with
    // letter case ignored); their count.
    int RenameLibNameInStoredShots(const std::u16string& oldName, const std::u16string& newName);
    // The spectrum of the shot at index (CCalibrationShot::CreateSpectrum); E_INVALIDARG out of range.
    plat::HRESULT GetCalibShotSpectrum(QelSpectrumData* into, int beam, int index) const;

    std::u16string m_filePath;

private:
    std::vector<std::shared_ptr<CCalibrationShot>> m_shots;
    CalLibraryFileState m_file;
};

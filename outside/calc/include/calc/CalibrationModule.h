// The calibration side of the calculation library: the libraries a factory calibration works
// with, kept in the settings folder, and the line type of an element's energy window.
#pragma once
#include "calc/CalRegionsTableLibrary.h"
#include "calc/CalibrationProcedureLibrary.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/RegionsTableData.h"
#include "platform/Types.h"
#include <filesystem>

class QUELVA_EXPORT CCalibrationModule {
public:
    CCalibrationModule() = default;
    CCalibrationModule(const CCalibrationModule&) = delete;
    CCalibrationModule& operator=(const CCalibrationModule&) = delete;

    // Loads the libraries of the settings folder; false when one was refused (its LastError says
    // why, and it is not written over).
    bool OpenSettingsFolder(const std::filesystem::path& folder);
    // The factory calibration's module on the settings folder: the region tables, "calProcLib.dat"
    // and the factory shot library "calShotLib.dat" (missing files are empty libraries); also
    // remembers the folder. False when a file was refused.
    bool OpenFactoryLibraries(const std::filesystem::path& folder);
    const std::filesystem::path& GetSettingsFolder() const { return folder_; }

    // The factory module of the process (the engine's), for the static operations; null for none.
    static void SetFactoryModule(CCalibrationModule* module);
    static CCalibrationModule* GetFactoryModule();
    // Rebuilds a mode in the calculation library from the factory module: rewrites the mode's
    // method file (regions of the selected tables, lines, factors as far as measured; the user-factor
    // sets and region-elimination rules of the old file stay). The three
    // flags: regions, pure factors, factor-set factors. 0 on success, else an error code.
    static int RecreateEntireMode(int mode, bool regions, bool pureFactors, bool factorSetFactors);

    CCalRegionsTableLibrary* GetRegionsTableLibrary() { return &regions_; }

    // The procedure and shot libraries; set their m_filePath, then InitLibraries.
    CCalibrationProcedureLibrary* GetCalibrationProcedureLibrary() { return &procedures_; }
    CCalibrationShotLibrary* GetCalibrationShotLibrary() { return &shots_; }
    // Loads the procedure and shot libraries from their files; a library given instead is taken
    // over (moved in, its file path with it). withRegions also reads the region-table library
    // beside the procedure library. False when a file was refused (that library's LastError says
    // why; the others are loaded).
    bool InitLibraries(bool withRegions, CCalibrationProcedureLibrary* procedures, CCalibrationShotLibrary* shots,
                       CCalRegionsTableLibrary* regions);
    // The step the next acquisition is for (not owned; null for none), its repeat and time type.
    void SetCurrentStepForCalibration(CCalibrationStep* step, int repeat, int timeType);
    CCalibrationStep* GetCurrentStepForCalibration() const { return currentStep_; }
    int GetCurrentRepeat() const { return currentRepeat_; }
    int GetCurrentTimeType() const { return currentTimeType_; }

    // The line of the element whose energy lies in [low, high] keV: the strongest one within
    // its series, K before L before M on a tie; Xx when none does (also for 99, the light
    // elements, and numbers that are no element).
    ERegionLineType GetLineType(int element, double low, double high) const;

private:
    CCalRegionsTableLibrary regions_;
    CCalibrationProcedureLibrary procedures_;
    CCalibrationShotLibrary shots_;
    std::filesystem::path folder_;
    CCalibrationStep* currentStep_ = nullptr;
    int currentRepeat_ = 0;
    int currentTimeType_ = kTestTimeReal;
};

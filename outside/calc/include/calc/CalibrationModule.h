// The calibration side of the calculation library: the libraries a factory calibration works
// with, kept in the settings folder, and the line type of an element's energy window.
#pragma once
#include "calc/CalRegionsTableLibrary.h"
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

    CCalRegionsTableLibrary* GetRegionsTableLibrary() { return &regions_; }

    // The line of the element whose energy lies in [low, high] keV: the strongest one within
    // its series, K before L before M on a tie; Xx when none does (also for 99, the light
    // elements, and numbers that are no element).
    ERegionLineType GetLineType(int element, double low, double high) const;

private:
    CCalRegionsTableLibrary regions_;
};

// A method loaded for calculation: its beams with their region tables and, for a method with
// several beams, the extra combining beam that decides which beam reports each region; and the
// surface/bulk classification settings of the screening modes.
#pragma once
#include "calc/CalcBeamConfig.h"
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "platform/Types.h"
#include <optional>
#include <string>
#include <vector>

// One beam of a mode as the mode keeps it.
struct CalcBeamSetup {
    double kV = 0.0;
    std::string filter;  // "None", "Al", "Cu", "Mo" ...
};

class QUELVA_EXPORT CCalculationModule {
public:
    // Loads the method of these beams (the enabled beams of the mode, in order): each beam's
    // regions are the analysed elements whose measuring line its voltage excites and its filter
    // passes; with two or more beams a combining beam follows, reporting each region from the
    // lowest-voltage beam that measures it. False (nothing loaded) without beams.
    bool LoadActiveMethod(const std::vector<CalcBeamSetup>& beams);
    // A method given as it stands (calibration files, tests).
    void SetMethod(std::vector<CCalcBeamConfig> beams, bool extraBeam);

    const std::vector<CCalcBeamConfig>& GetBeamConfig() const { return beams_; }
    // Whether the last beam is the extra, combining beam.
    bool GetExtraBeamConfig() const { return extraBeam_; }

    // The energy window a beam measures: from the filter's cut-off to 60 % of the voltage.
    static double LowEdgeKeV(const std::string& filter);
    static double HighEdgeKeV(double kV) { return 0.6 * kV; }

    // The surface/bulk settings, or null while none are set. The pointer stays valid until the
    // next SetSurfaceBulkSetting or ClearSurfaceBulkSetting; a setup page copies the settings.
    const CCalcRCSurfaceBulkClassification* GetSurfaceBulkSetting() const {
        return surfaceBulk_ ? &*surfaceBulk_ : nullptr;
    }
    // Keeps a copy of the settings.
    void SetSurfaceBulkSetting(const CCalcRCSurfaceBulkClassification& setting) { surfaceBulk_ = setting; }
    void ClearSurfaceBulkSetting() { surfaceBulk_.reset(); }

    // The name of the empirical calibration in use (empty when none).
    std::u16string GetEmpiricalCalName() const { return empiricalCalName_; }
    void SetEmpiricalCalName(std::u16string name) { empiricalCalName_ = std::move(name); }

private:
    std::vector<CCalcBeamConfig> beams_;
    bool extraBeam_ = false;
    std::optional<CCalcRCSurfaceBulkClassification> surfaceBulk_;
    std::u16string empiricalCalName_;
};

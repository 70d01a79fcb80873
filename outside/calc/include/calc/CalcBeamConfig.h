// One beam of a loaded method: its tube voltage, filter, region table and the calculation
// routines configured on it.
#pragma once
#include "calc/CalcRCCombineConcentration.h"
#include "calc/CalcRCDeconvBKSubtraction.h"
#include "calc/CalcRCSherman.h"
#include "calc/CalcRCLeadPaint.h"
#include "calc/RegionTable.h"
#include "platform/Types.h"
#include <memory>
#include <string>
#include <vector>

class QUELVA_EXPORT CCalcBeamConfig {
public:
    CCalcBeamConfig() = default;
    CCalcBeamConfig(double kV, std::string filter, CRegionTable regions)
        : kV_(kV), filter_(std::move(filter)), regions_(std::move(regions)) {}

    double GetKV() const { return kV_; }
    const std::string& GetFilter() const { return filter_; }
    const CRegionTable& GetRegionTable() const { return regions_; }
    // The routine with that id, null when the beam has none (only the combine routine, 14, is
    // configured here).
    const CCalcRCCombineConcentration* GetCalcRoutineConfig(int routineId) const;
    void SetCombineRoutine(CCalcRCCombineConcentration routine);
    // The lead-paint routine (35), null when the beam has none; the module's pages change it in
    // place.
    CCalcRCLeadPaint* GetLeadPaintRoutine() const { return leadPaint_.get(); }
    void SetLeadPaintRoutine(std::shared_ptr<CCalcRCLeadPaint> routine) { leadPaint_ = std::move(routine); }
    // The Sherman routine (8) and the background-subtraction routine (13), null when the beam has
    // none; the module owns them and pages change them in place.
    CCalcRCSherman* GetShermanRoutine() const { return sherman_.get(); }
    void SetShermanRoutine(std::shared_ptr<CCalcRCSherman> routine) { sherman_ = std::move(routine); }
    CCalcRCDeconvBKSubtraction* GetBkSubtractionRoutine() const { return bkSubtraction_.get(); }
    void SetBkSubtractionRoutine(std::shared_ptr<CCalcRCDeconvBKSubtraction> routine) {
        bkSubtraction_ = std::move(routine);
    }
    std::vector<std::string> GetRegionEnergyOrder() const { return regions_.GetRegionEnergyOrder(); }

private:
    double kV_ = 0.0;
    std::string filter_;
    CRegionTable regions_;
    std::shared_ptr<const CCalcRCCombineConcentration> combine_;
    std::shared_ptr<CCalcRCLeadPaint> leadPaint_;
    std::shared_ptr<CCalcRCSherman> sherman_;
    std::shared_ptr<CCalcRCDeconvBKSubtraction> bkSubtraction_;
};

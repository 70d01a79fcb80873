// One beam of a loaded method: its tube voltage, filter, region table and the calculation
// routines configured on it.
#pragma once
#include "calc/CalcRCCombineConcentration.h"
#include "calc/CalcRCDeconvBKSubtraction.h"
#include "calc/CalcRCSherman.h"
#include "calc/CalcRCLeadPaint.h"
#include "calc/CalcRCRoHSWEEE.h"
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
    // The routine with that id, null when the beam has none: the combine routine (14) of a
    // combining beam and the screening classification (16) of a screening method's first beam.
    CCalcRoutineConfig* GetCalcRoutineConfig(int routineId) const;
    // The same routine as its own type.
    template <class Routine>
    Routine* GetCalcRoutine() const {
        return static_cast<Routine*>(GetCalcRoutineConfig(Routine::kRoutineId));
    }
    void SetCombineRoutine(CCalcRCCombineConcentration routine);
    // The module owns the classification routine and pages change it in place.
    void SetClassificationRoutine(std::shared_ptr<CCalcRCRoHSWEEEClassification> routine) {
        classification_ = std::move(routine);
    }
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
    std::shared_ptr<CCalcRCCombineConcentration> combine_;
    std::shared_ptr<CCalcRCRoHSWEEEClassification> classification_;
    std::shared_ptr<CCalcRCLeadPaint> leadPaint_;
    std::shared_ptr<CCalcRCSherman> sherman_;
    std::shared_ptr<CCalcRCDeconvBKSubtraction> bkSubtraction_;
};

// The surface/bulk page of the screening modes: how lead on a sample's surface is told from lead
// in its bulk, and the surface pass/fail thresholds. It edits a copy of the calculation module's
// settings and hands the copy back on Save, then has the module write its settings file.
#pragma once
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "options/OptionPage.h"

class CSurfaceElementConfig final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11616;
    static constexpr int kAutomatic = 14155;
    static constexpr int kBulk = 14156;
    static constexpr int kSurface = 14157;
    static constexpr int kStraightening = 1893;
    static constexpr int kClassificationNSigma = 1892;
    static constexpr int kThresholdError = 1890;
    static constexpr int kPassThreshold = 1894;
    static constexpr int kPassFailNSigma = 1891;
    static constexpr int kSave = 1;

    CSurfaceElementConfig(const PageContext& context, QWidget* parent);

    void RefreshPage() override;
    void OnSave() override;

    const CCalcRCSurfaceBulkClassification& Copy() const { return copy_; }

private:
    CCalcRCSurfaceBulkClassification copy_;
};

// Settings container page 34: the eleven constants of the lead-paint routine of the calculation
// module. The page edits a copy; Save hands the constants to the module's routine and has the
// module write its settings file. "Защитная калиб-ка" opens the shielding table (page 35).
#pragma once
#include "calc/CalcRCLeadPaint.h"
#include "options/OptionPage.h"

class CLeadPaintCalibrationSettingsDlg final : public COptionPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 11612;
    static constexpr int kPageIndex = 34;
    static constexpr int kShieldingPage = 35;
    static constexpr int kFactoryPage = 5;
    static constexpr int kSurfaceLa = 1874;
    static constexpr int kSurfaceLb = 1875;
    static constexpr int kSurfaceLg = 1876;
    static constexpr int kK1 = 1877;
    static constexpr int kK2 = 1878;
    static constexpr int kK3 = 1879;
    static constexpr int kZnSigma1 = 1880;
    static constexpr int kZnSigma2 = 1881;
    static constexpr int kComptonHigh = 1882;
    static constexpr int kComptonLow = 1883;
    static constexpr int kComptonRatio = 1884;
    static constexpr int kShielding = 2;
    static constexpr int kBack = 1226;

    CLeadPaintCalibrationSettingsDlg(const PageContext& context, QWidget* parent);

    bool EnterPage() override;
    void RefreshPage() override { EnterPage(); }
    void OnSave() override;

private:
    void Show(int page);

    CCalcRCLeadPaint copy_;
    bool hasRoutine_ = false;
};

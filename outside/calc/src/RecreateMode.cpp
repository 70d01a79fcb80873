// The factory recovery of a mode: its method file written afresh from the mode's beams.
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "interfaces/QelMode.h"

bool CCalibrationModule::RecreateEntireMode(QelMode* mode, const std::filesystem::path& methodFile, bool, bool,
                                            bool) {
    if (!mode || methodFile.empty()) return false;
    const std::vector<CalcBeamSetup> beams = CCalculationModule::EnabledBeamsOf(mode);
    if (beams.empty()) return false;
    CCalculationModule calculation;
    const int modeId = mode->GetModeId();
    calculation.SetShippedBalance(CCalculationModule::ShippedBalanceOf(modeId));
    calculation.SetLeadPaintMethod(modeId == kModeLeadPaint);
    calculation.SetAlMode(mode->GetAlMode(0));
    if (!calculation.LoadActiveMethod(beams)) return false;
    calculation.SetSettingsFile(methodFile);
    return calculation.SaveFile();
}

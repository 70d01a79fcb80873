// The factory recovery of a mode: its method file written afresh from the mode's beams, with the
// pure rate factors of the pure steps measured so far; the user's factor sets and region rules
// are kept.
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/EnergyScaleCorrection.h"
#include "calc/FactorSetProcedure.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "platform/Text.h"

namespace {

// Looks an object up under the id with kQelNoCreateSuffix appended, and gives an empty pointer
// when the call fails or yields null. The cast is unchecked, so T must match the id.
template <typename T> QelPtr<T> Existing(const char16_t* id) {
    QelObject* object = nullptr;
    const std::u16string name = std::u16string(id) + kQelNoCreateSuffix;
    if (plat::Failed(QelCreateObjectClient(name.c_str(), &object)) || !object) return {};
    return QelPtr<T>::Adopt(static_cast<T*>(object));
}

}  // namespace

// Works in memory until the final SaveFile, so each earlier return leaves the method file as it
// was. The two unnamed flags have no effect.
int CCalibrationModule::RecreateEntireMode(int modeId, bool, bool pureFactors, bool) {
    enum : int { kOk = 0, kNoMode = 1, kNoMethodFile = 2, kNoBeams = 3, kNotWritten = 4 };
    auto modes = Existing<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMode> mode;
    if (!modes || plat::Failed(modes->GetMode(mode.Out(), modeId)) || !mode) return kNoMode;
    auto engine = Existing<QelEngine>(kQelEngineId);
    const std::u16string file = engine ? engine->GetMethodFileName(mode.Get()) : std::u16string();
    if (file.empty()) return kNoMethodFile;
    const std::vector<CalcBeamSetup> beams = CCalculationModule::EnabledBeamsOf(mode.Get());
    if (beams.empty()) return kNoBeams;
    CCalculationModule calculation;
    calculation.SetShippedBalance(CCalculationModule::ShippedBalanceOf(modeId));
    calculation.SetShippedMode(modeId);
    calculation.SetLeadPaintMethod(modeId == kModeLeadPaint);
    calculation.SetAlMode(mode->GetAlMode(0));
    if (!calculation.LoadActiveMethod(beams)) return kNoBeams;
    CCalibrationModule* factory = GetFactoryModule();
    CPureProcedure* pure = pureFactors && factory
                               ? factory->GetCalibrationProcedureLibrary()->GetCurrentPureProcedureForMode(modeId)
                               : nullptr;
    // Without pureFactors, a factory module or a current pure procedure for the mode, the factors
    // loaded above are saved unchanged.
    if (pure) {
        // The shots are refreshed before the steps are gathered, so PureStepShotsOf works from the
        // updated procedure.
        pure->UpdateShotsFromCalibrationShotLibrary(*factory->GetCalibrationShotLibrary(), modeId);
        std::vector<const CCalibrationStep*> steps;
        for (int i = 0; i < pure->GetNumberOfSteps(); ++i) steps.push_back(pure->GetStep(i));
        const std::vector<CalcPureStepShots> shots = CFactorSetProcedure::PureStepShotsOf(steps);
        // The measured steps' rates replace the shipped factors of their regions.
        const int measuring = calculation.GetNumberOfBeamConfig() - (calculation.GetExtraBeamConfig() ? 1 : 0);
        // An extra beam configuration is counted but gets no measured rates: with 4
        // configurations, one of them extra, b runs from 0 to 2.
        for (int b = 0; b < measuring; ++b) {
            std::vector<int> elements;
            // Lists the elements of all the beam's steps, even those without spectra, which are
            // skipped only when rates are computed below.
            for (const CalcPureStepShots& step : shots)
                if (CFactorSetProcedure::CalcBeamIndexOf(mode.Get(), step.beamNumber) == b) elements.push_back(step.element);
            // Starts from the factors already loaded, so a region with no usable measured rate
            // keeps its own.
            CalcFactorTable table = calculation.GetPureRateFactors(b);
            for (const CalcPureStepShots& step : shots) {
                if (CFactorSetProcedure::CalcBeamIndexOf(mode.Get(), step.beamNumber) != b || step.spectra.empty()) continue;
                std::string id;
                // Read as the mode's tests of the beam read their spectra.
                const double rate = CFactorSetProcedure::PureRateOf(step, elements, [&](const CalShotSpectrum& shot) {
                    return CEnergyScaleCorrection::CorrectedShot(calculation, mode.Get(), b, shot,
                                                                 CFactorSetProcedure::StandardElementsOf(step));
                });
                // Only a positive rate with a known region is stored, and only in the entry's
                // first value. If two steps share a region, the later one wins.
                if (rate > 0.0 && calculation.GetRegionID(b, step.element, id)) table[id].first = rate;
            }
            calculation.SetPureRateFactors(table, b);
        }
    }
    // What the user set in the method stays: its user-factor sets and region-elimination rules.
    CCalculationModule previous;
    previous.SetSettingsFile(plat::ToUtf8(file));
    // The old file must be read before SaveFile writes to the same path. Both loads have to
    // succeed for the user's settings to be carried over; otherwise the save goes ahead without
    // them.
    if (previous.LoadActiveMethod(beams) && previous.LoadFile()) calculation.KeepUserSettingsOf(previous);
    calculation.SetSettingsFile(plat::ToUtf8(file));
    return calculation.SaveFile() ? kOk : kNotWritten;
}

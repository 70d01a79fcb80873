/*
 * Gives callers short routes to the calibration module, its procedures and the engine. The step
 * functions accept a null procedure and answer with an empty list or null, so a lookup result can
 * be passed on unchecked. Calls that need the engine or its module do nothing, or report false or
 * E_FAIL, when it is absent.
 */
#include "factory/FactoryCalibrationAccess.h"
#include "calc/CalShotData.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShot.h"
#include "calc/FactorSetProcedure.h"
#include "calc/PureProcedure.h"
#include "factory/FactoryCalibrationSetupDlg.h"
#include "pages/SystemAccess.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <filesystem>

namespace faccal {

int FactoryMode() { return GetFactoryCalibrationMode(); }

CCalibrationProcedure* PureProcedureOf(CCalibrationModule& module, int mode) {
    return module.GetCalibrationProcedureLibrary()->GetCurrentPureProcedureForMode(mode);
}

CFactorSetProcedure* FactorSetProcedureOf(CCalibrationModule& module, int mode) {
    return module.GetCalibrationProcedureLibrary()->GetCurrentFactorSetProcedureForMode(mode);
}

// Keeps the procedure's order but leaves out null steps, so an index in the result can differ from
// the index given to GetStep.
std::vector<CCalibrationStep*> StepsOf(CCalibrationProcedure* procedure) {
    std::vector<CCalibrationStep*> steps;
    if (procedure)
        for (int i = 0; i < procedure->GetNumberOfSteps(); ++i)
            if (CCalibrationStep* step = procedure->GetStep(i)) steps.push_back(step);
    return steps;
}

CCalibrationStep* NthStepWithoutShot(CCalibrationProcedure* procedure, int index) {
    return procedure ? procedure->GetStepExcludingOnesWithAssociatedShot(index) : nullptr;
}

CCalibrationStep* NthStepWithShot(CCalibrationProcedure* procedure, int index) {
    return procedure ? procedure->GetStepExcludingOnesWithoutAssociatedShot(index) : nullptr;
}

std::vector<CCalibrationStep*> StepsWithDifferentExposures(CCalibrationProcedure* procedure, CCalibrationStep* step) {
    return procedure && step ? procedure->GetStepsWithDifferentExposures(step, 99) : std::vector<CCalibrationStep*>();
}

void SetConsistencyCheck(const PageContext& context, bool on) {
    if (context.engineModule) context.engineModule->SetConsistencyCheck(on);
}

bool HadInconsistentSpectrum(const PageContext& context) {
    return context.engineModule && context.engineModule->HadInconsistentSpectrum();
}

plat::HRESULT StartCalibration(const PageContext& context) {
    QelEngine* engine = context.Engine();
    return engine ? engine->StartCalibration() : plat::E_FAIL;
}

void SendMessage(const PageContext& context, QelEvent* message) {
    if (QelEngine* engine = context.Engine()) engine->SendMessage(message);
}

// The folder is created with its missing parents first. The error code overload keeps a failure
// there from throwing; ec is not looked at, so the result is that of ExportToCSV alone.
bool ExportShot(const std::u16string& folder, const CCalibrationShot& shot) {
    const std::filesystem::path path = plat::NativePath(folder);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    CalShotData data;
    return data.ExportToCSV(path, shot);
}

}  // namespace faccal

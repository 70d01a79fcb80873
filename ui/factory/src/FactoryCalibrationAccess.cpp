#include "factory/FactoryCalibrationAccess.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShot.h"
#include "calc/FactorSetProcedure.h"
#include "pages/SystemAccess.h"

namespace faccal {

int FactoryMode() { return 0; }

CCalibrationModule* CalibrationModuleOf(const PageContext& context) {
    QelEngine* engine = context.Engine();
    return engine ? static_cast<CCalibrationModule*>(engine->GetCalibrationModule()) : nullptr;
}

CCalibrationProcedure* PureProcedureOf(CCalibrationModule&, int) { return nullptr; }
CFactorSetProcedure* FactorSetProcedureOf(CCalibrationModule&, int) { return nullptr; }

std::vector<CCalibrationStep*> StepsOf(CCalibrationProcedure* procedure) {
    std::vector<CCalibrationStep*> steps;
    if (auto* factorSet = dynamic_cast<CFactorSetProcedure*>(procedure))
        for (int i = 0; i < factorSet->GetNumberOfFactorSetSteps(); ++i) steps.push_back(factorSet->GetFactorSetStep(i));
    return steps;
}

CCalibrationStep* NthStepWithoutShot(CCalibrationProcedure* procedure, int index) {
    for (CCalibrationStep* step : StepsOf(procedure))
        if (!step->HasCalibrationShot(0) && index-- == 0) return step;
    return nullptr;
}

CCalibrationStep* NthStepWithShot(CCalibrationProcedure* procedure, int index) {
    for (CCalibrationStep* step : StepsOf(procedure))
        if (step->HasCalibrationShot(0) && index-- == 0) return step;
    return nullptr;
}

std::vector<CCalibrationStep*> StepsWithDifferentExposures(CCalibrationProcedure*, CCalibrationStep*) { return {}; }

void SetConsistencyCheck(const PageContext&, bool) {}

bool HadInconsistentSpectrum(const PageContext& context) {
    return context.engineModule && context.engineModule->HadInconsistentSpectrum();
}

plat::HRESULT StartCalibration(const PageContext&) { return plat::E_NOTIMPL; }

void SendMessage(const PageContext&, QelObject* message) {
    if (QelEventHub* hub = GetEventHub(true)) hub->Post(message, 1, 0);
}

bool ExportShot(const std::u16string&, const CCalibrationShot&) { return false; }

}  // namespace faccal

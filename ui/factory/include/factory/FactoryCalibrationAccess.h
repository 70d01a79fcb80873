// What the factory calibration page uses of the calculation library's procedures and the
// engine's calibration runs, in one place.
#pragma once
#include "pages/PageContext.h"
#include <string>
#include <vector>

class CCalibrationModule;
class CCalibrationProcedure;
class CCalibrationShot;
class CCalibrationStep;
class CFactorSetProcedure;

namespace faccal {

// The mode the setup page chose for calibration.
int FactoryMode();
CCalibrationProcedure* PureProcedureOf(CCalibrationModule& module, int mode);
CFactorSetProcedure* FactorSetProcedureOf(CCalibrationModule& module, int mode);
// A procedure's steps in order (none for null).
std::vector<CCalibrationStep*> StepsOf(CCalibrationProcedure* procedure);
// The index-th step without a shot, and with one; null when there is none.
CCalibrationStep* NthStepWithoutShot(CCalibrationProcedure* procedure, int index);
CCalibrationStep* NthStepWithShot(CCalibrationProcedure* procedure, int index);
// The steps of the same standard on the other beams.
std::vector<CCalibrationStep*> StepsWithDifferentExposures(CCalibrationProcedure* procedure, CCalibrationStep* step);
void SetConsistencyCheck(const PageContext& context, bool on);
bool HadInconsistentSpectrum(const PageContext& context);
plat::HRESULT StartCalibration(const PageContext& context);
void SendMessage(const PageContext& context, QelEvent* message);
// The shot's CSV copy in the folder (made when missing); false when it could not be written.
bool ExportShot(const std::u16string& folder, const CCalibrationShot& shot);

}  // namespace faccal

// The standard-library side of the empirical calibration's procedure and shot libraries.
#include "StandardLibrarySteps.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationProcedureLibrary.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/FactorSetCurve.h"
#include "calc/FactorSetProcedure.h"
#include "calc/FactorSetStep.h"
#include "pages/CalibrationLibraries.h"
#include "platform/Text.h"
#include <algorithm>
#include <memory>

namespace {

// A step's reference split at its last backslash: the library and the standard.
void SplitReference(const std::u16string& reference, std::u16string& library, std::u16string& standard) {
    const std::size_t cut = reference.find_last_of(u"\\/");
    library = cut == std::u16string::npos ? std::u16string() : reference.substr(0, cut);
    std::erase(library, u'\\');
    standard = cut == std::u16string::npos ? reference : reference.substr(cut + 1);
}

// The libraries as the one lookup finds them; none (and the message) when one is missing, since
// a rename or delete of standards has nothing to change then, or when one does not read, since it
// would be saved empty over the refused file's place.
std::unique_ptr<CCalibrationModule> OpenLibraries(const std::u16string& settingsFolder, std::u16string& message,
                                                  StepsUpdate& why) {
    auto module = std::make_unique<CCalibrationModule>();
    const CalibrationLibraries found = OpenCalibrationLibraries(*module, settingsFolder);
    why = StepsUpdate::NoLibraries;
    if (!found.BothFound()) {
        message = found.missing.front();
        return nullptr;
    }
    why = StepsUpdate::Failed;
    if (!found.read) {
        message.clear();
        for (const std::u16string& reason : found.refused) message += reason;
        return nullptr;
    }
    return module;
}

}  // namespace

StepsUpdate RenameLibraryInCalibrationSteps(const std::u16string& settingsFolder, const std::u16string& oldName,
                                            const std::u16string& newName, std::u16string& message) {
    StepsUpdate why;
    std::unique_ptr<CCalibrationModule> module = OpenLibraries(settingsFolder, message, why);
    if (!module) return why;
    CCalibrationProcedureLibrary* procedures = module->GetCalibrationProcedureLibrary();
    // The curves hold the models' own steps: renaming those renames theirs. Only the library
    // part changes, so a standard named like its library keeps its name.
    for (int p = 0; p < procedures->GetNumberOfFactorSetProcedures(); ++p) {
        CFactorSetProcedure* procedure = procedures->GetFactorSetProcedure(p);
        for (int s = 0; s < procedure->GetNumberOfFactorSetSteps(); ++s) {
            CFactorSetStep* step = procedure->GetFactorSetStep(s);
            std::u16string library, standard;
            SplitReference(step->GetName(), library, standard);
            if (plat::EqualsNoCase(library, oldName)) step->SetName(newName + u"\\" + standard);
        }
    }
    CCalibrationShotLibrary* shots = module->GetCalibrationShotLibrary();
    shots->RenameLibNameInStoredShots(oldName, newName);
    if (!procedures->Save() || !shots->Save()) {
        message = procedures->LastError() + shots->LastError();
        return StepsUpdate::Failed;
    }
    return StepsUpdate::Done;
}

StepsUpdate RemoveLibraryStandardsFromSteps(const std::u16string& settingsFolder, const std::u16string& library,
                                            const std::vector<std::u16string>& standards, std::u16string& message) {
    StepsUpdate why;
    std::unique_ptr<CCalibrationModule> module = OpenLibraries(settingsFolder, message, why);
    if (!module) return why;
    CCalibrationProcedureLibrary* procedures = module->GetCalibrationProcedureLibrary();
    // The whole reference counts: another library's standard of the same name stays.
    auto deleted = [&](const CFactorSetStep* step) {
        std::u16string stepLibrary, standard;
        SplitReference(step->GetName(), stepLibrary, standard);
        return plat::EqualsNoCase(stepLibrary, library) &&
               std::any_of(standards.begin(), standards.end(),
                           [&](const std::u16string& name) { return plat::EqualsNoCase(name, standard); });
    };
    for (int p = 0; p < procedures->GetNumberOfFactorSetProcedures(); ++p) {
        CFactorSetProcedure* procedure = procedures->GetFactorSetProcedure(p);
        for (int c = 0; c < procedure->GetNumberOfFactorSetCurves(); ++c) {
            CFactorSetCurve* curve = procedure->GetFactorSetCurve(c);
            for (int s = curve->GetNumberOfAssociatedFactorSteps() - 1; s >= 0; --s)
                if (deleted(curve->GetAssociatedFactorStep(s))) curve->RemoveAssociatedFactorStepAt(s);
        }
        for (int s = procedure->GetNumberOfFactorSetSteps() - 1; s >= 0; --s)
            if (deleted(procedure->GetFactorSetStep(s))) procedure->RemoveStepAt(s);
    }
    if (!procedures->Save()) {
        message = procedures->LastError();
        return StepsUpdate::Failed;
    }
    return StepsUpdate::Done;
}

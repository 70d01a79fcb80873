// The empirical calibration's standards (steps named "<library>\<standard>") as the standard
// libraries change: a renamed library renames its steps and shots, a deleted one takes its
// steps along.
#pragma once
#include <string>
#include <vector>

enum class StepsUpdate {
    Done,
    NoLibraries,  // no procedure or shot library file: nothing to change
    Failed,       // a library did not read or save: nothing was saved
};
// The message is for the user when the answer is not Done.
StepsUpdate RenameLibraryInCalibrationSteps(const std::u16string& settingsFolder, const std::u16string& oldName,
                                            const std::u16string& newName, std::u16string& message);
StepsUpdate RemoveLibraryStandardsFromSteps(const std::u16string& settingsFolder, const std::u16string& library,
                                            const std::vector<std::u16string>& standards, std::u16string& message);

// Moving and removing a model's test-time values in the calibration mode.
#include "calc/EmpiricalModelValues.h"
#include "interfaces/QelMode.h"

// Moves or deletes the two values kept for a model, one under each key function, and saves the
// mode once both are done. A null mode or a failed call returns false before the save. Equal names
// return early, because clearing the target first would delete the very values to be moved.
bool EmpiricalModelValues::Rename(QelMode* mode, const std::u16string& oldName, const std::u16string& newName) {
    if (!mode) return false;
    if (oldName == newName) return true;
    for (auto key : {&TestTimeKey, &TestTimeTypeKey}) {
        plat::Variant value;
        const std::u16string from = key(oldName), to = key(newName);
        // The new name's own values would otherwise outlive the rename.
        if (plat::Failed(mode->RemoveValue(to.c_str()))) return false;
        // A value absent under the old name is skipped, so a model with only one of the two can
        // still be renamed.
        if (mode->GetValue(from.c_str(), &value) != plat::S_OK || value.vt == plat::VT_EMPTY) continue;
        if (plat::Failed(mode->SetValue(to.c_str(), value)) || plat::Failed(mode->RemoveValue(from.c_str())))
            return false;
    }
    return plat::Succeeded(mode->Save());
}

bool EmpiricalModelValues::Remove(QelMode* mode, const std::u16string& model) {
    if (!mode) return false;
    for (auto key : {&TestTimeKey, &TestTimeTypeKey})
        if (plat::Failed(mode->RemoveValue(key(model).c_str()))) return false;
    return plat::Succeeded(mode->Save());
}

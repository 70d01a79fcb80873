// The values an empirical model keeps in the calibration mode: "_<model>_TestTime" (seconds) and
// "_<model>_TestTimeType" (1 real time, 0 total). A rename takes them along, a delete drops them,
// so a model made later under the old name does not inherit them.
#pragma once
#include "platform/Types.h"
#include <string>

class QelMode;

class QUELVA_EXPORT EmpiricalModelValues {
public:
    static constexpr unsigned kDefaultTestTime = 10;
    static constexpr unsigned kDefaultTimeType = 1;

    static std::u16string TestTimeKey(const std::u16string& model) { return u"_" + model + u"_TestTime"; }
    static std::u16string TestTimeTypeKey(const std::u16string& model) { return u"_" + model + u"_TestTimeType"; }

    // Moves the values that exist from the old name to the new one (values the new name had are
    // replaced) and saves the mode. False without a mode or when the mode fails.
    static bool Rename(QelMode* mode, const std::u16string& oldName, const std::u16string& newName);
    // Removes both values and saves the mode.
    static bool Remove(QelMode* mode, const std::u16string& model);
};

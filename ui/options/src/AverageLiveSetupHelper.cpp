// Live-averaging settings.
#include "options/AverageLiveSetupHelper.h"
#include "pages/SettingWrappers.h"
#include <climits>

namespace {
// Loads and stores the live-averaging rule and its count under one section and profile. A setting
// that cannot be read leaves its member as it was, so the values held before loading serve as
// defaults.
constexpr const char16_t* kSection = u"General";
constexpr const char16_t* kProfile = u"User1";
} // namespace

void tAverageLiveSetupHelper::LoadSettings(QelSystem* system) {
    unsigned value = 0;
    // A stored 3000000000 does not fit an int and is ignored.
    if (GetProfileSettingUInt(system, kSection, kProfile, u"AverageLiveAutoStop", &value) && value <= INT_MAX)
        rule_ = static_cast<int>(value);
    if (GetProfileSettingUInt(system, kSection, kProfile, u"AverageLiveAutoStopCount", &value) && value <= INT_MAX)
        count_ = static_cast<int>(value);
}

void tAverageLiveSetupHelper::SaveSettings(QelSystem* system) const {
    SetProfileSettingInt(system, kSection, kProfile, u"AverageLiveAutoStop", rule_, false);
    SetProfileSettingInt(system, kSection, kProfile, u"AverageLiveAutoStopCount", count_, true);
}

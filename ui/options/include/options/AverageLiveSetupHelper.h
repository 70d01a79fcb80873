// The live-averaging stop rule and required result count, as shared settings of the system:
// rule 0 manual stop, 2 automatic stop, 3 automatic stop with a warning; a rule without bit 1
// counts as a manual stop, whose count is 0.
#pragma once
#include "interfaces/QelSystem.h"

class tAverageLiveSetupHelper {
public:
    static constexpr int kManualStop = 0;
    static constexpr int kAutoStop = 2;
    static constexpr int kAutoWarn = 3;
    static constexpr int kManualRadio = 1867;
    static constexpr int kAutoStopRadio = 1266;
    static constexpr int kAutoWarnRadio = 1267;

    bool IsManualStop() const { return (rule_ & 2) == 0; }
    bool IsAutoWarn() const { return rule_ == kAutoWarn; }
    int Rule() const { return rule_; }
    int Count() const { return count_; }
    // The count live averaging runs with: 0 for a manual stop.
    int RequiredCount() const { return IsManualStop() ? 0 : count_; }

    // Section "General", profile "User1"; a setting that is not there leaves its field.
    void LoadSettings(QelSystem* system);
    void SaveSettings(QelSystem* system) const;

protected:
    int rule_ = kManualStop;
    int count_ = 5;
};

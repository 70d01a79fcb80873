// The moisture correction of the soil and mining modes: one correction factor for the whole
// process, and the moisture text the results view appends to the method name.
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <string>

class QUELVA_EXPORT CMoistureCorrection {
public:
    // The process's one instance; created on first use, safe to call from any thread.
    static CMoistureCorrection* GetInstance();

    // The factor results are corrected by; 0 while no correction is set.
    double GetCorrectionFactor() const;
    // False, and the factor kept, for a negative or non-finite factor. 0 switches the correction off.
    bool SetCorrectionFactor(double factor);

    // "Влажн. 12.5%" for a moisture of 12.5 (the value is already in percent, one decimal, always
    // with a decimal point). The results view asks with text id 414; there is one moisture text,
    // so every text id gets the same text.
    std::u16string GetMoistureFactorText(int textId, double moisture) const;

    CMoistureCorrection(const CMoistureCorrection&) = delete;
    CMoistureCorrection& operator=(const CMoistureCorrection&) = delete;

private:
    CMoistureCorrection() = default;

    std::atomic<double> factor_{0.0};
};

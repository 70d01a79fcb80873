// The process-wide moisture correction factor and the moisture text.
#include "calc/MoistureCorrection.h"
#include "platform/Text.h"
#include <cmath>

CMoistureCorrection* CMoistureCorrection::GetInstance() {
    static CMoistureCorrection instance;  // initialised once, even when first asked from two threads
    return &instance;
}

double CMoistureCorrection::GetCorrectionFactor() const { return factor_.load(); }

bool CMoistureCorrection::SetCorrectionFactor(double factor) {
    if (!std::isfinite(factor) || factor < 0.0) return false;
    factor_.store(factor);
    return true;
}

std::u16string CMoistureCorrection::GetMoistureFactorText(int /*textId*/, double moisture) const {
    return plat::Format(u"Влажн. %.1f%%", moisture);
}

// Matching the exposure of a shot.
#include "calc/ExposureCondition.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include <cmath>

bool CExposureCondition::Matches(const CExposureCondition& other) const {
    // Not symmetric: an unset condition accepts every other, but a set one still compares its
    // values with an unset other.
    if (!IsSet()) return true;
    // Tolerance is for kV and uA only: 40.0 matches 40.04, not 40.1.
    return std::fabs(m_kV - other.m_kV) <= 0.05f && std::fabs(m_uA - other.m_uA) <= 0.05f && m_filter == other.m_filter;
}

CExposureCondition CExposureCondition::OfMode(QelModeManager* modes, QelSystem* system, int modeId) {
    constexpr int kFilterParameter = 2;
    QelPtr<QelMode> mode;
    if (!modes || plat::Failed(modes->GetMode(mode.Out(), modeId)) || !mode) return {};
    // Beams count from 1, and the first enabled one alone stands for the mode.
    for (int b = 1; b <= mode->GetBeamCount(); ++b)
        if (const QelBeamRecord* beam = mode->GetBeam(b); beam && beam->enabled) {
            // The filter by its wheel position, as the system numbers it.
            const double filter = system ? system->GetBeamParameter(modeId, b, kFilterParameter) : 0.0;
            // The cast drops any fraction, and without a system the filter is 0.
            return CExposureCondition(static_cast<float>(beam->kV), static_cast<float>(beam->uA), static_cast<int>(filter));
        }
    return {};
}

// Matching the exposure of a shot.
#include "calc/ExposureCondition.h"
#include <cmath>

bool CExposureCondition::Matches(const CExposureCondition& other) const {
    if (!IsSet()) return true;
    return std::fabs(m_kV - other.m_kV) <= 0.05f && std::fabs(m_uA - other.m_uA) <= 0.05f && m_filter == other.m_filter;
}

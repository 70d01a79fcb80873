// The exposure a calibration shot was taken with: tube voltage and current and the filter.
#pragma once
#include "platform/Types.h"
#include <string>

class QUELVA_EXPORT CExposureCondition {
public:
    CExposureCondition() = default;
    CExposureCondition(float kV, float uA, int filter) : m_kV(kV), m_uA(uA), m_filter(filter) {}

    // Whether a shot taken under other was taken under this condition: voltage and current
    // within 0.05, the same filter. A condition without a voltage (as constructed) takes any.
    bool Matches(const CExposureCondition& other) const;
    bool IsSet() const { return m_kV > 0.0f; }
    bool operator==(const CExposureCondition&) const = default;

    float m_kV = 0.0f;
    float m_uA = 0.0f;
    int m_filter = 0;
    // The probe the shot was taken with ("*" marks a special probe); not part of the match.
    std::u16string m_probe;
};

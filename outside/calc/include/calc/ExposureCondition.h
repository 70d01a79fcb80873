// The exposure a calibration shot was taken with: tube voltage and current and the filter.
#pragma once
#include "platform/Types.h"
#include <string>

class QelModeManager;
class QelSystem;

class QUELVA_EXPORT CExposureCondition {
public:
    CExposureCondition() = default;
    CExposureCondition(float kV, float uA, int filter) : m_kV(kV), m_uA(uA), m_filter(filter) {}

    // Whether a shot taken under other was taken under this condition: voltage and current
    // within 0.05, the same filter. A condition without a voltage (as constructed) takes any.
    bool Matches(const CExposureCondition& other) const;
    bool IsSet() const { return m_kV > 0.0f; }
    bool operator==(const CExposureCondition&) const = default;

    // The exposure of a mode's first enabled beam, as a calibration run records it with its shot and
    // as the shots of that mode are looked up; unset when the mode has no enabled beam.
    static CExposureCondition OfMode(QelModeManager* modes, QelSystem* system, int modeId);

    float m_kV = 0.0f;
    float m_uA = 0.0f;
    int m_filter = 0;
    // The probe the shot was taken with ("*" marks a special probe); not part of the match.
    std::u16string m_probe;
};

// The lead-paint routine (routine 35) of the lead-paint method's first beam: its surface,
// saturation, zinc and Compton constants and its shielding table, one La, Lb and Lg value per
// shielding point, with the interpolated value the table is read at.
#pragma once
#include "platform/Types.h"
#include <cstdint>
#include <vector>

class QUELVA_EXPORT CCalcRCLeadPaint {
public:
    static constexpr int kRoutineId = 35;

    // Surface constants ("Поверх-ть NIST 1.0").
    float m_SurfaceLa = 1.0f;
    float m_SurfaceLb = 1.0f;
    float m_SurfaceLg = 1.0f;
    // Saturation.
    float m_SaturationK1 = 1.0f;
    float m_SaturationK2 = 1.0f;
    float m_SaturationK3 = 1.0f;
    // Zn sigma.
    float m_ZnSigma1 = 3.0f;
    float m_ZnSigma2 = 3.0f;
    // Compton cut-off.
    float m_ComptonHigh = 1.0f;
    float m_ComptonLow = 0.0f;
    float m_ComptonRatio = 1.0f;

    int m_InterpolatedValue = 0;
    // Set when a page has changed the shielding table.
    std::uint8_t m_Changed = 0;

    const std::vector<float>& La() const { return la_; }
    const std::vector<float>& Lb() const { return lb_; }
    const std::vector<float>& Lg() const { return lg_; }
    int ShieldingPointCount() const { return static_cast<int>(la_.size()); }
    // The three lists together; false (and the table kept) when their lengths differ.
    bool SetShielding(std::vector<float> la, std::vector<float> lb, std::vector<float> lg);

    bool operator==(const CCalcRCLeadPaint&) const = default;

private:
    std::vector<float> la_, lb_, lg_;
};

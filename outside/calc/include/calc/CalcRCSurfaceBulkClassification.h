// The surface/bulk classification settings of the screening modes: whether lead sits on a sample's
// surface or in its bulk, which element the surface row reports, and the surface limit text.
#pragma once
#include "platform/Types.h"
#include <string>

class QUELVA_EXPORT CCalcRCSurfaceBulkClassification {
public:
    // Values of m_ClassificationMode.
    static constexpr int kAutomatic = 0;    // decided per measurement
    static constexpr int kBulkOnly = 1;     // no surface row
    static constexpr int kSurfaceOnly = 2;  // the surface row alone, no element rows

    // The smallest surface value (ug/cm2) reported as measured; below it the limit text is shown.
    // Set once at start-up, read by the painting thread.
    static float m_MinLOD;

    // One of the k... values above; the results view reads this member directly.
    int m_ClassificationMode = kAutomatic;
    // The values of the surface/bulk setup page (thresholds in ug/cm2).
    float m_StraighteningCoefficient = 1.0f;
    float m_ClassificationNSigma = 3.0f;
    float m_ThresholdLevelError = 0.0f;
    float m_PassThresholdLevel = 0.0f;
    float m_PassFailNSigma = 3.0f;

    // The symbol of the surface element, "Pb" unless set.
    std::u16string GetSurfaceElement() const { return surfaceElement_; }
    // Takes a known element symbol in any letter case and keeps it written as "Pb" (the element
    // table compares names case-sensitively); false, and the element kept, for anything else.
    bool SetSurfaceElement(const std::u16string& symbol);

    // "< 0.12": the limit text of a surface value, never below m_MinLOD (the larger of the two is
    // shown). A value that is no number is shown as it is, not hidden behind the minimum.
    std::u16string GetLOD(double value) const;

    bool operator==(const CCalcRCSurfaceBulkClassification&) const = default;

private:
    std::u16string surfaceElement_ = u"Pb";
};

// Surface/bulk classification settings: the surface element and the surface limit text.
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "calc/ElementLines.h"
#include "platform/Text.h"
#include <cmath>

float CCalcRCSurfaceBulkClassification::m_MinLOD = 0.05f;

bool CCalcRCSurfaceBulkClassification::SetSurfaceElement(const std::u16string& symbol) {
    const int z = CElementLines::AtomicNumber(plat::ToUtf8(symbol));
    if (z == 0) return false;
    surfaceElement_ = plat::FromUtf8(CElementLines::Symbol(z));
    return true;
}

std::u16string CCalcRCSurfaceBulkClassification::GetLOD(double value) const {
    const double minimum = m_MinLOD;
    // NaN fails the comparison and would turn into the minimum, so it is tested first and passed
    // through. Otherwise the minimum is the floor: 0.02 gives "< 0.05" and 0.3 gives "< 0.30".
    const double shown = std::isnan(value) || value > minimum ? value : minimum;
    return plat::Format(u"< %.2f", shown);
}

// A curve's associated standards.
#include "calc/FactorSetCurve.h"
#include <algorithm>

CFactorSetStep* CFactorSetCurve::GetAssociatedFactorStep(int index) const {
    return index >= 0 && index < GetNumberOfAssociatedFactorSteps() ? m_steps[static_cast<std::size_t>(index)] : nullptr;
}

bool CFactorSetCurve::IsStepAssociated(const CFactorSetStep* step) const {
    return step && std::find(m_steps.begin(), m_steps.end(), step) != m_steps.end();
}

// The same step can be listed twice this way; only null is dropped.
void CFactorSetCurve::AddAssociatedFactorStep(CFactorSetStep* step) {
    if (step) m_steps.push_back(step);
}

// False means null or already listed, and in both cases the list is unchanged.
bool CFactorSetCurve::AddAssociatedFactorStepUnique(CFactorSetStep* step) {
    if (!step || IsStepAssociated(step)) return false;
    m_steps.push_back(step);
    return true;
}

bool CFactorSetCurve::RemoveAssociatedFactorStepAt(int index) {
    if (index < 0 || index >= GetNumberOfAssociatedFactorSteps()) return false;
    m_steps.erase(m_steps.begin() + index);
    return true;
}

// Erases every entry equal to the pointer, repeats included, and returns how many went.
// CFactorSetProcedure calls it before it destroys a step, so that its curves keep no dangling
// pointer.
int CFactorSetCurve::RemoveAssociatedFactorStep(const CFactorSetStep* step) {
    return static_cast<int>(std::erase(m_steps, step));
}

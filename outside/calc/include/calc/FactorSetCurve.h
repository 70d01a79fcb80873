// A curve of an empirical model: named after its element, it refers to some of the model's steps.
#pragma once
#include "platform/Types.h"
#include <cstdint>
#include <string>
#include <vector>

class CFactorSetStep;

class QUELVA_EXPORT CFactorSetCurve {
public:
    explicit CFactorSetCurve(std::u16string name = {}) : m_name(std::move(name)) {}

    const std::u16string& GetName() const { return m_name; }
    void SetName(std::u16string name) { m_name = std::move(name); }

    // The associated steps are the model's own (not owned here); the model drops a step from its
    // curves when it removes the step.
    int GetNumberOfAssociatedFactorSteps() const { return static_cast<int>(m_steps.size()); }
    // Null out of range.
    CFactorSetStep* GetAssociatedFactorStep(int index) const;
    bool IsStepAssociated(const CFactorSetStep* step) const;
    void AddAssociatedFactorStep(CFactorSetStep* step);
    // Adds it unless it is associated already; false then.
    bool AddAssociatedFactorStepUnique(CFactorSetStep* step);
    // False out of range.
    bool RemoveAssociatedFactorStepAt(int index);
    // Drops every association with the step; their count.
    int RemoveAssociatedFactorStep(const CFactorSetStep* step);

    std::u16string m_name;
    // An option the curve page sets to 1 when it makes the curve.
    std::int32_t m_option = 0;

private:
    std::vector<CFactorSetStep*> m_steps;
};

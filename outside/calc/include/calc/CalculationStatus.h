// Progress of a factor calculation as the calculation library reports it: a percent and either a
// plain text ("ProgressString") or a status object ("CALC_FACTORS_STATUS").
#pragma once
#include "platform/Types.h"
#include <functional>
#include <optional>
#include <string>

class QUELVA_EXPORT CalcFactorsStatus {
public:
    const std::u16string& GetStandardText() const { return m_standard; }
    const std::u16string& GetBeamText() const { return m_beam; }
    const std::u16string& GetIterationText() const { return m_iteration; }
    // Empty unless the step failed.
    const std::u16string& GetErrorText() const { return m_error; }

    std::u16string m_standard;
    std::u16string m_beam;
    std::u16string m_iteration;
    std::u16string m_error;
};

class QUELVA_EXPORT CalculationStatusEvent {
public:
    static constexpr const char16_t* kProgressString = u"ProgressString";
    static constexpr const char16_t* kCalcFactorsStatus = u"CALC_FACTORS_STATUS";

    int GetProgress() const { return m_progress; }
    // Whether the event carries named values at all.
    bool GetProperties() const { return m_text.has_value() || m_status.has_value(); }
    // The named text / object; null when the event has none of that name.
    const std::u16string* GetEventPropertyString(const char16_t* name) const;
    const CalcFactorsStatus* GetEventPropertyObject(const char16_t* name) const;

    int m_progress = 0;
    std::optional<std::u16string> m_text;
    std::optional<CalcFactorsStatus> m_status;
};

// Where a calculation sends its events; called on the calculating thread.
using CalculationStatusSink = std::function<void(const CalculationStatusEvent&)>;

// Timing of one operation on a trace switch: a begin line at opening and, when the switch was on
// then, an end line with the elapsed milliseconds at closing.
#pragma once
#include "common/TraceSwitch.h"
#include <string>

namespace handheld {

class TimingScope {
public:
    TimingScope(TraceSwitch& traceSwitch, const char16_t* beginText, const char16_t* endText, bool endLog = false);
    ~TimingScope();
    TimingScope(const TimingScope&) = delete;
    TimingScope& operator=(const TimingScope&) = delete;

private:
    TraceSwitch& switch_;
    bool active_ = false;     // the switch was on at opening
    std::u16string endText_;
    unsigned start_ = 0;
    bool endLog_;
};

} // namespace handheld

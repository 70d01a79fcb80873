// Timing of one named operation with indented begin and end lines; nested scopes stand one space
// further in per level.
#pragma once
#include "common/TraceSwitch.h"
#include <string>

namespace handheld {

class NamedTimingScope {
public:
    NamedTimingScope(TraceSwitch& traceSwitch, const char16_t* name);
    ~NamedTimingScope();
    NamedTimingScope(const NamedTimingScope&) = delete;
    NamedTimingScope& operator=(const NamedTimingScope&) = delete;

    // The current nesting depth of open named scopes (program-wide).
    static int Depth();
    // The indentation for a depth: that many blanks, at most 48.
    static std::u16string Indentation(int depth);

private:
    bool enabled_;
    std::u16string name_;
    unsigned start_ = 0;
    TraceSwitch& switch_;
};

} // namespace handheld

// Begin and end lines of a timed operation.
#include "bridge/TimingScope.h"
#include "bridge/ServiceClient.h"
#include "platform/Time.h"

namespace handheld {

// Logs a begin line at construction and an end line with the elapsed milliseconds at destruction.
// The switch state at construction decides: a scope begun while it was off logs no end line. The
// closing marker depends on endLog_ instead.
TimingScope::TimingScope(TraceSwitch& traceSwitch, const char16_t* beginText, const char16_t* endText, bool endLog)
    : switch_(traceSwitch), endLog_(endLog) {
    if (switch_.IsEnabled()) {
        start_ = plat::GetTickCount();
        active_ = true;
        endText_ = endText != nullptr ? endText : u"";
        LogTraceLine(switch_, beginText, -1, 0);
    }
}

TimingScope::~TimingScope() {
    if (active_) {
        LogTraceLine(switch_, endText_.c_str(), static_cast<int>(plat::GetTickCount() - start_), 0);
    }
    if (endLog_) {
        LogTraceMarker(switch_, u"End log", 1);
    }
}

} // namespace handheld

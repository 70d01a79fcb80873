// Indented begin and end lines of named, nested operations.
#include "bridge/NamedTimingScope.h"
#include "platform/Time.h"

namespace handheld {

namespace {
// Only the camera's graph build uses named scopes, on one thread.
int g_depth = 0;
// Deeper nesting stays at this width, so log lines do not grow without limit.
constexpr int kIndentationWidth = 48;
} // namespace

int NamedTimingScope::Depth() { return g_depth; }

// A depth of -1 gives no spaces, 5 gives 5 and 60 gives 48.
std::u16string NamedTimingScope::Indentation(int depth) {
    if (depth < 0) {
        depth = 0;
    }
    return std::u16string(static_cast<std::size_t>(depth < kIndentationWidth ? depth : kIndentationWidth), u' ');
}

// The switch is read once and kept in enabled_, so the destructor undoes the depth change exactly
// when it was made, even if the switch changes meanwhile.
NamedTimingScope::NamedTimingScope(TraceSwitch& traceSwitch, const char16_t* name)
    : enabled_(traceSwitch.IsEnabled()), name_(name != nullptr ? name : u""), switch_(traceSwitch) {
    if (enabled_) {
        start_ = plat::GetTickCount();
        TraceWrite(switch_, u"[%d]:%s begin timing for %s\n", static_cast<int>(start_),
                   Indentation(g_depth).c_str(), name_.c_str());
        ++g_depth;
    }
}

NamedTimingScope::~NamedTimingScope() {
    if (enabled_) {
        // Lowered before printing, so the end line is indented like its begin line.
        --g_depth;
        const unsigned now = plat::GetTickCount();
        TraceWrite(switch_, u"[%d]:%s %dms spent in %s\n", static_cast<int>(now), Indentation(g_depth).c_str(),
                   static_cast<int>(now - start_), name_.c_str());
    }
}

} // namespace handheld

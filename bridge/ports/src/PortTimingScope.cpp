// Begin and end lines of a timed port operation.
#include "ports/PortTimingScope.h"

// Logs the begin and end of the enclosing scope. The switch is asked once, here; the destructor
// goes by endText_, so switching the trace midway leaves no end line without its beginning. The
// diagnostics and clock are held by reference and must outlive the scope.
PortTimingScope::PortTimingScope(PortDiagnostics& diagnostics, dev::Clock& clock, std::u16string_view category,
                                 int level, std::u16string_view operation)
    : diagnostics_(diagnostics), clock_(clock), category_(category), level_(level) {
    if (!diagnostics_.IsTraceEnabled(category_, level_))
        return;
    start_ = clock_.TickCount();
    endText_ = u"End scope: " + std::u16string(operation);
    diagnostics_.LogTraceLine(category_, level_, u"Begin scope: " + std::u16string(operation), -1);
}

PortTimingScope::~PortTimingScope() {
    if (!endText_.empty())
        diagnostics_.LogTraceLine(category_, level_, endText_, static_cast<int>(clock_.TickCount() - start_));
}

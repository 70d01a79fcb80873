// Times one port operation on a trace switch: "Begin scope: ..." at opening and, when the
// switch was on then, "End scope: ..." with the elapsed milliseconds at closing.
#pragma once
#include "devices/Clock.h"
#include "ports/PortDiagnostics.h"
#include <string>

class PortTimingScope {
public:
    PortTimingScope(PortDiagnostics& diagnostics, dev::Clock& clock, std::u16string_view category, int level,
                    std::u16string_view operation);
    ~PortTimingScope();
    PortTimingScope(const PortTimingScope&) = delete;
    PortTimingScope& operator=(const PortTimingScope&) = delete;

private:
    PortDiagnostics& diagnostics_;
    dev::Clock& clock_;
    std::u16string category_;
    int level_;
    std::u16string endText_;  // empty when the switch was off at opening
    plat::DWORD start_ = 0;
};

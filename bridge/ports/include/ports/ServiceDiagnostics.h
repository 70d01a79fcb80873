// The ports' diagnostics in the bridge program: debug lines to the kernel debug output, traces
// on the bridge's trace switches through the existing logger, and error reports through the
// existing error reporter. Install it with SetDefaultPortDiagnostics.
#pragma once
#include "ports/PortDiagnostics.h"

class ServiceDiagnostics : public PortDiagnostics {
public:
    void DebugOutput(std::u16string_view line) override;
    bool IsTraceEnabled(std::u16string_view category, int level) override;
    void LogTraceLine(std::u16string_view category, int level, std::u16string_view text, int milliseconds) override;
    void TraceWrite(std::u16string_view category, int level, std::u16string_view text) override;
    plat::HRESULT ReportError(std::u16string_view sourceId, int code, int severity, std::u16string_view text) override;
    // There is no sound here: the beep becomes a debug line.
    void Beep() override;
    void AppendSerialLog(std::u16string_view line) override;
};

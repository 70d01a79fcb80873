// Where the hardware ports send what they report: kernel debug output, trace lines on the
// bridge's trace switches, error reports to the error reporter, and the warning beep. The bridge
// program installs one backed by its logger and error reporter; tests install a recorder.
#pragma once
#include "platform/Types.h"
#include <string_view>

class PortDiagnostics {
public:
    virtual ~PortDiagnostics() = default;

    // One finished line of the kernel debug output.
    virtual void DebugOutput(std::u16string_view line) = 0;
    // Whether the trace switch of that category ("USBPort") and level (1, 2, 4) is on.
    virtual bool IsTraceEnabled(std::u16string_view category, int level) = 0;
    // A timed log line on the switch; milliseconds -1 is a line without a time.
    virtual void LogTraceLine(std::u16string_view category, int level, std::u16string_view text, int milliseconds) = 0;
    // A printf-style trace line on the switch, already formatted.
    virtual void TraceWrite(std::u16string_view category, int level, std::u16string_view text) = 0;
    // An error report (code, severity, text) from the component sourceId; E_FAIL when it is lost.
    virtual plat::HRESULT ReportError(std::u16string_view sourceId, int code, int severity, std::u16string_view text) = 0;
    // The message beep with the exclamation sound.
    virtual void Beep() = 0;
    // A line appended to "serialcomm.csv" in the root folder (the error-detail record of frames
    // with a bad start byte); dropped unless the program keeps that file.
    virtual void AppendSerialLog(std::u16string_view) {}
};

// Discards everything; the ports use it until the program installs its own.
PortDiagnostics& SilentPortDiagnostics();

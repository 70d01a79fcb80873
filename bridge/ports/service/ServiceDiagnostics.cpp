// The ports' diagnostics on the bridge's debug output, trace switches and error reporter.
#include "ports/ServiceDiagnostics.h"
#include "bridge/DebugZones.h"
#include "bridge/HandheldFiles.h"
#include "bridge/ServiceClient.h"
#include <string>

// Forwards port reports to the bridge's own debug output, trace switches, error reporter and root
// folder. Views that go to callees taking a C string are first copied into a string, because a
// view need not end in a null character. Both trace methods look their switch up on each call, so
// nothing is cached between lines.
void ServiceDiagnostics::DebugOutput(std::u16string_view line) {
    // The line travels as an argument of "%s", so a percent sign inside it is not read as a
    // format.
    std::u16string text(line);
    ::DebugOutput(u"%s", text.c_str());
}

bool ServiceDiagnostics::IsTraceEnabled(std::u16string_view category, int level) {
    TraceSwitch* s = handheld::FindTraceSwitch(category, level);
    return s && s->IsEnabled();
}

void ServiceDiagnostics::LogTraceLine(std::u16string_view category, int level, std::u16string_view text,
                                      int milliseconds) {
    // A category and level without a switch drops the line; whether the switch is on is not tested
    // here.
    if (TraceSwitch* s = handheld::FindTraceSwitch(category, level)) {
        std::u16string line(text);
        handheld::LogTraceLine(*s, line.c_str(), milliseconds, 0);
    }
}

void ServiceDiagnostics::TraceWrite(std::u16string_view category, int level, std::u16string_view text) {
    if (TraceSwitch* s = handheld::FindTraceSwitch(category, level)) {
        std::u16string line(text);
        ::TraceWrite(*s, u"%s", line.c_str());
    }
}

plat::HRESULT ServiceDiagnostics::ReportError(std::u16string_view sourceId, int code, int severity,
                                              std::u16string_view text) {
    std::u16string source(sourceId), message(text);
    // The reporter takes code, text, severity, source: a different order from this method's
    // parameters.
    return handheld::ReportError(code, message.c_str(), severity, source.c_str(), 0);
}

void ServiceDiagnostics::Beep() { ::DebugOutput(u"MessageBeep(MB_ICONEXCLAMATION)\r\n"); }

void ServiceDiagnostics::AppendSerialLog(std::u16string_view line) {
    handheld::WriteTextFileRaw(handheld::GetRootDirectoryWithSlash() + u"serialcomm.csv", line, true);
}

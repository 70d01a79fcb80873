// Diagnostics that keep every line, trace and report for the tests to read back.
#pragma once
#include "platform/Text.h"
#include "ports/PortDiagnostics.h"
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Each recording function takes the mutex, so ports may report from several threads. The lists are
// public and reading them directly takes no lock: do that only when no other thread is still
// reporting.
class RecordingDiagnostics : public PortDiagnostics {
public:
    struct Report {
        std::u16string source;
        int code;
        int severity;
        std::u16string text;
    };

    void DebugOutput(std::u16string_view line) override {
        std::lock_guard lock(mutex_);
        // Copies the text, as the view may point to a buffer that ends with the call.
        debug.emplace_back(line);
    }
    // One switch answers for every category and level.
    bool IsTraceEnabled(std::u16string_view, int) override { return traceOn; }
    void LogTraceLine(std::u16string_view category, int level, std::u16string_view text, int ms) override {
        std::lock_guard lock(mutex_);
        // Builds "category/level: text" and adds the time only when ms is 0 or more: 5 gives " (5
        // ms)", a negative value nothing.
        logLines.push_back(std::u16string(category) + u"/" + plat::Format(u"%d", level) + u": " + std::u16string(text) +
                           (ms < 0 ? u"" : plat::Format(u" (%d ms)", ms)));
    }
    void TraceWrite(std::u16string_view category, int level, std::u16string_view text) override {
        std::lock_guard lock(mutex_);
        traces.push_back(std::u16string(category) + u"/" + plat::Format(u"%d", level) + u": " + std::u16string(text));
    }
    plat::HRESULT ReportError(std::u16string_view source, int code, int severity, std::u16string_view text) override {
        std::lock_guard lock(mutex_);
        reports.push_back({std::u16string(source), code, severity, std::u16string(text)});
        return plat::S_OK;
    }
    void Beep() override {
        std::lock_guard lock(mutex_);
        ++beeps;
    }

    void AppendSerialLog(std::u16string_view line) override {
        std::lock_guard lock(mutex_);
        serialLog.emplace_back(line);
    }

    // Compares whole lines, so the line ending has to be part of the argument.
    int CountDebug(std::u16string_view line) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(debug.begin(), debug.end(), line));
    }
    // Looks at code and text only; source and severity may be anything.
    bool HasReport(int code, std::u16string_view text) const {
        std::lock_guard lock(mutex_);
        return std::any_of(reports.begin(), reports.end(),
                           [&](const Report& r) { return r.code == code && r.text == text; });
    }

    bool traceOn = true;
    std::vector<std::u16string> debug;
    std::vector<std::u16string> logLines;
    std::vector<std::u16string> traces;
    std::vector<Report> reports;
    std::vector<std::u16string> serialLog;
    int beeps = 0;

private:
    // Mutable so that the const queries can lock it too.
    mutable std::mutex mutex_;
};

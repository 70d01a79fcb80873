// The silent diagnostics and the process default.
#include "ports/PortDiagnostics.h"
#include "ports/PortServices.h"
#include <atomic>

namespace {
// Swallows every report. Trace switches read as off, so callers that ask first skip building their
// text, and ReportError answers E_FAIL because the report is lost.
class Silent : public PortDiagnostics {
public:
    void DebugOutput(std::u16string_view) override {}
    bool IsTraceEnabled(std::u16string_view, int) override { return false; }
    void LogTraceLine(std::u16string_view, int, std::u16string_view, int) override {}
    void TraceWrite(std::u16string_view, int, std::u16string_view) override {}
    plat::HRESULT ReportError(std::u16string_view, int, int, std::u16string_view) override { return plat::E_FAIL; }
    void Beep() override {}
};

// Not owned: an installed object must outlive the ports that use it. Null selects the silent one.
std::atomic<PortDiagnostics*> g_default{nullptr};
} // namespace

PortDiagnostics& SilentPortDiagnostics() {
    // Built on first use, so a port created during static initialization can already report.
    static Silent silent;
    return silent;
}

void SetDefaultPortDiagnostics(PortDiagnostics* diagnostics) { g_default.store(diagnostics); }

PortDiagnostics& DefaultPortDiagnostics() {
    PortDiagnostics* d = g_default.load();
    return d ? *d : SilentPortDiagnostics();
}

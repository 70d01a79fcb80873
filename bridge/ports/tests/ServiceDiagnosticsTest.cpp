// The program's diagnostics hand the ports' lines and reports to the bridge's own outlets.
#include "bridge/DebugZones.h"
#include "bridge/ServiceClient.h"
#include "ports/ServiceDiagnostics.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// Kept at namespace scope because the sink is a plain function with no state of its own.
std::vector<std::u16string> g_lines;
void Collect(std::u16string_view line) { g_lines.emplace_back(line); }
} // namespace

TEST(ServiceDiagnostics, DebugLinesReachTheDebugOutputAndReportsWithoutAReporterAreLost) {
    g_lines.clear();
    SetDebugSink(&Collect);
    // A source that yields no reporter: ReportError must then answer E_FAIL.
    handheld::SetErrorReporterSource([] { return static_cast<QelErrorReporter*>(nullptr); });
    ServiceDiagnostics diagnostics;
    diagnostics.DebugOutput(u"I2C Bus is in master mode\r\n");
    diagnostics.Beep();
    EXPECT_EQ(diagnostics.ReportError(u"{E0D30871-F0DB-4c3b-8141-43C9229580CA}", -939, 1, u"USBPort Close error 5"),
              plat::E_FAIL);
    EXPECT_FALSE(diagnostics.IsTraceEnabled(u"NoSuchSwitch", 4));
    diagnostics.TraceWrite(u"NoSuchSwitch", 4, u"nothing");
    // Sink and source are taken out before the assertion below, which can end the test early, so
    // they can't leak into later tests.
    SetDebugSink(nullptr);
    handheld::SetErrorReporterSource({});
    // The debug line comes first; the remaining calls together add exactly one more.
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find(u"I2C Bus is in master mode"), std::u16string::npos);
}

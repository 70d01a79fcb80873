// Trace switches backed by the logger of the measuring system.
#include "common/TraceSwitch.h"

#include "common/ServiceAccess.h"
#include "interfaces/QelLogger.h"

#include <cstdarg>

namespace {
// Gives the logger back on every path.
struct LoggerHold {
    // Each hold asks for the logger anew and owns that one reference until the end of its scope.
    QelLogger* logger = common::GetExistingLogger();
    ~LoggerHold() {
        if (logger) logger->Release();
    }
};
} // namespace

TraceSwitch::TraceSwitch(const char16_t* name, int levelBit) : m_name(name ? name : u""), m_level(levelBit) {}

bool TraceSwitch::IsEnabled() {
    // Acquire pairs with the release store below, so a thread that sees m_asked set also sees the
    // stored answer.
    if (m_asked.load(std::memory_order_acquire)) return m_enabled.load(std::memory_order_relaxed);
    LoggerHold hold;
    // Without a logger nothing is remembered, so a later call asks again. Once a logger has
    // answered, that answer stays for the life of the switch.
    if (!hold.logger) return false;
    m_enabled.store(hold.logger->IsTraceEnabled(m_name.c_str(), m_level), std::memory_order_relaxed);
    m_asked.store(true, std::memory_order_release);
    return m_enabled.load(std::memory_order_relaxed);
}

void TraceWrite(TraceSwitch& traceSwitch, const char16_t* format, ...) {
    if (!format || !traceSwitch.IsEnabled()) return;
    LoggerHold hold;
    // The logger is fetched again here and may be gone by now, even though the switch is on.
    if (!hold.logger) return;
    std::va_list args;
    va_start(args, format);
    hold.logger->Trace(format, args);
    va_end(args);
}

namespace trace {
// Switches with the same name differ only in the level bit they ask for.
TraceSwitch BinaryFile1(u"BinaryFile", 1);
TraceSwitch BinaryFile2(u"BinaryFile", 2);
TraceSwitch BinaryFile4(u"BinaryFile", 4);
TraceSwitch TriggerTest2(u"TriggerTest", 2);
TraceSwitch TriggerTest4(u"TriggerTest", 4);
TraceSwitch CameraImageTransfer2(u"CameraImageTransfer", 2);
TraceSwitch CameraImageTransfer4(u"CameraImageTransfer", 4);
} // namespace trace

// The kernel debug output stand-in: formatted lines to standard error or to an installed sink.
#include "bridge/DebugZones.h"
#include "platform/Text.h"
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Null means standard error. It is atomic, so a sink can be installed or removed while other
// threads print.
std::atomic<DebugSink> g_sink{nullptr};
std::mutex g_stderrLock;

void Emit(const std::u16string& line) {
    // Loaded once, so the pointer that is tested is the one that is called, even if SetDebugSink
    // changes it in between.
    if (DebugSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    const std::string text = plat::ToUtf8(line);
    // Keeps lines from different threads apart on standard error. A sink is called without this
    // lock and may run on several threads at once.
    std::lock_guard<std::mutex> lock(g_stderrLock);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace

void SetDebugSink(DebugSink sink) { g_sink.store(sink); }

void DebugOutput(const char16_t* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::u16string line = plat::FormatV(format, args);
    va_end(args);
    Emit(line);
}

// Bits 4 to 7 have no name here and give "Undefined", like any number out of range.
const char16_t* DebugZones::ZoneName(int bit) {
    switch (bit) {
    case 0: return u"Error";
    case 1: return u"Warning";
    case 2: return u"Info";
    case 3: return u"Init";
    case 8: return u"Function";
    case 9: return u"Timing";
    case 10: return u"State";
    case 11: return u"Read";
    default: return u"Undefined";
    }
}

void DebugZones::Print(plat::DWORD zone, const char16_t* format, ...) const {
    // Tested before formatting, so a zone that is off costs next to nothing.
    if (!IsOn(zone)) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    std::u16string line = plat::FormatV(format, args);
    va_end(args);
    Emit(line);
}

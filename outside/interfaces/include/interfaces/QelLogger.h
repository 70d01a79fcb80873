// The measuring system's logger: trace switches by name and level, and time-stamped log lines
// in the log file of the data folder.
#pragma once
#include "framework/QelObject.h"
#include <cstdarg>

inline constexpr const char16_t* kQelLoggerId = u"{E9D21F48-7C85-4720-9CC4-F11C4E9E1647}";

class QelLogger : public QelObject {
public:
    // Whether the named switch has the level bit (1, 2, 4 ...) switched on in the trace settings
    // file; unknown switches are off.
    virtual bool IsTraceEnabled(const char16_t* switchName, int level) = 0;
    // Writes one line: "[MM/DD/YYYY  hh:mm:ss:mmm]" followed by the printf-style text (platform
    // format rules: %s is a wide text).
    virtual plat::HRESULT Trace(const char16_t* format, std::va_list args) = 0;
    plat::HRESULT TraceF(const char16_t* format, ...) {
        std::va_list args;
        va_start(args, format);
        plat::HRESULT hr = Trace(format, args);
        va_end(args);
        return hr;
    }
    // A line that is already formatted (time stamp added).
    virtual plat::HRESULT LogTimedLine(const char16_t* text) = 0;
    // A separator line with a text, for marking a point in the log.
    virtual plat::HRESULT LogMarker(const char16_t* text) = 0;
    // Re-reads the trace settings file.
    virtual plat::HRESULT ReloadTraceSettings() = 0;

protected:
    ~QelLogger() = default;
};

// The logger: trace switches read from the trace settings file, and time-stamped lines appended
// to the log file of the data folder.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "interfaces/QelLogger.h"
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

class LoggerService final : public ServiceObject<QelLogger> {
public:
    // File names inside the settings and the data folder.
    static constexpr const char* kTraceFileName = "TraceSwitches.ini";
    static constexpr const char* kLogFileName = "QuelvaSystem.log";

    // Past this size the log is moved to "<name>.old" (replacing an older one) and begun anew.
    static constexpr std::uint64_t kDefaultMaxLogBytes = 8u << 20;

    explicit LoggerService(ServiceContextPtr context, std::uint64_t maxLogBytes = kDefaultMaxLogBytes);

    bool IsTraceEnabled(const char16_t* switchName, int level) override;
    plat::HRESULT Trace(const char16_t* format, std::va_list args) override;
    plat::HRESULT LogTimedLine(const char16_t* text) override;
    plat::HRESULT LogMarker(const char16_t* text) override;
    plat::HRESULT ReloadTraceSettings() override;

    // The time stamp that begins every line, for the current local time.
    static std::u16string TimeStamp();

private:
    ~LoggerService() override;
    void LoadSwitchesLocked();
    plat::HRESULT WriteLine(const std::u16string& text);

    ServiceContextPtr context_;
    std::mutex mutex_;
    bool switchesLoaded_ = false;
    std::map<std::u16string, unsigned> switches_; // lower-case name -> level bits
    bool OpenLogLocked();
    std::FILE* log_ = nullptr;
    std::uint64_t logBytes_ = 0;
    const std::uint64_t maxLogBytes_;
};

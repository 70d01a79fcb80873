// Trace switches and the log file.
#include "LoggerService.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <fstream>
#include <system_error>

// Keeps trace switches as level bits by name and appends time-stamped UTF-8 lines to a log file
// that is rolled over by size. Switches are loaded at the first query and again on a reload, while
// the log is opened by the first line written. Trace, LogTimedLine and LogMarker all go through
// WriteLine, and Trace does not consult the switches itself. The Locked methods expect the caller
// to hold mutex_, which is not recursive.
LoggerService::LoggerService(ServiceContextPtr context, std::uint64_t maxLogBytes)
    : ServiceObject(kQelLoggerId), context_(std::move(context)), maxLogBytes_(maxLogBytes) {}

LoggerService::~LoggerService() {
    if (log_) std::fclose(log_);
}

std::u16string LoggerService::TimeStamp() {
    plat::SYSTEMTIME t;
    plat::GetLocalTime(&t);
    return plat::Format(u"[%02u/%02u/%04u  %02u:%02u:%02u:%03u]", unsigned(t.wMonth), unsigned(t.wDay),
                        unsigned(t.wYear), unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond),
                        unsigned(t.wMilliseconds));
}

// Lines "Name=levels" (decimal or 0x hex); '#' and ';' begin comments; a line that does not read
// is skipped, so one typo does not switch every trace off.
void LoggerService::LoadSwitchesLocked() {
    switches_.clear();
    // Set before the file is opened, so a missing file is not tried again at each query: every
    // switch stays off until ReloadTraceSettings.
    switchesLoaded_ = true;
    std::ifstream in(context_->SettingsFolder() / kTraceFileName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::u16string text = plat::Trim(plat::FromUtf8(line));
        if (text.empty() || text[0] == u'#' || text[0] == u';') continue;
        const auto eq = text.find(u'=');
        if (eq == std::u16string::npos) continue;
        const std::u16string name = plat::ToLower(plat::Trim(text.substr(0, eq)));
        std::u16string value = plat::Trim(text.substr(eq + 1));
        int base = 10;
        if (value.size() > 2 && value[0] == u'0' && (value[1] == u'x' || value[1] == u'X')) {
            value = value.substr(2);
            base = 16;
        }
        long long bits = 0;
        if (name.empty() || !plat::ParseInt(value, bits, base) || bits < 0) continue;
        // A name given twice keeps its last value.
        switches_[name] = static_cast<unsigned>(bits);
    }
}

bool LoggerService::IsTraceEnabled(const char16_t* switchName, int level) {
    if (!switchName) return false;
    std::lock_guard lock(mutex_);
    if (!switchesLoaded_) LoadSwitchesLocked();
    auto it = switches_.find(plat::ToLower(switchName));
    // The level is a bit mask and one shared bit is enough: a switch of 5 passes levels 1 and 4
    // but not 2.
    return it != switches_.end() && (it->second & static_cast<unsigned>(level)) != 0;
}

plat::HRESULT LoggerService::ReloadTraceSettings() {
    std::lock_guard lock(mutex_);
    LoadSwitchesLocked();
    return plat::S_OK;
}

bool LoggerService::OpenLogLocked() {
    const std::filesystem::path folder = context_->LogFolder();
    const std::filesystem::path file = folder / kLogFileName;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto size = std::filesystem::file_size(file, ec);
    // A size that cannot be read, as for a log not yet created, counts as zero.
    logBytes_ = ec ? 0 : size;
    if (logBytes_ >= maxLogBytes_) {
        std::filesystem::path old = file;
        old += ".old";
        std::filesystem::rename(file, old, ec);
        // If the rename fails the count stays at the limit: lines go on into the same file, and
        // the next WriteLine closes it and tries the move again.
        if (!ec) logBytes_ = 0;
    }
    log_ = std::fopen(file.c_str(), "ab");
    return log_ != nullptr;
}

plat::HRESULT LoggerService::WriteLine(const std::u16string& text) {
    const std::string line = plat::ToUtf8(TimeStamp() + text) + "\n";
    std::lock_guard lock(mutex_);
    // Checked before writing, so a line is never split between two files and the log can pass the
    // limit by part of one line. Closing makes OpenLogLocked do the move.
    if (log_ && logBytes_ >= maxLogBytes_) {
        std::fclose(log_);
        log_ = nullptr;
    }
    if (!log_ && !OpenLogLocked()) return plat::E_FAIL;
    // Flushed line by line, so what was logged does not sit in the process's buffer if it ends
    // abruptly.
    if (std::fwrite(line.data(), 1, line.size(), log_) != line.size() || std::fflush(log_) != 0)
        return plat::E_FAIL;
    logBytes_ += line.size();
    return plat::S_OK;
}

plat::HRESULT LoggerService::Trace(const char16_t* format, std::va_list args) {
    if (!format) return plat::E_POINTER;
    return WriteLine(plat::FormatV(format, args));
}

plat::HRESULT LoggerService::LogTimedLine(const char16_t* text) {
    return WriteLine(text ? text : u"");
}

plat::HRESULT LoggerService::LogMarker(const char16_t* text) {
    return WriteLine(u"----- " + std::u16string(text ? text : u"") + u" -----");
}

// The event log as an appended text file.
#include "bridge/EventLog.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <cstdio>
#include <mutex>

namespace {

// Guards the path and also the appending, so records from different threads do not mix.
std::mutex g_lock;
std::filesystem::path g_path;

} // namespace

void SetEventLogPath(const std::filesystem::path& path) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_path = path;
}

std::filesystem::path EventLogPath() {
    std::lock_guard<std::mutex> lock(g_lock);
    // The default is worked out on each call, so setting an empty path goes back to it.
    return g_path.empty() ? plat::GetRoot(plat::Root::Data) / "eventlog.txt" : g_path;
}

bool WriteEventLogRecord(unsigned recordId, unsigned zoneMask, std::u16string_view text) {
    // Fetched before the lock is taken below: EventLogPath locks the same mutex, which is not
    // recursive.
    const std::filesystem::path path = EventLogPath();
    plat::SYSTEMTIME now;
    plat::GetLocalTime(&now);
    const std::string line = plat::FormatA("%04u-%02u-%02u %02u:%02u:%02u.%03u id=%u zone=0x%08x ", now.wYear,
                                           now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                           now.wMilliseconds, recordId, zoneMask) +
                             plat::ToUtf8(text);
    std::lock_guard<std::mutex> lock(g_lock);
    std::error_code ec;
    // An error here is not checked, as the fopen that follows then fails and reports it.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // Text that brings its own newline gets no second one.
    if (line.empty() || line.back() != '\n') {
        ok = std::fputc('\n', file) != EOF && ok;
    }
    // Closing flushes the buffer, so a write error may only show here; it comes first in the
    // condition so that the file is closed in any case.
    return std::fclose(file) == 0 && ok;
}

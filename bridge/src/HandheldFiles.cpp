// The handheld build of the registry, folder and text-file functions.
#include "bridge/HandheldFiles.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace handheld {

namespace {

// Finds and remembers the root and data folders, writes registry strings and UTF-16 text files,
// deletes empty files and reformats dates. The folder getters fill two cached strings under
// g_folderLock, and ForgetFolders empties them so that the next getter reads the registry again.
// Both text writers end in WriteText, which makes the folder first and then either appends in
// place or replaces the whole file.
std::mutex g_folderLock;
// Disengaged means not looked up yet. Once engaged, the value is returned without another registry
// read until ForgetFolders runs.
std::optional<std::u16string> g_root;
std::optional<std::u16string> g_data;

// A failed read and an empty value look the same to the callers, which then take their fallback
// folder.
std::u16string ReadMachineFolder(const char16_t* valueName) {
    std::u16string value;
    if (!ReadRegistryString(plat::HKEY_LOCAL_MACHINE, kInstallationKey, valueName, value)) {
        value.clear();
    }
    return value;
}

// Low byte first: u'A' (0x0041) becomes 41 00, and the mark becomes FF FE. Surrogate pairs need no
// special care, as each half is copied as its own unit.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text, bool byteOrderMark) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2 + 2);
    if (byteOrderMark) {
        bytes.push_back(0xFF);
        bytes.push_back(0xFE);
    }
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

// write() may take fewer bytes than asked, so the loop goes on from the first byte not yet taken.
// An interrupted call is repeated; another error returns false, and the bytes written before it
// stay in the file.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// O_APPEND puts each write at the current end of the file, and a missing file is created. The text
// goes out without a byte order mark, which belongs only at the start of a file.
bool AppendText(const std::filesystem::path& native, std::u16string_view text, bool flush) {
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, Utf16Bytes(text, false));
    if (flush) {
        // fsync stands before "&& ok" so that it runs even after a failed write, while the earlier
        // failure still decides the result.
        ok = ::fsync(fd) == 0 && ok;
    }
    // close must come first in the expression: the descriptor is then released in every case, and
    // an error reported by close also counts as failure.
    return ::close(fd) == 0 && ok;
}

// Two flags matter to one branch each: flush to appending, byteOrderMark to replacing.
bool WriteText(std::u16string_view file, std::u16string_view text, bool append, bool byteOrderMark, bool flush) {
    std::u16string folder;
    std::u16string name;
    SplitPath(file, folder, name);
    if (!CreateFolderPath(folder)) {
        return false;
    }
    const std::filesystem::path native = plat::NativePath(file);
    std::error_code ec;
    // The error_code form does not throw. A path that does not exist yet gives false here, so a
    // new file goes on to be written.
    if (std::filesystem::is_directory(native, ec)) {
        return false;
    }
    if (append) {
        return AppendText(native, text, flush);
    }
    const std::vector<std::uint8_t> bytes = Utf16Bytes(text, byteOrderMark);
    return plat::WriteFileAtomic(native, bytes.data(), bytes.size());
}

bool IsCalendarDate(long year, long month, long day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    // Century years are leap only when divisible by 400: 29 February passes for 2000 but fails for
    // 1900.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + ((month == 2 && leap) ? 1 : 0);
}

// Signs below zero, empty text and values above 99999 are refused, and out is left untouched then.
// The limit also lets the caller narrow the number to int.
bool ParseNumber(std::u16string_view text, long& out) {
    long long value = 0;
    if (text.empty() || !plat::ParseInt(text, value) || value < 0 || value > 99999) {
        return false;
    }
    out = static_cast<long>(value);
    return true;
}

// Expects month/day/year, optionally followed by a blank and more text. With "%Y-%m-%d", "3/5/2024
// 10:30" becomes "2024-03-05 10:30". Text that does not hold a valid date in this form comes back
// unchanged.
std::u16string ReformatDate(std::u16string_view text, std::u16string_view format) {
    const std::size_t first = text.find(u'/');
    if (first == std::u16string_view::npos) {
        return std::u16string(text);
    }
    const std::size_t second = text.find(u'/', first + 1);
    if (second == std::u16string_view::npos) {
        return std::u16string(text);
    }
    const std::size_t blank = text.find(u' ', second + 1);
    const std::u16string_view yearText =
        text.substr(second + 1, blank == std::u16string_view::npos ? std::u16string_view::npos : blank - second - 1);
    long month = 0;
    long day = 0;
    long year = 0;
    if (!ParseNumber(text.substr(0, first), month) || !ParseNumber(text.substr(first + 1, second - first - 1), day) ||
        !ParseNumber(yearText, year) || !IsCalendarDate(year, month, day)) {
        return std::u16string(text);
    }
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = static_cast<int>(year - 1900);
    tm.tm_mon = static_cast<int>(month - 1);
    tm.tm_mday = static_cast<int>(day);
    tm.tm_isdst = -1;
    // mktime may adjust the fields it is given, so it works on a copy. Only the weekday and day of
    // the year are taken back, leaving the parsed date as it was.
    std::tm normal = tm;
    std::mktime(&normal);
    tm.tm_wday = normal.tm_wday;
    tm.tm_yday = normal.tm_yday;
    const std::string narrowFormat = plat::ToUtf8(format);
    char buffer[256];
    // strftime returns 0 when the result does not fit the buffer, whose contents are then
    // unspecified. Taking exactly n characters gives an empty date part in that case.
    const std::size_t n = narrowFormat.empty() ? 0 : std::strftime(buffer, sizeof buffer, narrowFormat.c_str(), &tm);
    std::u16string result = plat::FromUtf8(std::string_view(buffer, n));
    // The blank itself is part of the tail, so the separator before a time of day is kept.
    if (blank != std::u16string_view::npos) {
        result += text.substr(blank);
    }
    return result;
}

} // namespace

bool WriteRegistryString(plat::HKEY root, const char16_t* subKey, const char16_t* valueName,
                         std::u16string_view text, bool flush) {
    plat::HKEY key = nullptr;
    if (plat::RegCreateKeyEx(root, subKey, &key) != plat::ERROR_SUCCESS) {
        return false;
    }
    std::u16string terminated(text);
    // REG_SZ data is stored with its terminator, and the size is in bytes: "abc" is passed as 4
    // units, 8 bytes.
    terminated.push_back(u'\0');
    const plat::LONG written =
        plat::RegSetValueEx(key, valueName, plat::REG_SZ, reinterpret_cast<const plat::BYTE*>(terminated.data()),
                            static_cast<plat::DWORD>(terminated.size() * sizeof(char16_t)));
    plat::RegCloseKey(key);
    // The flush comes after the key is closed and does not affect the result, which reports the
    // setting of the value alone.
    if (flush) {
        plat::RegFlushKey(root);
    }
    return written == plat::ERROR_SUCCESS;
}

// Returns a copy made under the lock, so a later ForgetFolders does not disturb a string already
// handed out. Without a registry value the module's own folder is the root.
std::u16string LoadRootDirectory() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_root) {
        std::u16string root = ReadMachineFolder(u"RootDirectory");
        g_root = root.empty() ? GetModuleDirectory() : root;
    }
    return *g_root;
}

std::u16string GetRootDirectory() { return LoadRootDirectory(); }

std::u16string GetRootDirectoryWithSlash() { return LoadRootDirectory() + u"\\"; }

std::u16string GetDataDirectory() {
    // This call takes g_folderLock itself. The mutex is not recursive, so the root must be fetched
    // before the lock below is taken.
    const std::u16string root = LoadRootDirectory();
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_data) {
        // RootDirectory is read again further down because the cached root does not tell whether
        // it came from the registry or from the module folder.
        std::u16string data = ReadMachineFolder(u"DataDirectory");
        // With no folder named at all, data (the camera's pictures among them) goes to the data
        // folder, never among the programs.
        if (data.empty())
            data = ReadMachineFolder(u"RootDirectory").empty() ? plat::ToU16(plat::GetRoot(plat::Root::Data)) : root;
        g_data = data;
    }
    return *g_data;
}

void ForgetFolders() {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_root.reset();
    g_data.reset();
}

bool WriteTextFile(std::u16string_view file, std::u16string_view text, bool append) {
    return WriteText(file, text, append, true, false);
}

bool WriteTextFileRaw(std::u16string_view file, std::u16string_view text, bool append) {
    return WriteText(file, text, append, false, true);
}

// A maximum of zero or less means 12. Folders and files with content are passed over and do not
// use up the maximum.
int DeleteEmptyFiles(std::u16string_view folder, std::u16string_view pattern, int maximum) {
    if (maximum <= 0) {
        maximum = 12;
    }
    std::u16string base(folder);
    // The pattern and the found names are joined directly to base, so it has to end in a
    // separator.
    if (base.empty() || (base.back() != u'\\' && base.back() != u'/')) {
        // A Linux path keeps its own separator; a handheld path gets a backslash.
        base += (!base.empty() && base.front() == u'/') ? u'/' : u'\\';
    }
    int count = 0;
    plat::FindData data;
    plat::HFIND find = plat::FindFirstFile(base + std::u16string(pattern), &data);
    if (find == nullptr) {
        return 0;
    }
    // FindFirstFile has already filled data with the first match, hence the test at the end. The
    // count is checked first, so no further match is fetched once the maximum is reached.
    do {
        if ((data.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) == 0 && data.size == 0) {
            plat::DeleteFile(base + data.name);
            ++count;
        }
    } while (count < maximum && plat::FindNextFile(find, &data));
    plat::FindClose(find);
    return count;
}

// The caller owns the string stored in *result and frees it with SysFreeString. The old value of
// *result is overwritten without being freed.
void FormatDateText(std::u16string_view text, std::u16string_view format, plat::BSTR* result) {
    const std::u16string formatted = ReformatDate(text, format);
    plat::BSTR out = plat::SysAllocStringLen(formatted.data(), static_cast<std::uint32_t>(formatted.size()));
    // Thrown before *result is written, so the caller's pointer keeps its old value.
    if (out == nullptr) {
        throw std::bad_alloc();
    }
    if (result != nullptr) {
        *result = out;
    } else {
        // With nowhere to store it, the new string has no owner and is released here.
        plat::SysFreeString(out);
    }
}

} // namespace handheld

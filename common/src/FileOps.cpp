// Path texts and file and folder operations over the platform's file calls.
#include "common/FileOps.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ListFiles and ListSubfolders leave out entries with this bit; the counting and single-file
// searches do not look at it.
constexpr plat::DWORD kAttributeSystem = 0x04;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool EndsWithSeparator(std::u16string_view path) { return !path.empty() && IsSeparator(path.back()); }

std::size_t LastSeparator(std::u16string_view path) {
    // The index is tested before it is lowered, so an unsigned counter can run down to 0 and stop
    // there.
    for (std::size_t i = path.size(); i-- > 0;)
        if (IsSeparator(path[i])) return i;
    return std::u16string_view::npos;
}

// Leaves an existing separator alone, so names can be appended without doubling it. An empty path
// becomes a lone backslash, which is why callers such as DeleteFolderTree test for empty first.
std::u16string WithSeparator(std::u16string_view path) {
    std::u16string out(path);
    if (!EndsWithSeparator(out)) out += u'\\';
    return out;
}

fs::path Native(std::u16string_view path) { return plat::NativePath(common::PlatformPathText(path)); }

// Every entry of a search (without "." and ".."), read before the caller changes the folder.
std::vector<plat::FindData> FindAll(std::u16string_view pattern) {
    std::vector<plat::FindData> entries;
    plat::FindData data;
    plat::HFIND find = plat::FindFirstFile(common::PlatformPathText(pattern), &data);
    // A failed search and one without matches both give an empty list.
    if (!find) return entries;
    do {
        if (data.name != u"." && data.name != u"..") entries.push_back(data);
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    return entries;
}

bool IsFolderEntry(const plat::FindData& entry) { return (entry.attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Guards g_sink, which can be replaced on one thread while another shows a message.
std::mutex g_sinkLock;
common::MessageSink g_sink;

} // namespace

namespace common {

// Only a path that starts with a slash has its backslashes turned round: "/data\a" becomes
// "/data/a", while a drive path such as "C:\a" passes unchanged.
std::u16string PlatformPathText(std::u16string_view path) {
    std::u16string out(path);
    if (!out.empty() && out.front() == u'/')
        for (char16_t& c : out)
            if (c == u'\\') c = u'/';
    return out;
}

void SetMessageSink(MessageSink sink) {
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

void ShowUserMessage(const std::u16string& text) {
    // The sink is copied under the lock and called after the lock is released. A sink that calls
    // SetMessageSink or shows another message would otherwise block on the same mutex.
    MessageSink sink;
    {
        std::lock_guard lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink) sink(text);
    else std::fprintf(stderr, "%s\n", plat::ToUtf8(text).c_str());
}

} // namespace common

// The folder keeps its trailing separator: "C:\a\b.txt" gives "C:\a\" and "b.txt". Without a
// separator everything is the name. The path must not be a view into either output, because both
// are cleared before it is read.
void SplitPath(std::u16string_view path, std::u16string& folder, std::u16string& name) {
    folder.clear();
    name.clear();
    std::size_t at = LastSeparator(path);
    if (at == std::u16string_view::npos) {
        name = path;
        return;
    }
    folder = path.substr(0, at + 1);
    name = path.substr(at + 1);
}

std::u16string RemoveExtension(std::u16string_view path, std::u16string* extension) {
    std::size_t dot = path.rfind(u'.');
    std::size_t separator = LastSeparator(path);
    // A text whose only dot is its first character, such as ".profile", counts as a name without
    // extension. On the early returns the caller's extension text is left as it was.
    if (dot == std::u16string_view::npos || dot == 0) return std::u16string(path);
    if (separator != std::u16string_view::npos && dot < separator) return std::u16string(path);  // a folder's dot
    if (extension) *extension = path.substr(dot);
    return std::u16string(path.substr(0, dot));
}

std::u16string GetParentFolder(std::u16string_view path) {
    if (path.empty()) return {};
    // Ending the path with a separator first makes "C:\a\b" and "C:\a\b\" alike: the last
    // separator is at 6, the one before it at 4, and the result is "C:\a\".
    std::u16string p = WithSeparator(path);
    std::size_t last = LastSeparator(p);
    std::size_t previous = last == 0 ? std::u16string::npos : LastSeparator(std::u16string_view(p).substr(0, last));
    if (previous == std::u16string::npos) return u"\\";
    return p.substr(0, previous + 1);
}

std::u16string GetLastFolderName(std::u16string_view path) {
    std::u16string p(path);
    // A path without any dot is taken as a folder and closed with a separator; one with a dot is
    // taken to end in a file name. So "C:\a\b" gives "b", while "C:\a\f.txt" gives "a".
    if (p.find(u'.') == std::u16string::npos && !EndsWithSeparator(p)) p += u'\\';
    std::size_t last = LastSeparator(p);
    if (last == std::u16string::npos) return {};
    std::size_t previous = last == 0 ? std::u16string::npos : LastSeparator(std::u16string_view(p).substr(0, last));
    if (previous == std::u16string::npos) return last > 1 ? p.substr(1, last - 1) : std::u16string();
    return p.substr(previous + 1, last - previous - 1);
}

// Looks only for forbidden characters; an empty name passes, and a path fails because of its
// separators.
bool IsValidFileName(std::u16string_view name) {
    return name.find_first_of(u"\\/:*?\"<>|") == std::u16string_view::npos;
}

bool DoesPathExist(std::u16string_view path) {
    return !path.empty() && plat::GetFileAttributes(common::PlatformPathText(path)) != plat::INVALID_FILE_ATTRIBUTES;
}

// Also true for a folder; FolderExists tells the two apart.
bool FileExists(std::u16string_view path) { return DoesPathExist(path); }

bool FolderExists(std::u16string_view path) {
    if (path.empty()) return false;
    // With an error code the call does not throw, and a path that cannot be examined simply counts
    // as no folder.
    std::error_code ec;
    return fs::is_directory(Native(WithSeparator(path)), ec);
}

// False also covers a file that cannot be opened and anything but a regular file, so it does not
// mean that there is content.
bool IsFileEmpty(std::u16string_view path) {
    if (path.empty()) return false;
    int fd = ::open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Asking the open descriptor, not the path again, makes the type and the size describe the
    // same file.
    bool empty = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
    ::close(fd);
    return empty;
}

// Walks the path one separator at a time and makes each missing level. The separator added at the
// end lets the loop handle the last folder too: "/a/b" is tried as "/a", then "/a/b".
bool CreateFolderPath(std::u16string_view path) {
    if (path.empty()) return false;
    std::u16string p = WithSeparator(path);
    std::size_t i = 0;
    while (i < p.size() && IsSeparator(p[i])) ++i;  // a network or machine root stays as it is
    for (; i < p.size(); ++i) {
        if (!IsSeparator(p[i])) continue;
        std::u16string part = p.substr(0, i);
        if (part.back() == u':') part += u'\\';  // a drive: its root, not a relative name
        std::error_code ec;
        fs::path native = Native(part);
        fs::file_status status = fs::status(native, ec);
        if (!fs::exists(status)) {
            fs::create_directories(native, ec);  // failures show in the final test
        } else if (!fs::is_directory(status)) {
            return false;
        }
    }
    return FolderExists(p);
}

namespace {
// Empties the folder, depth first, and then removes it. The count covers files and links it set
// out to delete, not folders, and the result speaks only for the removal of this folder itself.
bool DeleteTree(const std::u16string& folder, int* count) {
    std::u16string base = WithSeparator(folder);
    for (const plat::FindData& entry : FindAll(base + u"*.*")) {
        std::u16string full = base + entry.name;
        std::error_code ec;
        fs::path native = Native(full);
        // Tested before the folder case, because a link to a folder may look like one, and
        // entering it would delete files outside the tree.
        bool link = fs::is_symlink(fs::symlink_status(native, ec)) ||
                    (entry.attributes & plat::FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (link) {
            fs::remove(native, ec);  // the link only, never what it points at
            if (count) ++*count;
        } else if (IsFolderEntry(entry)) {
            if (!entry.name.empty() && entry.name.front() != u'.') DeleteTree(full, count);
        } else {
            // Attributes are reset first so that a read-only mark does not hold up the deletion.
            plat::SetFileAttributes(common::PlatformPathText(full), plat::FILE_ATTRIBUTE_NORMAL);
            plat::DeleteFile(common::PlatformPathText(full));
            if (count) ++*count;
        }
    }
    // The folder is removed by its name without trailing separators; one character is kept so that
    // a root does not turn into an empty text.
    std::u16string self = base;
    while (self.size() > 1 && EndsWithSeparator(self)) self.pop_back();
    return plat::RemoveDirectory(common::PlatformPathText(self));
}
} // namespace

bool DeleteFolderTree(std::u16string_view folder, int* count) {
    // An empty name would become a lone separator in DeleteTree, and so the root.
    if (folder.empty()) return false;
    return DeleteTree(std::u16string(folder), count);
}

int CountFilesInFolder(std::u16string_view folder, bool countAll, bool stopAtFirst, std::u16string_view pattern) {
    std::u16string base = WithSeparator(folder);
    std::u16string search = base + std::u16string(pattern.empty() ? u"*.*" : pattern);
    int count = 0;
    for (const plat::FindData& entry : FindAll(search)) {
        if (IsFolderEntry(entry)) continue;
        // Entries carry only a name, so the folder is put back in front before the size is looked
        // up. Each such test opens the file; countAll avoids that.
        if (!countAll && IsFileEmpty(base + entry.name)) continue;
        ++count;
        // With stopAtFirst the result is 0 or 1, a test for whether there is any match.
        if (stopAtFirst) break;
    }
    return count;
}

std::vector<std::u16string> ListFiles(std::u16string_view pattern) {
    std::vector<std::u16string> names;
    for (const plat::FindData& entry : FindAll(pattern))
        if (!IsFolderEntry(entry) && !(entry.attributes & kAttributeSystem)) names.push_back(entry.name);
    return names;
}

std::vector<std::u16string> ListSubfolders(std::u16string_view folder) {
    std::vector<std::u16string> names;
    // The star is joined straight on, so the folder must end with a separator: "C:\data" would
    // search "C:\" for names that begin with "data".
    for (const plat::FindData& entry : FindAll(std::u16string(folder) + u"*"))
        if (IsFolderEntry(entry) && !(entry.attributes & kAttributeSystem)) names.push_back(entry.name);
    return names;
}

std::u16string FindSingleFile(std::u16string_view pattern) {
    std::vector<std::u16string> names;
    for (const plat::FindData& entry : FindAll(pattern))
        if (!IsFolderEntry(entry)) names.push_back(entry.name);
    if (names.empty()) return {};
    // Several matches are reported to the user, yet the first in search order is still returned.
    if (names.size() > 1)
        common::ShowUserMessage(u"Duplicate RegionsTable or CalProcLib files found. Please fix and restart the software.");
    return names.front();
}

bool HasMultipleMatchingFiles(std::u16string_view pattern) {
    int matches = 0;
    // The counter rises only for files, and the search ends at the second one.
    for (const plat::FindData& entry : FindAll(pattern))
        if (!IsFolderEntry(entry) && ++matches > 1) return true;
    return false;
}

// Makes the folder if needed, converts the text to the ANSI code page and replaces the file in one
// step. Appending is done by reading the old bytes and writing them back with the new ones behind.
bool WriteTextFile(std::u16string_view path, std::u16string_view text, bool append, bool* noEquivalent) {
    std::u16string folder, name;
    SplitPath(path, folder, name);
    // A bare file name has an empty folder, which CreateFolderPath refuses, so the path must name
    // a folder.
    if (!CreateFolderPath(folder)) return false;
    if (name.empty() || FolderExists(path)) return false;
    fs::path native = Native(path);
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    // If the old content cannot be read the write is given up; going on would replace it with the
    // new text alone.
    if (append && fs::exists(native, ec) && !plat::ReadFileAll(native, bytes)) return false;
    bool defaultUsed = false;
    std::string converted = plat::ToAnsi(text, &defaultUsed);
    // Tells the caller that some character had no equivalent in the code page. The text is written
    // all the same, and the flag is not set when an earlier step returns.
    if (noEquivalent) *noEquivalent = defaultUsed;
    bytes.insert(bytes.end(), converted.begin(), converted.end());
    return plat::WriteFileAtomic(native, bytes.data(), bytes.size());
}

bool AlwaysTrue(bool) { return true; }

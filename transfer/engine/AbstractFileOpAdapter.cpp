// The walker and the helpers that both sides of a transfer share.
#include "transfer/AbstractFileOpAdapter.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <ctime>

namespace transfer {
namespace {

// Lists one folder level for either side of a transfer and prepares the names and folders that
// side needs. Walk pulls entries from a Finder, drops those that are not to be transferred and
// passes the rest through DispatchEntry to the client, whose nonzero answer ends the walk.
// Subfolders are not entered here: a client that wants their contents starts another enumeration
// from its callback. CreateFolderPath and MakeUniqueName rest on the side's own GetFileAttributes.
constexpr DWORD kErrorFileNotFound = 2;
constexpr DWORD kErrorPathNotFound = 3;
constexpr DWORD kErrorNoMoreFiles = 18;

bool IsEmptyListing(DWORD error) {
    return error == kErrorFileNotFound || error == kErrorPathNotFound || error == kErrorNoMoreFiles;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

} // namespace

// Drops the name's leading backslashes and adds one after the folder if it lacks it, so \a and \b
// give \a\b. A result of kMaxPath characters or more is refused and leaves out as it was.
bool JoinPath(const std::u16string& folder, const std::u16string& name, std::u16string& out) {
    std::u16string result = folder;
    std::size_t start = 0;
    while (start < name.size() && name[start] == u'\\') ++start;
    if (!result.empty() && result.back() != u'\\' && start < name.size()) result += u'\\';
    result.append(name, start, std::u16string::npos);
    if (result.size() >= kMaxPath) return false;
    out = std::move(result);
    return true;
}

bool PathMatchSpec(std::u16string_view path, std::u16string_view pattern) { return plat::WildcardMatchPlain(pattern, path); }

// The name has to stay a single path component: with a separator in it, the joined path would lead
// into another folder.
bool IsTransferableName(std::u16string_view name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F || IsSeparator(c)) return false;
    }
    return true;
}

int AbstractFileOpAdapter::DispatchEntry(const std::u16string& path, const std::u16string& name, bool isFolder,
                                         AbstractEnumerationClient* client, DWORD flags) {
    if (!client) return 0;
    if (isFolder) return (flags & kReportFolders) ? client->OnDirectory(path, name) : 0;
    return (flags & kReportFiles) ? client->OnFile(path, name) : 0;
}

int AbstractFileOpAdapter::Walk(const std::u16string& folder, const std::u16string& pattern,
                                AbstractEnumerationClient* client, DWORD flags, Finder& finder) {
    std::u16string search;
    if (!JoinPath(folder, pattern, search)) return kEnumeratePathTooLong;
    Entry entry;
    DWORD error = 0;
    // A missing folder counts as an empty one, so a merge succeeds when there is no old
    // destination yet.
    if (!finder.First(search, entry, &error)) return IsEmptyListing(error) ? 0 : kEnumerateListingFailed;
    for (;;) {
        const bool skipped = entry.name.empty() || entry.name[0] == u'.' ||
                             (entry.attributes & kAttributeReparsePoint) || !IsTransferableName(entry.name);
        if (!skipped) {
            std::u16string path;
            if (!JoinPath(folder, entry.name, path)) return kEnumeratePathTooLong;
            const int answer =
                DispatchEntry(path, entry.name, (entry.attributes & kAttributeDirectory) != 0, client, flags);
            if (answer != 0) return answer;
        }
        error = 0;
        if (!finder.Next(entry, &error)) return error == kErrorNoMoreFiles ? 0 : kEnumerateListingFailed;
    }
}

// Base D_Stage on 5 March 2024 at 07:08:09 gives D_Stage_20240305_070809; if that is taken, a 1 is
// appended, then a 2 in its place. The name is not reserved, and a failed attribute query counts
// as free.
std::u16string AbstractFileOpAdapter::MakeUniqueName(const std::u16string& base) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "_%Y%m%d_%H%M%S", &local);
    const std::u16string candidate = base + plat::FromUtf8(stamp);
    std::u16string name = candidate;
    for (unsigned n = 1; GetFileAttributes(name) != kInvalidFileAttributes; ++n)
        name = candidate + plat::FromUtf8(std::to_string(n));
    return name;
}

// Makes the missing folders from the top down: for \a\b it tests \a, then \a\b. The result of
// CreateDirectory is not looked at, because the attribute query after the loop decides whether the
// whole path is there.
bool AbstractFileOpAdapter::CreateFolderPath(const std::u16string& path) {
    if (path.empty()) return false;
    std::u16string s = path;
    if (!IsSeparator(s.back())) s += u'\\';
    std::u16string prefix;
    std::size_t i = 0;
    while (i < s.size() && IsSeparator(s[i])) prefix += s[i++];
    for (; i < s.size(); ++i) {
        if (IsSeparator(s[i])) {
            const DWORD attributes = GetFileAttributes(prefix);
            if (attributes == kInvalidFileAttributes) {
                CreateDirectory(prefix, nullptr);
            } else if (!(attributes & kAttributeDirectory)) {
                return false;
            }
        }
        prefix += s[i];
    }
    const DWORD attributes = GetFileAttributes(prefix);
    return attributes != kInvalidFileAttributes && (attributes & kAttributeDirectory);
}

} // namespace transfer

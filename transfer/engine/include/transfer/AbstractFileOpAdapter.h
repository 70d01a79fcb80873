// One interface for the file operations of either side of a transfer (the PC or the handheld),
// in the shape of the Win32 file calls, with a folder walker and helpers built on top of them.
#pragma once
#include "rapi/Rapi.h"
#include "transfer/AbstractEnumerationClient.h"
#include <string>

namespace transfer {

using rapi::DWORD;
using FileHandle = void*;
inline FileHandle const kInvalidHandle = rapi::INVALID_HANDLE_VALUE;
inline bool IsValidHandle(FileHandle handle) { return handle != nullptr && handle != kInvalidHandle; }

constexpr DWORD kInvalidFileAttributes = rapi::INVALID_FILE_ATTRIBUTES;
constexpr DWORD kAttributeDirectory = 0x10;
constexpr DWORD kAttributeReparsePoint = 0x400;  // a symbolic link: never followed

// Paths hold at most this many UTF-16 units, the terminator included.
constexpr std::size_t kMaxPath = 260;

enum EnumerateFlags : DWORD { kReportFolders = 1, kReportFiles = 2, kReportBoth = 3 };
// Answers of Enumerate besides the client's own: a path that would not fit, a listing that failed
// for another reason than a missing or empty folder.
constexpr int kEnumeratePathTooLong = 111;
constexpr int kEnumerateListingFailed = 114;

// Joins a folder and a name with one backslash between them; false when the result is too long.
bool JoinPath(const std::u16string& folder, const std::u16string& name, std::u16string& out);
// Windows wildcard match ('*' any run, backslashes included; '?' one character), ignoring case.
bool PathMatchSpec(std::u16string_view path, std::u16string_view pattern);
// Whether a name read from a listing may take part in a transfer: no separator, no control
// character, not "." or "..".
bool IsTransferableName(std::u16string_view name);

class AbstractFileOpAdapter {
public:
    virtual ~AbstractFileOpAdapter() = default;

    virtual DWORD GetFileAttributes(const std::u16string& path) = 0;
    virtual DWORD GetFileSize(FileHandle handle, DWORD* high) = 0;
    virtual FileHandle CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security,
                                  DWORD disposition, DWORD flags, FileHandle templateFile) = 0;
    // For a file opened for writing, its data reaches the disk at the latest at FlushWritten.
    virtual bool CloseHandle(FileHandle handle) = 0;
    virtual bool ReadFile(FileHandle handle, void* buffer, DWORD size, DWORD* read, void* overlapped) = 0;
    virtual bool WriteFile(FileHandle handle, const void* buffer, DWORD size, DWORD* written, void* overlapped) = 0;
    virtual int Enumerate(const std::u16string& folder, const std::u16string& pattern,
                          AbstractEnumerationClient* client, DWORD flags) = 0;
    virtual bool CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) = 0;
    // Never replaces an existing target; also renames folders.
    virtual bool MoveFile(const std::u16string& from, const std::u16string& to) = 0;
    virtual bool DeleteFile(const std::u16string& path) = 0;
    virtual bool RemoveDirectory(const std::u16string& path) = 0;
    virtual bool CreateDirectory(const std::u16string& path, void* security) = 0;
    // Brings every file written (closed or copied) since the last call to the disk; false when
    // some may not have reached it. A side whose closes are durable has nothing left to do.
    virtual bool FlushWritten() { return true; }
    // The system error code of this side's last failed call on the calling thread (0: unknown).
    virtual DWORD LastError() { return 0; }

    // Closes a handle through its adapter when it goes out of scope.
    class FileHandleGuard {
    public:
        FileHandleGuard(AbstractFileOpAdapter* adapter, FileHandle handle) : adapter_(adapter), handle_(handle) {}
        ~FileHandleGuard() { Close(); }
        FileHandleGuard(const FileHandleGuard&) = delete;
        FileHandleGuard& operator=(const FileHandleGuard&) = delete;
        FileHandle Get() const { return handle_; }
        // Closes now; the answer is the close's.
        bool Close() {
            if (!IsValidHandle(handle_)) return true;
            const FileHandle handle = handle_;
            handle_ = kInvalidHandle;
            return adapter_->CloseHandle(handle);
        }

    private:
        AbstractFileOpAdapter* adapter_;
        FileHandle handle_;
    };

    bool Exists(const std::u16string& path) { return GetFileAttributes(path) != kInvalidFileAttributes; }
    int DispatchEntry(const std::u16string& path, const std::u16string& name, bool isFolder,
                      AbstractEnumerationClient* client, DWORD flags);
    // base + "_YYYYMMDD_HHMMSS", followed by 1, 2, ... while that name is taken on this side.
    std::u16string MakeUniqueName(const std::u16string& base);
    // Creates every missing folder of the path; true when the whole path is a folder at the end.
    bool CreateFolderPath(const std::u16string& path);

    struct Entry {
        std::u16string name;
        DWORD attributes = 0;
    };
    // One side's find calls; the destructor releases the search.
    class Finder {
    public:
        virtual ~Finder() = default;
        // False when nothing was found; *error says whether that was an empty or missing folder.
        virtual bool First(const std::u16string& search, Entry& entry, DWORD* error) = 0;
        virtual bool Next(Entry& entry, DWORD* error) = 0;
    };
protected:
    // The walk both sides share: dot-names, links and names that cannot be transferred are skipped.
    int Walk(const std::u16string& folder, const std::u16string& pattern, AbstractEnumerationClient* client,
             DWORD flags, Finder& finder);
};

} // namespace transfer

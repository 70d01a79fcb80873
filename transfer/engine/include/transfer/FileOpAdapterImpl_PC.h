// File operations on the PC's own file system. Paths that start with '/' are this machine's
// paths, with backslashes taken as separators; other Windows-style paths go through the
// platform's path mapping. Links are never followed.
#pragma once
#include "transfer/AbstractFileOpAdapter.h"
#include <filesystem>
#include <map>
#include <sys/types.h>

namespace transfer {

class CFileOpAdapterImpl_PC : public AbstractFileOpAdapter {
public:
    CFileOpAdapterImpl_PC() = default;
    CFileOpAdapterImpl_PC(const CFileOpAdapterImpl_PC&) = delete;
    CFileOpAdapterImpl_PC& operator=(const CFileOpAdapterImpl_PC&) = delete;
    ~CFileOpAdapterImpl_PC() override;
    static std::filesystem::path Native(const std::u16string& path);

    DWORD GetFileAttributes(const std::u16string& path) override;
    DWORD GetFileSize(FileHandle handle, DWORD* high) override;
    FileHandle CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD flags, FileHandle templateFile) override;
    bool CloseHandle(FileHandle handle) override;
    bool ReadFile(FileHandle handle, void* buffer, DWORD size, DWORD* read, void* overlapped) override;
    bool WriteFile(FileHandle handle, const void* buffer, DWORD size, DWORD* written, void* overlapped) override;
    int Enumerate(const std::u16string& folder, const std::u16string& pattern, AbstractEnumerationClient* client,
                  DWORD flags) override;
    bool CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) override;
    bool MoveFile(const std::u16string& from, const std::u16string& to) override;
    bool DeleteFile(const std::u16string& path) override;
    bool RemoveDirectory(const std::u16string& path) override;
    bool CreateDirectory(const std::u16string& path, void* security) override;
    // One flush of each file system written to (syncfs), instead of one per file.
    bool FlushWritten() override;
    DWORD LastError() override;

private:
    void NoteWritten(int fd);
    std::map<dev_t, int> dirty_;  // file system -> an open file on it
    bool unflushed_ = false;
};

} // namespace transfer

// File operations on the connected handheld, through the remote API.
#pragma once
#include "transfer/AbstractFileOpAdapter.h"
#include "transfer/RemoteApiLibrary.h"

namespace transfer {

// Gives the engine the handheld's file system behind the same interface as the PC's, so a run in
// either direction can swap the two sides. AdapterTest holds both adapters to the same results.
class CFileOpAdapterImpl_CE : public AbstractFileOpAdapter {
public:
    // The library is not owned; it must outlive the adapter.
    explicit CFileOpAdapterImpl_CE(RemoteApiLibrary* library);

    DWORD GetFileAttributes(const std::u16string& path) override;
    DWORD GetFileSize(FileHandle handle, DWORD* high) override;
    FileHandle CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD flags, FileHandle templateFile) override;
    bool CloseHandle(FileHandle handle) override;
    bool ReadFile(FileHandle handle, void* buffer, DWORD size, DWORD* read, void* overlapped) override;
    bool WriteFile(FileHandle handle, const void* buffer, DWORD size, DWORD* written, void* overlapped) override;
    // A missing folder is expected to list as empty with 0, and a client's nonzero answer to end
    // the walk and come back as the result.
    int Enumerate(const std::u16string& folder, const std::u16string& pattern, AbstractEnumerationClient* client,
                  DWORD flags) override;
    bool CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) override;
    bool MoveFile(const std::u16string& from, const std::u16string& to) override;
    bool DeleteFile(const std::u16string& path) override;
    bool RemoveDirectory(const std::u16string& path) override;
    bool CreateDirectory(const std::u16string& path, void* security) override;
    DWORD LastError() override;

private:
    // CTransferEngine declares its library before this adapter, so the library is destroyed after
    // it; keep that order.
    RemoteApiLibrary* library_;
};

} // namespace transfer

// File operations on the connected handheld, through the remote API.
#include "transfer/FileOpAdapterImpl_CE.h"

namespace transfer {
namespace {

// Carries out the handheld's file operations by handing each one to the RemoteApiLibrary and
// turning its BOOL answers into bool. Enumerate puts a CeFinder on the stack and lets the shared
// Walk drive it: First opens the remote search, Next continues it and the destructor closes it,
// however the walk ended. Adapter and finder borrow the library pointer, so the library must
// outlive both. The reason for a failure is held by the remote API, so LastError has to be asked
// before another remote call replaces it.
class CeFinder : public AbstractFileOpAdapter::Finder {
public:
    using Entry = AbstractFileOpAdapter::Entry;
    explicit CeFinder(RemoteApiLibrary* library) : library_(library) {}
    ~CeFinder() override {
        // The handle is not valid when First failed or was not called; there is nothing to close
        // then.
        if (IsValidHandle(find_)) library_->CeFindClose(find_);
    }
    bool First(const std::u16string& search, Entry& entry, DWORD* error) override {
        rapi::CE_FIND_DATA data{};
        find_ = library_->CeFindFirstFile(search.c_str(), &data);
        if (!IsValidHandle(find_)) {
            *error = library_->CeGetLastError();
            return false;
        }
        Take(data, entry);
        return true;
    }
    bool Next(Entry& entry, DWORD* error) override {
        rapi::CE_FIND_DATA data{};
        if (!library_->CeFindNextFile(find_, &data)) {
            *error = library_->CeGetLastError();
            return false;
        }
        Take(data, entry);
        return true;
    }

private:
    // Stops at the terminator or after MAX_PATH characters, so a name that fills the whole array
    // is not read past its end.
    static void Take(const rapi::CE_FIND_DATA& data, Entry& entry) {
        std::size_t length = 0;
        while (length < rapi::MAX_PATH && data.cFileName[length]) ++length;
        entry.name.assign(data.cFileName, length);
        entry.attributes = data.dwFileAttributes;
    }
    RemoteApiLibrary* library_;
    rapi::HANDLE find_ = nullptr;
};

} // namespace

CFileOpAdapterImpl_CE::CFileOpAdapterImpl_CE(RemoteApiLibrary* library) : library_(library) {
    // Bound at once: the find-handle release must be at hand on every way out of a walk.
    library_->Bind(RapiFunction::CeCloseHandle);
    library_->Bind(RapiFunction::CeFindClose);
}

DWORD CFileOpAdapterImpl_CE::GetFileAttributes(const std::u16string& path) {
    return library_->CeGetFileAttributes(path.c_str());
}

DWORD CFileOpAdapterImpl_CE::GetFileSize(FileHandle handle, DWORD* high) { return library_->CeGetFileSize(handle, high); }

FileHandle CFileOpAdapterImpl_CE::CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security,
                                             DWORD disposition, DWORD flags, FileHandle templateFile) {
    FileHandle handle = library_->CeCreateFile(path.c_str(), access, share, security, disposition, flags, templateFile);
    // Failure has one value for the callers, whichever invalid handle the library gave back.
    return IsValidHandle(handle) ? handle : kInvalidHandle;
}

bool CFileOpAdapterImpl_CE::CloseHandle(FileHandle handle) { return library_->CeCloseHandle(handle) != 0; }

bool CFileOpAdapterImpl_CE::ReadFile(FileHandle handle, void* buffer, DWORD size, DWORD* read, void* overlapped) {
    return library_->CeReadFile(handle, buffer, size, read, overlapped) != 0;
}

bool CFileOpAdapterImpl_CE::WriteFile(FileHandle handle, const void* buffer, DWORD size, DWORD* written,
                                      void* overlapped) {
    return library_->CeWriteFile(handle, buffer, size, written, overlapped) != 0;
}

int CFileOpAdapterImpl_CE::Enumerate(const std::u16string& folder, const std::u16string& pattern,
                                     AbstractEnumerationClient* client, DWORD flags) {
    // A client that enters a subfolder calls Enumerate again from inside the walk, so one remote
    // search stays open for each level of depth.
    CeFinder finder(library_);
    return Walk(folder, pattern, client, flags, finder);
}

// Both paths are on the handheld. The engine uses this for merging old files into the stage;
// between the two sides it copies with ReadFile and WriteFile.
bool CFileOpAdapterImpl_CE::CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) {
    return library_->CeCopyFile(from.c_str(), to.c_str(), failIfExists) != 0;
}

// The engine also renames whole folders with this when a commit swaps the stage in.
bool CFileOpAdapterImpl_CE::MoveFile(const std::u16string& from, const std::u16string& to) {
    return library_->CeMoveFile(from.c_str(), to.c_str()) != 0;
}

bool CFileOpAdapterImpl_CE::DeleteFile(const std::u16string& path) { return library_->CeDeleteFile(path.c_str()) != 0; }

// DeleteTree empties a folder through Enumerate before it asks for the removal.
bool CFileOpAdapterImpl_CE::RemoveDirectory(const std::u16string& path) {
    return library_->CeRemoveDirectory(path.c_str()) != 0;
}

bool CFileOpAdapterImpl_CE::CreateDirectory(const std::u16string& path, void* security) {
    return library_->CeCreateDirectory(path.c_str(), security) != 0;
}

DWORD CFileOpAdapterImpl_CE::LastError() { return library_ ? library_->CeGetLastError() : 0; }

} // namespace transfer

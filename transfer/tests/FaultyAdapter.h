// An adapter that forwards to a real one and makes exactly one chosen call fail: the n-th call
// of the kind the plan names, counted over every adapter that shares the plan. A kill makes that
// call and every later one do nothing, as when the program is ended there.
#pragma once
#include "transfer/AbstractFileOpAdapter.h"

namespace transfer::test {

// ReadOnly: from the n-th creation of a folder or a file on, every one is refused as on a
// write-protected folder.
enum class Fault { FalseReturn, ShortWrite, NoSpace, MoveFailure, Cancel, Kill, ReadOnly };

struct FaultPlan {
    Fault kind = Fault::FalseReturn;
    int target = -1;  // the call (or, for Cancel, the notification) that fails; -1: none
    int count = 0;
    bool fired = false;
    bool dead = false;  // killed: nothing reaches the disk any more
    // Whether this call is the one to fail.
    bool Hit(bool eligible) {
        if (!eligible) return false;
        if (count++ != target) return false;
        fired = true;
        return true;
    }
};

class FaultyAdapter : public AbstractFileOpAdapter {
public:
    FaultyAdapter(AbstractFileOpAdapter* inner, FaultPlan* plan) : inner_(inner), plan_(plan) {}

    DWORD GetFileAttributes(const std::u16string& path) override {
        return Fails() ? kInvalidFileAttributes : inner_->GetFileAttributes(path);
    }
    DWORD GetFileSize(FileHandle handle, DWORD* high) override {
        return Fails() ? 0xFFFFFFFFu : inner_->GetFileSize(handle, high);
    }
    FileHandle CreateFile(const std::u16string& path, DWORD access, DWORD share, void* security, DWORD disposition,
                          DWORD flags, FileHandle templateFile) override {
        if (Refused() || Fails()) return kInvalidHandle;
        return inner_->CreateFile(path, access, share, security, disposition, flags, templateFile);
    }
    bool CloseHandle(FileHandle handle) override {
        const bool fail = Fails();
        const bool closed = inner_->CloseHandle(handle);  // the handle is gone either way
        return closed && !fail;
    }
    bool ReadFile(FileHandle handle, void* buffer, DWORD size, DWORD* read, void* overlapped) override {
        if (Fails()) {
            if (read) *read = 0;
            return false;
        }
        return inner_->ReadFile(handle, buffer, size, read, overlapped);
    }
    bool WriteFile(FileHandle handle, const void* buffer, DWORD size, DWORD* written, void* overlapped) override {
        const bool write = true;
        if (plan_->kind == Fault::ShortWrite || plan_->kind == Fault::NoSpace) {
            if (plan_->Hit(write)) {
                // Half of the bytes reach the disk.
                DWORD done = 0;
                inner_->WriteFile(handle, buffer, size / 2, &done, overlapped);
                if (written) *written = done;
                return plan_->kind == Fault::ShortWrite;
            }
        } else if (Fails()) {
            if (written) *written = 0;
            return false;
        }
        return inner_->WriteFile(handle, buffer, size, written, overlapped);
    }
    int Enumerate(const std::u16string& folder, const std::u16string& pattern, AbstractEnumerationClient* client,
                  DWORD flags) override {
        return Fails() ? kEnumerateListingFailed : inner_->Enumerate(folder, pattern, client, flags);
    }
    bool CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) override {
        return !Fails() && inner_->CopyFile(from, to, failIfExists);
    }
    bool MoveFile(const std::u16string& from, const std::u16string& to) override {
        if (plan_->kind == Fault::MoveFailure ? plan_->Hit(true) : Fails()) return false;
        return inner_->MoveFile(from, to);
    }
    bool DeleteFile(const std::u16string& path) override { return !Fails() && inner_->DeleteFile(path); }
    bool RemoveDirectory(const std::u16string& path) override { return !Fails() && inner_->RemoveDirectory(path); }
    bool CreateDirectory(const std::u16string& path, void* security) override {
        return !Refused() && !Fails() && inner_->CreateDirectory(path, security);
    }
    bool FlushWritten() override { return !Fails() && inner_->FlushWritten(); }
    // The error the failed call would have left: a full disk, a write-protected folder.
    DWORD LastError() override {
        if (plan_->fired && plan_->kind == Fault::NoSpace) return 112;
        if (plan_->fired && plan_->kind == Fault::ReadOnly) return 5;
        return inner_->LastError();
    }

private:
    bool Refused() { return plan_->kind == Fault::ReadOnly && (plan_->fired || plan_->Hit(true)); }
    bool Fails() {
        if (plan_->kind != Fault::Kill) return plan_->Hit(plan_->kind == Fault::FalseReturn);
        if (!plan_->dead && plan_->Hit(true)) plan_->dead = true;
        return plan_->dead;
    }
    AbstractFileOpAdapter* inner_;
    FaultPlan* plan_;
};

} // namespace transfer::test

// The handheld's device manager as the ports reach it: drivers registered under a device name
// ("DLH1:", "I2C2:") and opened, read, written and driven by I/O-control requests through handles.
#pragma once
#include "platform/Types.h"
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

using plat::BYTE;
using plat::DWORD;

// Error codes the drivers report besides the platform's own.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

// One open instance of a driver. Every operation returns 0 or a system error code; the
// defaults refuse what a driver does not offer.
class DriverFile {
public:
    virtual ~DriverFile() = default;
    virtual DWORD Read(void* buffer, DWORD count, DWORD& read);
    virtual DWORD Write(const void* buffer, DWORD count, DWORD& written);
    virtual DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
    virtual DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);
    virtual DWORD GetTimeouts(COMMTIMEOUTS& timeouts);
    virtual DWORD Purge(DWORD flags);
    // The handle goes away whatever this returns; a code tells the caller closing failed.
    virtual DWORD Close() { return 0; }
};

class Driver {
public:
    virtual ~Driver() = default;
    // 0 and a new instance, or a system error code.
    virtual DWORD Open(std::unique_ptr<DriverFile>& file) = 0;
};

struct DeviceFile;
using HDEVICE = DeviceFile*;

// The table of loaded drivers, one per process. Names ignore letter case.
class DeviceManager {
    struct Slot;

public:
    // The file behind a live handle, kept alive while a call runs on it: a handle closed meanwhile
    // takes no new calls, and its file goes away when the last call on it has returned.
    class FileRef {
    public:
        FileRef() = default;
        FileRef(FileRef&& other) noexcept;
        FileRef& operator=(FileRef&& other) noexcept;
        FileRef(const FileRef&) = delete;
        FileRef& operator=(const FileRef&) = delete;
        ~FileRef();
        DriverFile* get() const { return file_; }
        DriverFile* operator->() const { return file_; }
        explicit operator bool() const { return file_ != nullptr; }

    private:
        friend class DeviceManager;
        FileRef(const DeviceManager* manager, Slot* slot, DriverFile* file)
            : manager_(manager), slot_(slot), file_(file) {}
        void Drop();
        const DeviceManager* manager_ = nullptr;
        Slot* slot_ = nullptr;
        DriverFile* file_ = nullptr;
    };

    static DeviceManager& Instance();
    DeviceManager();
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // False when the name is taken.
    bool Register(std::u16string_view name, std::shared_ptr<Driver> driver);
    void Unregister(std::u16string_view name);
    std::shared_ptr<Driver> Find(std::u16string_view name) const;

    // Handle bookkeeping for the functions below. Adopt gives null when the table is full.
    HDEVICE Adopt(std::shared_ptr<Driver> driver, std::unique_ptr<DriverFile> file);
    // The instance behind a live handle, or an empty reference. Takes no lock: every call on a
    // handle looks it up, and the table is only read then.
    FileRef Lookup(HDEVICE handle) const;
    // Ends the handle: later lookups find nothing; the reference keeps the file for its closing.
    FileRef Release(HDEVICE handle);
    std::size_t OpenHandles() const;

    static constexpr std::size_t kSlotsPerChunk = 64;
    static constexpr std::size_t kMaxChunks = 1024;

private:
    struct Chunk;
    // Called by the last reference of a released handle: the file goes and the slot is free.
    void Recycle(Slot* slot) const;

    mutable std::mutex mutex_;
    std::map<std::u16string, std::shared_ptr<Driver>> drivers_;
    // The handle table: slots in chunks that, once made, stay until the manager goes, so a lookup
    // reads them without a lock. Adopt, Release and Recycle change it under handlesMutex_.
    mutable std::mutex handlesMutex_;
    std::atomic<Chunk*> chunks_[kMaxChunks] = {};
    std::size_t usedSlots_ = 0;
    mutable std::vector<std::uint32_t> freeSlots_;
    std::size_t openHandles_ = 0;
};

// The calls the ports make. Failures return false (CreateFile: null) and leave the reason in
// plat::GetLastError(); a handle that is not open gives ERROR_INVALID_HANDLE.
HDEVICE CreateFile(std::u16string_view deviceName);
bool ReadFile(HDEVICE device, void* buffer, DWORD count, DWORD* read);
bool WriteFile(HDEVICE device, const void* buffer, DWORD count, DWORD* written);
bool DeviceIoControl(HDEVICE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned);
bool SetCommTimeouts(HDEVICE device, const COMMTIMEOUTS& timeouts);
bool GetCommTimeouts(HDEVICE device, COMMTIMEOUTS& timeouts);
bool PurgeComm(HDEVICE device, DWORD flags);
bool CloseHandle(HDEVICE device);

// Registers a driver for the life of this object.
class DriverRegistration {
public:
    DriverRegistration() = default;
    DriverRegistration(std::u16string_view name, std::shared_ptr<Driver> driver);
    ~DriverRegistration();
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;
    bool Registered() const { return registered_; }

private:
    std::u16string name_;
    bool registered_ = false;
};

} // namespace dev

// The table of loaded drivers and the handle calls on top of it.
#include "devices/DeviceManager.h"
#include "platform/Text.h"

namespace dev {

DWORD DriverFile::Read(void*, DWORD, DWORD& read) {
    read = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD DriverFile::Write(const void*, DWORD, DWORD& written) {
    written = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD DriverFile::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD& returned) {
    returned = 0;
    return ERROR_INVALID_FUNCTION;
}
DWORD DriverFile::SetTimeouts(const COMMTIMEOUTS&) { return ERROR_INVALID_FUNCTION; }
DWORD DriverFile::GetTimeouts(COMMTIMEOUTS&) { return ERROR_INVALID_FUNCTION; }
DWORD DriverFile::Purge(DWORD) { return ERROR_INVALID_FUNCTION; }

DeviceManager& DeviceManager::Instance() {
    static DeviceManager manager;
    return manager;
}

bool DeviceManager::Register(std::u16string_view name, std::shared_ptr<Driver> driver) {
    if (name.empty() || !driver)
        return false;
    std::lock_guard lock(mutex_);
    return drivers_.emplace(plat::ToUpper(name), std::move(driver)).second;
}

void DeviceManager::Unregister(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    drivers_.erase(plat::ToUpper(name));
}

std::shared_ptr<Driver> DeviceManager::Find(std::u16string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = drivers_.find(plat::ToUpper(name));
    return it == drivers_.end() ? nullptr : it->second;
}

HDEVICE DeviceManager::Adopt(std::shared_ptr<Driver> driver, std::unique_ptr<DriverFile> file) {
    // The handle value is only a key, never reused, so a stale handle cannot reach a new file.
    std::unique_lock lock(handlesMutex_);
    auto* handle = reinterpret_cast<HDEVICE>(static_cast<std::uintptr_t>(++lastHandle_));
    handles_[handle] = {std::move(driver), std::shared_ptr<DriverFile>(std::move(file))};
    return handle;
}

std::shared_ptr<DriverFile> DeviceManager::Lookup(HDEVICE handle) const {
    std::shared_lock lock(handlesMutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.second;
}

std::shared_ptr<DriverFile> DeviceManager::Release(HDEVICE handle) {
    std::unique_lock lock(handlesMutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end())
        return nullptr;
    auto file = it->second.second;
    handles_.erase(it);
    return file;
}

std::size_t DeviceManager::OpenHandles() const {
    std::shared_lock lock(handlesMutex_);
    return handles_.size();
}

namespace {
bool Done(DWORD error) {
    plat::SetLastError(error);
    return error == 0;
}

std::shared_ptr<DriverFile> Live(HDEVICE device) {
    auto file = DeviceManager::Instance().Lookup(device);
    if (!file)
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
    return file;
}
} // namespace

HDEVICE CreateFile(std::u16string_view deviceName) {
    auto driver = DeviceManager::Instance().Find(deviceName);
    if (!driver) {
        plat::SetLastError(plat::ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<DriverFile> file;
    DWORD error = driver->Open(file);
    if (error != 0 || !file) {
        plat::SetLastError(error != 0 ? error : ERROR_GEN_FAILURE);
        return nullptr;
    }
    plat::SetLastError(0);
    return DeviceManager::Instance().Adopt(std::move(driver), std::move(file));
}

bool ReadFile(HDEVICE device, void* buffer, DWORD count, DWORD* read) {
    DWORD got = 0;
    if (read)
        *read = 0;
    auto file = Live(device);
    if (!file)
        return false;
    if (!buffer && count > 0)
        return Done(plat::ERROR_INVALID_PARAMETER);
    DWORD error = file->Read(buffer, count, got);
    if (read)
        *read = got;
    return Done(error);
}

bool WriteFile(HDEVICE device, const void* buffer, DWORD count, DWORD* written) {
    DWORD sent = 0;
    if (written)
        *written = 0;
    auto file = Live(device);
    if (!file)
        return false;
    if (!buffer && count > 0)
        return Done(plat::ERROR_INVALID_PARAMETER);
    DWORD error = file->Write(buffer, count, sent);
    if (written)
        *written = sent;
    return Done(error);
}

bool DeviceIoControl(HDEVICE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned) {
    DWORD got = 0;
    if (returned)
        *returned = 0;
    auto file = Live(device);
    if (!file)
        return false;
    if ((!in && inSize > 0) || (!out && outSize > 0))
        return Done(plat::ERROR_INVALID_PARAMETER);
    DWORD error = file->IoControl(code, in, inSize, out, outSize, got);
    if (returned)
        *returned = got;
    return Done(error);
}

bool SetCommTimeouts(HDEVICE device, const COMMTIMEOUTS& timeouts) {
    auto file = Live(device);
    return file && Done(file->SetTimeouts(timeouts));
}

bool GetCommTimeouts(HDEVICE device, COMMTIMEOUTS& timeouts) {
    auto file = Live(device);
    return file && Done(file->GetTimeouts(timeouts));
}

bool PurgeComm(HDEVICE device, DWORD flags) {
    auto file = Live(device);
    return file && Done(file->Purge(flags));
}

bool CloseHandle(HDEVICE device) {
    auto file = DeviceManager::Instance().Release(device);
    if (!file) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return false;
    }
    return Done(file->Close());
}

DriverRegistration::DriverRegistration(std::u16string_view name, std::shared_ptr<Driver> driver)
    : name_(name), registered_(DeviceManager::Instance().Register(name, std::move(driver))) {}

DriverRegistration::~DriverRegistration() {
    if (registered_)
        DeviceManager::Instance().Unregister(name_);
}

} // namespace dev

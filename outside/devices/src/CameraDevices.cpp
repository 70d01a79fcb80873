// The camera drivers by name and the device manager's search of the camera class.
#include "devices/CameraDevices.h"
#include "platform/Text.h"
#include <algorithm>
#include <map>
#include <mutex>

namespace dev {

namespace {

// Keeps the table of camera drivers by name and presents its first entry through a
// device-manager-style search. Names are upper-cased on every access, so lookups ignore case. This
// one lock guards the table, and callers of Cameras() must hold it while they use the reference.
std::mutex g_cameraLock;
std::map<std::u16string, std::shared_ptr<CameraDriver>>& Cameras() {
    static std::map<std::u16string, std::shared_ptr<CameraDriver>> cameras;
    return cameras;
}

struct DeviceSearch {
    plat::GUID deviceClass;
};

} // namespace

bool RegisterCameraDriver(std::u16string_view name, std::shared_ptr<CameraDriver> driver) {
    if (name.empty() || !driver) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_cameraLock);
    // A name already taken keeps its first driver, and the call returns false.
    return Cameras().emplace(plat::ToUpper(name), std::move(driver)).second;
}

void UnregisterCameraDriver(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(g_cameraLock);
    Cameras().erase(plat::ToUpper(name));
}

std::shared_ptr<CameraDriver> FindCameraDriver(std::u16string_view name) {
    std::lock_guard<std::mutex> lock(g_cameraLock);
    auto it = Cameras().find(plat::ToUpper(name));
    return it == Cameras().end() ? nullptr : it->second;
}

void* FindFirstDevice(const plat::GUID& deviceClass, DEVMGR_DEVICE_INFORMATION* info) {
    if (info == nullptr || info->dwSize != sizeof(DEVMGR_DEVICE_INFORMATION)) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_cameraLock);
    if (!(deviceClass == kCameraDeviceClass) || Cameras().empty()) {
        plat::SetLastError(plat::ERROR_NO_MORE_ITEMS);
        return nullptr;
    }
    // The map is sorted by name, so the hit is the lowest name, not the earliest registered.
    const auto& [name, driver] = *Cameras().begin();
    const std::size_t n = std::min(name.size(), std::size(info->szLegacyName) - 1);
    std::copy_n(name.begin(), n, info->szLegacyName);
    info->szLegacyName[n] = u'\0';
    // "CAM1:" gives "$device\CAM1"; a name without a colon is used whole, since substr then runs
    // to the end.
    const std::u16string device = u"$device\\" + name.substr(0, name.find(u':'));
    const std::size_t m = std::min(device.size(), std::size(info->szDeviceName) - 1);
    std::copy_n(device.begin(), m, info->szDeviceName);
    info->szDeviceName[m] = u'\0';
    // A borrowed pointer: it adds no reference and is valid only while something else keeps the
    // driver alive.
    info->hDevice = driver.get();
    plat::SetLastError(0);
    // The caller owns this search and must hand it to FindClose exactly once.
    return new DeviceSearch{deviceClass};
}

bool FindClose(void* search) {
    if (search == nullptr) {
        plat::SetLastError(plat::ERROR_INVALID_HANDLE);
        return false;
    }
    delete static_cast<DeviceSearch*>(search);
    return true;
}

} // namespace dev

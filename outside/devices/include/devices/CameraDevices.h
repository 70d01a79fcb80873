// The handheld's camera drivers: what a camera driver offers the capture filter, and the device
// manager's search of the camera device class through which the camera finds the first one.
#pragma once
#include "devices/DirectShow.h"
#include "platform/Types.h"
#include <memory>
#include <string>
#include <string_view>

namespace dev {

// The platform's camera device class.
inline constexpr plat::GUID kCameraDeviceClass = {0xCB998A05, 0x122C, 0x4166, {0x84, 0x6A, 0x93, 0x3E, 0x4D, 0x7E, 0x3C, 0x86}};

class CameraDriver {
public:
    virtual ~CameraDriver() = default;
    // The stream's media type as the driver offers it (FORMAT_VideoInfo with its header, or
    // another format type).
    virtual bool OffersVideoInfo() const = 0;
    virtual dshow::VIDEOINFOHEADER VideoInfo() const = 0;
    // The frame interval in 100-ns units; a driver may refuse the change.
    virtual bool SetFrameInterval(dshow::REFERENCE_TIME interval) = 0;
    // Streaming on and off; false when the device cannot stream.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // The newest frame (24-bit BGR, top row first, for a full picture); false when none came.
    virtual bool Capture(std::vector<std::uint8_t>& out, dshow::FrameInfo& info) = 0;
};

// Registered drivers by legacy name ("CAM1:"), ignoring letter case; false when the name is taken.
bool RegisterCameraDriver(std::u16string_view name, std::shared_ptr<CameraDriver> driver);
void UnregisterCameraDriver(std::u16string_view name);
std::shared_ptr<CameraDriver> FindCameraDriver(std::u16string_view name);

struct DEVMGR_DEVICE_INFORMATION {
    plat::DWORD dwSize = 0;
    void* hDevice = nullptr;  // non-null for a loaded device
    char16_t szLegacyName[16] = {};
    char16_t szDeviceName[64] = {};
};

// Searches the loaded devices of a class: a search handle and the first device, or null with the
// last error set (ERROR_NO_MORE_ITEMS when there is none, ERROR_INVALID_PARAMETER for a bad size).
void* FindFirstDevice(const plat::GUID& deviceClass, DEVMGR_DEVICE_INFORMATION* info);
bool FindClose(void* search);

} // namespace dev

// The camera object's first level: identity, the live-object count, the lock, the flags, the
// preview target, the picture paths and the operations that need no capture graph.
#pragma once
#include "bridge/CountedBaseImpl.h"
#include "bridge/DebugZones.h"
#include "camera/CameraInterface.h"
#include "platform/Kernel.h"
#include <atomic>
#include <string>

constexpr plat::DWORD ZONE_MSG = 0x800;

class CCameraBase : public CountedBaseImpl<CameraInterface> {
public:
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
    const char16_t* GetID() override { return kCameraId; }
    // The number of live camera objects.
    plat::LONG ReservedOperation2() override { return live_.load(); }

    std::uint8_t GetImageFlag() override;
    void SetImageFlag(std::uint8_t flag) override { imageFlag_.store(flag); }
    plat::HRESULT FormatDate(const char16_t* text, plat::BSTR* out) override;
    bool IsReady() override { return ready_.load(); }
    bool IsCameraEnabled() override;
    bool StorePicture() override;
    bool SetImage(const char16_t* name) override;
    int GetLiveVideoState() override { return liveVideoState_.load(); }
    void SetLiveVideoState(int state) override { liveVideoState_.store(state); }
    bool HasSnapshotFile() override;
    void DeleteSnapshotFile() override;
    void SetPreviewTarget(HWND owner, const RECT* rect) override;
    plat::HRESULT GetSnapshotFileName(plat::BSTR* out) override;
    void EmptyOperation() override {}
    ~CCameraBase() override;

    // The camera's debug zones ("Camera_Sarto: ", mask 0xF at start).
    static DebugZones& Zones();
    static int LiveCount() { return live_.load(); }

protected:
    CCameraBase();

    // Locks the camera's recursive lock for a scope.
    class Locked : public plat::CriticalSectionLock {
    public:
        explicit Locked(CCameraBase& camera) : plat::CriticalSectionLock(camera.lock_) {}
    };

    std::atomic<bool> hasCamera_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> initialising_{false};
    plat::CriticalSection lock_;
    std::atomic<int> liveVideoState_{2};
    RECT previewRect_;
    HWND previewOwner_ = nullptr;
    std::u16string pictureFile_;
    std::u16string pictureTarget_;
    std::atomic<std::uint8_t> imageFlag_{0};

private:
    static std::atomic<int> live_;
};

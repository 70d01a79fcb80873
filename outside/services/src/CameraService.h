// The simulated instrument's sample camera: the simulated camera source of this process feeds it
// (a moving test pattern that tells its frame number in its top rows). It keeps the camera's LED
// and live-video state the measurement control sets, draws the overlays into the live picture,
// posts the camera image events on the hub and stores a snapshot with a result.
#pragma once
#include "ServiceContext.h"
#include "ServiceObject.h"
#include "devices/SimCamera.h"
#include "interfaces/QelCamera.h"
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CameraService final : public ServiceObject<QelCamera> {
public:
    // Where the simulated instrument's camera and collimator presence are kept ("0" none).
    static constexpr const char16_t* kCameraKey = u"Camera";
    static constexpr const char16_t* kCollimatorKey = u"Collimator";
    // Live frames are announced at the pace of the source.
    static constexpr int kFrameMs = 133;

    explicit CameraService(ServiceContextPtr context);

    plat::HRESULT InitializeCamera(int setting) override;
    plat::HRESULT SetParameter(int value) override;
    plat::HRESULT Activate() override;
    bool IsReady() override;
    void SetCameraPresent(bool present) override;
    bool StartLive() override;
    int Freeze(int flag) override;
    bool IsLive() override;
    bool DrawInto(CameraFrame& out) override;
    bool GetFrame(CameraFrame& out, int width, int height) override;
    bool GetStillFrame(CameraFrame& out) override;
    bool IsSquarePicture() override { return false; }
    void SetSourceRect(int left, int top, int right, int bottom) override;
    void ShowSpotMarker(int show, int width, int height, int x, int y) override;
    void ShowAuxMarker(int show, int a, int b, int c, int d) override;
    void ShowCropFrame(int show, int halfWidth, int halfHeight, int centreX, int centreY) override;
    void ClearOverlays(int, int, int, int, int) override;
    void ResetTestOverlay(int, int) override;
    void SetSpot(bool livePage, int x, int y, int width, int height) override;

    // The presence the settings give (both present unless a setting says "0").
    bool CameraPresent();
    bool CollimatorPresent();

    // What the measurement control set: the LED that lights the live video and its level, one
    // recorded state whichever pair of operations set it.
    struct LedState {
        bool on = false;
        int level = 0;
    };
    LedState Led();
    void SetLed(bool on);
    void SetLedLevel(int level);
    std::uint8_t ImageFlag() { return 0; }
    int Parameter();
    // The collimator the measurement control set.
    struct Collimator {
        bool on = false;
        int positionId = 0;
        double value = 1.0;
    };
    void SetCollimator(bool on, int positionId, double value);
    Collimator CollimatorState();

    // Stores the present picture as the JPEG of the result with that display name, with the
    // stored camera geometry, and announces it (kind 6); false without a camera or a picture.
    bool StoreSnapshot(const std::u16string& name);

    // The pattern frame of the source now (24-bit, 320 x 240); false when none came.
    bool CaptureFrame(CameraFrame& out);

private:
    ~CameraService() override;
    bool SettingOn(const char16_t* key);
    void Post(int kind, const std::u16string& name = {});
    void StopLocked();
    void FrameLoop();
    void DrawOverlaysLocked(CameraFrame& frame);

    ServiceContextPtr context_;
    dev::SimCamera source_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread pacer_;
    bool stopping_ = false;
    bool ready_ = false;
    bool present_ = true;
    bool live_ = false;
    int parameter_ = 0;
    CameraFrame still_;
    LedState led_;
    Collimator collimator_;
    int sourceRect_[4] = {-100, -100, 100, 100};
    int spot_[5] = {0, 0, 0, 0, 0};
    int crop_[5] = {0, 0, 0, 0, 0};
    int snapshots_ = 0;
};

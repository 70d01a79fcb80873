// The handheld camera's interface: the framework's eight root operations, then the camera's own
// 37 in the order of its operation table, then the destructor and an empty operation.
#pragma once
#include "camera/HandheldObject.h"
#include "devices/DirectShow.h"
#include "framework/QelObject.h"
#include "platform/Com.h"
#include <cstdint>

inline constexpr const char16_t* kCameraId = u"{6CA62014-5EB8-4104-8651-502A48A71C5D}";

using HWND = dshow::HWND;
using RECT = dshow::RECT;

// Implemented in three levels: CCameraBase keeps the flags and paths, CCaptureCamera adds the
// capture graph, and CCamera_Sarto adds pictures, live video and the LED. Declaration order fixes
// each operation's place in the table, so inserting or moving one breaks callers built against the
// old order.
class CameraInterface : public QelObject {
public:
    virtual bool HasCamera() = 0;
    // Any nonzero value counts as true. It must be set before InitializeCamera, which builds no
    // graph without a camera.
    virtual void SetHasCamera(int hasCamera) = 0;
    // S_FALSE means no build was due: no camera, a graph already held, or a build still running.
    // CCamera_Sarto posts event 1 in that case too.
    virtual plat::HRESULT InitializeCamera(int rendererSetting) = 0;
    virtual void GetPreviewWindow(HWND* owner, RECT* rect) = 0;
    virtual void SetPreviewWindow(HWND owner, const RECT* rect) = 0;
    virtual bool StartPreview(HWND owner, const RECT* rect) = 0;
    virtual plat::HRESULT SetSrcRect(const RECT* rect) = 0;
    virtual std::uint8_t GetImageFlag() = 0;
    virtual void SetImageFlag(std::uint8_t flag) = 0;
    virtual void ShowCrossHairsCursor(int on, int a, int b, int c, int d) = 0;
    virtual void ShowEllipse(int on, int a, int b, int c, int d) = 0;
    virtual void ShowCrossHairs(int on, int a, int b, int c, int d) = 0;
    virtual void ShowOverlay13(int on, int a, int b, int c, int d) = 0;
    virtual void ShowOverlay14(int on, int a, int b, int c, int d) = 0;
    virtual void ShowOverlay11(int on, int value, int a, int b) = 0;
    virtual void ShowOverlay15(int on, int a, int b, int c, int d, int e) = 0;
    virtual void EnableOverlay17(int on, int a) = 0;
    virtual void ShowGrid(int on, int a, int b, int c, int d) = 0;
    virtual plat::HRESULT FormatDate(const char16_t* text, plat::BSTR* out) = 0;
    virtual void SetMirrorMode(int value) = 0;
    virtual void GetMirrorMode(int* value) = 0;
    virtual void StopPreview() = 0;
    virtual bool IsReady() = 0;
    virtual bool IsCameraEnabled() = 0;
    virtual void ApplyLedSettings() = 0;
    // Can block its caller, since it waits up to 2000 ms for an old picture file to go.
    virtual bool SnapPicture(const char16_t* targetPath) = 0;
    virtual bool StartLiveVideo() = 0;
    virtual void StopLiveVideo() = 0;
    virtual bool StorePicture() = 0;
    virtual bool SetImage(const char16_t* name) = 0;
    virtual int GetLiveVideoState() = 0;
    // Only stores the number, which starts at 2; it neither starts nor stops the video.
    virtual void SetLiveVideoState(int state) = 0;
    virtual bool HasSnapshotFile() = 0;
    virtual void DeleteSnapshotFile() = 0;
    virtual void SetPreviewTarget(HWND owner, const RECT* rect) = 0;
    virtual bool GrabPreviewFrame(std::uint32_t* size, const std::uint8_t** buffer) = 0;
    virtual plat::HRESULT GetSnapshotFileName(plat::BSTR* out) = 0;
    virtual ~CameraInterface() = default;
    virtual void EmptyOperation() = 0;
};

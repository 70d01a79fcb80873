// The camera object's second level: the capture graph (the platform's capture filter feeding the
// renderer "Framesink"), its preview, frame grab and overlays.
#pragma once
#include "camera/CameraBase.h"
#include "devices/ComObject.h"
#include "devices/DirectShow.h"
#include "devices/FramesinkControl.h"

class CCaptureCamera : public CCameraBase {
public:
    bool HasCamera() override { return hasCamera_.load(); }
    void SetHasCamera(int hasCamera) override { hasCamera_.store(hasCamera != 0); }
    // Builds the graph when there is a camera, none is held and no build runs; S_FALSE otherwise.
    plat::HRESULT InitializeCamera(int rendererSetting) override;
    void GetPreviewWindow(HWND* owner, RECT* rect) override;
    void SetPreviewWindow(HWND owner, const RECT* rect) override;
    bool StartPreview(HWND owner, const RECT* rect) override;
    void StopPreview() override;
    plat::HRESULT SetSrcRect(const RECT* rect) override;
    void ShowCrossHairsCursor(int on, int a, int b, int c, int d) override;
    void ShowEllipse(int on, int a, int b, int c, int d) override;
    void ShowCrossHairs(int on, int a, int b, int c, int d) override;
    void ShowOverlay13(int on, int a, int b, int c, int d) override;
    void ShowOverlay14(int on, int a, int b, int c, int d) override;
    void ShowOverlay11(int on, int value, int a, int b) override;
    void ShowOverlay15(int on, int a, int b, int c, int d, int e) override;
    void EnableOverlay17(int on, int a) override;
    void ShowGrid(int on, int a, int b, int c, int d) override;
    void SetMirrorMode(int value) override;
    void GetMirrorMode(int* value) override;
    ~CCaptureCamera() override;

    // The legacy name of the first camera driver ("CAM1:") into a buffer of 260 characters.
    static plat::HRESULT GetFirstCameraDriver(char16_t* name);
    static constexpr std::size_t kDriverNameLength = 260;

protected:
    CCaptureCamera() = default;

    // Runs with the initialising flag set; on failure what it made is released again.
    plat::HRESULT BuildGraph(int rendererSetting);
    bool StartPreviewBase(HWND owner, const RECT* rect);
    void StopPreviewBase();
    bool GrabPreviewFrameBase(std::uint32_t* size, const std::uint8_t** buffer);
    // Lets the graph's objects go (before the renderer's module may be unloaded).
    void ReleaseGraph();

    // The graph and the renderer's control; false when either cannot be had.
    bool GetGraph(dshow::ComRef<dshow::IGraphBuilder>& graph);
    static bool GetRenderer(dshow::IGraphBuilder* graph, dshow::ComRef<dshow::FramesinkControl>& control);
    // The graph's state after a wait of at most 100 ms; -1 when it cannot be read.
    static dshow::OAFilterState GraphState(dshow::IGraphBuilder* graph);

private:
    // The common path of the overlays that act only while the preview runs.
    template <class Call>
    void OverlayWhileRunning(Call call, const char16_t* name);
    // The common path of the renderer calls that act once the camera is ready.
    template <class Call>
    plat::HRESULT WithRenderer(Call call);

    dshow::ComRef<dshow::ICaptureGraphBuilder2> builder_;
    dshow::ComRef<dshow::IBaseFilter> captureFilter_;
};

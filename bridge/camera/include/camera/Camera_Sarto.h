// The camera object as the camera server creates it: the renderer module, camera image events,
// snapshots, live video and the LED.
#pragma once
#include "camera/CaptureCamera.h"
#include "platform/Module.h"
#include <string>

class CCamera_Sarto final : public CCaptureCamera {
public:
    // Registers the renderer, builds the graph when it is due, and posts event 1 (also on S_FALSE).
    plat::HRESULT InitializeCamera(int rendererSetting) override;
    bool StartPreview(HWND owner, const RECT* rect) override;
    void StopPreview() override;
    bool GrabPreviewFrame(std::uint32_t* size, const std::uint8_t** buffer) override;
    void ApplyLedSettings() override;
    bool SnapPicture(const char16_t* targetPath) override;
    bool StartLiveVideo() override;
    void StopLiveVideo() override;
    ~CCamera_Sarto() override;

    // Makes a camera with one reference for the caller; a null camera (and still S_OK) when
    // memory runs out.
    static plat::HRESULT CreateCamera(CameraInterface** out, void* context);

    // The folder the renderer module is loaded from (the program's folder unless a test says
    // otherwise; empty restores it).
    static void SetRendererFolder(std::u16string folder);
    static std::u16string RendererPath();
    // How long SnapPicture waits for an old picture file to go.
    static constexpr plat::DWORD kPictureRemovalLimitMs = 2000;

private:
    CCamera_Sarto() = default;
    plat::HRESULT RegisterRenderer();

    plat::HMODULE renderer_ = nullptr;
};

// The program-wide picture counter (the next TempPicture number); tests may set it back.
int NextPictureNumber();
void ResetPictureCounter(int next = 1);

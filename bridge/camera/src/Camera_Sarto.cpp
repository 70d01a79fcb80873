// The handheld camera: renderer registration, events, snapshots, live video and the LED.
#include "camera/Camera_Sarto.h"
#include "bridge/HandheldFiles.h"
#include "bridge/ServiceClient.h"
#include "bridge/TimingScope.h"
#include "camera/CameraImageEvent.h"
#include "camera/EngineAccess.h"
#include "common/FileOps.h"
#include "common/Folders.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <atomic>
#include <mutex>
#include <new>

using dshow::ComRef;

namespace {

constexpr const char16_t* kCameraSource = u"{A78C8CDE-EFD1-4387-8667-3555C53239AA}";
// The top bit is set in these codes, so plat::Failed recognises them and InitializeCamera stops
// before building a graph.
constexpr plat::HRESULT kRendererMissing = static_cast<plat::HRESULT>(0x80040501u);
constexpr plat::HRESULT kRendererNoEntry = static_cast<plat::HRESULT>(0x80040503u);
constexpr plat::HRESULT kRendererNotLoaded = static_cast<plat::HRESULT>(0x80040504u);

int Tick() { return static_cast<int>(plat::GetTickCount()); }

// Numbers the snapshot files and is shared by all camera objects, so two cameras do not choose the
// same name unless the counter is reset.
std::atomic<int> g_pictureCounter{1};
std::mutex g_folderLock;
std::u16string g_rendererFolder;

bool Exists(const std::u16string& path) { return DoesPathExist(path); }
std::u16string Platform(const std::u16string& path) { return common::PlatformPathText(path); }

} // namespace

// Looks at the next number without using it up; SnapPicture is what advances the counter.
int NextPictureNumber() { return g_pictureCounter.load(); }
void ResetPictureCounter(int next) { g_pictureCounter.store(next); }

void CCamera_Sarto::SetRendererFolder(std::u16string folder) {
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_rendererFolder = std::move(folder);
}

// The folder is copied under the lock and the path is built after the lock is released. An empty
// folder, the initial state, means the module's own directory.
std::u16string CCamera_Sarto::RendererPath() {
    std::u16string folder;
    {
        std::lock_guard<std::mutex> lock(g_folderLock);
        folder = g_rendererFolder;
    }
    if (folder.empty()) {
        folder = GetModuleDirectory();
    }
    return folder + u"\\Framesink.dll";
}

// The reference added here belongs to the caller, who must release it.
plat::HRESULT CCamera_Sarto::CreateCamera(CameraInterface** out, void*) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    auto* camera = new (std::nothrow) CCamera_Sarto;
    if (camera != nullptr) {
        camera->AddRef();
    }
    *out = camera;
    return plat::S_OK;
}

// The base destructor also releases the graph, but it runs after this body, when the renderer's
// module is already unloaded.
CCamera_Sarto::~CCamera_Sarto() {
    // The graph holds the renderer's objects: they go before the module's code does.
    ReleaseGraph();
    if (renderer_ != nullptr) {
        plat::FreeLibrary(renderer_);
        renderer_ = nullptr;
    }
}

// Makes the renderer class known to COM, which BuildGraph relies on when it creates
// CLSID_Framesink. The library stays loaded for the life of the camera, because the graph runs
// code from it.
plat::HRESULT CCamera_Sarto::RegisterRenderer() {
    // S_FALSE is not a failure to plat::Failed, so InitializeCamera carries on and reaches its own
    // S_FALSE branch.
    if (!HasCamera()) {
        return plat::S_FALSE;
    }
    if (renderer_ != nullptr) {
        return plat::S_OK;
    }
    const std::u16string path = RendererPath();
    if (!Exists(path)) {
        handheld::ReportError(kRendererMissing, (u"Camera error: Missing  " + path).c_str(), 1, kCameraSource, 0);
        return kRendererMissing;
    }
    renderer_ = plat::LoadLibrary(Platform(path).c_str());
    if (renderer_ == nullptr) {
        handheld::ReportError(kRendererNotLoaded, (u"Camera error: Could not load " + path).c_str(), 1, kCameraSource, 0);
        return kRendererNotLoaded;
    }
    using RegisterServer = plat::HRESULT (*)();
    auto registerServer = reinterpret_cast<RegisterServer>(plat::GetProcAddress(renderer_, "DllRegisterServer"));
    if (registerServer == nullptr) {
        handheld::ReportError(kRendererNoEntry,
                              (u"Camera error: Could not find DllRegisterServer entry point in " + path).c_str(), 1,
                              kCameraSource, 0);
        return kRendererNoEntry;
    }
    registerServer();
    return plat::S_OK;
}

// Registers the renderer, builds the graph and then announces the result. Event 1 is posted after
// a build and also when there was nothing to do (S_FALSE); a failed registration or build returns
// before it.
plat::HRESULT CCamera_Sarto::InitializeCamera(int rendererSetting) {
    Locked locked(*this);
    plat::HRESULT hr = RegisterRenderer();
    if (plat::Failed(hr)) {
        return hr;
    }
    // The lock does not stop the same thread from coming in again during a build; initialising_
    // does. BuildGraph clears it again on each of its return paths.
    if (!IsReady() && HasCamera() && !initialising_.load()) {
        initialising_.store(true);
        hr = BuildGraph(rendererSetting);
        if (plat::Failed(hr)) {
            return hr;
        }
    } else {
        hr = plat::S_FALSE;
    }
    PostCameraEvent(1);
    return hr;
}

// Non-null arguments replace the stored target and null ones reuse it, so StartLiveVideo can pass
// two nulls and get the window set by SetPreviewTarget. While the camera is not ready the stored
// target is left alone.
bool CCamera_Sarto::StartPreview(HWND owner, const RECT* rect) {
    Locked locked(*this);
    Zones().Print(ZONE_MSG, u"CS:BP+\r\n");
    if (!IsReady()) {
        return false;
    }
    if (owner != nullptr) {
        previewOwner_ = owner;
    }
    if (rect != nullptr) {
        previewRect_ = *rect;
    }
    const RECT stored = previewRect_;
    return StartPreviewBase(previewOwner_, &stored);
}

void CCamera_Sarto::StopPreview() {
    Locked locked(*this);
    Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: [%d] StopPreview+\r\n", Tick());
    StopPreviewBase();
    Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: [%d] StopPreview-\r\n", Tick());
    // The diagnostic value: the number of live camera objects.
    Zones().Print(ZONE_MSG, u"CS:%x_EP+\r\n", LiveCount());
}

bool CCamera_Sarto::GrabPreviewFrame(std::uint32_t* size, const std::uint8_t** buffer) {
    return GrabPreviewFrameBase(size, buffer);
}

void CCamera_Sarto::ApplyLedSettings() {
    QelMeasurementControl* control = handheld::GetExistingMeasurementControl();
    if (control == nullptr) {
        return;
    }
    QelSystem* system = handheld::GetSystem(1);
    const bool on = system != nullptr && system->GetSystemValue(3005) != 0;
    control->SetCameraLed(on);
    // A true value implies that system is not null, so the pointer needs no second test.
    if (on) {
        control->SetCameraLedLevel(system->GetSystemValue(3006));
    }
    control->Release();
}

// Picks a fresh file name, clears away any file already there, lets the renderer write the picture
// and posts event 5. On success pictureFile_ names the new file for SetImage, DeleteSnapshotFile
// and GetSnapshotFileName.
bool CCamera_Sarto::SnapPicture(const char16_t* targetPath) {
    Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: [%d] SnapPicture+\r\n", Tick());
    Zones().Print(ZONE_MSG, u"CS:SP+\r\n");
    handheld::TimingScope scope(handheld::trace::TriggerTest4, u"Begin scope: CCamera_Sarto::SnapPicture",
                                u"End scope: CCamera_Sarto::SnapPicture");
    Locked locked(*this);
    if (!IsReady()) {
        return false;
    }
    // Remains the result when the graph or the renderer cannot be reached, which leads to the
    // failure path below.
    plat::HRESULT hr = plat::E_UNEXPECTED;
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::FramesinkControl> control;
    if (GetGraph(graph) && GetRenderer(graph.Get(), control)) {
        pictureTarget_ = targetPath != nullptr ? targetPath : u"";
        // The number is used up even if the snapshot fails: with the counter at 7 this is
        // TempPicture7.jpg and the next attempt gets 8.
        pictureFile_ = plat::Format(u"%s\\TempPicture%d.jpg", handheld::GetDataDirectory().c_str(), g_pictureCounter.fetch_add(1));
        hr = plat::S_OK;
        if (Exists(pictureFile_)) {
            // Moving the old file away frees its name; the loop below waits only for that name to
            // disappear, not for the moved copy.
            plat::MoveFile(Platform(pictureFile_), u"\\Temp\\delete.jpg");
            plat::DeleteFile(u"\\Temp\\delete.jpg");
            // Bounded: a file that will not go fails the snapshot instead of hanging the server.
            const plat::DWORD start = plat::GetTickCount();
            while (Exists(pictureFile_)) {
                // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0
                // to 0x10 is 0x20, or 32 ms.
                if (plat::GetTickCount() - start >= kPictureRemovalLimitMs) {
                    Zones().Print(ZONE_ERROR, u"Camera_Sarto: [%d] Error file %s exists \r\n", Tick(), pictureFile_.c_str());
                    hr = plat::HresultFromWin32(plat::ERROR_FILE_EXISTS);
                    break;
                }
                plat::Sleep(10);
                Zones().Print(ZONE_STATE, u"Camera_Sarto: [%d] waiting\r\n", Tick());
            }
        }
        if (plat::Succeeded(hr)) {
            if (Exists(u"\\Program Files\\TempPic.jpg")) {
                plat::DeleteFile(u"\\Program Files\\TempPic.jpg");
            }
            const std::u16string native = Platform(pictureFile_);
            // The length counts UTF-16 units without the terminating null.
            hr = control->SnapPicture(native.c_str(), static_cast<int>(native.size()));
        }
    }
    if (plat::Failed(hr)) {
        Zones().Print(ZONE_ERROR, u"Camera_Sarto: [%d] SnapPicture ERR-%x\r\n", Tick(), hr);
        // A file left at the new name is not this snapshot's picture: it is never handed out as one.
        pictureFile_.clear();
        return false;
    }
    handheld::LogTraceLine(handheld::trace::CameraLeak4, u"CCamera_Sarto::SnapPicture capture to file End ", -1, 0);
    // Passing false leaves the file on disk when the event goes, since SetImage still has to store
    // it.
    PostCameraEvent(5, pictureTarget_, pictureFile_, false);
    Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: [%d] SnapPicture-\r\n", Tick());
    Zones().Print(ZONE_MSG, u"CS:SP-\r\n");
    return true;
}

// State 0 means live video is running and 1 means it is stopped. A call while it is running
// returns true without restarting the preview or posting another event.
bool CCamera_Sarto::StartLiveVideo() {
    Locked locked(*this);
    if (GetLiveVideoState() == 0) {
        return true;
    }
    handheld::TimingScope trigger(handheld::trace::TriggerTest4, u"Begin scope: CCamera_Sarto::StartLiveVideo",
                                  u"End scope: CCamera_Sarto::StartLiveVideo");
    handheld::TimingScope leak(handheld::trace::CameraLeak4, u"Begin scope: CCamera_Sarto::StartLiveVideo",
                               u"End scope: CCamera_Sarto::StartLiveVideo");
    ComRef<QelMeasurementControl> control(handheld::GetExistingMeasurementControl());
    if (!StartPreview(nullptr, nullptr)) {
        return false;
    }
    // Set only once the preview has started, so after a failed start the next call tries again.
    SetLiveVideoState(0);
    {
        handheld::TimingScope step(handheld::trace::CameraLeak4, u"Begin scope: CCamera_Sarto::StartLiveVideo1",
                                   u"End scope: CCamera_Sarto::StartLiveVideo1");
        QelSystem* system = handheld::GetSystem(1);
        if (control && system != nullptr) {
            // The level is sent before the LED is switched, so it reaches the control even when
            // the LED setting is off. When it is on, the level is sent once more after switching.
            control->SetCameraLedLevel(system->GetSystemValue(3006));
            const bool on = system->GetSystemValue(3005) != 0;
            control->SetCameraLed(on);
            if (on) {
                control->SetCameraLedLevel(system->GetSystemValue(3006));
            }
        }
    }
    {
        handheld::TimingScope step(handheld::trace::CameraLeak4, u"Begin scope: CCamera_Sarto::StartLiveVideo2",
                                   u"End scope: CCamera_Sarto::StartLiveVideo2");
        // Posted last, when the preview runs and the LED settings have been passed on.
        PostCameraEvent(2);
    }
    return true;
}

// Only a running video is stopped and announced with event 4. The state ends as 1 either way, so a
// repeated call posts nothing.
void CCamera_Sarto::StopLiveVideo() {
    Locked locked(*this);
    if (GetLiveVideoState() == 0) {
        handheld::TimingScope scope(handheld::trace::TriggerTest4, u"Begin scope: CCamera_Sarto::StopLiveVideo",
                                    u"End scope: CCamera_Sarto::StopLiveVideo");
        ComRef<QelMeasurementControl> control(handheld::GetExistingMeasurementControl());
        StopPreview();
        PostCameraEvent(4);
    }
    SetLiveVideoState(1);
}

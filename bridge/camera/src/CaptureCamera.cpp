// The capture graph of the camera: its build, preview, frame grab and overlays.
#include "camera/CaptureCamera.h"
#include "bridge/HandheldFiles.h"
#include "bridge/NamedTimingScope.h"
#include "bridge/ServiceClient.h"
#include "bridge/TimingScope.h"
#include "camera/PropertyBag.h"
#include "devices/CameraDevices.h"
#include "platform/ComClasses.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <algorithm>
#include <cstring>
#include <memory>

using dshow::ComRef;

namespace {

// BuildGraph adds the renderer to the graph under this name and GetRenderer finds it by the same
// name, so both must use this constant.
constexpr const char16_t* kRendererName = u"Framesink";
constexpr const char16_t* kCameraSource = u"{A78C8CDE-EFD1-4387-8667-3555C53239AA}";
constexpr plat::HRESULT kGraphFailure = static_cast<plat::HRESULT>(0x80040505u);
// Window style bits to take off the video window: 0x10C00000 becomes 0x10000000. One of the two
// bits being set is enough to trigger the removal.
constexpr plat::LONG kCaptionBits = 0x00C00000;
constexpr plat::DWORD kContext = 0x17;


void Report(plat::HRESULT code, const std::u16string& text) {
    handheld::ReportError(code, text.c_str(), 1, kCameraSource, 0);
}

} // namespace

CCaptureCamera::~CCaptureCamera() { ReleaseGraph(); }

// Can be called repeatedly, since resetting an empty reference does nothing. Without builder_,
// GetGraph returns false, so later calls find no graph whatever ready_ says.
void CCaptureCamera::ReleaseGraph() {
    captureFilter_.Reset();
    builder_.Reset();
}

// Finds the first device of the camera class and copies its legacy name. The buffer must hold
// kDriverNameLength characters; it is emptied first, so a failed search leaves an empty string.
plat::HRESULT CCaptureCamera::GetFirstCameraDriver(char16_t* name) {
    if (name == nullptr) {
        return plat::E_POINTER;
    }
    name[0] = u'\0';
    dev::DEVMGR_DEVICE_INFORMATION info;
    // The size has to be filled in before the search, as the structure's first check.
    info.dwSize = sizeof info;
    void* search = dev::FindFirstDevice(dev::kCameraDeviceClass, &info);
    if (search != nullptr && info.hDevice != nullptr) {
        const std::u16string_view legacy(info.szLegacyName);
        // One place is kept for the terminator: with a length of 10, at most 9 characters are
        // copied and the null goes to index 9 or earlier.
        const std::size_t n = std::min(legacy.size(), kDriverNameLength - 1);
        std::copy_n(legacy.begin(), n, name);
        name[n] = u'\0';
        dev::FindClose(search);
        return plat::S_OK;
    }
    // Read before FindClose, which could replace the thread's last error.
    const plat::DWORD error = plat::GetLastError();
    if (search != nullptr) {
        dev::FindClose(search);
    }
    // A plain Win32 code is wrapped, so 2 becomes 0x80070002, while a value that is already a
    // failure HRESULT passes unchanged. An error of 0 also passes and reads as success with an
    // empty name, which is why BuildGraph tests the name as well.
    return static_cast<plat::HRESULT>(error) > 0 ? plat::HresultFromWin32(error) : static_cast<plat::HRESULT>(error);
}

// Builds at most once and returns S_FALSE when the camera is ready, absent or already being
// initialised. CCamera_Sarto has its own form that registers the renderer first and posts an
// event.
plat::HRESULT CCaptureCamera::InitializeCamera(int rendererSetting) {
    if (!IsReady() && HasCamera() && !initialising_.load()) {
        initialising_.store(true);
        return BuildGraph(rendererSetting);
    }
    return plat::S_FALSE;
}

// Creates the capture filter, binds it to the camera driver, puts it into a graph, adds the
// renderer and connects the two. Only captureFilter_ and builder_ outlive the call; the graph is
// reached later through the builder, and the renderer by its name in the graph. A failure at a
// checked step releases everything, so there is no half-built graph to reuse.
plat::HRESULT CCaptureCamera::BuildGraph(int rendererSetting) {
    // A failed build releases this filter, so finding one here means an earlier build finished.
    if (captureFilter_) {
        initialising_.store(false);
        return plat::S_OK;
    }
    Zones().Print(ZONE_MSG, u"CS:IC\r\n");
    handheld::NamedTimingScope timing(handheld::trace::Camera4, u"InitializingCamera");
    // The bag is reference counted and the filter may keep it after Load, so the deleter gives up
    // this reference instead of deleting the object.
    std::unique_ptr<CPropertyBag, void (*)(CPropertyBag*)> bag(new CPropertyBag, [](CPropertyBag* b) { b->Release(); });
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::IPersistPropertyBag> persist;
    ComRef<dshow::IBaseFilter> renderer;
    plat::HRESULT hr = plat::S_OK;
    // The steps run in a lambda called on the spot, so a plain return skips the rest while hr
    // carries the result to the shared success and failure handling below.
    [&] {
        hr = plat::CoCreateInstance(dshow::CLSID_VideoCapture, nullptr, kContext, dshow::IID_IBaseFilter,
                                    captureFilter_.OutVoid());
        if (plat::Failed(hr)) {
            return;
        }
        hr = captureFilter_->QueryInterface(dshow::IID_IPersistPropertyBag, persist.OutVoid());
        if (plat::Failed(hr)) {
            Report(kGraphFailure, plat::Format(u"CLSID_VideoCapture failure 0x%x", hr));
            hr = kGraphFailure;
            return;
        }
        char16_t driver[kDriverNameLength];
        hr = GetFirstCameraDriver(driver);
        // Success with an empty name is possible, so both conditions are tested; neither leaves a
        // driver to open.
        if (plat::Failed(hr) || driver[0] == u'\0') {
            Report(kGraphFailure, plat::Format(u"GetFirstCameraDriver failure 0x%x", hr));
            hr = kGraphFailure;
            return;
        }
        plat::Variant name = plat::Variant::FromString(driver);
        if (name.bstrVal == nullptr) {
            Report(kGraphFailure, plat::Format(u"GetFirstCameraDriver failure 0x%x", plat::E_OUTOFMEMORY));
            hr = kGraphFailure;
            return;
        }
        hr = bag->Write(u"VCapName", &name);
        if (plat::Failed(hr)) {
            return;
        }
        // The filter learns its driver from VCapName in the bag, so this has to happen before its
        // stream format is looked up and before it is connected.
        hr = persist->Load(bag.get(), nullptr);
        if (plat::Failed(hr)) {
            return;
        }
        hr = plat::CoCreateInstance(dshow::CLSID_CaptureGraphBuilder2, nullptr, kContext,
                                    dshow::IID_ICaptureGraphBuilder2, builder_.OutVoid());
        if (plat::Failed(hr)) {
            return;
        }
        hr = plat::CoCreateInstance(dshow::CLSID_FilterGraph, nullptr, kContext, dshow::IID_IGraphBuilder,
                                    graph.OutVoid());
        if (plat::Failed(hr)) {
            return;
        }
        // The builder keeps the graph alive after the local reference is gone, and GetGraph asks
        // the builder for it.
        hr = builder_->SetFiltergraph(graph.Get());
        if (plat::Failed(hr)) {
            Report(kGraphFailure, plat::Format(u"CaptureGraphBuilder failure 0x%x", hr));
            hr = kGraphFailure;
            return;
        }
        ComRef<dshow::IAMStreamConfig> config;
        hr = builder_->FindInterface(&dshow::PIN_CATEGORY_CAPTURE, &dshow::MEDIATYPE_Video, captureFilter_.Get(),
                                     dshow::IID_IAMStreamConfig, config.OutVoid());
        if (plat::Failed(hr)) {
            return;
        }
        dshow::AM_MEDIA_TYPE* type = nullptr;
        hr = config->GetFormat(&type);
        if (plat::Failed(hr)) {
            return;
        }
        // The block is treated as a VIDEOINFOHEADER only if its type says so and it is large
        // enough; otherwise the camera keeps its own frame rate.
        if (type->formattype == dshow::FORMAT_VideoInfo && type->cbFormat >= sizeof(dshow::VIDEOINFOHEADER)) {
            dshow::VIDEOINFOHEADER info;
            // Copying the header out and back avoids relying on the alignment of the byte buffer.
            std::memcpy(&info, type->pbFormat, sizeof info);
            // The unit is 100 nanoseconds: 10,000,000 / 1,333,333 is about 7.5.
            info.AvgTimePerFrame = 1333333;  // 7.5 frames per second
            std::memcpy(type->pbFormat, &info, sizeof info);
            // The result is not checked, so a camera that refuses this rate still gets its graph.
            config->SetFormat(type);
        }
        // GetFormat allocated the type for the caller, so it is freed whether or not the format
        // was changed, and only after SetFormat has used it.
        dshow::DeleteMediaType(type);
        graph->AddFilter(captureFilter_.Get(), u"Video Capture Filter Source");
        // Works only once the renderer class is registered, which CCamera_Sarto does in
        // RegisterRenderer before calling this method.
        hr = plat::CoCreateInstance(dshow::CLSID_Framesink, nullptr, kContext, dshow::IID_IBaseFilter,
                                    renderer.OutVoid());
        if (plat::Failed(hr)) {
            return;
        }
        hr = graph->AddFilter(renderer.Get(), kRendererName);
        if (plat::Failed(hr)) {
            return;
        }
        // The null argument means no filter in between: the preview stream goes straight to the
        // renderer.
        hr = builder_->RenderStream(&dshow::PIN_CATEGORY_PREVIEW, &dshow::MEDIATYPE_Video, captureFilter_.Get(), nullptr,
                                    renderer.Get());
        if (plat::Failed(hr)) {
            return;
        }
        ComRef<dshow::FramesinkControl> control;
        // Confirms that the renderer can be found by name, as the preview, snapshot and overlay
        // calls will look it up this way.
        if (!GetRenderer(graph.Get(), control)) {
            hr = dshow::VFW_E_NOT_FOUND;
            return;
        }
        hr = control->SetRendererSetting(rendererSetting);
        if (plat::Failed(hr)) {
            return;
        }
        handheld::DeleteEmptyFiles(u"\\temp", u"wmv*.tmp", 12);
    }();
    if (plat::Succeeded(hr)) {
        // Set before the trial preview below, because the preview calls test IsReady and would
        // otherwise do nothing.
        ready_.store(true);
        hasCamera_.store(true);
        // Runs the new graph once and stops it again. The result is ignored, so a preview that
        // cannot start does not fail the initialisation.
        StartPreview(nullptr, nullptr);
        StopPreview();
    } else {
        ready_.store(false);
        initialising_.store(false);
        Report(kGraphFailure, plat::Format(u"CaptureGraphBuilder initialization failure 0x%x", hr));
        // What the build made goes again, so the next call builds afresh.
        ReleaseGraph();
    }
    initialising_.store(false);
    return hr;
}

// True means graph holds a usable reference; a missing builder, a failed call or a null graph all
// give false.
bool CCaptureCamera::GetGraph(ComRef<dshow::IGraphBuilder>& graph) {
    return builder_ && plat::Succeeded(builder_->GetFiltergraph(graph.Out())) && graph;
}

// The graph must not be null, so callers go through GetGraph first.
bool CCaptureCamera::GetRenderer(dshow::IGraphBuilder* graph, ComRef<dshow::FramesinkControl>& control) {
    ComRef<dshow::IBaseFilter> filter;
    return plat::Succeeded(graph->FindFilterByName(kRendererName, filter.Out())) && filter &&
           plat::Succeeded(filter->QueryInterface(dshow::IID_FramesinkControl, control.OutVoid()));
}

// Waits up to 100 ms for a state change to settle. A return of -1 means the state could not be
// read, and it matches none of the real states, so comparisons with State_Running fail as they
// should.
dshow::OAFilterState CCaptureCamera::GraphState(dshow::IGraphBuilder* graph) {
    ComRef<dshow::IMediaControl> media;
    dshow::OAFilterState state = -1;
    if (plat::Failed(graph->QueryInterface(dshow::IID_IMediaControl, media.OutVoid())) ||
        plat::Failed(media->GetState(100, &state))) {
        return -1;
    }
    return state;
}

// Attaches the video window to its owner without starting the preview. The rectangle is only
// stored here.
void CCaptureCamera::SetPreviewWindow(HWND owner, const RECT* rect) {
    Locked locked(*this);
    if (!IsReady()) {
        return;
    }
    previewOwner_ = owner;
    if (rect != nullptr) {
        previewRect_ = *rect;
    }
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::IVideoWindow> video;
    if (!GetGraph(graph) || plat::Failed(graph->QueryInterface(dshow::IID_IVideoWindow, video.OutVoid()))) {
        return;
    }
    video->put_Owner(owner);
    plat::LONG style = 0;
    if (plat::Succeeded(video->get_WindowStyle(&style)) && (style & kCaptionBits) != 0) {
        video->put_WindowStyle(style & ~kCaptionBits);
    }
    video->put_MessageDrain(owner);
    // The window is left with no area; it gets its real place when StartPreviewBase receives a
    // rectangle.
    video->SetWindowPosition(0, 0, 0, 0);
}

// Reports what the video window itself says, not the stored target. When a step fails the outputs
// may keep the caller's values, and owner can be filled in while rect is not.
void CCaptureCamera::GetPreviewWindow(HWND* owner, RECT* rect) {
    Locked locked(*this);
    if (!IsReady() || owner == nullptr || rect == nullptr) {
        return;
    }
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::IVideoWindow> video;
    if (!GetGraph(graph) || plat::Failed(graph->QueryInterface(dshow::IID_IVideoWindow, video.OutVoid()))) {
        return;
    }
    if (plat::Failed(video->get_Owner(owner))) {
        return;
    }
    plat::LONG left = 0, top = 0, width = 0, height = 0;
    if (plat::Succeeded(video->GetWindowPosition(&left, &top, &width, &height))) {
        *rect = {left, top, left + width, top + height};
    }
}

bool CCaptureCamera::StartPreview(HWND owner, const RECT* rect) { return StartPreviewBase(owner, rect); }

void CCaptureCamera::StopPreview() { StopPreviewBase(); }

// Prepares the window first and starts the stream last, so the video already belongs to its owner
// when frames arrive. Failing to set the owner, the message drain or the position ends the call
// before anything runs; the caption style is a best effort. Unlike CCamera_Sarto::StartPreview, it
// uses its arguments as they are and ignores the stored target.
bool CCaptureCamera::StartPreviewBase(HWND owner, const RECT* rect) {
    Locked locked(*this);
    Zones().Print(ZONE_MSG, u"CS:Bp+\r\n");
    handheld::TimingScope scope(handheld::trace::CameraLeak4, u"Begin scope: CCamera_Sarto::StartPreview",
                                u"End scope: CCamera_Sarto::StartPreview");
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::IVideoWindow> video;
    if (!GetGraph(graph) || plat::Failed(graph->QueryInterface(dshow::IID_IVideoWindow, video.OutVoid())) ||
        plat::Failed(video->put_Owner(owner))) {
        return false;
    }
    plat::LONG style = 0;
    if (plat::Succeeded(video->get_WindowStyle(&style)) && (style & kCaptionBits) != 0) {
        video->put_WindowStyle(style & ~kCaptionBits);
    }
    if (plat::Failed(video->put_MessageDrain(owner))) {
        return false;
    }
    // Without a rectangle the window keeps its present position.
    if (rect != nullptr) {
        handheld::TimingScope position(handheld::trace::CameraLeak4,
                                       u"Begin scope: CCamera_Sarto::StartPreview pVidWin->SetWindowPosition",
                                       u"End scope: CCamera_Sarto::StartPreview pVidWin->SetWindowPosition");
        // Edges are turned into a size: {10, 20, 330, 260} gives position 10, 20 and size 320 by
        // 240.
        if (plat::Failed(video->SetWindowPosition(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top))) {
            return false;
        }
    }
    ComRef<dshow::IMediaControl> media;
    ComRef<dshow::FramesinkControl> control;
    // The order of the chain matters: the renderer is told that a preview begins before the graph
    // runs, and the graph does not run if the renderer refuses.
    return plat::Succeeded(graph->QueryInterface(dshow::IID_IMediaControl, media.OutVoid())) &&
           GetRenderer(graph.Get(), control) && plat::Succeeded(control->BeginPreview()) &&
           plat::Succeeded(media->Run());
}

// Undoes the start in the same order, renderer first and then the graph. The graph is stopped only
// if EndPreview succeeded.
void CCaptureCamera::StopPreviewBase() {
    Locked locked(*this);
    if (IsReady()) {
        ComRef<dshow::IGraphBuilder> graph;
        if (GetGraph(graph)) {
            handheld::TimingScope scope(handheld::trace::CameraLeak4,
                                        u"Begin scope: CCamera_Sarto::StopPreview pMediaControl->Stop()",
                                        u"End scope: CCamera_Sarto::StopPreview pMediaControl->Stop()");
            ComRef<dshow::IMediaControl> media;
            ComRef<dshow::FramesinkControl> control;
            if (plat::Succeeded(graph->QueryInterface(dshow::IID_IMediaControl, media.OutVoid())) &&
                GetRenderer(graph.Get(), control) && plat::Succeeded(control->EndPreview())) {
                media->Stop();
            }
        }
    }
    Zones().Print(ZONE_MSG, u"CS:Ep-\r\n");
}

// Hands out the renderer's current frame while the graph is running. The two outputs are written
// only when the result is true.
bool CCaptureCamera::GrabPreviewFrameBase(std::uint32_t* size, const std::uint8_t** buffer) {
    Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: GrabPreviewFrameBase+\r\n");
    Zones().Print(ZONE_STATE, u"Camera_Sarto: GetFiltergraph\r\n");
    bool result = false;
    ComRef<dshow::IGraphBuilder> graph;
    if (IsReady() && size != nullptr && buffer != nullptr) {
        ComRef<dshow::IMediaControl> media;
        dshow::OAFilterState state = -1;
        plat::HRESULT hr = plat::E_UNEXPECTED;
        if (!GetGraph(graph)) {
            // A missing graph ends up in the error line below, as do failed calls further down,
            // because each of them leaves its code in hr.
            hr = plat::E_UNEXPECTED;
        } else if (plat::Failed(hr = graph->QueryInterface(dshow::IID_IMediaControl, media.OutVoid())) ||
                   plat::Failed(hr = media->GetState(100, &state))) {
        } else if (state == dshow::State_Running) {
            ComRef<dshow::IBaseFilter> filter;
            ComRef<dshow::FramesinkControl> control;
            plat::LONG length = 0;
            dshow::BYTE* bytes = nullptr;
            // The lookup is written out here instead of calling GetRenderer, so the code of the
            // step that failed is kept for the log.
            if (plat::Succeeded(hr = graph->FindFilterByName(kRendererName, filter.Out())) &&
                plat::Succeeded(hr = filter->QueryInterface(dshow::IID_FramesinkControl, control.OutVoid())) &&
                plat::Succeeded(hr = control->GetCurrentFrame(&length, &bytes))) {
                *size = static_cast<std::uint32_t>(length);
                *buffer = bytes;
                result = true;
            }
        } else {
            Zones().Print(ZONE_ERROR, u"Camera_Sarto: Bad Direct Show State-%x\r\n", state);
            hr = plat::S_OK;
        }
        if (plat::Failed(hr)) {
            Zones().Print(ZONE_ERROR, u"Camera_Sarto: Grab ERR %x\r\n", hr);
        }
    }
    Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: GrabPreviewFrameBase-\r\n");
    return result;
}

// Passes an overlay call to the renderer only while the graph is running; in another state the
// call is dropped, not kept for later. A null name turns off the log lines, so those overlays fail
// silently. A template lets each overlay method supply its own call as a lambda.
template <class Call>
void CCaptureCamera::OverlayWhileRunning(Call call, const char16_t* name) {
    if (!IsReady()) {
        return;
    }
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::FramesinkControl> control;
    plat::HRESULT hr = plat::S_OK;
    if (GetGraph(graph) && GetRenderer(graph.Get(), control)) {
        const dshow::OAFilterState state = GraphState(graph.Get());
        if (state == dshow::State_Running) {
            hr = call(control.Get());
            if (plat::Failed(hr) && name != nullptr) {
                Zones().Print(ZONE_ERROR, u"Camera_Sarto: %s ERR %x\r\n", name, hr);
            }
        } else if (name != nullptr) {
            Zones().Print(ZONE_ERROR, u"Camera_Sarto: Bad Direct Show State-%x\r\n", state);
        }
    }
    // Printed even if no graph or renderer was found, so this line does not show that the overlay
    // was drawn.
    if (name != nullptr) {
        Zones().Print(ZONE_FUNCTION, u"Camera_Sarto: %s-\r\n", name);
    }
}

// Runs a call on the renderer in whatever state the graph is, unlike OverlayWhileRunning. The
// result tells how far it got: E_FAIL when not ready, E_UNEXPECTED without a graph,
// VFW_E_NOT_FOUND without the renderer, and otherwise the call's own result.
template <class Call>
plat::HRESULT CCaptureCamera::WithRenderer(Call call) {
    if (!IsReady()) {
        return plat::E_FAIL;
    }
    ComRef<dshow::IGraphBuilder> graph;
    ComRef<dshow::FramesinkControl> control;
    if (!GetGraph(graph)) {
        return plat::E_UNEXPECTED;
    }
    if (!GetRenderer(graph.Get(), control)) {
        return dshow::VFW_E_NOT_FOUND;
    }
    return call(control.Get());
}

namespace {
// Turns every non-zero value into 1, so 5 and -1 both reach the renderer as 1.
int Flag(int on) { return on != 0 ? 1 : 0; }
} // namespace

void CCaptureCamera::ShowCrossHairsCursor(int on, int a, int b, int c, int d) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->ShowCrossHairsCursor(Flag(on), a, b, c, d); },
                        u"ShowCrossHairsCursor");
}
void CCaptureCamera::ShowEllipse(int on, int a, int b, int c, int d) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->ShowEllipse(Flag(on), a, b, c, d); }, nullptr);
}
void CCaptureCamera::ShowCrossHairs(int on, int a, int b, int c, int d) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->ShowCrossHairs(Flag(on), a, b, c, d); },
                        u"ShowCrossHairs");
}
void CCaptureCamera::ShowOverlay13(int on, int a, int b, int c, int d) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->ShowOverlay13(Flag(on), a, b, c, d); }, nullptr);
}
void CCaptureCamera::ShowOverlay14(int on, int a, int b, int c, int d) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->ShowOverlay14(Flag(on), a, b, c, d); }, nullptr);
}
void CCaptureCamera::ShowOverlay11(int on, int value, int a, int b) {
    OverlayWhileRunning(
        [&](dshow::FramesinkControl* r) { return r->ShowOverlay11(Flag(on), static_cast<float>(value), a, b); }, nullptr);
}
void CCaptureCamera::ShowOverlay15(int on, int a, int b, int c, int d, int e) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->ShowOverlay15(Flag(on), a, b, c, d, e); }, nullptr);
}
void CCaptureCamera::EnableOverlay17(int on, int a) {
    OverlayWhileRunning([&](dshow::FramesinkControl* r) { return r->EnableOverlay17(Flag(on), a); }, nullptr);
}
// Goes through WithRenderer, so the grid can be set while the preview is stopped, unlike the
// overlays above.
void CCaptureCamera::ShowGrid(int on, int a, int b, int c, int d) {
    WithRenderer([&](dshow::FramesinkControl* r) { return r->ShowGrid(Flag(on), a, b, c, d); });
}
void CCaptureCamera::SetMirrorMode(int value) {
    WithRenderer([&](dshow::FramesinkControl* r) { return r->SetMirrorMode(value); });
}
// The value is left untouched if the renderer cannot be reached, so callers should give it a
// default first, as SetImage does with 0.
void CCaptureCamera::GetMirrorMode(int* value) {
    if (value == nullptr) {
        return;
    }
    WithRenderer([&](dshow::FramesinkControl* r) { return r->GetMirrorMode(value); });
}

// Passes the four edges as they are, not as a position and size, together with the current image
// flag.
plat::HRESULT CCaptureCamera::SetSrcRect(const RECT* rect) {
    if (rect == nullptr) {
        return plat::E_POINTER;
    }
    return WithRenderer([&](dshow::FramesinkControl* r) {
        // The flag is read afresh, from the measurement control if there is one, and stored again,
        // so the object and the renderer work with the same value.
        const std::uint8_t flag = GetImageFlag();
        SetImageFlag(flag);
        return r->SetSrcRect(rect->left, rect->top, rect->right, rect->bottom, flag);
    });
}

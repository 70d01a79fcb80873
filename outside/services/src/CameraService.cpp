// The simulated sample camera.
#include "CameraService.h"
#include "GenericEvent.h"
#include "InstrumentService.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelSystem.h"
#include "platform/Text.h"
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
// Captures frames from the simulated source and hands them out live, frozen or scaled, while
// events on the hub tell listeners what changed. InitializeCamera has to succeed before StartLive
// or GetFrame will work. StartLive starts the source and a pacer thread that announces frames;
// Freeze keeps one last frame as the still and stops the source. DrawInto captures afresh and adds
// the overlays, whereas GetFrame prefers the still when the video is stopped. The flags, overlays
// and still are shared between threads under mutex_.
constexpr int kWidth = dev::SimCamera::kWidth;
constexpr int kHeight = dev::SimCamera::kHeight;
// The source's pace asked by the capture graph: 7.5 frames per second.
constexpr dshow::REFERENCE_TIME kFrameInterval = 1333333;

// Maps -100..100 onto 0..size, clamping first. With a size of 320, -100 gives 0, 50 gives 150 *
// 320 / 200 = 240, and 100 gives 320, one past the last pixel, so a right or bottom edge is
// exclusive.
int PercentToPixel(int v, int size) { return (std::clamp(v, -100, 100) + 100) * size / 200; }

void SetPixel(CameraFrame& f, int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    // Points outside the frame are dropped, which lets the shapes below run over the border
    // without clipping of their own.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
    // Rows are packed without padding, three bytes a pixel in blue, green, red order. At a width
    // of 320, pixel x = 2, y = 1 starts at byte (320 + 2) * 3 = 966.
    std::uint8_t* p = f.bgr.data() + (static_cast<std::size_t>(y) * f.width + x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// All four edges are inclusive, so a caller with exclusive right and bottom edges subtracts 1.
void DrawRect(CameraFrame& f, int l, int t, int r, int b) {
    for (int x = l; x <= r; ++x) {
        SetPixel(f, x, t, 100, 100, 100);
        SetPixel(f, x, b, 100, 100, 100);
    }
    for (int y = t; y <= b; ++y) {
        SetPixel(f, l, y, 100, 100, 100);
        SetPixel(f, r, y, 100, 100, 100);
    }
}

void DrawEllipse(CameraFrame& f, int cx, int cy, int a, int b) {
    // A half axis of 0 draws nothing; a spot 1 pixel wide already ends here, since its width is
    // halved by integer division.
    if (a <= 0 || b <= 0) return;
    for (int i = 0; i < 720; ++i) {
        // Half a degree per step, so 720 steps close the ellipse: i = 180 is a quarter turn.
        const double t = i * 3.14159265358979 / 360.0;
        SetPixel(f, cx + static_cast<int>(a * std::cos(t)), cy + static_cast<int>(b * std::sin(t)), 0, 0, 255);
    }
}
} // namespace

CameraService::CameraService(ServiceContextPtr context)
    : ServiceObject(kQelCameraId), context_(std::move(context)) {
    source_.SetFrameInterval(kFrameInterval);
}

CameraService::~CameraService() {
    {
        // The flags are set under the lock, but the join comes after it is released: FrameLoop
        // must take the mutex again to see stopping_ and leave, and would otherwise never finish.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        live_ = false;
    }
    wake_.notify_all();
    if (pacer_.joinable()) pacer_.join();
    source_.Stop();
}

// Only a value that trims to "0" turns a device off. A missing system service, a missing setting,
// a blank text or any other text counts as present.
bool CameraService::SettingOn(const char16_t* key) {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    std::u16string value;
    if (!system || !system->GetSettingWString(InstrumentService::kSection, InstrumentService::kProfile, key, value))
        return true;
    const std::u16string trimmed = plat::Trim(value);
    return trimmed.empty() || trimmed != u"0";
}

bool CameraService::CameraPresent() { return SettingOn(kCameraKey); }
bool CameraService::CollimatorPresent() { return SettingOn(kCollimatorKey); }

plat::HRESULT CameraService::InitializeCamera(int) {
    // Two conditions must hold: the stored setting, read here on each call, and the present_ flag
    // that SetCameraPresent keeps.
    if (!CameraPresent()) return plat::E_FAIL;
    std::lock_guard lock(mutex_);
    if (!present_) return plat::E_FAIL;
    ready_ = true;
    return plat::S_OK;
}

plat::HRESULT CameraService::SetParameter(int value) {
    std::lock_guard lock(mutex_);
    parameter_ = value;
    return plat::S_OK;
}

int CameraService::Parameter() {
    std::lock_guard lock(mutex_);
    return parameter_;
}

plat::HRESULT CameraService::Activate() {
    std::lock_guard lock(mutex_);
    return ready_ ? plat::S_OK : plat::E_FAIL;
}

bool CameraService::IsReady() {
    std::lock_guard lock(mutex_);
    return ready_;
}

void CameraService::SetCameraPresent(bool present) {
    std::lock_guard lock(mutex_);
    present_ = present;
    // Losing the camera also clears ready_. Setting it present again does not bring that back, so
    // InitializeCamera has to be called once more.
    if (!present) {
        ready_ = false;
        StopLocked();
    }
}

// Callers release mutex_ before they come here, so a listener that calls back into the service can
// take it. Without a hub the event is silently skipped.
void CameraService::Post(int kind, const std::u16string& name) {
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return;
    auto* event = new GenericEvent(kCameraImageEventId);
    event->SetProperty(kCameraEventKind, plat::Variant::FromInt(kind));
    event->SetProperty(kCameraEventName, plat::Variant::FromString(name));
    event->SetProperty(kCameraEventFile, plat::Variant::FromString(u""));
    event->SetProperty(kCameraEventTurned, plat::Variant::FromInt(0));
    hub->Post(event, 1, 0);
    // Gives up the reference this method got from new.
    event->Release();
}

bool CameraService::StartLive() {
    {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        // A second start succeeds without restarting the source or posting another live event.
        if (live_) return true;
        if (!source_.Start()) return false;
        live_ = true;
        // The thread is made on the first start and kept through later freezes, idling while live_
        // is false; it ends only in the destructor.
        if (!pacer_.joinable()) pacer_ = std::thread([this]() { FrameLoop(); });
    }
    wake_.notify_all();
    Post(kCameraEventLive);
    return true;
}

// The caller holds mutex_. The pacer is not stopped, it just finds live_ false and posts nothing.
void CameraService::StopLocked() {
    live_ = false;
    source_.Stop();
}

int CameraService::Freeze(int) {
    CameraFrame frame;
    {
        std::lock_guard lock(mutex_);
        if (!live_) return 0;
        std::vector<std::uint8_t> bgr;
        dshow::FrameInfo info;
        // The capture comes before StopLocked, while the source still runs. If it fails or has
        // another size, the earlier still is kept.
        if (source_.Capture(bgr, info) && info.width == kWidth && info.height == kHeight) {
            still_.width = kWidth;
            still_.height = kHeight;
            still_.bgr = std::move(bgr);
        }
        StopLocked();
    }
    Post(kCameraEventFrozen);
    Post(kCameraEventStillFrame);
    return 1;
}

bool CameraService::IsLive() {
    std::lock_guard lock(mutex_);
    return live_;
}

void CameraService::FrameLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // The wait releases the mutex and ends on the timeout or a notification. It has no
        // predicate, so the flags are checked again below after every wake-up.
        wake_.wait_for(lock, std::chrono::milliseconds(kFrameMs));
        if (stopping_ || !live_) continue;
        lock.unlock();
        Post(kCameraEventFrame);
        lock.lock();
    }
}

bool CameraService::CaptureFrame(CameraFrame& out) {
    // A source that is not streaming is started for this one frame and stopped again, so a picture
    // can be had without live video and the source is left as it was found.
    const bool streaming = source_.Streaming();
    if (!streaming) source_.Start();
    std::vector<std::uint8_t> bgr;
    dshow::FrameInfo info;
    const bool got = source_.Capture(bgr, info) && info.width == kWidth && info.height == kHeight;
    if (!streaming) source_.Stop();
    // On failure the caller's frame is left unchanged.
    if (!got) return false;
    out.width = kWidth;
    out.height = kHeight;
    out.bgr = std::move(bgr);
    return true;
}

// The caller holds mutex_. Both arrays start with the show flag.
void CameraService::DrawOverlaysLocked(CameraFrame& f) {
    if (crop_[0]) {
        // The crop frame is a centre and half sizes in percent. Centre 0 and half width 50 in a
        // 320 pixel picture run from 80 to 240 - 1 = 239.
        DrawRect(f, PercentToPixel(crop_[3] - crop_[1], f.width), PercentToPixel(crop_[4] - crop_[2], f.height),
                 PercentToPixel(crop_[3] + crop_[1], f.width) - 1, PercentToPixel(crop_[4] + crop_[2], f.height) - 1);
    }
    if (spot_[0]) {
        // The spot's centre is in percent, but its width and height are in pixels, halved here to
        // half axes.
        DrawEllipse(f, PercentToPixel(spot_[3], f.width), PercentToPixel(spot_[4], f.height), spot_[1] / 2, spot_[2] / 2);
    }
}

bool CameraService::DrawInto(CameraFrame& out) {
    CameraFrame whole;
    {
        std::lock_guard lock(mutex_);
        if (!live_) return false;
    }
    // The mutex is free during the capture, so other calls need not wait for it.
    if (!CaptureFrame(whole)) return false;
    std::lock_guard lock(mutex_);
    // Overlays go onto the whole frame before the cut, so their percentages refer to the full
    // picture and not to the source rectangle.
    DrawOverlaysLocked(whole);
    int l = PercentToPixel(sourceRect_[0], kWidth), t = PercentToPixel(sourceRect_[1], kHeight);
    int r = PercentToPixel(sourceRect_[2], kWidth), b = PercentToPixel(sourceRect_[3], kHeight);
    // An empty or reversed rectangle shows the whole frame.
    if (r <= l || b <= t) {
        l = t = 0;
        r = kWidth;
        b = kHeight;
    }
    out.width = r - l;
    out.height = b - t;
    out.bgr.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(whole.bgr.data() + (static_cast<std::size_t>(y + t) * kWidth + l) * 3, out.width * 3,
                    out.bgr.data() + static_cast<std::size_t>(y) * out.width * 3);
    return true;
}

bool CameraService::GetFrame(CameraFrame& out, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    CameraFrame whole;
    {
        std::lock_guard lock(mutex_);
        if (!ready_) return false;
        // The still is copied under the lock. While live, or before the first freeze, whole stays
        // empty and a new frame is captured below.
        if (!live_ && !still_.Empty()) whole = still_;
    }
    if (whole.Empty() && !CaptureFrame(whole)) return false;
    out.width = width;
    out.height = height;
    out.bgr.resize(static_cast<std::size_t>(width) * height * 3);
    // Scales by taking the nearest source pixel at or before each position: from 320 to 160 wide,
    // column 5 reads column 5 * 320 / 160 = 10. As x < width and y < height, the source index
    // stays inside the frame.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy_n(whole.bgr.data() + (static_cast<std::size_t>(y * whole.height / height) * whole.width +
                                             x * whole.width / width) * 3,
                        3, out.bgr.data() + (static_cast<std::size_t>(y) * width + x) * 3);
    return true;
}

bool CameraService::GetStillFrame(CameraFrame& out) {
    std::lock_guard lock(mutex_);
    if (still_.Empty()) return false;
    out = still_;
    return true;
}

void CameraService::SetSourceRect(int left, int top, int right, int bottom) {
    std::lock_guard lock(mutex_);
    sourceRect_[0] = left;
    sourceRect_[1] = top;
    sourceRect_[2] = right;
    sourceRect_[3] = bottom;
}

void CameraService::ShowSpotMarker(int show, int width, int height, int x, int y) {
    std::lock_guard lock(mutex_);
    spot_[0] = show;
    spot_[1] = width;
    spot_[2] = height;
    spot_[3] = x;
    spot_[4] = y;
}

// Accepted, but this camera draws no such marker.
void CameraService::ShowAuxMarker(int, int, int, int, int) {}

void CameraService::ShowCropFrame(int show, int halfWidth, int halfHeight, int centreX, int centreY) {
    std::lock_guard lock(mutex_);
    crop_[0] = show;
    crop_[1] = halfWidth;
    crop_[2] = halfHeight;
    crop_[3] = centreX;
    crop_[4] = centreY;
}

// Clearing the show flags is enough, as the next show call overwrites all the other values too.
void CameraService::ClearOverlays(int, int, int, int, int) {
    std::lock_guard lock(mutex_);
    spot_[0] = 0;
    crop_[0] = 0;
}

// Removes the crop frame only; a spot marker stays.
void CameraService::ResetTestOverlay(int, int) {
    std::lock_guard lock(mutex_);
    crop_[0] = 0;
}

// The position comes first here but the size comes first in ShowSpotMarker, so the arguments are
// reordered.
void CameraService::SetSpot(bool, int x, int y, int width, int height) { ShowSpotMarker(1, width, height, x, y); }

CameraService::LedState CameraService::Led() {
    std::lock_guard lock(mutex_);
    return led_;
}
void CameraService::SetLed(bool on) {
    std::lock_guard lock(mutex_);
    led_.on = on;
}
void CameraService::SetLedLevel(int level) {
    std::lock_guard lock(mutex_);
    led_.level = std::clamp(level, 0, 100);
}

void CameraService::SetCollimator(bool on, int positionId, double value) {
    std::lock_guard lock(mutex_);
    collimator_ = {on, positionId, value};
}

CameraService::Collimator CameraService::CollimatorState() {
    std::lock_guard lock(mutex_);
    return collimator_;
}

// The picture travels through a temporary JPEG in the data folder, because the system service
// takes a file path, and the event is posted only once it has been stored.
bool CameraService::StoreSnapshot(const std::u16string& name) {
    auto system = context_->Get<QelSystem>(kQelSystemId);
    if (!system || name.empty() || !CameraPresent()) return false;
    CameraFrame frame;
    if (!CaptureFrame(frame)) return false;
    // QImage uses the frame's bytes without copying them, so frame must outlive it. The row length
    // is passed because the rows are packed.
    QImage image(frame.bgr.data(), frame.width, frame.height, frame.width * 3, QImage::Format_BGR888);
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        // Counting under the lock gives overlapping snapshots different file names.
        n = ++snapshots_;
    }
    const std::filesystem::path file =
        context_->DataFolder() / ("ResultPicture" + std::to_string(n) + ".jpg");
    if (!image.save(QString::fromStdString(file.string()), "JPG", 95)) return false;
    int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
    int l = 0, t = 0, r = 0, b = 0;
    system->GetCameraCursor(&kind, size, offset, 0);
    system->GetCameraCropRect(&l, &t, &r, &b);
    const plat::HRESULT stored = system->StoreCameraImage(name.c_str(), plat::FromUtf8(file.string()).c_str(), 0, kind,
                                                          size[0], size[1], offset[0], offset[1], l, t, r, b, ImageFlag());
    // The temporary file goes whether or not storing worked, and a failure to remove it neither
    // throws nor changes the result.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    if (plat::Failed(stored)) return false;
    Post(kCameraEventPictureStored, name);
    return true;
}

// The renderer module "Framesink.dll": a filter that takes the newest frame from the capture
// filter it was rendered from, draws the overlays, mirror and source rectangle into it, hands it
// out without a copy, and writes still pictures as JPEG files.
#include "devices/ComObject.h"
#include "devices/FramesinkControl.h"
#include "platform/ComClasses.h"
#include "platform/Files.h"
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace dshow {
namespace {

constexpr int W = kFramesinkWidth;
constexpr int H = kFramesinkHeight;

// The members stand in the byte order of the 24-bit frames, blue first.
struct Colour {
    std::uint8_t b, g, r;
};
constexpr Colour kRed{0, 0, 255};
constexpr Colour kGreen{0, 255, 0};
constexpr Colour kBlue{255, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kYellow{0, 255, 255};

// Points outside the frame are dropped, which lets Ellipse pass coordinates that run over the
// edge. Rows follow each other without padding, W * 3 bytes apart, with row 0 first in memory.
void Put(std::uint8_t* bgr, int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= W || y >= H) {
        return;
    }
    std::uint8_t* p = bgr + (static_cast<std::size_t>(y) * W + x) * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// Right and bottom are exclusive. The loops are clipped before they start, so a huge or far-off
// rectangle costs no more than one frame of pixels, and an inverted one draws nothing.
void FillRect(std::uint8_t* bgr, int left, int top, int right, int bottom, Colour c) {
    for (int y = std::max(top, 0); y < std::min(bottom, H); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, W); ++x) {
            Put(bgr, x, y, c);
        }
    }
}

// The lines lie inside the rectangle: with right = 20 the right edge is column 19.
void Outline(std::uint8_t* bgr, int left, int top, int right, int bottom, Colour c) {
    FillRect(bgr, left, top, right, top + 1, c);
    FillRect(bgr, left, bottom - 1, right, bottom, c);
    FillRect(bgr, left, top, left + 1, bottom, c);
    FillRect(bgr, right - 1, top, right, bottom, c);
}

void Ellipse(std::uint8_t* bgr, int cx, int cy, int rx, int ry, Colour c) {
    if (rx <= 0 || ry <= 0) {
        return;
    }
    // Enough steps to leave no gaps: radii 20 and 15 give 140 points for an outline about 110
    // pixels long. A point hit twice is simply painted again.
    const int steps = 4 * (rx + ry);
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / steps;
        Put(bgr, cx + static_cast<int>(std::lround(rx * std::cos(a))), cy + static_cast<int>(std::lround(ry * std::sin(a))),
            c);
    }
}

void Line(std::uint8_t* bgr, int x1, int y1, int x2, int y2, int width, Colour c) {
    // One step per pixel along the longer axis. The minimum of 1 avoids a division by zero when
    // both ends coincide, and a single dot is drawn.
    const int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
    const int half = std::max(width, 1) / 2;
    for (int i = 0; i <= steps; ++i) {
        // Integer interpolation that meets both ends exactly. From (0,0) to (10,5) there are 10
        // steps, and step 5 gives (5,2).
        const int x = x1 + (x2 - x1) * i / steps;
        const int y = y1 + (y2 - y1) * i / steps;
        // Stamps a square as wide as the line. Width 3 covers x - 1 to x + 1, width 2 covers x - 1
        // and x, and a width below 1 counts as 1.
        FillRect(bgr, x - half, y - half, x - half + std::max(width, 1), y - half + std::max(width, 1), c);
    }
}

// What the overlays are set to; drawn into every frame handed out.
struct Overlays {
    // Element 0 of each array is the on flag; the others follow in the argument order of the
    // matching Show method. All start at zero, so nothing is drawn until it is switched on.
    std::array<int, 5> cursor{}, ellipse{}, crossHairs{}, rect13{}, rect14{}, grid{};
    std::array<int, 6> line15{};
    std::array<int, 2> border17{};
    float circle11 = 0;
    bool circle11On = false;
};

// One object behind three interfaces: the filter states, the connection to the source, and the
// control with settings and frames. Public methods that touch members take lock_, so settings may
// change from one thread while another fetches frames.
class FramesinkFilter final : public ComObject, public IBaseFilter, public IFrameSink, public FramesinkControl {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        IUnknown* found = nullptr;
        if (iid == kIID_IUnknown || iid == IID_IBaseFilter) {
            // Each interface base has its own address within the object, so the cast decides which
            // pointer the caller receives. IUnknown always goes through IBaseFilter because COM
            // requires the same IUnknown pointer on each query.
            found = static_cast<IBaseFilter*>(this);
        } else if (iid == IID_IFrameSink) {
            found = static_cast<IFrameSink*>(this);
        } else if (iid == IID_FramesinkControl) {
            found = static_cast<FramesinkControl*>(this);
        }
        return Answer(out, found);
    }
    // One override serves all the interface bases, so they share a single reference count.
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT Run() override {
        std::lock_guard<std::mutex> lock(lock_);
        // A source must be connected before the filter can run. Stop has no such condition and
        // leaves the connection in place.
        if (!source_) {
            return VFW_E_NOT_CONNECTED;
        }
        state_ = State_Running;
        return plat::S_OK;
    }
    HRESULT Stop() override {
        std::lock_guard<std::mutex> lock(lock_);
        state_ = State_Stopped;
        return plat::S_OK;
    }
    // The timeout argument is ignored, because Run and Stop complete their change under the lock
    // and no transition is ever pending.
    HRESULT GetState(DWORD, FILTER_STATE* state) override {
        if (state == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        *state = state_;
        return plat::S_OK;
    }

    HRESULT ConnectSource(IFrameSource* source) override {
        std::lock_guard<std::mutex> lock(lock_);
        // Writing through Out() stores a bare pointer, so the reference the member will hold is
        // added first. Null disconnects; the state stays as it was, but fetching a frame then
        // answers VFW_E_NOT_CONNECTED.
        if (source != nullptr) {
            source->AddRef();
        }
        *source_.Out() = source;
        return plat::S_OK;
    }

    HRESULT SetRendererSetting(int setting) override {
        std::lock_guard<std::mutex> lock(lock_);
        setting_ = setting;
        return plat::S_OK;
    }
    // Only reports whether a source is connected. It does not start the filter, and
    // GetCurrentFrame still needs Run.
    HRESULT BeginPreview() override {
        std::lock_guard<std::mutex> lock(lock_);
        return source_ ? plat::S_OK : VFW_E_NOT_CONNECTED;
    }
    HRESULT EndPreview() override { return plat::S_OK; }

    // The buffer belongs to the filter and the caller must not free it. It keeps its content
    // through the next call and is overwritten by the one after that, so a caller has to be done
    // with it, or have copied it, by then.
    HRESULT GetCurrentFrame(LONG* size, BYTE** buffer) override {
        if (size == nullptr || buffer == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        // A stopped filter gives the same answer as one without a source, so callers cannot tell
        // the two apart by the code.
        if (state_ != State_Running) {
            return VFW_E_NOT_CONNECTED;
        }
        // Composed into the other buffer: the one handed out last stays as it was until now.
        std::vector<std::uint8_t>& back = frames_[1 - front_];
        const HRESULT hr = Compose(back);
        if (plat::Failed(hr)) {
            return hr;
        }
        // Switched only after success: a failed fetch leaves front_ alone, and the next attempt
        // uses the same back buffer again.
        front_ = 1 - front_;
        *size = static_cast<LONG>(frames_[front_].size());
        *buffer = frames_[front_].data();
        return plat::S_OK;
    }
    HRESULT Reserved7() override { return plat::E_NOTIMPL; }

    // The values are stored unchecked here and in the other Show methods; clipping and fallbacks
    // are applied when a frame is drawn.
    HRESULT ShowCrossHairsCursor(int on, int x, int y, int a, int b) override { return Set(overlays_.cursor, {on, x, y, a, b}); }
    HRESULT ShowEllipse(int on, int x, int y, int rx, int ry) override { return Set(overlays_.ellipse, {on, x, y, rx, ry}); }
    HRESULT SetSrcRect(int left, int top, int right, int bottom, int imageFlag) override {
        std::lock_guard<std::mutex> lock(lock_);
        // Clamping keeps Compose from reading outside the sample: a left of -50 becomes 0. An
        // empty or inverted rectangle is stored all the same, and Compose takes it to mean the
        // whole picture.
        source_rect_ = {std::clamp(left, 0, W), std::clamp(top, 0, H), std::clamp(right, 0, W), std::clamp(bottom, 0, H)};
        imageFlag_ = imageFlag;
        return plat::S_OK;
    }
    HRESULT ShowOverlay11(int on, float radius, int, int) override {
        std::lock_guard<std::mutex> lock(lock_);
        overlays_.circle11On = on != 0;
        overlays_.circle11 = radius;
        return plat::S_OK;
    }
    HRESULT ShowCrossHairs(int on, int x, int y, int a, int b) override { return Set(overlays_.crossHairs, {on, x, y, a, b}); }
    HRESULT ShowOverlay13(int on, int l, int t, int r, int b) override { return Set(overlays_.rect13, {on, l, t, r, b}); }
    HRESULT ShowOverlay14(int on, int l, int t, int r, int b) override { return Set(overlays_.rect14, {on, l, t, r, b}); }
    // Takes the lock itself because Set handles arrays of five and this overlay has six values.
    HRESULT ShowOverlay15(int on, int x1, int y1, int x2, int y2, int width) override {
        std::lock_guard<std::mutex> lock(lock_);
        overlays_.line15 = {on, x1, y1, x2, y2, width};
        return plat::S_OK;
    }
    HRESULT ShowGrid(int on, int columns, int rows, int lineWidth, int colour) override {
        return Set(overlays_.grid, {on, columns, rows, lineWidth, colour});
    }
    HRESULT EnableOverlay17(int on, int width) override {
        std::lock_guard<std::mutex> lock(lock_);
        overlays_.border17 = {on, width};
        return plat::S_OK;
    }
    HRESULT SetMirrorMode(int value) override {
        std::lock_guard<std::mutex> lock(lock_);
        // Any value but zero mirrors the picture; GetMirrorMode returns the number exactly as it
        // was given.
        mirror_ = value;
        return plat::S_OK;
    }
    HRESULT GetMirrorMode(int* value) override {
        if (value == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        *value = mirror_;
        return plat::S_OK;
    }

    // The path is taken by its length and needs no terminator. Unlike GetCurrentFrame, a still
    // needs only a source and not the running state.
    HRESULT SnapPicture(const char16_t* path, int length) override {
        if (path == nullptr || length <= 0) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        if (!source_) {
            return VFW_E_NOT_CONNECTED;
        }
        // A still of its own: the frame handed out to the preview is not touched.
        const HRESULT hr = Compose(still_);
        if (plat::Failed(hr)) {
            return hr;
        }
        // Compose passes samples of another format through unchanged, so the size can differ. The
        // image below reads W * 3 bytes for each of H rows and would run past a shorter buffer.
        if (still_.size() != static_cast<std::size_t>(kFramesinkFrameBytes)) {
            return plat::E_FAIL;
        }
        // QImage does not copy this data, so still_ must stay unchanged until the write is done,
        // which the held lock ensures. The row length is given because QImage otherwise expects
        // rows aligned to four bytes.
        const QImage image(still_.data(), W, H, W * 3, QImage::Format_BGR888);
        const std::filesystem::path native = plat::NativePath(std::u16string_view(path, static_cast<std::size_t>(length)));
        // The format is named outright, so the file's extension does not decide it.
        QImageWriter writer(QString::fromStdString(native.string()), "jpeg");
        writer.setQuality(90);
        return writer.write(image) ? plat::S_OK : plat::E_FAIL;
    }

private:
    // Private, so the object can end only through its reference count and never by a delete from
    // outside or on the stack.
    ~FramesinkFilter() override = default;

    // Takes the lock itself and so must not be called with it held: std::mutex is not recursive
    // and the thread would block itself.
    HRESULT Set(std::array<int, 5>& slot, std::array<int, 5> values) {
        std::lock_guard<std::mutex> lock(lock_);
        slot = values;
        return plat::S_OK;
    }

    // The newest sample, made into the picture the renderer shows; called with the lock held.
    HRESULT Compose(std::vector<std::uint8_t>& out) {
        if (!source_) {
            return VFW_E_NOT_CONNECTED;
        }
        FrameInfo info;
        // The sample goes into a member buffer that is kept between calls. The lock stays held
        // during the fetch, so a slow source also delays the setters.
        const HRESULT hr = source_->FetchFrame(sample_, info);
        if (plat::Failed(hr)) {
            return hr;
        }
        // A frame of another size or depth is handed out as it came, without source rectangle,
        // mirror or overlays, since the loops below assume W x H with three bytes per pixel.
        if (info.width != W || info.height != H || info.bitCount != 24 ||
            sample_.size() != static_cast<std::size_t>(kFramesinkFrameBytes)) {
            out = sample_;
            return plat::S_OK;
        }
        out.resize(static_cast<std::size_t>(kFramesinkFrameBytes));
        RECT r = source_rect_;
        // Covers both the rectangle that was never set and one that is empty or inverted; either
        // would leave no pixels to scale.
        if (r.right <= r.left || r.bottom <= r.top) {
            r = {0, 0, W, H};
        }
        const int sw = r.right - r.left;
        const int sh = r.bottom - r.top;
        for (int y = 0; y < H; ++y) {
            // Nearest-neighbour scaling. As y is below H, the offset stays below sh and the row
            // never reaches r.bottom. For columns, left 100 and right 300 map x = W / 2 to source
            // column 200.
            const int sy = r.top + y * sh / H;
            for (int x = 0; x < W; ++x) {
                const int sx = r.left + x * sw / W;
                // Mirroring turns the destination column and not the source, so it works within
                // the chosen rectangle: x = 0 lands in column W - 1.
                const int dx = mirror_ != 0 ? W - 1 - x : x;
                const std::uint8_t* s = sample_.data() + (static_cast<std::size_t>(sy) * W + sx) * 3;
                std::uint8_t* d = out.data() + (static_cast<std::size_t>(y) * W + dx) * 3;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
        }
        // Drawn after scaling and mirroring, so overlay coordinates refer to the finished picture
        // and do not flip or zoom with it.
        DrawOverlays(out.data());
        return plat::S_OK;
    }

    // The order decides what covers what: the grid lies at the bottom and the border is painted
    // last, over everything else.
    void DrawOverlays(std::uint8_t* bgr) const {
        const Overlays& o = overlays_;
        // Columns and rows are divisors below, so both have to be positive.
        if (o.grid[0] != 0 && o.grid[1] > 0 && o.grid[2] > 0) {
            static constexpr Colour kGridColours[] = {kWhite, kRed, kGreen, kBlue};
            // Colour numbers out of range take the nearest end: -1 gives white, 7 gives blue.
            const Colour c = kGridColours[std::clamp(o.grid[4], 0, 3)];
            const int lw = std::max(o.grid[3], 1);
            // Only the inner lines are drawn: 4 columns need 3 lines, at a quarter, half and three
            // quarters of the width.
            for (int i = 1; i < o.grid[1]; ++i) {
                const int x = i * W / o.grid[1];
                FillRect(bgr, x - lw / 2, 0, x - lw / 2 + lw, H, c);
            }
            for (int i = 1; i < o.grid[2]; ++i) {
                const int y = i * H / o.grid[2];
                FillRect(bgr, 0, y - lw / 2, W, y - lw / 2 + lw, c);
            }
        }
        if (o.crossHairs[0] != 0) {
            FillRect(bgr, 0, o.crossHairs[2], W, o.crossHairs[2] + 1, kGreen);
            FillRect(bgr, o.crossHairs[1], 0, o.crossHairs[1] + 1, H, kGreen);
        }
        if (o.cursor[0] != 0) {
            // An arm of zero or less falls back to 10, which makes each stroke 21 pixels long
            // including the centre.
            const int arm = o.cursor[3] > 0 ? o.cursor[3] : 10;
            FillRect(bgr, o.cursor[1] - arm, o.cursor[2], o.cursor[1] + arm + 1, o.cursor[2] + 1, kRed);
            FillRect(bgr, o.cursor[1], o.cursor[2] - arm, o.cursor[1] + 1, o.cursor[2] + arm + 1, kRed);
        }
        if (o.ellipse[0] != 0) {
            // Each radius has its own fallback, so a caller may give one and leave the other at
            // zero.
            Ellipse(bgr, o.ellipse[1], o.ellipse[2], o.ellipse[3] > 0 ? o.ellipse[3] : 20, o.ellipse[4] > 0 ? o.ellipse[4] : 15,
                    kRed);
        }
        if (o.circle11On) {
            // Rounds to whole pixels, 12.5 to 13. A radius below 0.5 becomes 0, and Ellipse then
            // draws nothing.
            const int radius = static_cast<int>(std::lround(o.circle11));
            Ellipse(bgr, W / 2, H / 2, radius, radius, kYellow);
        }
        if (o.rect13[0] != 0) {
            Outline(bgr, o.rect13[1], o.rect13[2], o.rect13[3], o.rect13[4], kYellow);
        }
        if (o.rect14[0] != 0) {
            Outline(bgr, o.rect14[1], o.rect14[2], o.rect14[3], o.rect14[4], kBlue);
        }
        if (o.line15[0] != 0) {
            Line(bgr, o.line15[1], o.line15[2], o.line15[3], o.line15[4], o.line15[5], kWhite);
        }
        if (o.border17[0] != 0 && o.border17[1] > 0) {
            const int b = o.border17[1];
            // FillRect clips, so a width larger than the frame simply paints all of it blue.
            FillRect(bgr, 0, 0, W, b, kBlue);
            FillRect(bgr, 0, H - b, W, H, kBlue);
            FillRect(bgr, 0, 0, b, H, kBlue);
            FillRect(bgr, W - b, 0, W, H, kBlue);
        }
    }

    // Guards all members below. Compose and DrawOverlays rely on the caller holding it.
    std::mutex lock_;
    ComRef<IFrameSource> source_;
    FILTER_STATE state_ = State_Stopped;
    int setting_ = 0;
    int mirror_ = 0;
    int imageFlag_ = 0;
    RECT source_rect_;
    Overlays overlays_;
    std::vector<std::uint8_t> sample_;
    std::vector<std::uint8_t> still_;
    // Two buffers taking turns, so that composing a new frame does not disturb the one last handed
    // out.
    std::array<std::vector<std::uint8_t>, 2> frames_;
    // Index of the buffer handed out last. It starts at 0, so the first frame is composed into
    // buffer 1.
    int front_ = 0;
};

// The class goes with the module: a registration must not outlive the code it points to.
struct Unregistration {
    // Runs when the module is unloaded or the process ends, whether or not DllUnregisterServer was
    // called before.
    ~Unregistration() { plat::CoUnregisterClass(CLSID_Framesink); }
} g_unregistration;

} // namespace
} // namespace dshow

// C linkage and default visibility keep the plain name findable by a symbol lookup at run time.
// Registering stores the address of a factory inside this module, which is why the entry must be
// removed before the module is unloaded.
extern "C" __attribute__((visibility("default"))) plat::HRESULT DllRegisterServer() {
    return plat::CoRegisterClass(dshow::CLSID_Framesink, &dshow::CreateComObject<dshow::FramesinkFilter>);
}

extern "C" __attribute__((visibility("default"))) plat::HRESULT DllUnregisterServer() {
    return plat::CoUnregisterClass(dshow::CLSID_Framesink);
}

// The Linux video capture camera driver.
#include "devices/V4l2Camera.h"
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace dev {

namespace {

// Captures frames from a Linux video device and delivers them as 24-bit BGR images of kWidth by
// kHeight. Open settles on a pixel format, Start maps and queues the driver's buffers, Capture
// takes a filled one, converts it and queues it again, and Stop releases them all. lock_ keeps
// Start, Stop, Capture and SetFrameInterval from running at the same time. Device requests go
// through Ioctl, which repeats a call that a signal has interrupted.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A request only: the driver may grant a different number, and Start uses the number it returns.
constexpr int kBufferCount = 3;
// Capture holds lock_ while it waits, so a Stop can be delayed by about this long.
constexpr int kFrameWaitMs = 500;

} // namespace

std::shared_ptr<V4l2Camera> V4l2Camera::Open(const std::string& path) {
    // Non-blocking, so that taking a buffer never hangs; Capture does its waiting in poll.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    v4l2_capability cap{};
    const std::uint32_t wanted = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    const bool queried = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    // capabilities covers the whole physical device, while device_caps covers just this node. One
    // camera may have several nodes, and some of them cannot capture video.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
    if (!queried || (caps & wanted) != wanted) {
        ::close(fd);
        return nullptr;
    }
    // YUYV comes first because it needs no decompression.
    for (std::uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = kWidth;
        f.fmt.pix.height = kHeight;
        f.fmt.pix.pixelformat = format;
        f.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may report success after substituting another format or size. A different
        // format is rejected, but a different size is accepted and Capture scales it.
        if (Ioctl(fd, VIDIOC_S_FMT, &f) == 0 && f.fmt.pix.pixelformat == format && f.fmt.pix.width > 0 &&
            f.fmt.pix.height > 0) {
            // The camera takes over the descriptor here, and its destructor closes it.
            return std::shared_ptr<V4l2Camera>(new V4l2Camera(fd, path, static_cast<int>(f.fmt.pix.width),
                                                              static_cast<int>(f.fmt.pix.height), format));
        }
    }
    ::close(fd);
    return nullptr;
}

std::shared_ptr<V4l2Camera> V4l2Camera::OpenFirst() {
    // Tries every number, because there may be gaps or nodes that cannot capture.
    for (int n = 0; n < 64; ++n) {
        if (auto camera = Open("/dev/video" + std::to_string(n))) {
            return camera;
        }
    }
    return nullptr;
}

V4l2Camera::V4l2Camera(int fd, std::string path, int width, int height, std::uint32_t format)
    : fd_(fd), path_(std::move(path)), width_(width), height_(height), format_(format) {}

V4l2Camera::~V4l2Camera() {
    // Must come before the close, since stopping still needs the descriptor.
    Stop();
    ::close(fd_);
}

// Scales by picking the nearest source pixel and converts with integer factors scaled by 256. The
// source must hold height rows of width * 2 bytes without padding.
void V4l2Camera::YuyvToBgr(const std::uint8_t* yuyv, int width, int height, std::uint8_t* bgr) {
    for (int y = 0; y < kHeight; ++y) {
        const int sy = y * height / kHeight;
        for (int x = 0; x < kWidth; ++x) {
            const int sx = x * width / kWidth;
            // Two neighbouring pixels share four bytes: luma, U, luma, V. For column 5 of the
            // first row the group starts at byte 8, and the pixel's own luma is at byte 10.
            const std::uint8_t* pair = yuyv + (static_cast<std::size_t>(sy) * width + (sx & ~1)) * 2;
            const int luma = pair[(sx & 1) != 0 ? 2 : 0];
            const int u = pair[1] - 128;
            const int v = pair[3] - 128;
            // Luma runs from 16 to 235. With neutral colour 16 gives 0 and 235 gives (219 * 298 +
            // 128) >> 8 = 255; values outside the range are clamped.
            const int c = (luma - 16) * 298;
            std::uint8_t* p = bgr + (static_cast<std::size_t>(y) * kWidth + x) * 3;
            p[0] = Clamp((c + 516 * u + 128) >> 8);
            p[1] = Clamp((c - 100 * u - 208 * v + 128) >> 8);
            p[2] = Clamp((c + 409 * v + 128) >> 8);
        }
    }
}

dshow::VIDEOINFOHEADER V4l2Camera::VideoInfo() const {
    dshow::VIDEOINFOHEADER info;
    info.rcSource = {0, 0, kWidth, kHeight};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = interval_;
    info.bmiHeader.biWidth = kWidth;
    // A negative height marks the rows as running from top to bottom, the order in which Capture
    // writes them.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biSizeImage = kWidth * kHeight * 3;
    return info;
}

bool V4l2Camera::SetFrameInterval(dshow::REFERENCE_TIME interval) {
    if (interval <= 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(lock_);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The interval is in units of 100 ns, so 333333 over 10000000 is about 30 frames a second.
    parm.parm.capture.timeperframe.numerator = static_cast<std::uint32_t>(interval);
    parm.parm.capture.timeperframe.denominator = 10000000;
    // Devices that cannot change their rate keep their own; the stream still works.
    Ioctl(fd_, VIDIOC_S_PARM, &parm);
    interval_ = interval;
    return true;
}

// The caller must hold lock_. The mappings go first, because a driver may refuse to free buffers
// that are still mapped; the request for 0 buffers then frees them. It also cleans up when Start
// fails halfway.
void V4l2Camera::Unmap() {
    for (Buffer& b : buffers_) {
        ::munmap(b.start, b.length);
    }
    buffers_.clear();
    v4l2_requestbuffers none{};
    none.count = 0;
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    Ioctl(fd_, VIDIOC_REQBUFS, &none);
}

bool V4l2Camera::Start() {
    std::lock_guard<std::mutex> lock(lock_);
    if (streaming_) {
        return true;
    }
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) {
        return false;
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(fd_, VIDIOC_QUERYBUF, &buffer) != 0) {
            Unmap();
            return false;
        }
        void* start = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED) {
            Unmap();
            return false;
        }
        // Recorded before it is queued, so that Unmap also releases this buffer if queueing fails.
        buffers_.push_back({start, buffer.length});
        if (Ioctl(fd_, VIDIOC_QBUF, &buffer) != 0) {
            Unmap();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Streaming starts only after all buffers are queued, so the device has somewhere to put the
    // first frame.
    if (Ioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
        Unmap();
        return false;
    }
    streaming_ = true;
    return true;
}

void V4l2Camera::Stop() {
    std::lock_guard<std::mutex> lock(lock_);
    if (!streaming_) {
        return;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The device must stop filling the buffers before they are unmapped.
    Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    Unmap();
    streaming_ = false;
}

bool V4l2Camera::Capture(std::vector<std::uint8_t>& out, dshow::FrameInfo& info) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!streaming_) {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    // A time-out and a failed poll both count as no frame; the caller can simply try again.
    if (::poll(&p, 1, kFrameWaitMs) <= 0) {
        return false;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd_, VIDIOC_DQBUF, &buffer) != 0 || buffer.index >= buffers_.size()) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffers_[buffer.index].start);
    // The length the device reports is checked against its buffer before it is used.
    const std::size_t used = std::min<std::size_t>(buffer.bytesused, buffers_[buffer.index].length);
    bool converted = false;
    out.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
    if (format_ == V4L2_PIX_FMT_YUYV) {
        // A short frame is dropped: 640 by 480 needs 614400 bytes.
        if (used >= static_cast<std::size_t>(width_) * height_ * 2) {
            YuyvToBgr(bytes, width_, height_, out.data());
            converted = true;
        }
    } else {
        QImage image;
        if (image.loadFromData(bytes, static_cast<int>(used), "JPG")) {
            // The picture is stretched to the target size without keeping its aspect ratio.
            const QImage scaled = image.scaled(kWidth, kHeight).convertToFormat(QImage::Format_BGR888);
            // Copied row by row, because QImage pads its rows to a multiple of four bytes and the
            // output has no padding.
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(out.data() + static_cast<std::size_t>(y) * kWidth * 3, scaled.constScanLine(y), kWidth * 3);
            }
            converted = true;
        }
    }
    // Queued again only after the conversion, which reads straight from the buffer, but before the
    // failure check. Otherwise each bad frame would cost the device a buffer.
    Ioctl(fd_, VIDIOC_QBUF, &buffer);
    if (!converted) {
        return false;
    }
    // The frame number counts converted frames only, so a dropped frame leaves no gap in it.
    info = {kWidth, kHeight, 24, ++frames_};
    return true;
}

} // namespace dev

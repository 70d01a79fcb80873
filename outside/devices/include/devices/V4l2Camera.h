// A camera driver over Linux video capture (/dev/video*): streams YUYV or MJPEG through mapped
// buffers and hands out 24-bit BGR frames of 320 × 240, scaled from what the device sends.
#pragma once
#include "devices/CameraDevices.h"
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dev {

class V4l2Camera final : public CameraDriver {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // The first device node that captures YUYV or MJPEG, or null.
    static std::shared_ptr<V4l2Camera> OpenFirst();
    // A device node by path; null when it is no capture device of those formats.
    static std::shared_ptr<V4l2Camera> Open(const std::string& path);
    ~V4l2Camera() override;
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    const std::string& Path() const { return path_; }

    // Converts one YUYV picture of width × height to BGR of 320 × 240 (nearest pixel).
    static void YuyvToBgr(const std::uint8_t* yuyv, int width, int height, std::uint8_t* bgr);

    bool OffersVideoInfo() const override { return true; }
    dshow::VIDEOINFOHEADER VideoInfo() const override;
    bool SetFrameInterval(dshow::REFERENCE_TIME interval) override;
    bool Start() override;
    void Stop() override;
    bool Capture(std::vector<std::uint8_t>& out, dshow::FrameInfo& info) override;

private:
    V4l2Camera(int fd, std::string path, int width, int height, std::uint32_t format);
    void Unmap();

    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    std::mutex lock_;
    const int fd_;
    const std::string path_;
    const int width_;
    const int height_;
    const std::uint32_t format_;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
    dshow::REFERENCE_TIME interval_ = 333333;
    std::uint32_t frames_ = 0;
};

} // namespace dev

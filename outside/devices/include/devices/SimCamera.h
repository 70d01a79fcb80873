// The simulated camera "CAM1:": 320 × 240 24-bit frames at 7.5 per second once the capture filter
// asks for it (30 per second before), on the injectable clock. Each frame is a moving test pattern
// that tells its frame number: the top ten rows hold 32 blocks of 10 pixels, white for a set bit of
// the number (bit 0 leftmost), black otherwise; below them a gradient with a white bar that moves
// 8 pixels a frame. Switches give the faults a client must survive.
#pragma once
#include "devices/CameraDevices.h"
#include "devices/Clock.h"
#include <atomic>
#include <mutex>

namespace dev {

class SimCamera final : public CameraDriver {
public:
    static constexpr const char16_t* kName = u"CAM1:";
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr std::size_t kFrameBytes = kWidth * kHeight * 3;
    static constexpr dshow::REFERENCE_TIME kDriverInterval = 333333;  // 30 per second

    enum class Fault {
        None,
        NoFrames,        // streaming runs, no frame ever comes
        OtherMediaType,  // the stream's format type is not FORMAT_VideoInfo
    };

    explicit SimCamera(Clock& clock = SystemClock());

    void SetFault(Fault fault) { fault_.store(fault); }
    // Frames of exactly this many bytes (the pattern cut or repeated); 0 for whole pictures.
    void SetFrameBytes(std::size_t bytes) { frameBytes_.store(bytes); }
    dshow::REFERENCE_TIME FrameInterval() const { return interval_.load(); }
    bool Streaming() const { return streaming_.load(); }

    // The pattern of one frame.
    static void DrawPattern(std::uint32_t number, std::uint8_t* bgr);
    // The frame number a picture's top band tells (-1 when the band is not the pattern's).
    static std::int64_t ReadNumber(const std::uint8_t* bgr, int width, int height);

    bool OffersVideoInfo() const override { return fault_.load() != Fault::OtherMediaType; }
    dshow::VIDEOINFOHEADER VideoInfo() const override;
    bool SetFrameInterval(dshow::REFERENCE_TIME interval) override;
    bool Start() override;
    void Stop() override;
    bool Capture(std::vector<std::uint8_t>& out, dshow::FrameInfo& info) override;

private:
    Clock& clock_;
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<std::size_t> frameBytes_{0};
    std::atomic<dshow::REFERENCE_TIME> interval_{kDriverInterval};
    std::atomic<bool> streaming_{false};
    std::mutex lock_;
    plat::DWORD startTick_ = 0;
};

} // namespace dev

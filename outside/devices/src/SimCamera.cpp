// The simulated camera's pattern, frame clock and fault switches.
#include "devices/SimCamera.h"
#include <algorithm>

namespace dev {

namespace {
// Generates numbered test frames from a clock. Start notes the tick, Capture derives the frame
// number from the time elapsed, and DrawPattern writes that number into the top rows as black and
// white blocks, from which ReadNumber recovers it.
constexpr int kBandRows = 10;
constexpr int kBlockWidth = 10;
constexpr int kBits = 32;
} // namespace

SimCamera::SimCamera(Clock& clock) : clock_(clock) {}

void SimCamera::DrawPattern(std::uint32_t number, std::uint8_t* bgr) {
    // The bar moves 8 columns per frame and wraps at the right edge.
    const int bar = static_cast<int>((number * 8u) % kWidth);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = bgr + static_cast<std::size_t>(y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = row + x * 3;
            if (y < kBandRows) {
                // Block k shows bit k: number 5 makes blocks 0 and 2 white.
                const std::uint8_t v = ((number >> (x / kBlockWidth)) & 1u) != 0 ? 255 : 0;
                p[0] = p[1] = p[2] = v;
            } else if (x >= bar && x < bar + 8) {
                p[0] = p[1] = p[2] = 255;
            } else {
                p[0] = static_cast<std::uint8_t>(x * 255 / (kWidth - 1));
                p[1] = static_cast<std::uint8_t>(y * 255 / (kHeight - 1));
                p[2] = 64;
            }
        }
    }
}

std::int64_t SimCamera::ReadNumber(const std::uint8_t* bgr, int width, int height) {
    if (width != kWidth || height < kBandRows) {
        return -1;
    }
    std::uint32_t number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // The middle of the block, so that a decoded JPEG still reads right.
        const std::uint8_t* p = bgr + (static_cast<std::size_t>(kBandRows / 2) * width + bit * kBlockWidth + 5) * 3;
        // Above 576 reads as one, up to 192 as zero. Anything between is too grey to trust and
        // rejects the frame.
        const int sum = p[0] + p[1] + p[2];
        if (sum > 3 * 192) {
            number |= 1u << bit;
        } else if (sum > 3 * 64) {
            return -1;
        }
    }
    return number;
}

dshow::VIDEOINFOHEADER SimCamera::VideoInfo() const {
    dshow::VIDEOINFOHEADER info;
    info.rcSource = {0, 0, kWidth, kHeight};
    info.rcTarget = info.rcSource;
    info.AvgTimePerFrame = interval_.load();
    info.bmiHeader.biWidth = kWidth;
    // Negative height marks rows stored top down, as DrawPattern writes them.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biSizeImage = static_cast<plat::DWORD>(kFrameBytes);
    return info;
}

bool SimCamera::SetFrameInterval(dshow::REFERENCE_TIME interval) {
    // Zero must be refused because Capture divides by the interval.
    if (interval <= 0) {
        return false;
    }
    interval_.store(interval);
    return true;
}

bool SimCamera::Start() {
    std::lock_guard<std::mutex> lock(lock_);
    // A repeated Start keeps the old tick, so numbering goes on without a jump.
    if (!streaming_.load()) {
        startTick_ = clock_.TickCount();
        streaming_.store(true);
    }
    return true;
}

void SimCamera::Stop() { streaming_.store(false); }

bool SimCamera::Capture(std::vector<std::uint8_t>& out, dshow::FrameInfo& info) {
    if (!streaming_.load() || fault_.load() == Fault::NoFrames) {
        return false;
    }
    plat::DWORD start = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        start = startTick_;
    }
    // Milliseconds become 100 ns units: 1000 ms is 10000000, which at an interval of 333333 gives
    // frame 30. Frames are numbered by time, so slow callers see gaps and fast ones repeats.
    const std::uint64_t elapsed100ns = static_cast<std::uint64_t>(clock_.TickCount() - start) * 10000u;
    const auto number = static_cast<std::uint32_t>(elapsed100ns / static_cast<std::uint64_t>(interval_.load()));
    out.resize(kFrameBytes);
    DrawPattern(number, out.data());
    info = {kWidth, kHeight, 24, number};
    const std::size_t bytes = frameBytes_.load();
    // Zero means no override of the frame length.
    if (bytes != 0 && bytes != kFrameBytes) {
        // A frame of another length is no picture: its bytes are the pattern's, cut or repeated.
        std::vector<std::uint8_t> cut(bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            cut[i] = out[i % kFrameBytes];
        }
        out.swap(cut);
        // Zero dimensions tell the receiver that the bytes form no image.
        info.width = info.height = 0;
    }
    return true;
}

} // namespace dev

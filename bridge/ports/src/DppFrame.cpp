// Frame checksum and layout.
#include "ports/DppFrame.h"

// Builds the DPP wire frame: start byte, payload, one checksum byte. The checksum is an XOR seeded
// with the start byte, so it covers every byte before it.
std::uint8_t DppFrame::Checksum(const std::uint8_t* bytes, int count) {
    std::uint8_t sum = kStart;
    for (int i = 0; i < count; ++i)
        sum ^= bytes[i];
    return sum;
}

std::vector<std::uint8_t> DppFrame::Build(const std::uint8_t* payload, int length) {
    std::vector<std::uint8_t> frame;
    frame.reserve(static_cast<std::size_t>(length) + 2);
    frame.push_back(kStart);
    frame.insert(frame.end(), payload, payload + length);
    frame.push_back(Checksum(payload, length));
    return frame;
}

// The DPP's frame on the USB link: 0x1B, command, 16-bit little-endian length N, N data bytes,
// and a checksum that is the XOR of 0x1B and every byte from the command to the last data byte.
#pragma once
#include <cstdint>
#include <vector>

class DppFrame {
public:
    static constexpr std::uint8_t kStart = 0x1B;
    static constexpr int kHeaderSize = 4;          // start, command, length
    static constexpr int kOverhead = 5;            // header and checksum
    // Commands the bridge sends itself.
    static constexpr std::uint8_t kModuleWriteWord = 0x00;
    static constexpr std::uint8_t kModuleReadWord = 0x01;
    static constexpr std::uint8_t kLinkProbe = 0x11;

    // XOR of 0x1B and the bytes given (a payload: command, length, data).
    static std::uint8_t Checksum(const std::uint8_t* bytes, int count);
    // The frame on the wire for a payload (command, length, data).
    static std::vector<std::uint8_t> Build(const std::uint8_t* payload, int length);
    // Answers whose command number is 4 to 15 are never accepted.
    static bool IsRefusedCommand(std::uint8_t command) { return command >= 4 && command <= 15; }
};

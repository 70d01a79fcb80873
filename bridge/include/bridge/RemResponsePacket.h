// The 16-byte response the bridge sends for a command: a 16-bit value and a 16-bit result code.
#pragma once
#include "bridge/RemCommands.h"
#include "bridge/RemPacket.h"
#include <cstring>

class CRemResponsePacket final : public CRemPacket {
public:
    std::uint16_t data = 0;
    std::int16_t oCode = 0;

    CRemResponsePacket() { type = kTypeResponse; }
    CRemResponsePacket(std::int16_t code, std::uint16_t value16) : data(value16), oCode(code) { type = kTypeResponse; }

    // Byte 12 is oCode / 256 rounded toward zero and byte 13 its low eight bits, as the client
    // expects: -998 goes out as FD 1A.
    bool Serialize(std::uint8_t* buffer, std::size_t capacity) const override {
        if (!CRemPacket::Serialize(buffer, capacity)) {
            return false;
        }
        std::memset(buffer + kHeaderSize, 0, kResponseRecordSize - kHeaderSize);
        byteorder::PutBE16(buffer + 8, data);
        // Division truncates toward zero, so negative codes differ from two's complement in byte 12.
        buffer[12] = static_cast<std::uint8_t>(static_cast<std::int8_t>(oCode / 256));
        buffer[13] = static_cast<std::uint8_t>(oCode & 0xFF);
        return true;
    }
    // oCode = signed byte 12 * 256 + signed byte 13, the client's own reading of the record.
    bool Deserialize(const std::uint8_t* buffer, std::size_t length) override;
    std::size_t GetSize() const override { return kResponseRecordSize; }
};

// The 24-byte command record a client sends: command code, I2C addresses, attempts, word and count.
#pragma once
#include "bridge/RemCommands.h"
#include "bridge/RemPacket.h"

class CRemCmdPacket : public CRemPacket {
public:
    std::uint8_t spare = 0;  // carried, never read by the bridge
    std::uint8_t command = 0;
    std::uint8_t moduleAddress = 0;
    std::uint8_t registerAddress = 0;
    std::uint8_t attempts = 0;
    std::uint32_t count = 0;  // payload length, or for a USB read the number of bytes to read
    std::uint16_t word = 0;

    bool Serialize(std::uint8_t* buffer, std::size_t capacity) const override;
    bool Deserialize(const std::uint8_t* buffer, std::size_t length) override {
        if (length < kCommandRecordSize || !CRemPacket::Deserialize(buffer, length)) {
            return false;
        }
        spare = buffer[8];
        command = buffer[9];
        moduleAddress = buffer[10];
        registerAddress = buffer[11];
        attempts = buffer[12];
        word = byteorder::GetBE16(buffer + 16);
        count = byteorder::GetBE32(buffer + 20);
        return true;
    }

protected:
    CRemCmdPacket() { type = kTypeCommand; }
    CRemCmdPacket(const CRemCmdPacket&) = default;
    CRemCmdPacket& operator=(const CRemCmdPacket&) = default;
    ~CRemCmdPacket() = default;
};

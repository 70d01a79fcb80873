// Base of the port-5000 records: the type byte and the big-endian value that open every record.
#pragma once
#include "bridge/ByteOrder.h"
#include <cstddef>
#include <cstdint>

class CRemPacket {
public:
    int type = 0;             // sent as one byte
    std::uint32_t value = 0;  // big-endian on the wire

    // Writes the record into buffer; false when capacity is below GetSize().
    // The steps are defined here so that a server's command loop inlines them.
    virtual bool Serialize(std::uint8_t* buffer, std::size_t capacity) const {
        if (buffer == nullptr || capacity < GetSize() || capacity < kHeaderSize) {
            return false;
        }
        buffer[0] = static_cast<std::uint8_t>(type);
        buffer[1] = buffer[2] = buffer[3] = 0;
        byteorder::PutBE32(buffer + 4, value);
        return true;
    }
    // Reads the record from the length bytes at buffer; false when they do not hold one.
    virtual bool Deserialize(const std::uint8_t* buffer, std::size_t length) {
        if (buffer == nullptr || length < kHeaderSize) {
            return false;
        }
        type = buffer[0];
        value = byteorder::GetBE32(buffer + 4);
        return true;
    }
    virtual std::size_t GetSize() const = 0;

    static constexpr std::size_t kHeaderSize = 8;

protected:
    CRemPacket() = default;
    CRemPacket(const CRemPacket&) = default;
    CRemPacket& operator=(const CRemPacket&) = default;
    // Records are never destroyed through the base.
    ~CRemPacket() = default;
};

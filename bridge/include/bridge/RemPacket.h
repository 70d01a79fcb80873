// Base of the port-5000 records: the type byte and the big-endian value that open every record.
#pragma once
#include <cstddef>
#include <cstdint>

class CRemPacket {
public:
    int type = 0;             // sent as one byte
    std::uint32_t value = 0;  // big-endian on the wire

    // Writes the record into buffer; false when capacity is below GetSize().
    virtual bool Serialize(std::uint8_t* buffer, std::size_t capacity) const;
    // Reads the record from the length bytes at buffer; false when they do not hold one.
    virtual bool Deserialize(const std::uint8_t* buffer, std::size_t length);
    virtual std::size_t GetSize() const = 0;

    static constexpr std::size_t kHeaderSize = 8;

protected:
    CRemPacket() = default;
    CRemPacket(const CRemPacket&) = default;
    CRemPacket& operator=(const CRemPacket&) = default;
    // Records are never destroyed through the base.
    ~CRemPacket() = default;
};

// The data record that answers a successful USB read: a big-endian count and the bytes read.
#pragma once
#include "bridge/RemCommands.h"
#include "bridge/RemPacket.h"

class CRemDataPacket final : public CRemPacket {
public:
    int count = 0;
    std::uint8_t* data = nullptr;  // not owned; at least count bytes

    CRemDataPacket() { type = kTypeData; }
    CRemDataPacket(int n, std::uint8_t* bytes) : count(n), data(bytes) { type = kTypeData; }

    bool Serialize(std::uint8_t* buffer, std::size_t capacity) const override;
    // The record without its bytes, for a sender that has put them after the header itself; the
    // capacity must still hold the whole record.
    bool SerializeHeader(std::uint8_t* buffer, std::size_t capacity) const;
    // A reader knows the count it expects: false when the record's count differs from count (or
    // the buffer is shorter than the record); the bytes go to data.
    bool Deserialize(const std::uint8_t* buffer, std::size_t length) override;
    std::size_t GetSize() const override { return kDataRecordHeaderSize + static_cast<std::size_t>(count < 0 ? 0 : count); }
};

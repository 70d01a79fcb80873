// A command record with the payload that follows it; the servers receive every command into one.
#pragma once
#include "bridge/RemCmdPacket.h"
#include <vector>

class CRemCmdDataPacket final : public CRemCmdPacket {
public:
    CRemCmdDataPacket() = default;

    // Writes the record and then the payload it holds.
    bool Serialize(std::uint8_t* buffer, std::size_t capacity) const override;
    // Reads the record and takes count payload bytes from those that follow it. A count larger than
    // the bytes that the buffer holds after the record is refused: the payload is never taken from
    // beyond the packet. Returns false for that, for fewer than 24 bytes and when memory runs out.
    bool Deserialize(const std::uint8_t* buffer, std::size_t length) override;
    // The same when count is a size rather than a payload length (a USB read): the record is read
    // and no payload is taken.
    bool DeserializeRecordOnly(const std::uint8_t* buffer, std::size_t length) {
        payload_.clear();
        return CRemCmdPacket::Deserialize(buffer, length);
    }
    // The payload step of Deserialize, once the record has been read from the same buffer.
    bool TakePayload(const std::uint8_t* buffer, std::size_t length) {
        payload_.clear();
        return count == 0 || TakeCountedPayload(buffer, length);
    }
    std::size_t GetSize() const override { return kCommandRecordSize + payload_.size(); }

    const std::uint8_t* Payload() const { return payload_.empty() ? nullptr : payload_.data(); }
    std::size_t PayloadSize() const { return payload_.size(); }
    // Replaces the payload and sets count to its size (for building commands).
    bool SetPayload(const std::uint8_t* data, std::size_t size);
    // Frees the payload and resets the record to an empty command.
    void Reset();
    // The same, keeping the payload's room for the next command a server receives into the record.
    void Clear() {
        payload_.clear();
        type = kTypeCommand;
        value = 0;
        spare = command = moduleAddress = registerAddress = attempts = 0;
        count = 0;
        word = 0;
    }

private:
    // TakePayload for a count above zero.
    bool TakeCountedPayload(const std::uint8_t* buffer, std::size_t length);

    std::vector<std::uint8_t> payload_;
};

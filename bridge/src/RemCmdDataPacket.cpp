// A received command with its payload; the payload is taken only from inside the packet.
#include "bridge/RemCmdDataPacket.h"
#include <cstring>
#include <new>

// Carries a command record with its payload bytes straight behind it. SetPayload keeps count equal
// to the payload's size for sending; on receipt the record is read first and the payload is then
// taken from the same buffer. Running out of memory gives false instead of an exception.
bool CRemCmdDataPacket::Serialize(std::uint8_t* buffer, std::size_t capacity) const {
    if (!CRemCmdPacket::Serialize(buffer, capacity)) {
        return false;
    }
    if (!payload_.empty()) {
        std::memcpy(buffer + kCommandRecordSize, payload_.data(), payload_.size());
    }
    return true;
}

bool CRemCmdDataPacket::Deserialize(const std::uint8_t* buffer, std::size_t length) {
    return DeserializeRecordOnly(buffer, length) && TakePayload(buffer, length);
}

bool CRemCmdDataPacket::TakeCountedPayload(const std::uint8_t* buffer, std::size_t length) {
    // Testing the length first keeps the subtraction from wrapping. With a 24-byte record, a
    // length of 30 leaves 6 bytes, so a count of 7 is refused.
    if (length < kCommandRecordSize || count > length - kCommandRecordSize) {
        return false;
    }
    try {
        payload_.assign(buffer + kCommandRecordSize, buffer + kCommandRecordSize + count);
    } catch (const std::bad_alloc&) {
        payload_.clear();
        return false;
    }
    return true;
}

bool CRemCmdDataPacket::SetPayload(const std::uint8_t* data, std::size_t size) {
    try {
        payload_.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only after the copy succeeded, so a failed allocation leaves count as it was.
    count = static_cast<std::uint32_t>(size);
    return true;
}

void CRemCmdDataPacket::Reset() {
    Clear();
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<std::uint8_t>().swap(payload_);
}

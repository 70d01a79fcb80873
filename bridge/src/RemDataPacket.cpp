// The data record of a USB read.
#include "bridge/RemDataPacket.h"
#include "bridge/ByteOrder.h"
#include <cstring>

// Writes and reads a header, a big-endian byte count and the data behind them. SerializeHeader
// alone serves a caller whose data already stands in the buffer. Deserialize copies into memory
// the caller supplies, with count set beforehand to the size expected.
bool CRemDataPacket::Serialize(std::uint8_t* buffer, std::size_t capacity) const {
    if ((count > 0 && data == nullptr) || !SerializeHeader(buffer, capacity)) {
        return false;
    }
    if (count > 0) {
        std::memcpy(buffer + kDataRecordHeaderSize, data, static_cast<std::size_t>(count));
    }
    return true;
}

bool CRemDataPacket::SerializeHeader(std::uint8_t* buffer, std::size_t capacity) const {
    if (count < 0 || !CRemPacket::Serialize(buffer, capacity)) {
        return false;
    }
    byteorder::PutBE32(buffer + 8, static_cast<std::uint32_t>(count));
    return true;
}

bool CRemDataPacket::Deserialize(const std::uint8_t* buffer, std::size_t length) {
    if (length < kDataRecordHeaderSize || !CRemPacket::Deserialize(buffer, length)) {
        return false;
    }
    const std::uint32_t n = byteorder::GetBE32(buffer + 8);
    // The record must state exactly the expected count: if 100 bytes are awaited, 99 is refused. A
    // negative count is ruled out before the cast could make it large.
    if (count < 0 || n != static_cast<std::uint32_t>(count) || length - kDataRecordHeaderSize < n) {
        return false;
    }
    if (n > 0) {
        if (data == nullptr) {
            return false;
        }
        std::memcpy(data, buffer + kDataRecordHeaderSize, n);
    }
    return true;
}

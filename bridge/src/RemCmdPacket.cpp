// The 24-byte command record; its multi-byte fields are big-endian.
#include "bridge/RemCmdPacket.h"
#include "bridge/ByteOrder.h"
#include <cstring>

// Writes the base header, then the single-byte fields, then word and count with the high byte
// first. Bytes 13 to 15, 18 and 19 belong to no field and go out as zero because the area is
// cleared beforehand.
bool CRemCmdPacket::Serialize(std::uint8_t* buffer, std::size_t capacity) const {
    if (capacity < kCommandRecordSize || !CRemPacket::Serialize(buffer, capacity)) {
        return false;
    }
    std::memset(buffer + kHeaderSize, 0, kCommandRecordSize - kHeaderSize);
    buffer[8] = spare;
    buffer[9] = command;
    buffer[10] = moduleAddress;
    buffer[11] = registerAddress;
    buffer[12] = attempts;
    byteorder::PutBE16(buffer + 16, word);
    byteorder::PutBE32(buffer + 20, count);
    return true;
}

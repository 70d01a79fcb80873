// The response record and the client's peculiar two-byte form of the result code.
#include "bridge/RemResponsePacket.h"
#include "bridge/ByteOrder.h"

bool CRemResponsePacket::Deserialize(const std::uint8_t* buffer, std::size_t length) {
    if (length < kResponseRecordSize || !CRemPacket::Deserialize(buffer, length)) {
        return false;
    }
    data = byteorder::GetBE16(buffer + 8);
    const int high = static_cast<std::int8_t>(buffer[12]);
    const int low = static_cast<std::int8_t>(buffer[13]);
    oCode = static_cast<std::int16_t>(high * 256 + low);
    return true;
}

// The opening bytes of every port-5000 record.
#include "bridge/RemPacket.h"
#include "bridge/ByteOrder.h"
#include <cstring>

// Writes and reads the shared opening bytes: the type, three zero bytes, then value with its high
// byte first. A null or short buffer is refused before it is touched, and writing also needs room
// for GetSize() bytes.
bool CRemPacket::Serialize(std::uint8_t* buffer, std::size_t capacity) const {
    if (buffer == nullptr || capacity < GetSize() || capacity < kHeaderSize) {
        return false;
    }
    buffer[0] = static_cast<std::uint8_t>(type);
    buffer[1] = buffer[2] = buffer[3] = 0;
    byteorder::PutBE32(buffer + 4, value);
    return true;
}

bool CRemPacket::Deserialize(const std::uint8_t* buffer, std::size_t length) {
    if (buffer == nullptr || length < kHeaderSize) {
        return false;
    }
    type = buffer[0];
    value = byteorder::GetBE32(buffer + 4);
    return true;
}

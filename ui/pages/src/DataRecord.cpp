// The engine's data record and its resized copies.
#include "pages/DataRecord.h"
#include "interfaces/QelEngine.h"
#include "platform/Time.h"
#include <algorithm>
#include <cstring>
#include <new>

// Builds zeroed, time-stamped records and makes heap copies with room for more blocks, which the
// two send functions pass to the engine. Copies are raw byte arrays, so they must go back through
// FreeCopy and not a plain delete.
DataRecord::DataRecord() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    SetType(kDefaultType);
    length = kDefaultLength;
    StampTime();
}

void DataRecord::StampTime() { stamp = plat::GetTickCount(); }

void DataRecord::SetType(const char16_t* text) {
    // Clearing the whole array first leaves no tail of a longer earlier name and terminates the
    // new one.
    for (char16_t& c : type) c = u'\0';
    if (!text) return;
    for (std::size_t i = 0; i < 49 && text[i]; ++i) type[i] = text[i];
}

DataRecord* DataRecord::CloneResized(std::uint32_t size) const {
    if (size < kHeaderSize) return nullptr;
    // The buffer is never smaller than the struct, so every field of the copy can be written even
    // when a smaller size is asked for.
    auto* bytes = new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(size, sizeof(DataRecord))];
    if (!bytes) return nullptr;
    const std::uint32_t allocated = std::max<std::uint32_t>(size, sizeof(DataRecord));
    std::memset(bytes, 0, allocated);
    // A record's length is its allocation: records are made here or by the two clones.
    const std::uint32_t own = std::max<std::uint32_t>(length, kHeaderSize);
    std::memcpy(bytes, this, std::min(own, size));
    auto* copy = reinterpret_cast<DataRecord*>(bytes);
    copy->length = size;
    return copy;
}

// The default length already holds one block: 0 and 1 give kDefaultLength, 3 gives kDefaultLength
// plus two blocks.
std::uint32_t DataRecord::SizeWithBlocks(std::uint16_t blockCount) {
    return blockCount <= 1 ? kDefaultLength : kDefaultLength + (blockCount - 1u) * kBlockSize;
}

DataRecord* DataRecord::CloneWithBlocks(std::uint16_t blockCount) const {
    DataRecord* copy = CloneResized(SizeWithBlocks(blockCount));
    if (!copy) return nullptr;
    copy->blocks = blockCount;
    // Only the header carries over; the counted blocks start as zeros.
    std::memset(reinterpret_cast<std::uint8_t*>(copy) + kHeaderSize, 0,
                static_cast<std::size_t>(blockCount) * kBlockSize);
    return copy;
}

void DataRecord::FreeCopy(DataRecord* copy) { delete[] reinterpret_cast<std::uint8_t*>(copy); }

void SendRecordValue(QelEngine* engine, int kind, float value, unsigned parameter) {
    if (!engine) return;
    const DataRecord record;
    DataRecord* copy = record.CloneWithBlocks(1);
    if (!copy) return;
    copy->kind = kind;
    copy->value = value;
    copy->parameter = static_cast<float>(parameter);
    engine->SendRecord(copy);
    DataRecord::FreeCopy(copy);
}

void SendRecord16(QelEngine* engine) {
    if (!engine) return;
    DataRecord record;
    record.kind = 16;
    engine->SendRecord(&record);
}

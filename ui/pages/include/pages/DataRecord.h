// The fixed-layout record the user interface sends to the engine: a type ID text of 50 UTF-16
// units, the total length, a tick-count stamp, header fields from byte 108 and a data area from
// byte 132 (512 bytes, or N x 512 in the block form). Little-endian and packed.
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DataRecord {
    static constexpr const char16_t* kDefaultType = u"{97C15932-3B9B-4884-A8B7-CBFFF04181A4}";
    static constexpr std::uint32_t kDefaultLength = 644;
    static constexpr std::uint32_t kHeaderSize = 132;
    static constexpr std::uint32_t kBlockSize = 512;

    char16_t type[50];
    std::uint32_t length;
    std::uint32_t stamp;
    std::int32_t kind;       // 108
    float value;             // 112
    float parameter;         // 116
    float value3;            // 120
    std::int32_t blocks;     // 124: number of data blocks in the block form
    std::int32_t reserved;   // 128
    std::uint8_t data[kBlockSize];

    // Default type, length 644, stamped now; every other byte zero.
    DataRecord();

    void StampTime();
    void SetTickCount(std::uint32_t ticks) { stamp = ticks; }
    // At most 49 characters, terminated; null empties the type.
    void SetType(const char16_t* text);

    // A heap copy of the given total size (at least the header): the smaller of the old length
    // and the new size is copied, the rest zeroed, and the length set to the new size. Null
    // when out of memory or the size is below the header. Free with FreeCopy.
    DataRecord* CloneResized(std::uint32_t size) const;
    // A copy with N data blocks: 644 bytes for N of 0 or 1, else 644 + (N - 1) x 512; N stored at
    // byte 124 and N x 512 bytes cleared from byte 132.
    DataRecord* CloneWithBlocks(std::uint16_t blockCount) const;
    static void FreeCopy(DataRecord* copy);

    // The size a record with that many blocks has.
    static std::uint32_t SizeWithBlocks(std::uint16_t blockCount);
};
#pragma pack(pop)

class QelEngine;

// The engine's value record: kind, value and parameter in one data block. Nothing without an
// engine.
void SendRecordValue(QelEngine* engine, int kind, float value, unsigned parameter);
// Record 16: the pass/fail choices changed.
void SendRecord16(QelEngine* engine);

static_assert(sizeof(DataRecord) == 644);
static_assert(offsetof(DataRecord, length) == 100);
static_assert(offsetof(DataRecord, kind) == 108);
static_assert(offsetof(DataRecord, blocks) == 124);
static_assert(offsetof(DataRecord, data) == 132);

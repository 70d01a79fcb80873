// A stream on one growable block of memory, freed with the stream's last release (the platform's
// stream on global memory as the data object uses it).
#pragma once
#include "platform/Com.h"
#include <cstdint>
#include <vector>

inline constexpr plat::IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0, 0, 0, 0, 0, 0x46}};

class IStream : public plat::IUnknown {
public:
    // Reads from the position on; *read tells how many bytes came.
    virtual plat::HRESULT Read(void* buffer, plat::ULONG count, plat::ULONG* read) = 0;
    virtual plat::HRESULT SetSize(std::uint64_t size) = 0;
    virtual plat::HRESULT GetSize(std::uint64_t* size) = 0;
    // The memory block (valid until the next SetSize or the last release).
    virtual plat::HRESULT GetMemory(std::uint8_t** block) = 0;

protected:
    ~IStream() = default;
};

// A new empty stream with one reference, position 0; E_OUTOFMEMORY when it cannot be made.
plat::HRESULT CreateStreamOnMemory(IStream** out);

// SHA-256 (FIPS 180-4), the digest under the password hashes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Computes a SHA-256 digest of data that may arrive in pieces: bytes short of a 64-byte block wait
// for the next Update or Final.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    Sha256();
    void Update(const void* data, std::size_t size);
    Digest Final();
    static Digest Of(const void* data, std::size_t size);

private:
    void Block(const std::uint8_t* block);
    std::uint32_t h_[8];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;
};

// PBKDF2-HMAC-SHA-256 over the UTF-8 text of a password.
#include "PasswordHash.h"
#include "Sha256.h"
#include "platform/Text.h"
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

// HMAC-SHA-256 with the key's inner and outer states computed once, since PBKDF2 runs it many
// times over one key.
class Hmac {
public:
    // HMAC needs a key of exactly one 64-byte SHA-256 block. A longer key is replaced by its
    // digest and a shorter one is filled up with zeros: a 70-byte password becomes 32 digest bytes
    // followed by 32 zeros.
    explicit Hmac(const Bytes& key) {
        std::uint8_t block[64] = {};
        if (key.size() > 64) {
            const auto d = Sha256::Of(key.data(), key.size());
            std::copy(d.begin(), d.end(), block);
        } else {
            std::copy(key.begin(), key.end(), block);
        }
        std::uint8_t ipad[64], opad[64];
        for (int i = 0; i < 64; ++i) {
            ipad[i] = block[i] ^ 0x36;
            opad[i] = block[i] ^ 0x5c;
        }
        inner_.Update(ipad, 64);
        outer_.Update(opad, 64);
    }
    Sha256::Digest Of(const std::uint8_t* message, std::size_t size) const {
        // Works on copies, so the two keyed states stay as the constructor left them and serve the
        // next message.
        Sha256 inner = inner_;
        inner.Update(message, size);
        const auto innerDigest = inner.Final();
        Sha256 outer = outer_;
        outer.Update(innerDigest.data(), innerDigest.size());
        return outer.Final();
    }

private:
    Sha256 inner_;
    Sha256 outer_;
};

// One 32-byte block of PBKDF2 output is all a hash needs.
Sha256::Digest Pbkdf2(const Bytes& password, const Bytes& salt, int iterations) {
    const Hmac hmac(password);
    Bytes first = salt;
    // PBKDF2 appends the block number to the salt as four big-endian bytes; the only block made
    // here is number 1.
    first.insert(first.end(), {0, 0, 0, 1});
    Sha256::Digest u = hmac.Of(first.data(), first.size());
    Sha256::Digest out = u;
    // The first round is already done above, hence the start at 1: with one iteration the result
    // is that first digest. Every later round hashes the previous digest and is XORed into the
    // result.
    for (int i = 1; i < iterations; ++i) {
        u = hmac.Of(u.data(), u.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] ^= u[k];
    }
    return out;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 15];
    }
    return s;
}

// Reads lower-case digits only, as Hex writes them: "3f" gives 3 * 16 + 15 = 63, while "3F" or an
// odd length is refused. After a refusal the output may hold the bytes read so far.
bool FromHex(std::string_view text, Bytes& out) {
    if (text.size() % 2) return false;
    out.clear();
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

Bytes Utf8(std::u16string_view text) {
    const std::string s = plat::ToUtf8(text);
    return Bytes(s.begin(), s.end());
}
} // namespace

// Make and Verify do not fold by themselves; a caller that wants letter case ignored must fold the
// password before both.
std::u16string PasswordHash::Fold(std::u16string_view password) {
    return plat::ToLower(password);
}

std::string PasswordHash::Make(std::u16string_view password) {
    std::random_device random;
    Bytes salt(16);
    for (auto& b : salt)
        b = static_cast<std::uint8_t>(random());
    // The iteration count goes into the text, so hashes stored earlier still verify after
    // kIterations changes.
    const auto hash = Pbkdf2(Utf8(password), salt, kIterations);
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Hex(hash.data(), hash.size());
}

bool PasswordHash::Verify(std::u16string_view password, std::string_view stored) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (stored.substr(0, prefix.size()) != prefix) return false;
    stored.remove_prefix(prefix.size());
    const auto d1 = stored.find('$');
    if (d1 == std::string_view::npos) return false;
    const auto d2 = stored.find('$', d1 + 1);
    if (d2 == std::string_view::npos) return false;
    int iterations = 0;
    for (char c : stored.substr(0, d1)) {
        // The limit is tested before the next digit is added, so the count reaches at most
        // 100,000,009 and cannot overflow an int.
        if (c < '0' || c > '9' || iterations > 10'000'000) return false;
        iterations = iterations * 10 + (c - '0');
    }
    Bytes salt, expected;
    // An empty count leaves iterations at 0 and is refused here. A further '$' falls into the hash
    // part, where FromHex rejects it.
    if (iterations < 1 || !FromHex(stored.substr(d1 + 1, d2 - d1 - 1), salt) ||
        !FromHex(stored.substr(d2 + 1), expected) || expected.size() != 32)
        return false;
    const auto actual = Pbkdf2(Utf8(password), salt, iterations);
    // Gathers the differences of all 32 bytes instead of stopping at the first, so the time taken
    // does not tell where they differ.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        diff |= actual[i] ^ expected[i];
    return diff == 0;
}

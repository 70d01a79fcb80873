// Framing, checked reading and moving aside of the calibration library files.
#include "LibraryFile.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <bit>
#include <cstring>

namespace calfile {

namespace {

constexpr char kEndMark[5] = "END.";
constexpr std::size_t kHeaderSize = 16;

// Eight interleaved multiply-xor lanes over 8-byte words, so the check keeps up with the disk.
std::uint64_t Checksum(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t lane[8];
    for (int k = 0; k < 8; ++k) lane[k] = 0xcbf29ce484222325ull + 0x9e3779b97f4a7c15ull * std::uint64_t(k);
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        std::uint64_t w[8];
        std::memcpy(w, data + i, 64);
        for (int k = 0; k < 8; ++k) lane[k] = (lane[k] ^ w[k]) * kPrime;
    }
    for (; i < size; ++i) lane[0] = (lane[0] ^ data[i]) * kPrime;
    std::uint64_t h = size;
    for (std::uint64_t l : lane) h = (h ^ l) * kPrime;
    return h;
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

Writer::Writer(const char (&magic)[9], std::uint32_t version, std::size_t reserve) {
    bytes_.reserve(reserve + kHeaderSize + 12);
    Append(magic, 8);
    U32(version);
    U32(0);  // the body's length, set by WriteTo
}

void Writer::Append(const void* data, std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, data, n);
}

void Writer::U32(std::uint32_t v) {
    std::uint8_t b[4];
    PutU32(b, v);
    Append(b, 4);
}

void Writer::U32Array(const std::uint32_t* values, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        Append(values, count * 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) U32(values[i]);
    }
}

void Writer::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void Writer::F64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

void Writer::Text(const std::u16string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes_[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
        bytes_[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

bool Writer::WriteTo(const std::filesystem::path& file, std::string& error) {
    const std::size_t length = bytes_.size() - kHeaderSize;
    if (length > 0xFFFFFFFFu) {
        error = "it is too large";
        return false;
    }
    PutU32(bytes_.data() + 12, static_cast<std::uint32_t>(length));
    const std::uint64_t sum = Checksum(bytes_.data() + kHeaderSize, length);
    U32(static_cast<std::uint32_t>(sum));
    U32(static_cast<std::uint32_t>(sum >> 32));
    Append(kEndMark, 4);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const bool written = plat::WriteFileAtomic(file, bytes_.data(), bytes_.size());
    bytes_.resize(kHeaderSize + length);
    if (!written) error = "it could not be written";
    return written;
}

bool Reader::Take(void* out, std::size_t n) {
    if (!ok_ || size_ - pos_ < n) return ok_ = false;
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
}

bool Reader::U32(std::uint32_t& v) {
    std::uint8_t b[4];
    if (!Take(b, 4)) return false;
    v = ReadU32(b);
    return true;
}

bool Reader::U32Array(std::uint32_t* values, std::size_t count) {
    if (!ok_ || (size_ - pos_) / 4 < count) return ok_ = false;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(values, data_ + pos_, count * 4);
        pos_ += count * 4;
    } else {
        for (std::size_t i = 0; i < count; ++i) U32(values[i]);
    }
    return true;
}

bool Reader::I32(std::int32_t& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool Reader::F32(float& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    v = std::bit_cast<float>(u);
    return true;
}

bool Reader::F64(double& v) {
    std::uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    v = std::bit_cast<double>(std::uint64_t(hi) << 32 | lo);
    return true;
}

bool Reader::Bool(bool& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    if (u > 1) return ok_ = false;
    v = u == 1;
    return true;
}

bool Reader::Count(std::uint32_t& count, std::size_t minBytes) {
    if (!U32(count)) return false;
    if (minBytes && count > (size_ - pos_) / minBytes) return ok_ = false;
    return true;
}

bool Reader::Text(std::u16string& text) {
    std::uint32_t n;
    if (!Count(n, 2)) return false;
    text.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | data_[pos_ + 2 * i + 1] << 8);
    pos_ += 2 * std::size_t(n);
    return true;
}

bool ReadFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t maxVersion,
                std::uint32_t& version, std::vector<std::uint8_t>& data, std::size_t& offset, std::size_t& length,
                std::string& error) {
    data.clear();
    if (!plat::ReadFileAll(file, data)) {
        error = "it cannot be read";
        return false;
    }
    if (data.size() < 8 || std::memcmp(data.data(), magic, 8) != 0) {
        error = "it is not a library of this kind";
        return false;
    }
    if (data.size() < kHeaderSize) {
        error = "it ends too early";
        return false;
    }
    version = ReadU32(data.data() + 8);
    length = ReadU32(data.data() + 12);
    if (version < 1 || version > maxVersion) {
        error = "a format version this program does not know";
        return false;
    }
    if (data.size() - kHeaderSize < length + 12) {
        error = "it ends too early";
        return false;
    }
    const std::uint8_t* start = data.data() + kHeaderSize;
    if (data.size() != kHeaderSize + length + 12 || std::memcmp(start + length + 8, kEndMark, 4) != 0) {
        error = "its end does not match";
        return false;
    }
    const std::uint64_t sum = Checksum(start, length);
    if (ReadU32(start + length) != static_cast<std::uint32_t>(sum) ||
        ReadU32(start + length + 4) != static_cast<std::uint32_t>(sum >> 32)) {
        error = "its checksum does not match";
        return false;
    }
    offset = kHeaderSize;
    return true;
}

std::filesystem::path MoveAside(const std::filesystem::path& file) {
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path target = file;
        target += n == 1 ? std::string(".bad") : ".bad" + std::to_string(n);
        if (std::filesystem::exists(target, ec)) continue;
        std::filesystem::rename(file, target, ec);
        return ec ? std::filesystem::path() : target;
    }
    return {};
}

bool Refuse(const std::u16string& filePath, const char16_t* what, const char* why, FileState& state) {
    state.refused = true;
    state.error = u"The " + std::u16string(what) + u" file " + filePath + u" is damaged (" + plat::FromUtf8(why) +
                  u"); nothing of it was loaded. It will be kept as a .bad file when the library is saved.";
    return false;
}

bool BeginLoad(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t maxVersion,
               std::uint32_t& version, std::vector<std::uint8_t>& data, std::size_t& offset, std::size_t& length,
               FileState& state) {
    state = {};
    const std::filesystem::path file = plat::NativePath(filePath);
    std::error_code ec;
    if (filePath.empty() || !std::filesystem::exists(file, ec)) return false;
    std::string why;
    if (!ReadFramed(file, magic, maxVersion, version, data, offset, length, why)) Refuse(filePath, what, why.c_str(), state);
    return true;
}

bool Save(const std::u16string& filePath, const char16_t* what, Writer& writer, FileState& state) {
    if (filePath.empty()) {
        state.error = u"The " + std::u16string(what) + u" has no file.";
        return false;
    }
    const std::filesystem::path file = plat::NativePath(filePath);
    std::error_code ec;
    // A refused file may be the only copy of someone's work: it is kept, never written over.
    if (state.refused && std::filesystem::exists(file, ec)) {
        const std::filesystem::path aside = MoveAside(file);
        if (aside.empty()) {
            state.error = u"The damaged " + std::u16string(what) + u" file " + filePath +
                          u" could not be moved aside; the library was not saved.";
            return false;
        }
        state.movedAside = plat::ToU16(aside);
    }
    state.refused = false;
    std::string why;
    if (!writer.WriteTo(file, why)) {
        state.error = u"The " + std::u16string(what) + u" could not be written to " + filePath + u".";
        return false;
    }
    state.error.clear();
    return true;
}

} // namespace calfile

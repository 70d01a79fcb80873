// Framing, checked reading and moving aside of the calibration library files.
#include "LibraryFile.h"
#include "platform/Files.h"
#include <cstring>

namespace calfile {

namespace {

constexpr char kEndMark[5] = "END.";

std::uint32_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

void Writer::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void Writer::F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

void Writer::Text(const std::u16string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) {
        bytes_.push_back(static_cast<std::uint8_t>(c));
        bytes_.push_back(static_cast<std::uint8_t>(c >> 8));
    }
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

bool Reader::I32(std::int32_t& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool Reader::F32(float& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
}

bool Reader::F64(double& v) {
    std::uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    const std::uint64_t bits = std::uint64_t(hi) << 32 | lo;
    std::memcpy(&v, &bits, 8);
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
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t b[2];
        Take(b, 2);
        text[i] = static_cast<char16_t>(b[0] | b[1] << 8);
    }
    return true;
}

bool WriteFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t version,
                 const std::vector<std::uint8_t>& body, std::string& error) {
    Writer head;
    std::vector<std::uint8_t> bytes(magic, magic + 8);
    head.U32(version);
    head.U32(static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), head.Bytes().begin(), head.Bytes().end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    Writer tail;
    tail.U32(Checksum(body.data(), body.size()));
    bytes.insert(bytes.end(), tail.Bytes().begin(), tail.Bytes().end());
    bytes.insert(bytes.end(), kEndMark, kEndMark + 4);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!plat::WriteFileAtomic(file, bytes.data(), bytes.size())) {
        error = "it could not be written";
        return false;
    }
    return true;
}

bool ReadFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t maxVersion,
                std::uint32_t& version, std::vector<std::uint8_t>& body, std::string& error) {
    std::vector<std::uint8_t> data;
    if (!plat::ReadFileAll(file, data)) {
        error = "it cannot be read";
        return false;
    }
    if (data.size() < 8 || std::memcmp(data.data(), magic, 8) != 0) {
        error = "it is not a library of this kind";
        return false;
    }
    if (data.size() < 16) {
        error = "it ends too early";
        return false;
    }
    version = ReadU32(data.data() + 8);
    const std::uint32_t length = ReadU32(data.data() + 12);
    if (version < 1 || version > maxVersion) {
        error = "a format version this program does not know";
        return false;
    }
    if (data.size() - 16 < std::size_t(length) + 8) {
        error = "it ends too early";
        return false;
    }
    const std::uint8_t* start = data.data() + 16;
    if (data.size() != 16 + std::size_t(length) + 8 || std::memcmp(start + length + 4, kEndMark, 4) != 0) {
        error = "its end does not match";
        return false;
    }
    if (ReadU32(start + length) != Checksum(start, length)) {
        error = "its checksum does not match";
        return false;
    }
    body.assign(start, start + length);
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

} // namespace calfile

#include "platform/Text.h"

namespace calfile {

bool Refuse(const std::u16string& filePath, const char16_t* what, const char* why, FileState& state) {
    state.refused = true;
    state.error = u"The " + std::u16string(what) + u" file " + filePath + u" is damaged (" + plat::FromUtf8(why) +
                  u"); nothing of it was loaded. It will be kept as a .bad file when the library is saved.";
    return false;
}

bool BeginLoad(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t maxVersion,
               std::uint32_t& version, std::vector<std::uint8_t>& body, FileState& state) {
    state = {};
    const std::filesystem::path file = plat::NativePath(filePath);
    std::error_code ec;
    if (filePath.empty() || !std::filesystem::exists(file, ec)) return false;
    std::string why;
    if (!ReadFramed(file, magic, maxVersion, version, body, why)) Refuse(filePath, what, why.c_str(), state);
    return true;
}

bool Save(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t version,
          const std::vector<std::uint8_t>& body, FileState& state) {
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
    if (!WriteFramed(file, magic, version, body, why)) {
        state.error = u"The " + std::u16string(what) + u" could not be written to " + filePath + u".";
        return false;
    }
    state.error.clear();
    return true;
}

} // namespace calfile

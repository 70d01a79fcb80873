// Framing, checked reading and moving aside of the calibration library files.
#include "LibraryFile.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <bit>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calfile {

namespace {

// The fifth character is the terminator; only four are written and compared.
constexpr char kEndMark[5] = "END.";
// Eight bytes of magic, four of version and four of body length. After the body come 12 more: the
// checksum (8) and the end mark (4).
constexpr std::size_t kHeaderSize = 16;

// The body's checksum: eight interleaved multiply-xor lanes over 64-byte blocks, the tail bytes
// into lane 0, then the lanes folded with the length.
constexpr std::uint64_t kPrime = 0x100000001b3ull;

// Each lane starts from a different value, so that equal words in different lanes do not give
// equal hashes.
void StartLanes(std::uint64_t (&lane)[8]) {
    for (int k = 0; k < 8; ++k) lane[k] = 0xcbf29ce484222325ull + 0x9e3779b97f4a7c15ull * std::uint64_t(k);
}

// Carries on from the lanes it is given, so a body can be hashed in pieces as long as each piece
// but the tail is whole blocks.
void HashBlocks(std::uint64_t (&lane)[8], const std::uint8_t* data, std::size_t blocks) {
    // Local lanes: the bytes may alias anything, so lanes kept in memory would be reloaded.
    std::uint64_t l[8];
    std::memcpy(l, lane, sizeof l);
    for (std::size_t b = 0; b < blocks; ++b, data += 64) {
        std::uint64_t w[8];
        std::memcpy(w, data, 64);
        for (int k = 0; k < 8; ++k) l[k] = (l[k] ^ w[k]) * kPrime;
    }
    std::memcpy(lane, l, sizeof l);
}

// Changes lane 0, so it can finish a run only once.
std::uint64_t FinishLanes(std::uint64_t (&lane)[8], const std::uint8_t* tail, std::size_t tailSize, std::size_t size) {
    for (std::size_t i = 0; i < tailSize; ++i) lane[0] = (lane[0] ^ tail[i]) * kPrime;
    std::uint64_t h = size;
    for (std::uint64_t l : lane) h = (h ^ l) * kPrime;
    return h;
}

// For 150 bytes, two blocks cover the first 128 and the other 22 are the tail. Reader must reach
// the same result in pieces.
std::uint64_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint64_t lane[8];
    StartLanes(lane);
    HashBlocks(lane, data, size / 64);
    return FinishLanes(lane, data + size / 64 * 64, size % 64, size);
}

// Put together byte by byte, so neither alignment nor the machine's byte order matters.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

// The reserve is only a hint for the body's size; the 12 added bytes are for the checksum and end
// mark.
Writer::Writer(const char (&magic)[9], std::uint32_t version, std::size_t reserve) {
    bytes_.reserve(reserve + kHeaderSize + 12);
    Append(magic, 8);
    U32(version);
    U32(0);  // the body's length, set by WriteTo
}

// The data must not point into bytes_, since the resize may move it.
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

// On a little-endian machine the array in memory already has the file's layout and goes in as one
// block.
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

// The length counts UTF-16 units, not bytes, and each unit goes low byte first. "Ab" is written as
// 02 00 00 00 41 00 62 00.
void Writer::Text(const std::u16string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    const std::size_t at = bytes_.size();
    bytes_.resize(at + 2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes_[at + 2 * i] = static_cast<std::uint8_t>(text[i]);
        bytes_[at + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

// Completes the frame in the buffer, writes it, then cuts the buffer back to the body so that the
// writer can be used again.
bool Writer::WriteTo(const std::filesystem::path& file, std::string& error) {
    const std::size_t length = bytes_.size() - kHeaderSize;
    if (length > 0xFFFFFFFFu) {
        error = "it is too large";
        return false;
    }
    PutU32(bytes_.data() + 12, static_cast<std::uint32_t>(length));
    // The checksum covers the body only, not the magic, version or length.
    const std::uint64_t sum = Checksum(bytes_.data() + kHeaderSize, length);
    U32(static_cast<std::uint32_t>(sum));
    U32(static_cast<std::uint32_t>(sum >> 32));
    Append(kEndMark, 4);
    std::error_code ec;
    // The error is not looked at here; a folder that could not be made shows up as a failed write.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const bool written = plat::WriteFileAtomic(file, bytes_.data(), bytes_.size());
    bytes_.resize(kHeaderSize + length);
    if (!written) error = "it could not be written";
    return written;
}

// Borrows the bytes, which must outlive the reader.
Reader::Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { StartLanes(lane_); }

// Hashes the whole blocks read since the last call. With hashed_ at 64 and pos_ at 200, two blocks
// fit and hashed_ becomes 192; the other 8 bytes wait. hashed_ thus stays a multiple of 64, as
// Checksum needs for the same result.
void Reader::HashRead() {
    const std::size_t blocks = (pos_ - hashed_) / 64;
    HashBlocks(lane_, data_ + hashed_, blocks);
    hashed_ += blocks * 64;
}

// Call it once, after the whole body is read: FinishLanes alters the lanes, and what HashRead left
// over is the tail.
bool Reader::EndsWithChecksum(std::uint64_t expected) {
    if (!AtEnd()) return false;
    HashRead();
    return FinishLanes(lane_, data_ + hashed_, size_ - hashed_, size_) == expected;
}

// A failure sticks: once ok_ is false each later Take fails too, so a caller can read several
// values and test at the end.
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
    // Dividing the bytes left, rather than multiplying count by 4, keeps a huge count from
    // overflowing past the test.
    if (!ok_ || (size_ - pos_) / 4 < count) return ok_ = false;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(values, data_ + pos_, count * 4);
        pos_ += count * 4;
        HashRead();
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
    // Anything but 0 or 1 marks the data as bad.
    if (u > 1) return ok_ = false;
    v = u == 1;
    return true;
}

// minBytes is the least space one item takes, so a damaged count is refused before anything is
// allocated for it. With 40 bytes left and minBytes 8, at most 5 passes; minBytes 0 turns the test
// off.
bool Reader::Count(std::uint32_t& count, std::size_t minBytes) {
    if (!U32(count)) return false;
    if (minBytes && count > (size_ - pos_) / minBytes) return ok_ = false;
    return true;
}

bool Reader::Text(std::u16string& text) {
    std::uint32_t n;
    if (!Count(n, 2)) return false;
    text.resize(n);
    // Count has already shown that 2 * n bytes are left, so the bytes are read without further
    // tests.
    for (std::uint32_t i = 0; i < n; ++i) text[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | data_[pos_ + 2 * i + 1] << 8);
    pos_ += 2 * std::size_t(n);
    return true;
}

// The data is a file mapping, not heap memory; a Reader over it is usable only while the Body
// lives.
Body::~Body() {
    if (data && size) ::munmap(const_cast<std::uint8_t*>(data), size);
}

// Checks the frame only: magic, version, length and end mark. The stored checksum is handed over
// in body for the caller to compare after reading.
bool ReadFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t maxVersion, Body& body,
                std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        error = "it cannot be read";
        return false;
    }
    const std::size_t fileSize = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of 0, so an empty file is left unmapped and fails the magic test
    // below.
    if (fileSize > 0) {
        void* mapped = ::mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            body.data = static_cast<const std::uint8_t*>(mapped);
            body.size = fileSize;
        }
    }
    ::close(fd);
    if (fileSize > 0 && !body.data) {
        error = "it cannot be read";
        return false;
    }
    if (body.size < 8 || std::memcmp(body.data, magic, 8) != 0) {
        error = "it is not a library of this kind";
        return false;
    }
    if (body.size < kHeaderSize) {
        error = "it ends too early";
        return false;
    }
    body.version = ReadU32(body.data + 8);
    const std::size_t length = ReadU32(body.data + 12);
    if (body.version < 1 || body.version > maxVersion) {
        error = "a format version this program does not know";
        return false;
    }
    // A body of 100 bytes needs a file of exactly 16 + 100 + 12 = 128. A shorter one ends too
    // early; a longer one fails the next test.
    if (body.size - kHeaderSize < length + 12) {
        error = "it ends too early";
        return false;
    }
    const std::uint8_t* start = body.data + kHeaderSize;
    if (body.size != kHeaderSize + length + 12 || std::memcmp(start + length + 8, kEndMark, 4) != 0) {
        error = "its end does not match";
        return false;
    }
    body.checksum = std::uint64_t(ReadU32(start + length + 4)) << 32 | ReadU32(start + length);
    body.offset = kHeaderSize;
    body.length = length;
    return true;
}

// Tries .bad, then .bad2 up to .bad999, and skips names already taken. An empty path means that
// the rename failed or no name was free.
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
    // Save reads this flag to move the file aside before it writes.
    state.refused = true;
    state.error = u"The " + std::u16string(what) + u" file " + filePath + u" is damaged (" + plat::FromUtf8(why) +
                  u"); nothing of it was loaded. It will be kept as a .bad file when the library is saved.";
    return false;
}

// False means there is no file to load. True means a file was there, even if it was refused, so
// the caller must look at state.refused before using body.
bool BeginLoad(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t maxVersion,
               Body& body, FileState& state) {
    state = {};
    const std::filesystem::path file = plat::NativePath(filePath);
    std::error_code ec;
    if (filePath.empty() || !std::filesystem::exists(file, ec)) return false;
    std::string why;
    if (!ReadFramed(file, magic, maxVersion, body, why)) Refuse(filePath, what, why.c_str(), state);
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
    // By now the damaged file is off this path or gone. Clearing the flag before the write keeps a
    // later Save from moving a good file aside.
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

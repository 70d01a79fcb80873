// The file primitive: whole-file reads, collected writes committed atomically, sticky errors.
#include "common/BinaryFile.h"

#include "common/FileOps.h"
#include "common/ResourceStrings.h"
#include "common/TraceSwitch.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a regular file whole into memory and hands out its little-endian fields one after another,
// or collects written fields in m_output until Close passes them to the atomic file writer.
// OpenRead or OpenWrite sets the mode; StartRead and StartWrite test it, together with the sticky
// m_error, before data move. A failed read yields zero or an empty value, so a caller may read
// several fields and test the state once afterwards. Running past the end sets m_endOfData and
// drops the buffer.
std::filesystem::path NativeOf(const std::u16string& path) { return plat::NativePath(common::PlatformPathText(path)); }

} // namespace

plat::SYSTEMTIME CurrentLocalTime() {
    plat::SYSTEMTIME now;
    plat::GetLocalTime(&now);
    return now;
}

CBinaryFile::CBinaryFile(std::u16string path) : m_path(std::move(path)) {}

// Destroying an object that is still in write mode commits the collected output through Close,
// unless an error is set.
CBinaryFile::~CBinaryFile() {
    if (m_mode != kClosed) Close();
    FreeBuffer();
}

// m_hasBuffer tells a dropped buffer from that of an empty file, which still holds one byte.
void CBinaryFile::FreeBuffer() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_hasBuffer = false;
    m_position = 0;
}

void CBinaryFile::OpenRead() {
    FreeBuffer();
    m_fileSize = 0;
    if (m_path.empty()) {
        m_error = kCannotOpen;
        return;
    }
    TraceWrite(trace::BinaryFile2, u"Start Binary OpenRead %s\n", m_path.c_str());
    int fd = ::open(NativeOf(m_path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Only regular files pass, since st_size tells the loop below how much to read.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        m_error = kCannotOpen;
        return;
    }
    m_mode = kReading;
    // Sizes and positions are kept in 32 bits, so 0xFFFFFFFE bytes is the largest size accepted. A
    // larger file leaves the object in read mode without a buffer.
    if (static_cast<unsigned long long>(info.st_size) >= 0xFFFFFFFFull) {
        ::close(fd);
        m_error = kReadFailed;
        return;
    }
    m_fileSize = static_cast<std::uint32_t>(info.st_size);
    m_buffer.assign(static_cast<std::size_t>(m_fileSize) + 1, 0);
    m_hasBuffer = true;
    std::size_t done = 0;
    // One read may deliver fewer bytes than asked for. If the file shrank after fstat, n becomes 0
    // and the shortfall ends as kReadFailed.
    while (done < m_fileSize) {
        ssize_t n = ::read(fd, m_buffer.data() + done, m_fileSize - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done < m_fileSize) m_error = kReadFailed;
}

// The target file is neither created nor cut here; the checks report a bad folder, name or access
// right now instead of at Close.
void CBinaryFile::OpenWrite() {
    std::u16string folder, name;
    SplitPath(m_path, folder, name);
    // Cleared so that the trace below does not report a value left by an earlier call.
    errno = 0;
    if (!CreateFolderPath(folder) || name.empty() || FolderExists(m_path) ||
        ::access(NativeOf(folder).c_str(), W_OK) != 0) {
        int err = errno;
        if (err) TraceWrite(trace::BinaryFile1, u"Binary system error %u %s\n", static_cast<unsigned>(err), m_path.c_str());
        TraceWrite(trace::BinaryFile1, u"Problem creating file %s\n", m_path.c_str());
        m_error = kCannotCreate;
        return;
    }
    m_output.clear();
    m_mode = kWriting;
}

// An earlier error suppresses the commit, so a half-collected file does not replace the old one.
// Test the error after Close as well: kWriteFailed from the commit first appears here.
void CBinaryFile::Close() {
    FreeBuffer();
    if (m_mode == kWriting && m_error == kNoError) {
        if (!plat::WriteFileAtomic(NativeOf(m_path), m_output.data(), m_output.size())) m_error = kWriteFailed;
    }
    m_output.clear();
    m_output.shrink_to_fit();
    m_mode = kClosed;
    TraceWrite(trace::BinaryFile2, u"Binary Close %s\n", m_path.c_str());
}

std::u16string CBinaryFile::GetErrorText() const {
    if (m_error >= 1 && m_error <= 9)
        if (auto text = common::FindResourceString(kErrorTextBaseId + m_error)) return *text;
    return u"No error";
}

std::uint32_t CBinaryFile::GetFileSize() {
    if (m_mode != kReading) m_error = kNotReading;
    if (m_error != kNoError) return 0;
    return m_fileSize;
}

// Sets no error, unlike GetFileSize, and gives 0 once the buffer has been dropped.
std::uint32_t CBinaryFile::GetRemaining() const {
    if (m_mode != kReading || !m_hasBuffer) return 0;
    return m_fileSize - m_position;
}

// Asking for more than is left ends the data for good: with 3 bytes left, a four-byte read fails
// and so does a one-byte read after it. m_position stays within m_fileSize, so the subtraction
// cannot wrap.
bool CBinaryFile::StartRead(std::uint32_t n) {
    if (m_mode != kReading) m_error = kNotReading;
    if (m_endOfData || m_error != kNoError) return false;
    if (!m_hasBuffer) {
        m_error = kReadFailed;
        return false;
    }
    if (m_fileSize - m_position < n) {
        m_endOfData = true;
        FreeBuffer();
        return false;
    }
    return true;
}

std::uint8_t CBinaryFile::ReadUInt8() {
    if (!StartRead(1)) return 0;
    return m_buffer[m_position++];
}

std::uint16_t CBinaryFile::ReadUInt16() {
    if (!StartRead(2)) return 0;
    std::uint16_t v = static_cast<std::uint16_t>(m_buffer[m_position] | (m_buffer[m_position + 1] << 8));
    m_position += 2;
    return v;
}

std::int32_t CBinaryFile::ReadInt32() {
    if (!StartRead(4)) return 0;
    std::uint32_t v = 0;
    // Starts at the highest byte: 01 02 00 00 in the file gives 513.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_buffer[m_position + static_cast<std::uint32_t>(i)];
    m_position += 4;
    return static_cast<std::int32_t>(v);
}

float CBinaryFile::ReadFloat() {
    std::uint32_t bits = static_cast<std::uint32_t>(ReadInt32());
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool CBinaryFile::ReadBytes(void* destination, std::uint32_t n) {
    if (!StartRead(n)) return false;
    if (n) std::memcpy(destination, m_buffer.data() + m_position, n);
    m_position += n;
    return true;
}

// The text is a 16-bit byte count followed by that many ANSI bytes. If the count itself is cut
// off, the buffer is already gone and the error becomes kReadFailed; a cut text sets only
// m_endOfData.
std::u16string CBinaryFile::ReadString() {
    std::uint16_t count = ReadUInt16();
    if (m_mode != kReading || m_error != kNoError) return {};
    if (!m_hasBuffer) {
        m_error = kReadFailed;
        return {};
    }
    if (m_fileSize - m_position < count) {
        m_endOfData = true;
        FreeBuffer();
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(m_buffer.data() + m_position), count);
    m_position += count;
    return plat::FromAnsi(bytes);
}

// Takes eight bytes: hour, minute, second, one ignored, day, month and a 16-bit year. Missing or
// out-of-range parts give the current time without setting an error of their own.
plat::SYSTEMTIME CBinaryFile::ReadTime() {
    if (m_endOfData || m_error != kNoError) return CurrentLocalTime();
    int hour = ReadUInt8();
    int minute = ReadUInt8();
    int second = ReadUInt8();
    ReadUInt8();
    int day = ReadUInt8();
    int month = ReadUInt8();
    int year = ReadUInt16();
    if (m_endOfData || m_error != kNoError) return CurrentLocalTime();
    // The day is not checked against the month; mktime carries it over, so 31 February 2023
    // becomes 3 March.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return CurrentLocalTime();
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    std::mktime(&t);  // fills the day of the week and settles daylight saving
    return plat::SystemTimeFromTm(t);
}

bool CBinaryFile::StartWrite() {
    if (m_mode != kWriting) m_error = kNotWriting;
    return m_error == kNoError;
}

void CBinaryFile::Append(const void* source, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    m_output.insert(m_output.end(), bytes, bytes + n);
}

void CBinaryFile::WriteUInt8(std::uint8_t v) {
    if (StartWrite()) Append(&v, 1);
}

void CBinaryFile::WriteInt16(std::uint16_t v) {
    if (!StartWrite()) return;
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Append(b, 2);
}

void CBinaryFile::WriteInt32(std::int32_t v) {
    if (!StartWrite()) return;
    auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    Append(b, 4);
}

void CBinaryFile::WriteFloat(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteInt32(static_cast<std::int32_t>(bits));
}

void CBinaryFile::WriteBytes(const void* source, std::uint32_t n) {
    if (!StartWrite()) return;
    if (n && !source) {
        m_error = kWriteFailed;
        return;
    }
    Append(source, n);
}

void CBinaryFile::WriteString(const std::u16string& text) {
    std::string bytes = plat::ToAnsi(text);
    // The count has 16 bits, so the text is cut at 65535 ANSI bytes, counted after the conversion.
    if (bytes.size() > 0xFFFF) bytes.resize(0xFFFF);
    WriteInt16(static_cast<std::uint16_t>(bytes.size()));
    if (!StartWrite()) return;
    Append(bytes.data(), bytes.size());
}

// Must keep the byte order of ReadTime, including the zero byte after the seconds. Milliseconds
// are not stored.
void CBinaryFile::WriteTime(const plat::SYSTEMTIME& time) {
    if (m_error != kNoError) return;
    WriteUInt8(static_cast<std::uint8_t>(time.wHour));
    WriteUInt8(static_cast<std::uint8_t>(time.wMinute));
    WriteUInt8(static_cast<std::uint8_t>(time.wSecond));
    WriteUInt8(0);
    WriteUInt8(static_cast<std::uint8_t>(time.wDay));
    WriteUInt8(static_cast<std::uint8_t>(time.wMonth));
    WriteInt16(time.wYear);
}

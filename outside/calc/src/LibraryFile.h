// The frame of our binary library files: a magic, a version, the body, the body's checksum and an
// end mark, little-endian. The reader checks every length against what is left, so a cut-off or
// foreign file is noticed before anything of it is used.
#pragma once
#include "calc/LibraryFileState.h"
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace calfile {

class Writer {
public:
    // Starts a framed file: the magic, the version and room for the body's length.
    Writer(const char (&magic)[9], std::uint32_t version, std::size_t reserve = 0);
    void U32(std::uint32_t v);
    void U32Array(const std::uint32_t* values, std::size_t count);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Bool(bool v) { U32(v ? 1u : 0u); }
    void Text(const std::u16string& text);
    // Closes the frame (length, checksum, end mark) and writes the file atomically (temporary
    // file, renamed into place).
    bool WriteTo(const std::filesystem::path& file, std::string& error);

private:
    void Append(const void* data, std::size_t n);
    std::vector<std::uint8_t> bytes_;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size);
    // Each read fails (false, nothing read) past the end; once failed, every later read fails.
    bool U32(std::uint32_t& v);
    bool I32(std::int32_t& v);
    bool F32(float& v);
    bool F64(double& v);
    bool Bool(bool& v);
    bool Text(std::u16string& text);
    bool U32Array(std::uint32_t* values, std::size_t count);
    // A count of items of at least minBytes each that fits into what is left.
    bool Count(std::uint32_t& count, std::size_t minBytes);
    bool AtEnd() const { return ok_ && pos_ == size_; }
    bool Ok() const { return ok_; }
    // At the end of the body: whether everything was read and the body's checksum is the one
    // the frame gave (the bytes are hashed as they are read, while they are in the cache).
    bool EndsWithChecksum(std::uint64_t expected);

private:
    bool Take(void* out, std::size_t n);
    void HashRead();
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    std::size_t hashed_ = 0;
    std::uint64_t lane_[8];
};

// A framed file mapped for reading (our writers replace files by renaming, so the mapped file
// does not change under the reader), where its body lies and the checksum it must have.
struct Body {
    Body() = default;
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;
    ~Body();
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::uint64_t checksum = 0;
    std::uint32_t version = 0;
};

// Reads a framed file: false with a reason for a file that cannot be read, has another magic, a
// version above ours, or a length or end mark that does not match. The reader of the body checks
// the checksum (Reader::EndsWithChecksum).
bool ReadFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t maxVersion, Body& body,
                std::string& error);
// Renames a refused file to "<name>.bad", "<name>.bad2" ... (the first free name); the new path,
// empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file);

} // namespace calfile

namespace calfile {

using FileState = CalLibraryFileState;

// Starts a Load of a library called what ("procedure library"): false (nothing to read, state
// clean) for a missing file; true with the body, or with state.refused and the reason.
bool BeginLoad(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t maxVersion,
               Body& body, FileState& state);
// Refuses the file after its body did not read whole; false.
bool Refuse(const std::u16string& filePath, const char16_t* what, const char* why, FileState& state);
// Moves a refused file aside and writes the framed file; false with state.error on failure.
bool Save(const std::u16string& filePath, const char16_t* what, Writer& writer, FileState& state);

} // namespace calfile

// The frame of our binary library files: a magic, a version, the body, the body's checksum and an
// end mark, little-endian. The reader checks every length against what is left, so a cut-off or
// foreign file is noticed before anything of it is used.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace calfile {

class Writer {
public:
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Bool(bool v) { U32(v ? 1u : 0u); }
    void Text(const std::u16string& text);
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Each read fails (false, nothing read) past the end; once failed, every later read fails.
    bool U32(std::uint32_t& v);
    bool I32(std::int32_t& v);
    bool F32(float& v);
    bool F64(double& v);
    bool Bool(bool& v);
    bool Text(std::u16string& text);
    // A count of items of at least minBytes each that fits into what is left.
    bool Count(std::uint32_t& count, std::size_t minBytes);
    bool AtEnd() const { return ok_ && pos_ == size_; }
    bool Ok() const { return ok_; }

private:
    bool Take(void* out, std::size_t n);
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Frames the body and writes it atomically (temporary file, renamed into place).
bool WriteFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t version,
                 const std::vector<std::uint8_t>& body, std::string& error);
// Reads a framed file: false with a reason for a file that cannot be read, has another magic, a
// version above ours, or a checksum or end mark that does not match; body gets the body.
bool ReadFramed(const std::filesystem::path& file, const char (&magic)[9], std::uint32_t maxVersion,
                std::uint32_t& version, std::vector<std::uint8_t>& body, std::string& error);
// Renames a refused file to "<name>.bad", "<name>.bad2" ... (the first free name); the new path,
// empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file);

} // namespace calfile

namespace calfile {

// What a library keeps of its file between Load and Save.
struct FileState {
    bool refused = false;
    std::u16string error;
    std::u16string movedAside;
};

// Starts a Load of a library called what ("procedure library"): false (nothing to read, state
// clean) for a missing file; true with the body, or with state.refused and the reason.
bool BeginLoad(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t maxVersion,
               std::uint32_t& version, std::vector<std::uint8_t>& body, FileState& state);
// Refuses the file after its body did not read whole; false.
bool Refuse(const std::u16string& filePath, const char16_t* what, const char* why, FileState& state);
// Moves a refused file aside and writes the body; false with state.error on failure.
bool Save(const std::u16string& filePath, const char16_t* what, const char (&magic)[9], std::uint32_t version,
          const std::vector<std::uint8_t>& body, FileState& state);

} // namespace calfile

// The little-endian file primitive under every data and spectrum file. A file opened for
// reading is read whole into memory; a file opened for writing collects its bytes and replaces
// the file on Close through a temporary file, so the old file stays whole until the new one is
// complete. Failures are sticky error codes: a caller runs a whole sequence and tests once.
#pragma once
#include "platform/Time.h"

#include <cstdint>
#include <string>
#include <vector>

class CBinaryFile {
public:
    enum Mode { kClosed = 0, kReading = 1, kWriting = 2 };
    enum Error {
        kNoError = 0,
        kBadStructure = 1,   // a data file's structure, version or a count is wrong
        kCannotCreate = 3,   // the file, or a folder on its path, cannot be created
        kCannotOpen = 4,     // the file cannot be opened for reading, or the path is empty
        kNotWriting = 6,     // a write while not open for writing
        kNotReading = 7,     // a read while not open for reading
        kReadFailed = 8,     // the file could not be read whole, or a read found no buffer
        kWriteFailed = 9,    // the system refused a write
    };
    static constexpr int kErrorTextBaseId = 12701;

    explicit CBinaryFile(std::u16string path);
    virtual ~CBinaryFile();
    CBinaryFile(const CBinaryFile&) = delete;
    CBinaryFile& operator=(const CBinaryFile&) = delete;

    void OpenRead();
    void OpenWrite();
    // Frees the buffer; a file open for writing is written out now (unless an error is set).
    void Close();

    bool HasError() const { return m_error != kNoError; }
    int GetError() const { return m_error; }
    std::u16string GetErrorText() const;
    void GetErrorText(std::u16string& out) const { out = GetErrorText(); }
    void SetError(int code) { m_error = code; }
    bool IsEndOfData() const { return m_endOfData; }
    int GetMode() const { return m_mode; }
    const std::u16string& GetPath() const { return m_path; }
    std::uint32_t GetFileSize();
    // Bytes left to read (0 outside read mode).
    std::uint32_t GetRemaining() const;

    std::uint8_t ReadUInt8();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    float ReadFloat();
    bool ReadBytes(void* destination, std::uint32_t n);
    // A 16-bit count and one Windows-1251 byte per character.
    std::u16string ReadString();
    // An invalid or missing stamp reads as the current local time.
    plat::SYSTEMTIME ReadTime();

    void WriteUInt8(std::uint8_t v);
    void WriteInt16(std::uint16_t v);
    void WriteInt32(std::int32_t v);
    void WriteFloat(float v);
    void WriteBytes(const void* source, std::uint32_t n);
    // Characters without a Windows-1251 code are written as '?'; at most 65,535 characters.
    void WriteString(const std::u16string& text);
    void WriteTime(const plat::SYSTEMTIME& time);

protected:
    // A derived class may change the path while the file is closed.
    void SetPath(std::u16string path) { m_path = std::move(path); }

private:
    bool StartRead(std::uint32_t n);
    bool StartWrite();
    void Append(const void* source, std::size_t n);
    void FreeBuffer();

    std::u16string m_path;
    int m_mode = kClosed;
    int m_error = kNoError;
    bool m_endOfData = false;
    bool m_hasBuffer = false;
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_position = 0;
    std::uint32_t m_fileSize = 0;
    std::vector<std::uint8_t> m_output;
};

// The current local time.
plat::SYSTEMTIME CurrentLocalTime();

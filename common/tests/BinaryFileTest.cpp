// The file primitive: encodings, the time stamp, end of data and the sticky error codes.
#include "common/BinaryFile.h"
#include "Scratch.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

std::u16string U(const fs::path& p) { return plat::FromUtf8(p.string()); }

// Binary mode keeps the bytes as they are, without line-end translation.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, so the file is closed before a
// test opens it.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(BinaryFile, WritesLittleEndianFieldsAndTheTimeStamp) {
    // The test does not create "sub" itself, so writing has to provide the folder.
    fs::path file = ScratchFolder() / "sub" / "fields.bin";
    CBinaryFile out(U(file));
    out.OpenWrite();
    out.WriteUInt8(0xAB);
    out.WriteInt16(0x1234);
    out.WriteInt32(-2);
    out.WriteFloat(1.0f);
    out.WriteBytes("xy", 2);
    out.WriteString(u"\u0416b");  // Ж is C6 in Windows-1251
    plat::SYSTEMTIME t;
    t.wYear = 2009;
    t.wMonth = 2;
    t.wDay = 3;
    t.wHour = 14;
    t.wMinute = 5;
    t.wSecond = 9;
    out.WriteTime(t);
    EXPECT_FALSE(fs::exists(file));  // nothing is on disk before the file is complete
    out.Close();
    ASSERT_FALSE(out.HasError()) << plat::ToUtf8(out.GetErrorText());
    // 25 bytes: 1 + 2 + 4 + 4 for the numbers, 2 raw, 2 + 2 for the counted string and 8 for the
    // time. The length is given because the data holds zero bytes, and "b" stands apart because it
    // would otherwise extend the hex escape before it.
    const std::string expected("\xAB\x34\x12\xFE\xFF\xFF\xFF\x00\x00\x80\x3F" "xy" "\x02\x00\xC6" "b"
                               "\x0E\x05\x09\x00\x03\x02\xD9\x07", 25);
    EXPECT_EQ(ReadBytes(file), expected);

    CBinaryFile in(U(file));
    in.OpenRead();
    EXPECT_EQ(in.GetFileSize(), 25u);
    // The file has no field tags, so the reads must follow the order and widths of the writes
    // exactly.
    EXPECT_EQ(in.ReadUInt8(), 0xAB);
    EXPECT_EQ(in.ReadUInt16(), 0x1234);
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_EQ(in.ReadFloat(), 1.0f);
    char xy[2];
    EXPECT_TRUE(in.ReadBytes(xy, 2));
    EXPECT_EQ(in.ReadString(), u"\u0416b");
    plat::SYSTEMTIME back = in.ReadTime();
    EXPECT_EQ(back.wYear, 2009);
    EXPECT_EQ(back.wMonth, 2);
    EXPECT_EQ(back.wDay, 3);
    EXPECT_EQ(back.wHour, 14);
    EXPECT_EQ(back.wMinute, 5);
    EXPECT_EQ(back.wSecond, 9);
    // The weekday is not among the 8 stored bytes, so reading has to work it out from the date.
    EXPECT_EQ(back.wDayOfWeek, 2);  // a Tuesday
    EXPECT_FALSE(in.HasError());
    EXPECT_FALSE(in.IsEndOfData());
}

TEST(BinaryFile, CyrillicTextSurvivesAsWindows1251) {
    fs::path file = ScratchFolder() / "names.bin";
    const std::u16string name = u"Сталь 12Х18Н10Т";
    {
        CBinaryFile out(U(file));
        out.OpenWrite();
        out.WriteString(name);
        out.WriteString(u"\u4e2d\u00FC");  // no code in the code page: written as '?'
        out.Close();
        ASSERT_FALSE(out.HasError());
    }
    std::string bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 2 + name.size() + 4);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x0F\x00\xD1\xF2", 4));
    CBinaryFile in(U(file));
    in.OpenRead();
    EXPECT_EQ(in.ReadString(), name);
    EXPECT_EQ(in.ReadString(), u"??");
}

TEST(BinaryFile, ReadingPastTheEndSetsOnlyTheEndFlagUntilAStringFindsNoBuffer) {
    fs::path file = ScratchFolder() / "short.bin";
    // One byte is too short for the 2-byte read, which gives 0 and raises the end flag. Numbers
    // may go on reading 0 without an error, but a string asked for after that sets kReadFailed.
    WriteBytes(file, "\x01");
    CBinaryFile in(U(file));
    in.OpenRead();
    EXPECT_EQ(in.ReadUInt16(), 0);
    EXPECT_TRUE(in.IsEndOfData());
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.ReadUInt16(), 0);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.ReadString(), u"");
    EXPECT_EQ(in.GetError(), CBinaryFile::kReadFailed);
}

TEST(BinaryFile, AStringRunningPastTheEndReadsEmpty) {
    fs::path file = ScratchFolder() / "string.bin";
    // The length says 5 but only 2 bytes follow. Because the length itself could be read, this
    // ends with the end flag alone, unlike the test above.
    WriteBytes(file, std::string("\x05\x00" "ab", 4));
    CBinaryFile in(U(file));
    in.OpenRead();
    EXPECT_EQ(in.ReadString(), u"");
    EXPECT_TRUE(in.IsEndOfData());
    EXPECT_FALSE(in.HasError());
}

TEST(BinaryFile, InvalidOrShortTimeStampsReadAsNow) {
    fs::path file = ScratchFolder() / "time.bin";
    // The first 8 bytes are a full stamp with hour 0x18, which is 24; the other 2 are the start of
    // a second stamp.
    WriteBytes(file, std::string("\x18\x00\x00\x00\x01\x01\xD9\x07" "\x0E\x05", 10));  // hour 24, then cut short
    CBinaryFile in(U(file));
    in.OpenRead();
    plat::SYSTEMTIME now = CurrentLocalTime();
    plat::SYSTEMTIME bad = in.ReadTime();
    // Only the year is compared, since the clock moves on between the calls.
    EXPECT_EQ(bad.wYear, now.wYear);
    plat::SYSTEMTIME cut = in.ReadTime();
    EXPECT_EQ(cut.wYear, now.wYear);
    EXPECT_TRUE(in.IsEndOfData());
}

TEST(BinaryFile, ErrorCodesAndTheirTexts) {
    fs::path root = ScratchFolder();
    CBinaryFile missing(U(root / "missing.bin"));
    missing.OpenRead();
    EXPECT_EQ(missing.GetError(), CBinaryFile::kCannotOpen);
    EXPECT_EQ(missing.GetMode(), CBinaryFile::kClosed);
    EXPECT_EQ(missing.GetErrorText(), u"Не удаётся открыть файл для чтения");

    // An empty path is reported like a missing file.
    CBinaryFile empty(u"");
    empty.OpenRead();
    EXPECT_EQ(empty.GetError(), CBinaryFile::kCannotOpen);

    WriteBytes(root / "data.bin", "abcd");
    CBinaryFile reading(U(root / "data.bin"));
    reading.OpenRead();
    // Writing to a file opened for reading sets an error, and the bytes on disk must come through
    // Close unchanged.
    reading.WriteInt32(1);
    EXPECT_EQ(reading.GetError(), CBinaryFile::kNotWriting);
    EXPECT_EQ(reading.GetErrorText(), u"Файл не открыт для записи");
    reading.Close();
    EXPECT_EQ(ReadBytes(root / "data.bin"), "abcd");

    CBinaryFile closed(U(root / "data.bin"));
    closed.ReadUInt8();
    EXPECT_EQ(closed.GetError(), CBinaryFile::kNotReading);
    EXPECT_EQ(closed.GetFileSize(), 0u);

    // A regular file stands where a folder would be needed, so the path below it cannot be
    // created.
    WriteBytes(root / "blocker", "file");
    CBinaryFile blocked(U(root / "blocker" / "inside" / "x.bin"));
    blocked.OpenWrite();
    EXPECT_EQ(blocked.GetError(), CBinaryFile::kCannotCreate);
    EXPECT_EQ(blocked.GetMode(), CBinaryFile::kClosed);
    EXPECT_EQ(blocked.GetErrorText(), u"Не удаётся создать файл или папку");
    blocked.WriteUInt8(1);
    // The later failure replaces kCannotCreate: the object holds one code, the latest set here.
    EXPECT_EQ(blocked.GetError(), CBinaryFile::kNotWriting);

    CBinaryFile none(u"x");
    EXPECT_EQ(none.GetErrorText(), u"No error");
    none.SetError(2);
    EXPECT_EQ(none.GetErrorText(), u"Ошибка файла");
    // A code without a text of its own reads like no error, although the code has been set.
    none.SetError(10);
    EXPECT_EQ(none.GetErrorText(), u"No error");
}

TEST(BinaryFile, AFailedSaveLeavesTheOldFileWhole) {
    fs::path root = ScratchFolder();
    WriteBytes(root / "keep.bin", "old contents");
    {
        CBinaryFile out(U(root / "keep.bin"));
        out.OpenWrite();
        out.WriteString(u"new");
        // An error set before Close makes it drop the new data, so the old file must still be
        // there afterwards.
        out.SetError(CBinaryFile::kBadStructure);  // something went wrong half way
        out.Close();
    }
    EXPECT_EQ(ReadBytes(root / "keep.bin"), "old contents");
    {
        CBinaryFile out(U(root / "keep.bin"));
        out.OpenWrite();
        out.WriteBytes("new", 3);
    }  // the destructor completes the file
    EXPECT_EQ(ReadBytes(root / "keep.bin"), "new");
    std::size_t files = 0;
    for (auto& entry : fs::directory_iterator(root)) files += entry.is_regular_file();
    // The one file is keep.bin; a leftover from either the dropped or the completed save would
    // raise the count.
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

} // namespace

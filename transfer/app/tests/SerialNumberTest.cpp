// Decoding "serial.txt" in both encodings, bad files, and the one comparison of serial numbers.
#include "app/SerialNumber.h"
#include <gtest/gtest.h>

namespace app {
namespace {

// Serial files are built in memory as raw bytes, by Bytes, Utf16 or Ansi, and given to
// DecodeSerialText; IsValidSerialNumber then judges the decoded text. Decoding and validity are
// separate steps, so a text can decode well and still be refused. The last test compares already
// decoded texts with SameSerialNumber.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

std::vector<std::uint8_t> Utf16(std::u16string_view text) {
    // The mark FF FE announces little-endian UTF-16, so the low byte of each unit goes first: 'A'
    // (0x0041) becomes 41 00.
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::vector<std::uint8_t> Ansi(std::string_view text) { return {text.begin(), text.end()}; }

struct DecodeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // No value means the bytes could not be decoded; an empty string means they decoded to
    // nothing, as with a lone byte order mark.
    std::optional<std::u16string> text;
    bool valid;
};

// The embedded-zero row passes the length 10 (six characters, the zero, three more), since without
// it the literal would already end at the zero and the decoder would never see XYZ. The odd-count
// row leaves three bytes after the mark, one and a half units.
TEST(SerialFile, DecodesBothEncodingsAndRefusesBadSerialNumbers) {
    const DecodeCase cases[] = {
        {"utf16 with bom", Utf16(u"AB1234"), u"AB1234", true},
        {"ansi", Ansi("AB1234"), u"AB1234", true},
        {"utf16 padded with blanks and line end", Utf16(u"  AB1234\r\n"), u"AB1234", true},
        {"ansi padded", Ansi("\tAB1234 \n"), u"AB1234", true},
        {"ends at the first zero", Utf16(std::u16string(u"AB1234\0XYZ", 10)), u"AB1234", true},
        {"utf16 odd byte count", Bytes({0xFF, 0xFE, 'A', 0, 'B'}), std::nullopt, false},
        {"ansi high bytes are Cyrillic, not a serial", Bytes({'A', 'B', 0xC0, 0xC1, '1', '2'}), u"ABАБ12", false},
        {"empty", {}, u"", false},
        {"only a bom", Bytes({0xFF, 0xFE}), u"", false},
        {"five between blanks", Ansi(" AB123 "), u"AB123", false},
        {"seven", Ansi("AB12345"), u"AB12345", false},
        {"backslash", Ansi("AB\\123"), u"AB\\123", false},
        {"slash", Ansi("AB/123"), u"AB/123", false},
        {"parent folder", Ansi("../../"), u"../../", false},
        {"blank inside", Ansi("AB 123"), u"AB 123", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = DecodeSerialText(c.bytes);
        EXPECT_EQ(text, c.text);
        // The check for a value comes first, so an undecodable file counts as not valid instead of
        // dereferencing an empty optional.
        EXPECT_EQ(text && IsValidSerialNumber(*text), c.valid);
    }
}

TEST(SerialFile, BothEncodingsGiveTheSameSerialNumber) {
    EXPECT_EQ(DecodeSerialText(Utf16(u"K73x01")), DecodeSerialText(Ansi("K73x01")));
}

// Blanks are ignored around the number, and a shorter or empty text is no match even where its
// characters agree.
TEST(SerialComparison, IgnoresLetterCaseAndBlanksOnly) {
    EXPECT_TRUE(SameSerialNumber(u"ab12cd", u"AB12CD"));
    EXPECT_TRUE(SameSerialNumber(u" AB12CD\n", u"AB12CD"));
    EXPECT_FALSE(SameSerialNumber(u"AB12CE", u"AB12CD"));
    EXPECT_FALSE(SameSerialNumber(u"AB12C", u"AB12CD"));
    EXPECT_FALSE(SameSerialNumber(u"", u"AB12CD"));
}

} // namespace
} // namespace app

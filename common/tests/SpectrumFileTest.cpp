// Spectrum files and the importer's layouts.
#include "common/SpectraFile.h"
#include "common/SpectrumImport.h"
#include "Bytes.h"
#include "Scratch.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string U(const fs::path& p) { return plat::FromUtf8(p.string()); }
// The temporary stream is destroyed at the end of this statement, which flushes and closes the
// file before a test opens it for reading. Binary mode keeps the CR and LF bytes exactly as given.
void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The constructor takes the values alone as well, so {{1}} in a test means one channel, no shift
// and an empty name.
struct Channels {
    Channels(std::vector<float> v, int s = 0, std::u16string n = u"") : values(std::move(v)), shift(s), name(std::move(n)) {}
    std::vector<float> values;
    int shift;
    std::u16string name;
};

// A spectrum file of the given version with per-spectrum calibrations (offset i, slope 0.01·(i+1), time 10+i).
std::string SpectrumFile(int version, const std::vector<Channels>& spectra, int announced = -1) {
    Bytes b;
    // A negative announced count means the true number of spectra; another value lets the header
    // contradict the records that follow.
    b.U16(static_cast<unsigned>(version)).U16(static_cast<unsigned>(announced < 0 ? spectra.size() : announced));
    // From version 3 on, all calibration triples stand together before the first spectrum record,
    // so a wrong count in the header also moves the place where the records are expected.
    if (version >= 3) {
        for (std::size_t i = 0; i < spectra.size(); ++i) b.F32(float(i)).F32(0.01f * float(i + 1)).F32(10.0f + float(i));
    } else {
        // Versions 1 and 2 hold a single calibration for the whole file, and only version 2 adds a
        // time to it.
        b.F32(0).F32(0.01f);
        if (version == 2) b.F32(10);
    }
    for (const auto& s : spectra) {
        // The shift is stored as 16-bit two's complement: -1 becomes 0xFFFF and has to come back
        // as -1. The sixth field is the channel count, which must match the floats written after
        // it.
        b.U16(1).U16(static_cast<unsigned>(s.shift) & 0xFFFF).U16(0).U16(0).U16(0).U16(static_cast<unsigned>(s.values.size()));
        for (float v : s.values) b.F32(v);
        if (version == 4) b.Str(s.name);
    }
    return b.str();
}

// Runs one import in its constructor and keeps every output. The arrays start at -7 and the
// doubles at -1, values the tests do not expect from a successful import, so an output that was
// not written shows up.
struct Import {
    std::vector<int> counts = std::vector<int>(16, -7);
    std::vector<int> second = std::vector<int>(16, -7);
    double offset = -1, slope = -1, time1 = -1, time2 = -1;
    bool ok = false;
    Import(const fs::path& path, short code, int capacity = 16) {
        // The arrays are exactly as long as the announced capacity, so comparing a whole vector
        // also checks the padding behind the last imported channel.
        counts.resize(static_cast<std::size_t>(capacity), -7);
        second.resize(static_cast<std::size_t>(capacity), -7);
        ok = ImportSpectrumFile(U(path), code, capacity, counts.data(), second.data(), offset, slope, time1, time2);
    }
};

TEST(SpectraFile, LoadsEveryVersion) {
    fs::path folder = ScratchFolder();
    for (int version = 1; version <= 4; ++version) {
        fs::path path = folder / ("v" + std::to_string(version) + ".spc");
        WriteBytes(path, SpectrumFile(version, {{{1, 2, 3}, 0, u"Проба"}, {{4}, -1, u"B"}}));
        CSpectraFile file(U(path));
        file.OpenRead();
        ASSERT_TRUE(file.Load()) << version;
        file.Close();
        EXPECT_FALSE(file.HasError());
        EXPECT_EQ(file.GetVersion(), version);
        EXPECT_EQ(file.GetSpectrumCount(), 2);
        EXPECT_EQ(file.GetSpectrum(0).channels, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(file.GetSpectrum(1).channelShift, -1);
        EXPECT_EQ(file.GetSpectrum(0).name, version == 4 ? u"Проба" : u"");
        // The file holds a 32-bit 0.01f, which widened to double is not equal to 0.01, hence the
        // comparison as floats.
        EXPECT_FLOAT_EQ(float(file.GetSpectrum(0).energySlope), 0.01f);
        // Versions 1 and 2 carry no calibration for spectrum 1; version 1 no time at all.
        EXPECT_EQ(file.GetSpectrum(1).time, version >= 3 ? 11.0 : 1.0);
        EXPECT_EQ(file.GetSpectrum(0).time, version >= 2 ? 10.0 : 1.0);
        EXPECT_EQ(file.GetSpectrum(0).fileName, U(path));
    }
}

TEST(SpectraFile, DamagedFilesGiveErrorsAndKeepTheDefaults) {
    fs::path folder = ScratchFolder();
    const std::string valid = SpectrumFile(4, {{{1, 2, 3}, 0, u"A"}});
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 0", SpectrumFile(0, {{{1}}})},
        {"version 5", SpectrumFile(5, {{{1}}})},
        {"21 spectra against 20 slots", SpectrumFile(3, std::vector<Channels>(21, Channels({1})))},
        {"50 spectra", SpectrumFile(3, {{{1}}}, 50)},
        {"more spectra announced than held", SpectrumFile(3, {{{1}}}, 2)},
        {"cut inside the channels", valid.substr(0, valid.size() - 6)},
        {"cut inside the name", valid.substr(0, valid.size() - 1)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file; opening the stream truncates it, so no bytes of a
        // longer earlier case remain.
        WriteBytes(folder / "bad.spc", c.bytes);
        CSpectraFile file(U(folder / "bad.spc"));
        file.OpenRead();
        EXPECT_FALSE(file.Load()) << c.what;
        file.Close();
        EXPECT_TRUE(file.HasError()) << c.what;
        // A failed load leaves one spectrum without channels, even where the header or the first
        // records were readable.
        EXPECT_EQ(file.GetSpectrumCount(), 1) << c.what;
        EXPECT_TRUE(file.GetSpectrum(0).channels.empty()) << c.what;
    }
}

TEST(ImportSpectrumFile, TakesTheAskedSpectrumWithItsShift) {
    fs::path folder = ScratchFolder();
    WriteBytes(folder / "two.spc", SpectrumFile(3, {{{1, 2, 3, 4, 5}, 3}, {{10.9f, 20, 30, 40, -5.5f}, -3}}));
    Import first(folder / "two.spc", 6, 8);
    ASSERT_TRUE(first.ok);
    // Shift 3 moves value 1 to index 3, so the five values end at index 7 and just fill the eight
    // places.
    EXPECT_EQ(first.counts, (std::vector<int>{0, 0, 0, 1, 2, 3, 4, 5}));
    // A spectrum file fills only the first array; the second is cleared to 0, not left at -7.
    EXPECT_EQ(first.second, std::vector<int>(8, 0));
    EXPECT_EQ(first.time1, 10.0);
    EXPECT_EQ(first.time2, 10.0);
    Import secondSpectrum(folder / "two.spc", 9, 4);
    ASSERT_TRUE(secondSpectrum.ok);
    // Shift -3 drops 10.9, 20 and 30, so 40 lands at index 0. The fraction is cut towards zero,
    // making -5.5 into -5, and the rest is padded with 0.
    EXPECT_EQ(secondSpectrum.counts, (std::vector<int>{40, -5, 0, 0}));
    EXPECT_EQ(secondSpectrum.offset, 1.0);
    EXPECT_EQ(secondSpectrum.time1, 11.0);
    Import full(folder / "two.spc", 6, 5);
    EXPECT_EQ(full.counts, (std::vector<int>{0, 0, 0, 1, 2}));  // stops when the array is full

    WriteBytes(folder / "one.spc", SpectrumFile(3, {{{7, 8}, 0}}));
    // Code 9 takes the second spectrum, but falls back to the first when the file holds just one.
    Import fallback(folder / "one.spc", 9, 2);
    ASSERT_TRUE(fallback.ok);
    EXPECT_EQ(fallback.counts, (std::vector<int>{7, 8}));
}

TEST(ImportSpectrumFile, MissingUnsupportedOrDamagedFilesFail) {
    fs::path folder = ScratchFolder();
    Import missing(folder / "none.spc", 6);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.counts[0], -7);  // outputs untouched
    EXPECT_EQ(missing.offset, -1);
    Import missingText(folder / "none.txt", 1);
    EXPECT_FALSE(missingText.ok);

    WriteBytes(folder / "future.spc", SpectrumFile(5, {{{1}}}));
    EXPECT_FALSE(Import(folder / "future.spc", 6).ok);
    WriteBytes(folder / "empty.spc", SpectrumFile(3, {}));
    EXPECT_FALSE(Import(folder / "empty.spc", 6).ok);
    // Header and calibration take 4 + 12 = 16 bytes, so 20 bytes end after two of the six fields
    // in the record's head.
    WriteBytes(folder / "cut.spc", SpectrumFile(3, {{{1, 2}}}).substr(0, 20));
    EXPECT_FALSE(Import(folder / "cut.spc", 6).ok);

    WriteBytes(folder / "text.txt", "1\r2\r");
    EXPECT_FALSE(Import(folder / "text.txt", 12).ok);  // no layout has that code
}

// The importer ends lines at the carriage return, so each line feed written here becomes the first
// character of the next line and has to be skipped as white space.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

TEST(ImportSpectrumFile, TextLayouts) {
    fs::path folder = ScratchFolder();
    // Both ends are included. Counting from 1 makes each value its own line number, so the
    // expected counts show directly which lines were read.
    auto numbered = [](int from, int to) {
        std::vector<std::string> lines;
        for (int i = from; i <= to; ++i) lines.push_back(std::to_string(i));
        return lines;
    };

    WriteBytes(folder / "code1.txt", Lines({"5.9", "  -2", "x", "7e1"}));
    Import code1(folder / "code1.txt", 1, 4);
    ASSERT_TRUE(code1.ok);
    // Fractions are cut off, leading blanks are skipped, an exponent is understood, and text that
    // is no number still takes up a channel, as 0.
    EXPECT_EQ(code1.counts, (std::vector<int>{5, -2, 0, 70}));

    WriteBytes(folder / "a0.txt", Lines({"A0=,0.5", "A1=,0.02", "T=,30", "header", "11", "12"}));
    Import a0(folder / "a0.txt", 1, 4);  // read as code 5 although 1 was asked
    ASSERT_TRUE(a0.ok);
    EXPECT_EQ(a0.offset, 0.5);
    EXPECT_FLOAT_EQ(float(a0.slope), 0.02f);
    EXPECT_EQ(a0.time1, 30.0);
    EXPECT_EQ(a0.time2, 30.0);
    EXPECT_EQ(a0.counts, (std::vector<int>{11, 12, 0, 0}));
    Import eight(folder / "a0.txt", 8, 4);  // code 8 scales by the time
    // The factor is the 30 from the T line: 11 · 30 = 330 and 12 · 30 = 360.
    EXPECT_EQ(eight.counts, (std::vector<int>{330, 360, 0, 0}));

    std::vector<std::string> eleven = {"o,0", "s,1", "t,2"};
    for (int i = 1; i <= 1000; ++i) eleven.push_back("3");
    WriteBytes(folder / "code11.txt", Lines(eleven));
    Import code11(folder / "code11.txt", 11, 2048);
    ASSERT_TRUE(code11.ok);
    EXPECT_EQ(code11.counts[999], 3);
    EXPECT_EQ(code11.counts[1000], 0);
    // The last element is not padding: it holds 1000, which equals the number of count lines here.
    EXPECT_EQ(code11.counts[2047], 1000);

    std::vector<std::string> seven = {"30,0"};
    // The lines between the ends all carry 1 as their first value, so the expected slope can only
    // come from the two ends: (20.5 - 0.5) / 1000 = 0.02.
    for (int line = 2; line <= 1002; ++line)
        seven.push_back(line == 2 ? "0.5,10" : line == 1002 ? "20.5,7" : "1,1");
    WriteBytes(folder / "code7.txt", Lines(seven));
    Import code7(folder / "code7.txt", 7, 2048);
    ASSERT_TRUE(code7.ok);
    EXPECT_EQ(code7.offset, 0.5);
    EXPECT_NEAR(code7.slope, 0.02, 1e-12);
    EXPECT_EQ(code7.counts[0], 10);
    EXPECT_EQ(code7.counts[1000], 7);
    EXPECT_EQ(code7.time1, 30.0);

    auto zero = numbered(1, 40);
    WriteBytes(folder / "code0.txt", Lines(zero));
    Import code0(folder / "code0.txt", 0, 4);
    EXPECT_EQ(code0.counts, (std::vector<int>{20, 21, 22, 23}));
    EXPECT_EQ(code0.second, (std::vector<int>{27, 28, 29, 30}));

    WriteBytes(folder / "code2.txt", Lines(numbered(1, 6)));
    Import code2(folder / "code2.txt", 2, 3);
    EXPECT_EQ(code2.time1, 2.0);
    EXPECT_EQ(code2.counts, (std::vector<int>{3, 4, 5}));
    Import code3(folder / "code2.txt", 3, 3);
    EXPECT_EQ(code3.time1, 180.0);
    EXPECT_EQ(code3.counts, (std::vector<int>{1, 2, 3}));
    Import code4(folder / "code2.txt", 4, 3);
    EXPECT_EQ(code4.time1, 1.0);
    EXPECT_EQ(code4.time2, 1.0);
    EXPECT_EQ(code4.counts, (std::vector<int>{2, 3, 4}));

    std::vector<std::string> ten(11, "h");
    ten[7] = "live,12.5";
    ten[8] = "real,13";
    ten.push_back("100");
    WriteBytes(folder / "code10.txt", Lines(ten));
    Import code10(folder / "code10.txt", 10, 2);
    EXPECT_EQ(code10.time1, 12.5);
    EXPECT_EQ(code10.time2, 13.0);
    EXPECT_EQ(code10.counts, (std::vector<int>{100, 0}));
}

TEST(ImportSpectrumFile, LinesEndAtCarriageReturnsOnly) {
    fs::path folder = ScratchFolder();
    // Without a carriage return no line is ever completed, yet the import succeeds and gives
    // zeros.
    WriteBytes(folder / "lf.txt", "1\n2\n3\n");
    Import lf(folder / "lf.txt", 1, 3);
    EXPECT_TRUE(lf.ok);
    EXPECT_EQ(lf.counts, (std::vector<int>{0, 0, 0}));
    WriteBytes(folder / "tail.txt", "1\r2\r3");  // text after the last carriage return is ignored
    Import tail(folder / "tail.txt", 1, 3);
    EXPECT_EQ(tail.counts, (std::vector<int>{1, 2, 0}));
    // The 5 is the 100th character and is lost, leaving a blank line that counts as 0. The excess
    // is skipped up to the carriage return, so 6 still lands in the second channel.
    WriteBytes(folder / "long.txt", std::string(99, ' ') + "5\r6\r");  // a line keeps 99 characters
    Import longLine(folder / "long.txt", 1, 2);
    EXPECT_EQ(longLine.counts, (std::vector<int>{0, 6}));
    // Converting a double outside the int range is undefined in C++, so values must be limited
    // first: 1e40 fits a double but no int, 1e999 overflows even the double, and both give
    // INT_MAX. Not-a-number and the underflowing 1e-999 give 0.
    WriteBytes(folder / "huge.txt", "1e40\r-1e40\rnan\r1e999\r1e-999\r");
    Import huge(folder / "huge.txt", 1, 5);
    EXPECT_EQ(huge.counts, (std::vector<int>{INT_MAX, INT_MIN, 0, INT_MAX, 0}));
}

} // namespace

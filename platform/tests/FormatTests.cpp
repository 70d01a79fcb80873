// The Windows-style formatter: wide and narrow formats, and numbers under a comma locale.
#include "platform/Text.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

// Holds text that has already been formatted: the call runs when the row is built, under the
// locale in force at that moment.
struct Row {
    const char* what;
    std::u16string got;
    std::u16string expected;
};

// Both sides are turned into UTF-8 so that a failure prints readable text, together with the row's
// label.
void CheckRows(const std::vector<Row>& rows) {
    for (const auto& r : rows) EXPECT_EQ(ToUtf8(r.got), ToUtf8(r.expected)) << r.what;
}

// A function rather than a constant table, so that each call formats every row anew. CommaLocale
// relies on this to repeat the rows under another locale.
std::vector<Row> WideRows() {
    // Typed null pointers, because a variadic call passes on whatever type it is given and the two
    // conversions expect pointers to text.
    const char16_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    const char16_t unterminated[3] = {u'a', u'b', u'c'};  // no terminator: only the precision may be read
    // Some rows worked out: "%.3s" of a null text cuts "(null)" to "(nu". "%.0d" of 0 prints
    // nothing. "%hd" keeps 16 bits, so 65535 becomes -1, and "%hu" turns 65537 into 1. A negative
    // star width, -3, means left alignment in 3 places. 2.25 and 0.25 are exact in binary, so with
    // one decimal the tie goes to the even digit: 2.2 and 0.2. "%ld" reads 32 bits, although long
    // has 64 on 64-bit Linux.
    return {
        {"%s is wide", Format(u"[%s]", u"Привет"), u"[Привет]"},
        {"%S is narrow UTF-8", Format(u"[%S]", "Привет"), u"[Привет]"},
        {"%hs narrow, %ls and %ws wide", Format(u"%hs|%ls|%ws", "a", u"b", u"c"), u"a|b|c"},
        {"%c wide, %C narrow", Format(u"%c%C", u'Ж', 'x'), u"Жx"},
        {"string width and left", Format(u"[%5s][%-5s]", u"ab", u"ab"), u"[   ab][ab   ]"},
        {"string precision", Format(u"[%.2s][%.2S]", u"abcdef", "abcdef"), u"[ab][ab]"},
        {"precision bounds the read", Format(u"[%.3s]", unterminated), u"[abc]"},
        {"null texts", Format(u"%s %S", nullWide, nullNarrow), u"(null) (null)"},
        {"null text precision", Format(u"[%.3s]", nullWide), u"[(nu]"},
        {"%d and sign flags", Format(u"%d %+d % d %i", -5, 5, 5, 7), u"-5 +5  5 7"},
        {"%-5d", Format(u"[%-5d]", 42), u"[42   ]"},
        {"%05d keeps the sign first", Format(u"[%05d]", -42), u"[-0042]"},
        {"precision on integers", Format(u"[%.3d][%8.3d][%.0d]", 7, -7, 0), u"[007][    -007][]"},
        {"zero flag ignored with precision", Format(u"[%06.3d]", 5), u"[   005]"},
        {"%u of a negative int", Format(u"%u", -1), u"4294967295"},
        {"%x %X %#x %#X %o %#o", Format(u"%x %X %#x %#X %o %#o", 255, 255, 255, 0, 8, 8),
         u"ff FF 0xff 0 10 010"},
        {"%08X", Format(u"%08X", 0xBEEFu), u"0000BEEF"},
        {"%ld is 32 bits", Format(u"%ld %lu %lx", -3, 4000000000u, 0xABCDu), u"-3 4000000000 abcd"},
        {"%hd and %hu truncate", Format(u"%hd %hu", 65535, 65537), u"-1 1"},
        {"%I64d %I64u %lld %llx",
         Format(u"%I64d %I64u %lld %llx", -9000000000LL, 18000000000000000000ULL, 123LL, 0xFFFFFFFFFFULL),
         u"-9000000000 18000000000000000000 123 ffffffffff"},
        {"%I32d", Format(u"%I32d", -12), u"-12"},
        {"%*d and %-*d", Format(u"[%*d][%-*d][%*d]", 4, 1, 3, 2, -3, 9), u"[   1][2  ][9  ]"},
        {"%.*f and %*.*f", Format(u"[%.*f][%*.*f]", 2, 3.14159, 7, 1, 2.25), u"[3.14][    2.2]"},
        {"%f default precision", Format(u"%f", 1.5), u"1.500000"},
        {"%05.1f", Format(u"[%05.1f][%05.1f]", 3.14159, -2.0), u"[003.1][-02.0]"},
        {"%e %E", Format(u"%e %.2E", 12345.678, 0.000123), u"1.234568e+04 1.23E-04"},
        {"%g %G", Format(u"%g %g %G %g", 0.0001, 1e-5, 1e20, 100000.0), u"0.0001 1e-05 1E+20 100000"},
        {"%#g keeps the point", Format(u"%#g", 1.0), u"1.00000"},
        {"%+.0f rounds to even", Format(u"%+.0f %.0f", 2.5, 3.5), u"+2 4"},
        {"%Lf long double", Format(u"%.2Lf", 1.25L), u"1.25"},
        {"%lf is double", Format(u"%.1lf", 0.25), u"0.2"},
        {"%%", Format(u"100%% %d%%", 5), u"100% 5%"},
        {"%02u timestamp shape", Format(u"[%02u/%02u/%04u  %02u:%02u:%02u:%03u]", 3, 7, 2009, 14, 5, 9, 7),
         u"[03/07/2009  14:05:09:007]"},
        {"%p is 16 upper-case digits", Format(u"%p", reinterpret_cast<void*>(std::uintptr_t{0xABC})),
         u"0000000000000ABC"},
        {"Cyrillic literal around numbers", Format(u"Проба %d из %d", 1, 3), u"Проба 1 из 3"},
    };
}

} // namespace

// The same rows run again under a comma locale in the CommaLocale test.
TEST(Format, WideFormatsFollowWindowsRules) { CheckRows(WideRows()); }

TEST(Format, UnknownConversionsArePrintedAsWrittenAndReadNoArgument) {
    // Were %n, %k or a bad length prefix to take an argument, the next %d would print the wrong one.
    EXPECT_EQ(Format(u"%n|%d", 11), u"%n|11");
    // The width is echoed along with the unknown letter, so the whole sequence appears as it was
    // written.
    EXPECT_EQ(Format(u"%5k|%d", 12), u"%5k|12");
    EXPECT_EQ(Format(u"%Ls|%d", 13), u"%Ls|13");
    EXPECT_EQ(Format(u"%hf|%d", 14), u"%hf|14");
    // "%ws" is valid and takes its argument; "%wd" is not and takes none, so 15 still reaches the
    // last conversion.
    EXPECT_EQ(Format(u"%ws %wd|%d", u"w", 15), u"w %wd|15");
    // A format that ends inside a conversion is printed as it stands, and nothing past its end is
    // read.
    EXPECT_EQ(Format(u"end %"), u"end %");
    EXPECT_EQ(Format(u"end %-08"), u"end %-08");
    EXPECT_EQ(Format(u"%Й%d", 16), u"%Й16");
    // A null format gives an empty text.
    EXPECT_EQ(Format(nullptr), u"");
}

TEST(Format, HugeWidthsAreBoundedInsteadOfExhaustingMemory) {
    // The width has twelve digits, too many for a 32-bit int, so reading it must not overflow
    // either.
    const std::u16string out = Format(u"%999999999999d", 1);
    // At most 1048576 places of padding and one more character.
    EXPECT_LE(out.size(), (1u << 20) + 1);
    // The bound cuts the padding, not the number: the digit still stands at the end.
    EXPECT_EQ(out.back(), u'1');
}

TEST(Format, NarrowFormatsSwapTheMeaningOfSAndC) {
    const char* nullNarrow = nullptr;
    // In a narrow format "%s" and "%c" take narrow arguments, and the capital letters take wide
    // ones, which come out as UTF-8.
    EXPECT_EQ(FormatA("[%s][%S][%c%C]", "Ёж", u"Ёж", 'a', u'Ж'), "[Ёж][Ёж][aЖ]");
    EXPECT_EQ(FormatA("[%-4s][%4S]", "ab", u"ab"), "[ab  ][  ab]");
    EXPECT_EQ(FormatA("[%s]", nullNarrow), "[(null)]");
    EXPECT_EQ(FormatA("%5.2f|%I64d|%#x|%%", 3.14159, -5LL, 26), " 3.14|-5|0x1a|%");
    // A precision never cuts a character in half: Ж is two bytes in UTF-8.
    EXPECT_EQ(FormatA("[%.3s][%.3S]", "aЖЖ", u"aЖЖ"), "[aЖ][aЖ]");
}

TEST(Format, VaListFormsMatchTheVariadicForms) {
    // FormatV takes a started argument list, and only a function with an ellipsis of its own can
    // make one.
    auto wide = [](const char16_t* f, ...) {
        std::va_list ap;
        va_start(ap, f);
        // The text is complete before va_end closes the list, so the result does not depend on it.
        std::u16string s = FormatV(f, ap);
        va_end(ap);
        return s;
    };
    auto narrow = [](const char* f, ...) {
        std::va_list ap;
        va_start(ap, f);
        std::string s = FormatAV(f, ap);
        va_end(ap);
        return s;
    };
    EXPECT_EQ(wide(u"%s=%d %.1f", u"k", 3, 0.5), u"k=3 0.5");
    EXPECT_EQ(narrow("%s=%d %.1f", "k", 3, 0.5), "k=3 0.5");
}

// Builds the German locale into a scratch folder when the locale sources are there but the locale
// was never generated; false when it cannot.
bool CompileGermanLocale(const std::filesystem::path& folder) {
    const char* tool = "/usr/bin/localedef";
    // Both are needed, the compiler and the German source definition; without either one the
    // caller skips its test.
    if (::access(tool, X_OK) != 0 || !std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return false;
    std::filesystem::create_directories(folder);
    // Built before the fork, so that the child only has to pass the finished text on.
    const std::string out = (folder / "de_DE.UTF-8").string();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The tool's messages would mix with the test output. If the null device cannot be opened,
        // the tool runs all the same.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execl(tool, tool, "-i", "de_DE", "-f", "UTF-8", out.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the parent's exit handlers
        // in the copy.
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status is not consulted. What counts is whether the file with the number rules was
    // written.
    return std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC");
}

// The process may run in a locale whose decimal separator is a comma (a Russian or German desktop).
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // A null name only asks for the current locale. The answer is copied because a later
        // setlocale call may overwrite it.
        saved_ = std::setlocale(LC_ALL, nullptr);
        active_ = TryInstalled();
        if (!active_) {
            const std::filesystem::path folder = ScratchFolder() / "locales";
            if (CompileGermanLocale(folder)) {
                // glibc looks for locales in this folder, so the variable must be set before the
                // next setlocale call.
                setenv("LOCPATH", folder.c_str(), 1);
                setLocpath_ = true;
                active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
            }
        }
        // Skipping leaves SetUp here and the test body does not run, but TearDown still does.
        if (!active_) GTEST_SKIP() << "no comma-decimal locale available (Debian package 'locales')";
        // A locale that loads but keeps the point would make the test pass without proving
        // anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override {
        // The locale is shared by the whole process, so it is put back whether or not the test was
        // skipped.
        std::setlocale(LC_ALL, saved_.c_str());
        if (setLocpath_) unsetenv("LOCPATH");
    }

    // The first name that works is also put into force, not just found: setlocale switches as it
    // succeeds.
    static bool TryInstalled() {
        for (const char* name : {"de_DE.UTF-8", "ru_RU.UTF-8", "de_DE.utf8", "ru_RU.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) return true;
        }
        return false;
    }

    std::string saved_;
    bool active_ = false;
    bool setLocpath_ = false;
};

TEST_F(CommaLocale, FormatterAndParsersStillUseThePoint) {
    // The rows are built here, after SetUp has switched the locale, so each conversion runs under
    // the comma.
    CheckRows(WideRows());
    EXPECT_EQ(FormatA("%.2f %g %e", 1.5, 0.25, 1000.0), "1.50 0.25 1.000000e+03");
    double v = 0;
    EXPECT_TRUE(ParseDouble(u"2.75", v));
    EXPECT_DOUBLE_EQ(v, 2.75);
    // The comma is refused even though the current locale uses it; parsing does not follow the
    // locale.
    EXPECT_FALSE(ParseDouble(u"2,75", v));
}

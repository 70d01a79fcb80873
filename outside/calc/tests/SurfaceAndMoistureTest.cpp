// The calculation settings the results view paints: the process-wide moisture correction and its
// text, the surface/bulk settings with their limit text, and the module that holds those settings.
#include "calc/CalculationModule.h"
#include "calc/MoistureCorrection.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <clocale>
#include <fcntl.h>
#include <cmath>
#include <filesystem>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn below needs it to hand the environment
// on to the child.
extern char** environ;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Converts to UTF-8 so results compare with plain literals and a failure prints readable text.
std::string Utf8(const std::u16string& text) { return plat::ToUtf8(text); }

// Leaves the process-wide factor as it found it.
class MoistureCorrectionTest : public ::testing::Test {
protected:
    // The instance outlives each test, so a factor left behind would leak into later tests of the
    // same process.
    void SetUp() override { saved_ = CMoistureCorrection::GetInstance()->GetCorrectionFactor(); }
    void TearDown() override { CMoistureCorrection::GetInstance()->SetCorrectionFactor(saved_); }
    double saved_ = 0.0;
};

TEST_F(MoistureCorrectionTest, EveryThreadGetsTheSameInstanceAndSeesItsFactor) {
    constexpr int kThreads = 8;
    std::vector<CMoistureCorrection*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed, and i is captured by value
    // because the loop goes on changing it.
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] { seen[static_cast<std::size_t>(i)] = CMoistureCorrection::GetInstance(); });
    // All threads must be joined before the slots are read.
    for (std::thread& t : threads) t.join();
    for (CMoistureCorrection* p : seen) EXPECT_EQ(p, CMoistureCorrection::GetInstance());

    ASSERT_TRUE(CMoistureCorrection::GetInstance()->SetCorrectionFactor(1.25));
    double fromOther = 0.0;
    // The temporary thread is joined within the statement, so fromOther is written before it is
    // compared. 1.25 has an exact binary form, which allows the exact comparison.
    std::thread([&] { fromOther = CMoistureCorrection::GetInstance()->GetCorrectionFactor(); }).join();
    EXPECT_EQ(fromOther, 1.25);
}

TEST_F(MoistureCorrectionTest, NegativeOrNonFiniteFactorsAreRefusedAndKeepTheOldOne) {
    CMoistureCorrection* m = CMoistureCorrection::GetInstance();
    ASSERT_TRUE(m->SetCorrectionFactor(0.8));
    // NaN compares false with everything, so a check for negative values alone would let it
    // through; infinity needs a check of its own as well.
    for (double bad : {-0.001, -kInf, kInf, kNaN}) {
        EXPECT_FALSE(m->SetCorrectionFactor(bad)) << bad;
        EXPECT_EQ(m->GetCorrectionFactor(), 0.8) << bad;
    }
    EXPECT_TRUE(m->SetCorrectionFactor(0.0));  // switches the correction off
    EXPECT_EQ(m->GetCorrectionFactor(), 0.0);
}

// Shared by the test under the current locale and the one under a comma locale, so both demand the
// same text.
void ExpectMoistureTexts() {
    const CMoistureCorrection* m = CMoistureCorrection::GetInstance();
    struct Case {
        double moisture;
        const char* text;
    };
    // 12.34 rounds to 12.3, and -0.06 rounds to -0.1: a negative moisture is shown as it is and
    // not raised to zero.
    const Case cases[] = {{12.34, "Влажн. 12.3%"}, {0.0, "Влажн. 0.0%"},
                          {100.0, "Влажн. 100.0%"}, {-0.06, "Влажн. -0.1%"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8(m->GetMoistureFactorText(414, c.moisture)), c.text) << c.moisture;
        // The first argument must not influence the text; 0 and 414 give the same.
        EXPECT_EQ(m->GetMoistureFactorText(0, c.moisture), m->GetMoistureFactorText(414, c.moisture)) << c.moisture;
    }
}

TEST_F(MoistureCorrectionTest, TheMoistureTextShowsThePercentWithOneDecimal) { ExpectMoistureTexts(); }

// Fixture that restores the minimum limit every test may change.
class SurfaceBulkTest : public ::testing::Test {
protected:
    void TearDown() override { CCalcRCSurfaceBulkClassification::m_MinLOD = saved_; }
    // Read when the fixture is constructed, which happens anew for each test and before its body
    // can change the static limit.
    float saved_ = CCalcRCSurfaceBulkClassification::m_MinLOD;
};

// Expects the minimum to be 0.05 on entry. The comma-locale test calls it too without setting the
// limit, so it depends on SurfaceBulkTest restoring the value.
void ExpectLimitTexts() {
    CCalcRCSurfaceBulkClassification s;
    struct Case {
        double value;
        const char* text;
    };
    // 0.051 lies above the minimum and still rounds to 0.05. 12.345 is stored as a double slightly
    // above the half, so it rounds up to 12.35.
    const Case cases[] = {
        {CCalcRCSurfaceBulkClassification::m_MinLOD, "< 0.05"},  // at the minimum
        {0.049, "< 0.05"},                                      // below it: the minimum is shown
        {0.0, "< 0.05"},
        {-2.0, "< 0.05"},
        {-kInf, "< 0.05"},
        {0.051, "< 0.05"},  // above it, the value's own rounding
        {1.5, "< 1.50"},
        {12.345, "< 12.35"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(s.GetLOD(c.value)), c.text) << c.value;
}

TEST_F(SurfaceBulkTest, TheLimitTextIsNeverBelowTheMinimum) {
    EXPECT_FLOAT_EQ(CCalcRCSurfaceBulkClassification::m_MinLOD, 0.05f);
    ExpectLimitTexts();
    // A value that is no number is not passed off as the minimum.
    EXPECT_NE(Utf8(CCalcRCSurfaceBulkClassification().GetLOD(kNaN)), "< 0.05");

    // The limit is a static of the class, so changing it moves the floor for all objects: 0.1 is
    // now lifted to 0.20, while 0.3 passes through.
    CCalcRCSurfaceBulkClassification::m_MinLOD = 0.2f;
    CCalcRCSurfaceBulkClassification s;
    EXPECT_EQ(Utf8(s.GetLOD(0.1)), "< 0.20");
    EXPECT_EQ(Utf8(s.GetLOD(0.3)), "< 0.30");
}

TEST_F(SurfaceBulkTest, TheSurfaceElementIsAKnownSymbolInItsUsualCase) {
    CCalcRCSurfaceBulkClassification s;
    EXPECT_EQ(s.GetSurfaceElement(), u"Pb");
    EXPECT_EQ(s.m_ClassificationMode, CCalcRCSurfaceBulkClassification::kAutomatic);
    EXPECT_TRUE(s.SetSurfaceElement(u"cd"));
    EXPECT_EQ(s.GetSurfaceElement(), u"Cd");
    // Empty, unknown, too long and non-Latin texts are all refused, and each refusal must leave
    // the earlier Cd in place.
    for (const char16_t* bad : {u"", u"Xx", u"Pbb", u"Ж"}) {
        EXPECT_FALSE(s.SetSurfaceElement(bad)) << Utf8(bad);
        EXPECT_EQ(s.GetSurfaceElement(), u"Cd");
    }
}

TEST(CalculationModuleSurfaceBulkTest, TheModuleKeepsItsOwnCopyUntilCleared) {
    CCalculationModule calc;
    // A method is loaded first so that the end of the test can show that clearing the settings
    // leaves it alone.
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu"}, {15, "Al"}}));
    EXPECT_EQ(calc.GetSurfaceBulkSetting(), nullptr);

    CCalcRCSurfaceBulkClassification given;
    given.m_ClassificationMode = CCalcRCSurfaceBulkClassification::kSurfaceOnly;
    ASSERT_TRUE(given.SetSurfaceElement(u"Hg"));
    calc.SetSurfaceBulkSetting(given);
    // If the module held a reference to the caller's object, this change would show up in the
    // checks below.
    given.m_ClassificationMode = CCalcRCSurfaceBulkClassification::kBulkOnly;  // the caller's copy only
    const CCalcRCSurfaceBulkClassification* held = calc.GetSurfaceBulkSetting();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_ClassificationMode, CCalcRCSurfaceBulkClassification::kSurfaceOnly);
    EXPECT_EQ(held->GetSurfaceElement(), u"Hg");

    // A setup page edits a copy and hands it back.
    CCalcRCSurfaceBulkClassification page;
    // Assignment copies the settings out of the module. The edit to 40 stays invisible there,
    // still 0, until the page is passed back.
    page = *held;
    page.m_PassThresholdLevel = 40.0f;
    EXPECT_EQ(calc.GetSurfaceBulkSetting()->m_PassThresholdLevel, 0.0f);
    calc.SetSurfaceBulkSetting(page);
    EXPECT_EQ(*calc.GetSurfaceBulkSetting(), page);

    calc.ClearSurfaceBulkSetting();
    EXPECT_EQ(calc.GetSurfaceBulkSetting(), nullptr);
    // Two beams were loaded, and the third is the combining beam the module adds.
    EXPECT_EQ(calc.GetBeamConfig().size(), 3u);  // the method is untouched
    EXPECT_TRUE(calc.GetExtraBeamConfig());
}

// The process may run under a desktop locale whose decimal separator is a comma; the texts keep
// the point. Uses an installed comma locale, else builds the German one into the scratch folder.
class CommaLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null name only queries the locale. The returned text may be overwritten by the next
        // setlocale call, so it is copied into a string.
        saved_ = std::setlocale(LC_ALL, nullptr);
        // The build is tried only when no installed locale could be set.
        active_ = TryInstalled() || TryBuilt();
        // The skip leaves SetUp and the test body does not run, but TearDown still does, so saved_
        // has to be filled before this point.
        if (!active_) GTEST_SKIP() << "no comma-decimal locale available";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override {
        // The locale belongs to the whole process and would otherwise change number formatting in
        // later tests.
        std::setlocale(LC_ALL, saved_.c_str());
        if (setLocpath_) unsetenv("LOCPATH");
    }

    static bool TryInstalled() {
        // setlocale returns null for a name it does not know and leaves the locale unchanged, so
        // the names can be tried in turn. Systems differ in how they spell the UTF-8 suffix.
        for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "ru_RU.utf8", "de_DE.utf8"})
            if (std::setlocale(LC_ALL, name)) return true;
        return false;
    }

    bool TryBuilt() {
        const char* tool = "/usr/bin/localedef";
        // Both the tool and the locale source are needed; without either the test is skipped and
        // does not fail.
        if (!std::filesystem::exists(tool) || !std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return false;
        const char* root = std::getenv("QUELVA_TEST_TMP");
        const std::filesystem::path folder =
            std::filesystem::path(root ? root : "/tmp/calc_tests") / "CommaLocaleTest" / "locales";
        // Clears an earlier build, so the LC_NUMERIC file looked for below can only come from this
        // run.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string out = (folder / "de_DE.UTF-8").string();
        // posix_spawn takes non-const pointers and a list ended by null. The string out must
        // outlive the call, as the list only points into it.
        char* argv[] = {const_cast<char*>(tool), const_cast<char*>("-i"), const_cast<char*>("de_DE"),
                        const_cast<char*>("-f"), const_cast<char*>("UTF-8"), const_cast<char*>(out.c_str()), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Descriptors 1 and 2 are redirected in the child only, which keeps the tool's messages
        // out of the test output.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, tool, &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) return false;
        int status = 0;
        // Waits until the files are complete and leaves no zombie process. Success is judged by
        // the file below and not by the exit status, since localedef can return nonzero for mere
        // warnings.
        waitpid(pid, &status, 0);
        if (!std::filesystem::exists(folder / "de_DE.UTF-8" / "LC_NUMERIC")) return false;
        // glibc looks for locales in LOCPATH, so it must be set before setlocale. The flag is set
        // before the outcome is known, so TearDown removes the variable even if the locale cannot
        // be loaded.
        setenv("LOCPATH", folder.c_str(), 1);
        setLocpath_ = true;
        return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }

    std::string saved_;
    bool active_ = false;
    bool setLocpath_ = false;
};

TEST_F(CommaLocaleTest, MoistureAndLimitTextsKeepTheDecimalPoint) {
    ExpectMoistureTexts();
    ExpectLimitTexts();
}

} // namespace

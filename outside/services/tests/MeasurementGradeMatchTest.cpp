// Alloy results carry the best grades of the libraries in use: each simulated alloy sample finds
// its own grade first, the match lines are stored with the result, other modes carry none, and a
// change of the libraries in use changes the grades matched against.
#include "EngineTest.h"
#include "GradeTestContext.h"
#include "common/GradeRecordBuilder.h"
#include <optional>

namespace {

class MeasurementGradeMatchTest : public StartedEngineTest<GradeServicesTest, QelAnalysisResult> {
protected:
    MeasurementGradeMatchTest() : StartedEngineTest(u"5") {}

    QelPtr<QelMeasurementEngine> MeasuringEngine() override { return Grades<QelMeasurementEngine>(kQelMeasurementEngineId); }
    // One test of the sample in the mode, as the UI starts it; the announced result.
    QelPtr<QelAnalysisResult> Run(int modeId, const char16_t* sample) {
        auto modes = Get<QelModeManager>(kQelModeManagerId);
        EXPECT_TRUE(plat::Succeeded(modes->SetCurrentMode(modeId, -1)));
        if (limit_ || nSigma_) {
            QelMode* mode = nullptr;
            EXPECT_TRUE(plat::Succeeded(modes->GetCurrentMode(&mode)));
            if (mode) {
                if (limit_) {
                    EXPECT_TRUE(plat::Succeeded(mode->SetIndexedValue(27, plat::Variant::FromDouble(*limit_))));
                }
                if (nSigma_) {
                    EXPECT_TRUE(plat::Succeeded(mode->SetIndexedValue(28, plat::Variant::FromDouble(*nSigma_))));
                }
                mode->Release();
            }
        }
        return StartedEngineTest::Run(sample);
    }

    // The mode's match limit and nSigma for the next runs; none keeps the mode's own. The cases
    // that look at the order of far grades open the limit wide.
    std::optional<double> limit_ = 1e9;
    std::optional<double> nSigma_;
};

}  // namespace

TEST_F(MeasurementGradeMatchTest, EachAlloySampleFindsItsGradeFirstAndTheMatchLinesAreStored) {
    const struct {
        int mode;
        const char16_t* sample;
        const char16_t* grade;
    } cases[] = {
        {kModeAlloy, u"SS 316", u"AISI 316"},
        {kModeAlloy, u"Brass C360", u"C36000"},
        {kModeAlloyPlus, u"Ti-6Al-4V", u"Ti-6Al-4V"},
        {kModeAlloy, u"Inconel 625", u"N06625"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.sample));
        auto result = Run(c.mode, c.sample);
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->HasGradeMatch());
        EXPECT_EQ(result->GetMatchGradeName(0), c.grade);
        // Three different grades, best first.
        EXPECT_NE(result->GetMatchGradeName(1), result->GetMatchGradeName(0));
        EXPECT_NE(result->GetMatchGradeName(2), result->GetMatchGradeName(1));
        EXPECT_FALSE(result->GetMatchGradeName(2).empty());
        EXPECT_LE(result->GetMatchValue(0), result->GetMatchValue(1));
        EXPECT_LE(result->GetMatchValue(1), result->GetMatchValue(2));
        EXPECT_LT(result->GetMatchValue(0), result->GetMatchValue(2));
        AnalysisResultObject stored;
        ASSERT_TRUE(plat::Succeeded(system_->LoadResult(result->GetRecordId(), &stored)));
        EXPECT_TRUE(stored.HasGradeMatch());
        for (int line = 0; line < 3; ++line) {
            EXPECT_EQ(stored.GetMatchGradeName(line), result->GetMatchGradeName(line));
            EXPECT_DOUBLE_EQ(stored.GetMatchValue(line), result->GetMatchValue(line));
        }
    }
}

TEST_F(MeasurementGradeMatchTest, OnlyAlloyModesAreMatchedAndAgainstTheLibrariesInUse) {
    auto soil = Run(kModeSoil, u"Soil SL-1");
    ASSERT_TRUE(soil);
    EXPECT_FALSE(soil->HasGradeMatch());
    ASSERT_TRUE(Run(kModeAlloy, u"SS 316"));
    EXPECT_EQ(results_.back()->GetMatchGradeName(0), u"AISI 316");

    // Another library in use, the shipped one left out: the next test matches against it alone.
    WriteGrade(libraries_ / "Own" / "Only steel.grd", {{26, 50, 100}, {24, 1, 30}});
    Disable(u"Standard");
    auto own = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetMatchGradeName(0), u"Only steel");
    EXPECT_EQ(own->GetMatchGradeName(1), u"");
    // No library in use: no match lines.
    Disable(u"Standard;Own");
    auto none = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->HasGradeMatch());
    EXPECT_EQ(none->GetMatchGradeName(0), u"");
}

TEST_F(MeasurementGradeMatchTest, ARecordSavedBetweenTestsIsMatchedInTheNextTest) {
    // Our own library alone, with a brass in it: the steel matches it only badly.
    WriteGrade(libraries_ / "Own" / "Brass.grd", {{29, 55, 65}, {30, 30, 40}});
    Disable(u"Standard");
    auto first = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetMatchGradeName(0), u"Brass");
    EXPECT_GT(first->GetMatchValue(0), 100.0);
    // A grade around the simulated sample (Fe 65.85, Cr 17, Ni 12, Mo 2.5, Mn 1.8, Si 0.5,
    // Cu 0.35) saved into the same library, as the record editor writes it.
    CDataFile record(CDataFile::kGrade, 1, plat::ToU16(libraries_ / "Own" / "Тест 316.grd"));
    const std::vector<CGradeRecordBuilder::Row> rows = {
        {u"Cr", u"16", u"18", u""}, {u"Ni", u"11", u"13", u""}, {u"Mo", u"2", u"3", u""}, {u"Mn", u"0", u"2", u""},
        {u"Si", u"0", u"1", u""},   {u"Cu", u"0", u"1", u""},   {u"Fe", u"bal", u"", u""}};
    ASSERT_TRUE(CGradeRecordBuilder::BuildSlots(record, rows, {}).Ok());
    CGradeRecordBuilder::SetMajorElements(record, false);
    ASSERT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kGrade));
    auto next = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetMatchGradeName(0), u"Тест 316");
    EXPECT_EQ(next->GetMatchValue(0), 0.0);
    EXPECT_EQ(next->GetMatchGradeName(1), u"Brass");
}

// Pass/fail against the chosen grade: the simulated 316 steel passes as AISI 316 and fails as
// AISI 430 (no nickel or molybdenum); within the limit of system value 16, 3 while none is set;
// no judgement while pass/fail is off or for a grade the libraries lack.
TEST_F(MeasurementGradeMatchTest, AnAlloyIsJudgedAgainstTheChosenPassFailGrade) {
    struct Case {
        bool on;
        const char16_t* grade;
        float limit;  // system value 16; 0 leaves the default
        bool judged, passed;
    };
    const Case cases[] = {
        {true, u"AISI 316", 0.0f, true, true},  {true, u"AISI 430", 0.0f, true, false},
        {true, u"aisi 316", 0.0f, true, true},  {false, u"AISI 316", 0.0f, false, false},
        {true, u"No such", 0.0f, false, false}, {true, u"AISI 430", 1e9f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.grade));
        system_->SetPassFailEnabled(c.on);
        system_->SetSystemValueFloat(16, c.limit);
        system_->SetPassFailGrade(u"lib/Standard", c.grade);
        auto result = Run(kModeAlloy, u"SS 316");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->HasPassFailResult(), c.judged);
        if (!c.judged) continue;
        EXPECT_EQ(result->IsPassFailPassed(), c.passed);
        EXPECT_EQ(result->GetPassFailGradeName(), c.grade);
        EXPECT_EQ(result->GetPassFailValue() <= (c.limit > 0 ? c.limit : 3.0), c.passed) << result->GetPassFailValue();
        EXPECT_FLOAT_EQ(result->GetMatchLimit(), c.limit > 0 ? c.limit : 3.0f);
    }
}

TEST_F(MeasurementGradeMatchTest, TheListDescribesItsLibrariesAndFindsTheirGradeFilesOnly) {
    ASSERT_TRUE(Run(kModeAlloy, u"SS 316"));  // the shipped library is in place
    WriteGrade(libraries_ / "Own" / "Only steel.grd", {{26, 50, 100}});
    WriteGrade(settings_ / "Outside.grd", {{26, 50, 100}});
    auto manager = Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    QelPtr<QelGradeLibraryList> list;
    ASSERT_EQ(manager->GetGradeLibraryList(list.Out()), plat::S_OK);
    GradeLibraryInfo info;
    ASSERT_EQ(list->GetLibraryInfo(0, u"lib/Own", info), plat::S_OK);
    EXPECT_EQ(info.title, u"Own");
    EXPECT_EQ(info.fileText, u"lib/Own");
    EXPECT_GE(info.index, 0);
    EXPECT_EQ(info.first, nullptr);
    for (const char16_t* text : {u"lib/None", u"lib/../lib/Own", u"", u"Own"}) {
        EXPECT_EQ(list->GetLibraryInfo(0, text, info), plat::S_FALSE) << plat::ToUtf8(text);
        EXPECT_EQ(info.index, -1);
        EXPECT_TRUE(info.title.empty());
    }
    struct Case {
        const char16_t* library;
        const char16_t* grade;
        int kind;
        const char* file;  // relative to the settings folder; empty for none
    };
    const Case cases[] = {
        {u"lib/Own", u"Only steel", 1, "lib/Own/Only steel.grd"},
        {u"lib/Own", u"ONLY STEEL", 1, "lib/Own/Only steel.grd"},
        {u"lib/Standard", u"AISI 316", 1, "lib/Standard/AISI 316.grd"},
        {u"lib/Own", u"AISI 316", 1, ""},          // another library's grade
        {u"lib/Own", u"../../Outside", 1, ""},     // nothing beyond the library
        {u"lib/..", u"Outside", 1, ""},
        {u"lib/Own", u"Only steel", 0, ""},        // alloy grades only
        {u"lib/Own", u"", 1, ""},
    };
    for (const Case& c : cases) {
        std::u16string path = u"left over";
        list->FindGradeFile(c.library, c.grade, c.kind, path);
        const std::u16string expected = *c.file ? plat::ToU16(settings_ / c.file) : std::u16string();
        EXPECT_EQ(path, expected) << plat::ToUtf8(c.library) << " " << plat::ToUtf8(c.grade);
    }
}

TEST_F(MeasurementGradeMatchTest, TheModesMatchLimitAndNSigmaGovernTheReportedGrades) {
    // Same seed, same sample: the same measurement each time.
    nSigma_ = 1.0;
    auto wide = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(wide);
    ASSERT_FALSE(wide->GetMatchGradeName(2).empty());
    const double second = wide->GetMatchValue(1), third = wide->GetMatchValue(2);
    ASSERT_GT(third, second);
    ASSERT_GT(second, 0.0);
    // Twice the sigmas per unit: a quarter of the squared distance.
    nSigma_ = 2.0;
    auto doubled = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->GetMatchGradeName(1), wide->GetMatchGradeName(1));
    EXPECT_NEAR(doubled->GetMatchValue(1), second / 4.0, 1e-6 * second);
    EXPECT_NEAR(doubled->GetMatchValue(2), third / 4.0, 1e-6 * third);
    // A limit between the second and the third grade: the third is not reported.
    nSigma_ = 1.0;
    limit_ = (second + third) / 2.0;
    auto limited = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->GetMatchGradeName(0), u"AISI 316");
    EXPECT_EQ(limited->GetMatchGradeName(1), wide->GetMatchGradeName(1));
    EXPECT_EQ(limited->GetMatchGradeName(2), u"");
    // The shipped alloy mode's values (limit 1.5, nSigma 3): what it reports lies within it.
    limit_ = 1.5;
    nSigma_ = 3.0;
    auto shipped = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->GetMatchGradeName(0), u"AISI 316");
    for (int line = 0; line < 3 && !shipped->GetMatchGradeName(line).empty(); ++line)
        EXPECT_LE(shipped->GetMatchValue(line), 1.5);
}

TEST_F(MeasurementGradeMatchTest, OnlyTheLibrariesTheModeChecksAreMatchedAgainst) {
    // "User1" holds one steel (written once the shipped library is in place); the mode's
    // "gradelibrary" keys leave only it in use.
    ASSERT_TRUE(Run(kModeAlloy, u"SS 316"));
    WriteGrade(libraries_ / "User1" / "Своя сталь.grd", {{26, 50, 100}, {24, 1, 30}});
    auto check = [&](std::initializer_list<std::pair<const char16_t*, int>> keys) {
        auto modes = Get<QelModeManager>(kQelModeManagerId);
        ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)));
        QelPtr<QelMode> mode;
        ASSERT_TRUE(plat::Succeeded(modes->GetCurrentMode(mode.Out())));
        for (const auto& [key, on] : keys)
            ASSERT_TRUE(plat::Succeeded(mode->SetSectionValue(u"gradelibrary", key, plat::Variant::FromInt(on))));
        ASSERT_TRUE(plat::Succeeded(mode->Save()));
    };
    check({{u"Standard", 0}, {u"User1", 1}, {u"User2", 0}, {u"User3", 0}});
    auto own = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetMatchGradeName(0), u"Своя сталь");
    EXPECT_EQ(own->GetMatchGradeName(1), u"");
    // The standard library back in use: its grade is the best again.
    check({{u"Standard", 1}});
    auto both = Run(kModeAlloy, u"SS 316");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->GetMatchGradeName(0), u"AISI 316");
}

TEST_F(MeasurementGradeMatchTest, AStoredResultKeepsTheVerdictItWasJudgedWith) {
    struct Case {
        bool on;
        const char16_t* grade;
    };
    const Case cases[] = {{true, u"AISI 316"}, {true, u"AISI 430"}, {false, u"AISI 316"}};
    std::vector<QelPtr<QelAnalysisResult>> measured;
    for (const Case& c : cases) {
        system_->SetPassFailEnabled(c.on);
        system_->SetPassFailGrade(u"lib/Standard", c.grade);
        measured.push_back(Run(kModeAlloy, u"SS 316"));
        ASSERT_TRUE(measured.back());
    }
    system_->SetPassFailEnabled(false);
    // One object loaded with each in turn, as a day's results are fetched.
    AnalysisResultObject stored;
    for (const QelPtr<QelAnalysisResult>& result : measured) {
        SCOPED_TRACE(result->GetRecordId());
        ASSERT_TRUE(plat::Succeeded(system_->LoadResult(result->GetRecordId(), &stored)));
        EXPECT_EQ(stored.HasPassFailResult(), result->HasPassFailResult());
        EXPECT_EQ(stored.IsPassFailPassed(), result->IsPassFailPassed());
        EXPECT_EQ(stored.GetPassFailGradeName(), result->GetPassFailGradeName());
        EXPECT_DOUBLE_EQ(stored.GetPassFailValue(), result->GetPassFailValue());
        if (result->HasPassFailResult()) {
            EXPECT_FLOAT_EQ(stored.GetMatchLimit(), result->GetMatchLimit());
        }
    }
    EXPECT_TRUE(measured[0]->IsPassFailPassed());
    EXPECT_FALSE(measured[1]->IsPassFailPassed());
    EXPECT_FALSE(measured[2]->HasPassFailResult());
}

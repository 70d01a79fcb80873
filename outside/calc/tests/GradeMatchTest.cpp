// Grade libraries from .grd records, and the comparison of measured elements with grades.
#include "calc/GradeMatch.h"
#include "common/DataFile.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A fixed element list, counted like the result's own.
class FakeElementList final : public QelElementList {
public:
    // The row starts zeroed, so fields not set here read as 0. Exactly two UTF-16 units of the
    // symbol are copied: a two-letter symbol fills them without a terminator, and a one-letter
    // literal brings its own. The below-limit flag travels in the row's value field as 1.
    void Add(int z, const char16_t* symbol, double c, double e, bool belowLod = false) {
        ElementResultRow r{};
        std::memcpy(r.symbol, symbol, 2 * sizeof(char16_t));
        r.atomicNumber = static_cast<std::int16_t>(z);
        r.concentration = c;
        r.error = e;
        r.value = belowLod ? 1 : 0;
        rows_.push_back(r);
    }
    // Points straight into the vector, so a later Add may leave the pointer dangling; fill the
    // list before handing it to the matcher. An empty list gives null with a count of 0.
    ElementResultRow* GetRows() override { return rows_.empty() ? nullptr : rows_.data(); }
    int GetRowCount() override { return static_cast<int>(rows_.size()); }
    double GetDetectionLimit(int) override { return 0.0; }
    plat::HRESULT QueryInterface(const plat::IID&, void**) override { return plat::E_NOINTERFACE; }
    plat::ULONG AddRef() override { return ++refs_; }
    // Only counts and never deletes, because the tests keep the list on the stack and read the
    // count after the matcher has let go.
    plat::ULONG Release() override { return --refs_; }
    plat::LONG ReservedOperation1() override { return 0; }
    const char16_t* GetID() override { return kQelElementListId; }
    plat::HRESULT Initialize(std::intptr_t) override { return plat::S_OK; }
    plat::LONG ReservedOperation2() override { return 0; }
    plat::HRESULT GetIDString(plat::BSTR*) override { return plat::E_NOTIMPL; }
    // Starts at 1 for the test's own hold, so a count of 2 means exactly one other holder.
    int refs_ = 1;

private:
    std::vector<ElementResultRow> rows_;
};

CGradeMatch::Grade Grade(const char16_t* name, std::vector<GradeElementRange> ranges) {
    return {name, u"Lib", std::move(ranges)};
}

// Limits are in percent, as the concentrations given to Add are. The second member is left at 0
// and the third empty.
GradeElementRange Range(int z, double lo, double hi) { return {static_cast<std::int16_t>(z), 0, {}, lo, hi}; }

// Emptying the folder first keeps records of an earlier run out of the library that the test
// reads.
std::filesystem::path Scratch(const char* name) {
    const char* root = std::getenv("QUELVA_TEST_TMP");
    std::filesystem::path p = std::filesystem::path(root ? root : "/tmp/calc_tests") / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Returns void because ASSERT_EQ needs it; a failed assertion ends only this helper, and the
// calling test runs on.
void WriteGrade(const std::filesystem::path& file, std::vector<std::tuple<int, float, float>> ranges) {
    CDataFile f(CDataFile::kGrade, 0, std::u16string(file.u16string()));
    // The element slots are made before any value is set, since the values are stored by atomic
    // number: the first is the lower limit, the second the upper.
    f.ResizeElementSlots();
    for (auto [z, lo, hi] : ranges) {
        f.SetFirstValue(z, lo);
        f.SetSecondValue(z, hi);
    }
    f.OpenWrite();
    f.Save();
    f.Close();
    ASSERT_EQ(f.GetError(), 0);
}

}  // namespace

TEST(GradeMatch, EachElementIsMarkedAgainstItsRange) {
    CGradeMatch match({Grade(u"316", {Range(24, 16.0, 18.0), Range(28, 10.0, 14.0), Range(42, 2.0, 3.0)})});
    FakeElementList list;
    list.Add(24, u"Cr", 15.5, 0.1);   // low beyond its error
    list.Add(28, u"Ni", 14.05, 0.1);  // high, but within its error
    list.Add(42, u"Mo", 3.5, 0.1);    // high
    list.Add(29, u"Cu", 0.5, 0.05);   // not in the grade, detected: tramp
    list.Add(50, u"Sn", 0.01, 0.02, true);
    GradeResult r;
    ASSERT_TRUE(match.CreateGradeResult(u"316", &list, false, r));
    struct Case {
        int z;
        std::uint8_t status;
    } cases[] = {{24, kRangeLow}, {28, kRangeWithin}, {42, kRangeHigh}, {29, kRangeTramp}, {50, kRangeNotInGrade}};
    // Cr reaches at most 15.5 + 0.1 = 15.6, still under 16.0, so it is low. Ni comes down to 14.05
    // - 0.1 = 13.95, inside 14.0, so it is within. Mo at 3.5 - 0.1 = 3.4 stays above 3.0. Cu and
    // Sn are both missing from the grade, and the below-limit flag on Sn is what keeps it from
    // being marked as tramp.
    for (const Case& c : cases) {
        const GradeElementRange* g = r.Find(c.z);
        ASSERT_NE(g, nullptr) << c.z;
        EXPECT_EQ(g->status, c.status) << c.z;
    }
    EXPECT_DOUBLE_EQ(r.Find(24)->minimum, 16.0);
    EXPECT_EQ(r.elements, &list);
    // The result holds one reference to the list for as long as it points to it, and Clear gives
    // it back.
    EXPECT_EQ(list.refs_, 2);
    r.Clear();
    EXPECT_EQ(list.refs_, 1);
    // Nominal chemistry marks the grade's own elements, and an unknown grade gives nothing.
    ASSERT_TRUE(match.CreateGradeResult(u"316", &list, true, r));
    EXPECT_EQ(r.Find(24)->status, kRangeNominal);
    // The result still holds the list from the call before, so a refused grade must also empty it:
    // the ranges go and the count falls from 2 back to 1.
    EXPECT_FALSE(match.CreateGradeResult(u"304", &list, false, r));
    EXPECT_TRUE(r.ranges.empty());
    EXPECT_EQ(list.refs_, 1);
}

TEST(GradeMatch, BestMatchesComeFirst) {
    CGradeMatch match({Grade(u"304", {Range(24, 18.0, 20.0), Range(28, 8.0, 10.5)}),
                       Grade(u"316", {Range(24, 16.0, 18.0), Range(28, 10.0, 14.0), Range(42, 2.0, 3.0)}),
                       Grade(u"410", {Range(24, 11.5, 13.5)})});
    std::vector<std::pair<int, std::pair<double, double>>> steel = {{24, {17.0, 0.1}}, {28, {12.0, 0.1}}, {42, {2.5, 0.05}}};
    // Three grades are on offer and two are asked for, so the worst one drops out. All three
    // readings lie inside 316, hence distance 0. 304 misses Cr by 1.0 and Ni by 1.5, while 410
    // misses Cr by 3.5.
    auto best = match.BestMatches(steel, 2);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].first, u"316");
    EXPECT_DOUBLE_EQ(best[0].second, 0.0);
    EXPECT_EQ(best[1].first, u"304");
    EXPECT_GT(best[1].second, 0.0);
}

TEST(GradeMatch, LibrariesAreReadFromGradeRecordFolders) {
    std::filesystem::path root = Scratch("GradeLibraries");
    std::filesystem::create_directories(root / "Steels");
    std::filesystem::create_directories(root / "Other");
    WriteGrade(root / "Steels" / "316.grd", {{24, 16.0f, 18.0f}, {28, 10.0f, 14.0f}});
    WriteGrade(root / "Steels" / "304.grd", {{24, 18.0f, 20.0f}});
    WriteGrade(root / "Other" / "304.grd", {{29, 60.0f, 70.0f}});  // the first library's 304 wins
    {
        std::FILE* bad = std::fopen((root / "Steels" / "broken.grd").c_str(), "wb");
        std::fputs("not a record", bad);
        std::fclose(bad);
    }
    // The folder order decides which 304 is kept. A folder that does not exist and a file that is
    // no record must both be passed over without losing the good grades.
    CGradeMatch match(root.u16string(), {u"Steels", u"Other", u"Missing"}, false, u"", u"", false);
    std::vector<std::u16string> names;
    match.GetGradeNames(names);
    // 316 was written first, yet the names come back in order, and 304 appears once although two
    // folders hold it.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"304", u"316"}));
    FakeElementList list;
    list.Add(24, u"Cr", 19.0, 0.1);
    GradeResult r;
    ASSERT_TRUE(match.CreateGradeResult(u"304", &list, false, r));
    // Cr 19.0 lies in the 18-20 of the Steels record. The other 304 holds only Cu, so finding
    // element 29 would show that the wrong record, or a blend of both, was used.
    EXPECT_EQ(r.Find(24)->status, kRangeWithin);
    EXPECT_EQ(r.Find(29), nullptr);
}

// Cr 20.0 % measured with a 2-sigma error of 2.0 % (sigma 1.0) against Cr 16-18: 2.0 % outside.
// In units of nSigma sigmas the squared distance is (2 / nSigma)^2; a grade beyond the limit is
// left out, one exactly at it is kept.
TEST(GradeMatch, TheLimitLeavesOutWorseGradesAndNSigmaSetsTheDistanceUnit) {
    CGradeMatch match({Grade(u"316", {Range(24, 16.0, 18.0)}), Grade(u"Cr20", {Range(24, 19.0, 21.0)})});
    // Measured rows are fractions while grade limits are percents: 0.20 is compared as 20 %, and
    // the 2-sigma error 0.02 as 2 %.
    const std::vector<ElementConcentration> measured = {{24, "Cr", 0.20, 0.02, 0.0001, false}};
    const struct {
        double limit, nSigma;
        std::vector<std::pair<std::u16string, double>> expected;
    } cases[] = {
        {9.0, 1.0, {{u"Cr20", 0.0}, {u"316", 4.0}}},
        {3.0, 1.0, {{u"Cr20", 0.0}}},
        {1.0, 2.0, {{u"Cr20", 0.0}, {u"316", 1.0}}},
        {0.9, 2.0, {{u"Cr20", 0.0}}},
        {0.25, 4.0, {{u"Cr20", 0.0}, {u"316", 0.25}}},
    };
    // With nSigma 2 the distance of 316 is ((20 - 18) / (2 * 1.0))^2 = 1.0, kept at limit 1.0 and
    // dropped at 0.9. Cr20 stays at 0 throughout, as 20 lies within 19-21.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " nSigma " << c.nSigma);
        const auto best = match.BestMatches(measured, 3, c.limit, c.nSigma);
        ASSERT_EQ(best.size(), c.expected.size());
        for (std::size_t i = 0; i < best.size(); ++i) {
            EXPECT_EQ(best[i].first, c.expected[i].first);
            EXPECT_NEAR(best[i].second, c.expected[i].second, 1e-9);
        }
    }
    // Below the detection limit nothing is compared: no grade.
    EXPECT_TRUE(match.BestMatches({{24, "Cr", 0.20, 0.02, 0.3, true}}, 3, 9.0, 1.0).empty());
}

// Only a row at or above its detection limit is measured for the matcher: a tramp element read
// below its limit (noise, most of the time) must not pull the match towards a grade that holds it.
TEST(GradeMatch, OnlyRowsAtOrAboveTheirLimitsReachTheMatcher) {
    // Ti 89.8 % and V 4.0 % fit both grades equally, so Cr alone decides.
    CGradeMatch match({Grade(u"Ti-6Al-4V", {Range(22, 88.0, 91.0), Range(23, 3.5, 4.5)}),
                       Grade(u"Ti-6Al-4V-Cr", {Range(22, 88.0, 91.0), Range(23, 3.5, 4.5), Range(24, 0.02, 0.1)})});
    struct Case {
        double crFraction;
        double crLod;
        bool detected;
        const char16_t* best;
    } cases[] = {
        {0.00050, 0.00050, true, u"Ti-6Al-4V-Cr"},  // at its limit: detected
        {0.00049, 0.00050, false, u"Ti-6Al-4V"},    // just below: left out
        {0.0, 0.0, false, u"Ti-6Al-4V"},            // nothing counted: not detected at zero
        {-0.0002, 0.00050, false, u"Ti-6Al-4V"},
    };
    // 0.00049 is 0.049 %, which would still fit the 0.02-0.1 range. The plain grade can therefore
    // win that case only if the Cr row is left out, not because its value fits badly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crFraction);
        EXPECT_EQ(!BelowDetectionLimit(c.crFraction, c.crLod), c.detected);
        std::vector<ElementConcentration> rows = {{22, "Ti", 0.898, 0.002, 0.0005, false},
                                                  {23, "V", 0.040, 0.001, 0.0003, false},
                                                  {24, "Cr", c.crFraction, 0.0003, c.crLod,
                                                   BelowDetectionLimit(c.crFraction, c.crLod)}};
        auto best = match.BestMatches(rows, 1);
        ASSERT_EQ(best.size(), 1u);
        EXPECT_EQ(best[0].first, c.best);
    }
}

// The curve CSV's bytes and the export names.
#include "calibration/EmpiricalCurveExport.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <set>

using namespace empcal;

namespace {
// Checks the exported curve text byte for byte and the names it is saved under, with no page and
// no disk. The CSV builder gets settings, standard names and points directly, and the name search
// asks a lookup into a set of paths. A point carries the index of its standard, and that index
// decides which cells it fills.
std::string Utf8(const std::u16string& s) { return plat::ToUtf8(s); }
}  // namespace

TEST(EmpiricalCurveCsv, TwoStandardsOneWithoutPointGiveTheFilesBytes) {
    // The flags true, false, false, true come out as Yes, No, No and Linear.
    CurveExportSettings s{u"M", u"Cu", true, false, false, true, u"Raw Rate "};
    // Sorted by assay, the points no longer follow the standards' order.
    const std::vector<CurvePoint> points = {{0.5, 1234.5678, 12.25, 1, false}};
    // The one point belongs to standard 1, so the three cells of Lib\A stay empty.
    const std::string got = Utf8(BuildCurveCsv(s, {u"Lib\\A", u"Lib\\B"}, points));
    EXPECT_EQ(got,
              "Cal Model,Curve,Normalized,ComptonNormalize,Zero Offset,Fit Type,Rate Type,"
              "Lib\\A Calculated,Lib\\A Error,Lib\\A Assay,Lib\\B Calculated,Lib\\B Error,Lib\\B Assay,\n"
              "M:,Cu,Yes,No,No,Linear,Raw Rate ,,,,1234.568,12.250,0.5,");
}

TEST(EmpiricalCurveCsv, ValuesFollowTheStandardsAndNamesWithCommasOrQuotesAreQuoted) {
    CurveExportSettings s{u"Mix, A", u"Fe", false, true, true, false, u"Adjusted Rate"};
    const std::vector<CurvePoint> points = {{1.0, 10.0, 1.0, 1, false}, {2.25, 20.0, 2.0, 0, false}};
    // A cell with a comma or a quote is quoted as a whole, its inner quotes doubled; the colon
    // after the model name stays inside.
    const std::string got = Utf8(BuildCurveCsv(s, {u"Lib\\Std, 2", u"Lib\\\"Q\""}, points));
    EXPECT_EQ(got,
              "Cal Model,Curve,Normalized,ComptonNormalize,Zero Offset,Fit Type,Rate Type,"
              "\"Lib\\Std, 2 Calculated\",\"Lib\\Std, 2 Error\",\"Lib\\Std, 2 Assay\","
              "\"Lib\\\"\"Q\"\" Calculated\",\"Lib\\\"\"Q\"\" Error\",\"Lib\\\"\"Q\"\" Assay\",\n"
              "\"Mix, A:\",Fe,No,Yes,Yes,Quadratic,Adjusted Rate,20.000,2.000,2.25,10.000,1.000, 1,");
}

TEST(EmpiricalCurveExportNames, AutomaticNamesCountOnFromTheDigitsOfTheName) {
    EXPECT_EQ(GeneratedExportName(u"M", u"Cu"), u"EmpCurve_M_Cu.csv");
    EXPECT_EQ(GeneratedExportName(u"", u"Cu"), u"EmpCurve_Cu.csv");
    std::set<std::u16string> files;
    auto exists = [&](const std::u16string& p) { return files.count(p) > 0; };
    std::vector<std::u16string> made;
    for (int i = 0; i < 3; ++i) {
        // Each name joins the set before the next search, so every round meets one more taken
        // file.
        made.push_back(NextFreeExportName(u"D\\", u"EmpCurve_M_Cu", exists));
        files.insert(u"D\\" + made.back());
    }
    EXPECT_EQ(made, (std::vector<std::u16string>{u"EmpCurve_M_Cu.csv", u"EmpCurve_M_Cu1.csv", u"EmpCurve_M_Cu2.csv"}));
    files = {u"D\\Run7.csv", u"D\\Run8.csv"};
    // Counting goes on from 7; 7 and 8 are taken, which leaves 9.
    EXPECT_EQ(NextFreeExportName(u"D\\", u"Run7", exists), u"Run9.csv");
    EXPECT_EQ(JoinExportPath(u"D", u"a.csv"), u"D\\a.csv");
    EXPECT_EQ(JoinExportPath(u"D\\", u"a.csv"), u"D\\a.csv");
    EXPECT_EQ(JoinExportPath(u"", u"a.csv"), u"a.csv");
}

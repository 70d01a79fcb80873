// Grade records by name from the libraries in use: letter case, unknown names, the composition
// line, a reload after a library was edited, and libraries taken out of use.
#include "GradeTestContext.h"

namespace {

class GradeLookupServiceTest : public GradeServicesTest {
protected:
    QelPtr<QelLookupService> Lookup() { return Grades<QelLookupService>(kQelLookupServiceId); }
};

const char16_t* const k316Composition = u"Si 0.00-0.75  P 0.00-0.05  S 0.00-0.03  Cr 16.00-18.00  Mn 0.00-2.00  "
                                        u"Fe Ост.  Ni 10.00-14.00  Cu 0.00-0.50  Mo 2.00-3.00";

}  // namespace

TEST_F(GradeLookupServiceTest, FindsAGradeInAnyLetterCaseWithItsCompositionLine) {
    auto lookup = Lookup();
    const QelGradeRecord* steel = lookup->FindGrade(u"aisi 316");
    ASSERT_NE(steel, nullptr);
    EXPECT_EQ(steel->name, u"AISI 316");
    EXPECT_EQ(steel->library, u"lib/Standard");
    EXPECT_TRUE(std::filesystem::is_regular_file(plat::FromU16(steel->filePath)));
    EXPECT_EQ(plat::FromU16(steel->filePath), libraries_ / "Standard" / "AISI 316.grd");
    EXPECT_EQ(steel->nominalComposition, k316Composition);

    // A library added later is searched as soon as it holds a record.
    WriteGrade(libraries_ / "Мои" / "Бронза БрОФ.grd", {{29, 85.5f, 100}, {50, 9, 11}, {15, 0.1f, 0.3f}});
    const QelGradeRecord* bronze = lookup->FindGrade(u"бРОНЗА бРоф");
    ASSERT_NE(bronze, nullptr);
    EXPECT_EQ(bronze->library, u"lib/Мои");
    EXPECT_EQ(bronze->nominalComposition, u"P 0.10-0.30  Cu Ост.  Sn 9.00-11.00");

    for (const char16_t* unknown : {u"AISI 999", u"", u"AISI 31", u"Сплавы"})
        EXPECT_EQ(lookup->FindGrade(unknown), nullptr) << plat::ToUtf8(unknown);
    EXPECT_EQ(lookup->FindGrade(nullptr), nullptr);
}

TEST_F(GradeLookupServiceTest, EditedRecordsAreReadAgainAndEarlierRecordsStayValid) {
    auto lookup = Lookup();
    const QelGradeRecord* before = lookup->FindGrade(u"AISI 316");
    ASSERT_NE(before, nullptr);
    const auto shipped = libraries_ / "Standard";
    WriteGrade(shipped / "Custom.grd", {{26, 90, 100}, {24, 1, 2}});
    WriteGrade(shipped / "AISI 316.grd", {{24, 16.5f, 18}, {26, 60, 100}});
    // Records written since the last lookup are read at once, as after a reload.
    const QelGradeRecord* custom = lookup->FindGrade(u"custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->nominalComposition, u"Cr 1.00-2.00  Fe Ост.");
    const QelGradeRecord* after = lookup->FindGrade(u"AISI 316");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->nominalComposition, u"Cr 16.50-18.00  Fe Ост.");
    // The record handed out before the reload still reads as it did.
    EXPECT_EQ(before->nominalComposition, k316Composition);
    // A reload of unchanged libraries hands out the same records.
    ASSERT_EQ(lookup->Reload(), plat::S_OK);
    EXPECT_EQ(lookup->FindGrade(u"AISI 316"), after);
    EXPECT_EQ(lookup->FindGrade(u"Custom"), custom);
}

TEST_F(GradeLookupServiceTest, ALibraryTakenOutOfUseIsNoLongerSearched) {
    WriteGrade(libraries_ / "Own" / "Mine.grd", {{26, 90, 100}});
    WriteGrade(libraries_ / "Other" / "Mine.grd", {{29, 90, 100}});
    auto lookup = Lookup();
    // The first library of the sorted names holds the grade that is found.
    ASSERT_NE(lookup->FindGrade(u"Mine"), nullptr);
    EXPECT_EQ(lookup->FindGrade(u"Mine")->library, u"lib/Other");
    Disable(u"Other");
    ASSERT_NE(lookup->FindGrade(u"Mine"), nullptr);
    EXPECT_EQ(lookup->FindGrade(u"Mine")->library, u"lib/Own");
    Disable(u"Other;Own");
    EXPECT_EQ(lookup->FindGrade(u"Mine"), nullptr);
}

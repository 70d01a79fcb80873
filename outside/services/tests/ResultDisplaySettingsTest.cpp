// What the results view asks of the mode and the system besides the rows: unit, lead-paint and
// packaging-directive texts, the beam mode, and the pass/fail, grade, element-order and
// test-information label settings.
#include "TestContext.h"

// Reads display settings back through the mode and system services and compares them with exact
// texts and status codes. Modes are fetched by id, system settings through the system service, and
// some tests write a value by one route and read it by another: a second fetch of the mode, a raw
// setting, or the current mode. Output arguments are often filled with stale values first, so an
// empty result proves that the call cleared them.
class ResultDisplaySettingsTest : public ServicesTest {
protected:
    // The status of GetModeEx is not passed on, so a caller can tell a failed lookup only from the
    // pointer, as the unit test does before using it.
    QelPtr<QelMode> Mode(int modeId) {
        QelPtr<QelMode> mode;
        Get<QelModeManager>(kQelModeManagerId)->GetModeEx(mode.Out(), modeId, -1);
        return mode;
    }
    QelPtr<QelSystem> System() { return Get<QelSystem>(kQelSystemId); }
};

TEST_F(ResultDisplaySettingsTest, UnitTextFollowsTheModesUnit) {
    const std::pair<int, const char16_t*> cases[] = {
        {kModeAlloy, u"%"}, {kModeSoil, u"PPM"}, {kModeRohs, u"PPM"}, {kModeLeadPaint, u"ft2"}};
    for (const auto& [modeId, unit] : cases) {
        auto mode = Mode(modeId);
        ASSERT_TRUE(mode) << modeId;
        EXPECT_EQ(unit, mode->GetUnitText()) << modeId;
    }
}

TEST_F(ResultDisplaySettingsTest, PackagingDirectiveSumsWhatIsAvailable) {
    auto mode = Mode(kModeRohs);
    struct Case {
        int a, b, c, d;
        const char16_t* sum;
    };
    // A negative amount means not available and is left out of the sum: 40, 30, -1, 20 gives 90,
    // not 89. Zero is a real reading, so one zero alone still gives a text.
    const Case cases[] = {
        {40, 30, -1, 20, u"90 ppm"},
        {100, -1, -1, -1, u"100 ppm"},      // at the action level: not above it
        {60, 41, -1, -1, u"101 ppm > 100"},
        {0, -1, -1, -1, u"0 ppm"},
    };
    for (const Case& c : cases) {
        std::u16string t1, t2, t3;
        ASSERT_EQ(plat::S_OK, mode->GetPackagingDirectiveTexts(c.a, c.b, c.c, c.d, t1, t2, t3));
        EXPECT_EQ(u"Pb+Hg+Cd+Cr", t1);
        EXPECT_EQ(u"100", t2);
        EXPECT_EQ(c.sum, t3);
    }

    // The limit comes from the mode's own value, so 40 + 30 = 70, below the earlier 100, now gets
    // the "> 50" suffix.
    ASSERT_EQ(plat::S_OK, mode->SetValue(u"PackagingDirectiveActionLevel", plat::Variant::FromInt(50)));
    std::u16string t1, t2, t3;
    ASSERT_EQ(plat::S_OK, mode->GetPackagingDirectiveTexts(40, 30, -1, -1, t1, t2, t3));
    EXPECT_EQ(u"50", t2);
    EXPECT_EQ(u"70 ppm > 50", t3);

    // With no amount available the call fails, and it must still empty all three texts.
    t1 = t2 = t3 = u"stale";
    EXPECT_EQ(plat::E_INVALIDARG, mode->GetPackagingDirectiveTexts(-1, -1, -1, -1, t1, t2, t3));
    EXPECT_TRUE(t1.empty() && t2.empty() && t3.empty());
}

TEST_F(ResultDisplaySettingsTest, LeadPaintClassTextsAndBeamMode) {
    auto paint = Mode(kModeLeadPaint);
    // Class 2 lies between known classes but has no text, so an unlisted number yields an empty
    // string.
    const std::pair<int, const char16_t*> classes[] = {
        {0, u"Отрицательный"}, {1, u"Положительный"}, {3, u"Неопределённый"}, {7, u"Выше предела"}, {2, u""}};
    for (const auto& [leadClass, text] : classes)
        EXPECT_EQ(text, paint->GetLeadPaintClassText(leadClass, 0)) << leadClass;
    // Class 0 has a text in the lead-paint mode; here the mode, not the class, makes it empty.
    EXPECT_EQ(u"", Mode(kModeAlloy)->GetLeadPaintClassText(0, 0));

    auto alloyPlus = Mode(kModeAlloyPlus);
    EXPECT_EQ(0, alloyPlus->GetBeamMode());
    ASSERT_EQ(plat::S_OK, alloyPlus->SetValue(u"BeamMode", plat::Variant::FromInt(3)));
    EXPECT_EQ(3, Mode(kModeAlloyPlus)->GetBeamMode());
}

TEST_F(ResultDisplaySettingsTest, PassFailAndSelectedGradeRoundTrip) {
    auto system = System();
    EXPECT_FALSE(system->IsPassFailEnabled());
    std::u16string library = u"x", grade = u"y";
    EXPECT_EQ(plat::S_FALSE, system->GetSelectedGrade(library, grade));
    EXPECT_TRUE(library.empty() && grade.empty());

    ASSERT_EQ(plat::S_OK, system->SetPassFailEnabled(true));
    ASSERT_EQ(plat::S_OK, system->SetSelectedGrade(u"Нерж. стали", u"316L*"));
    // Reading after a reopen shows that the values were stored; the system is fetched again so
    // that the reads go to the reopened services.
    Reopen();
    system = System();
    EXPECT_TRUE(system->IsPassFailEnabled());
    // The last argument, -1, differs from both on and off, so it cannot pass for a stored flag.
    EXPECT_EQ(1, system->GetSettingInt(u"user", u"PassFail", u"Enabled", -1));
    ASSERT_EQ(plat::S_OK, system->GetPassFailGrade(library, grade));
    EXPECT_EQ(u"Нерж. стали", library);
    EXPECT_EQ(u"316L*", grade);

    // Choosing no grade clears the choice.
    ASSERT_EQ(plat::S_OK, system->SetSelectedGrade(u"Нерж. стали", nullptr));
    // A null grade clears the library too, although the call named one.
    EXPECT_EQ(plat::S_FALSE, system->GetSelectedGrade(library, grade));
    EXPECT_TRUE(library.empty() && grade.empty());
    ASSERT_EQ(plat::S_OK, system->SetPassFailEnabled(false));
    EXPECT_FALSE(system->IsPassFailEnabled());
}

TEST_F(ResultDisplaySettingsTest, ElementOrderKeepsTheElementsItNames) {
    auto system = System();
    std::map<int, std::u16string> order{{1, u"stale"}};
    EXPECT_EQ(0, system->GetElementOrder());
    EXPECT_EQ(plat::S_FALSE, system->GetCustomElementOrder(order));
    EXPECT_TRUE(order.empty());

    // SetSettingInt takes "user" first and SetSetting takes it second; both are strings, so a swap
    // would still compile.
    ASSERT_EQ(plat::S_OK, system->SetSettingInt(u"user", u"MiscSettings", u"ElementOrderMode", 2));
    // Spaces, commas, semicolons and tabs all separate names. Xx, 12, Железо and Q are dropped
    // without using up a position, so Cr is third; case is normalised, and cl+br stays one entry.
    ASSERT_EQ(plat::S_OK, system->SetSetting(u"MiscSettings", u"user", u"ElementOrder",
                                             u" fe, NI;;Xx  Cr,12,cl+br\tPb,Железо,Q, LE;", true));
    EXPECT_EQ(2, system->GetElementOrder());
    ASSERT_EQ(plat::S_OK, system->GetCustomElementOrder(order));
    const std::map<int, std::u16string> expected{{1, u"Fe"}, {2, u"Ni"},    {3, u"Cr"},
                                                 {4, u"Cl+Br"}, {5, u"Pb"}, {6, u"LE"}};
    EXPECT_EQ(expected, order);

    // A list with no usable name counts as no order, and the six entries from before must go.
    ASSERT_EQ(plat::S_OK, system->SetSetting(u"MiscSettings", u"user", u"ElementOrder", u"Xx, ;;", true));
    EXPECT_EQ(plat::S_FALSE, system->GetCustomElementOrder(order));
    EXPECT_TRUE(order.empty());
}

TEST_F(ResultDisplaySettingsTest, InfoFieldLabelIsTheCurrentModesDefinition) {
    auto system = System();
    EXPECT_EQ(u"", system->GetInfoFieldLabel(1)); // no current mode yet

    auto modes = Get<QelModeManager>(kQelModeManagerId);
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeMining, -1));
    auto mining = Mode(kModeMining);
    ASSERT_EQ(plat::S_OK, mining->SetSectionValue(u"res_test_info", u"Name1", plat::Variant::FromString(u"Скважина")));
    ASSERT_EQ(plat::S_OK, mining->SetSectionValue(u"res_test_info", u"Name16", plat::Variant::FromString(u"Глубина")));
    EXPECT_EQ(u"Скважина", system->GetInfoFieldLabel(1));
    EXPECT_EQ(u"Глубина", system->GetInfoFieldLabel(16));
    // Only 1 and 16 were given names; an undefined number, or one just outside them, gives an
    // empty label rather than a neighbour's.
    EXPECT_EQ(u"", system->GetInfoFieldLabel(2));
    EXPECT_EQ(u"", system->GetInfoFieldLabel(0));
    EXPECT_EQ(u"", system->GetInfoFieldLabel(17));

    // Another mode's definitions are its own.
    ASSERT_EQ(plat::S_OK, modes->SetCurrentMode(kModeSoil, -1));
    // Name1 is still set on the mining mode, so an empty label shows that the lookup follows the
    // current mode.
    EXPECT_EQ(u"", system->GetInfoFieldLabel(1));
}

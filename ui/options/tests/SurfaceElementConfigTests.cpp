// The surface/bulk page on the stand-ins: the module's settings (or the defaults) in their
// formats, Save into the module and its settings file, numbers read from the whole text, fields
// left alone (and an empty pass threshold) keeping their values, and a file that a failed save or load leaves whole.
#include "OptionFixture.h"
#include "calc/CalculationModule.h"
#include "options/SurfaceElementConfig.h"
#include "platform/Files.h"

namespace {

using namespace options;

// Works on the engine's own calculation module, so the tests can compare three places: the page's
// fields, the settings held by the module and the file on disk.
class SurfaceElementConfigTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Surface, CreateSetupPage<CSurfaceElementConfig>);
        SelectMode(22);
        // The cast is not checked at run time; the assertion below catches a missing module, not
        // one of another type.
        calc_ = static_cast<CCalculationModule*>(engine_->GetCalculationModule());
        ASSERT_NE(calc_, nullptr);
        // A file left by an earlier test would spoil the checks on whether the page wrote one.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(calc_->SettingsFile());
    }
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::Surface, nullptr); }

    // Returns null, with the failure recorded, if the page has another type. The page is filled
    // explicitly here, so the module's settings must be in place before the call.
    CSurfaceElementConfig* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        container->SelectPage(11);
        auto* page = dynamic_cast<CSurfaceElementConfig*>(container->OptionPage(CTestCondition2::Surface));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    // Most of these values have more digits than the page shows, so a save that wrote the
    // displayed text back would be noticed: 1.23456 would come back as 1.235 and 1.26 as 1.3.
    static CCalcRCSurfaceBulkClassification Stored() {
        CCalcRCSurfaceBulkClassification s;
        s.m_ClassificationMode = CCalcRCSurfaceBulkClassification::kSurfaceOnly;
        s.m_StraighteningCoefficient = 1.23456f;
        s.m_ClassificationNSigma = 2.25f;
        s.m_ThresholdLevelError = 0.35f;
        s.m_PassThresholdLevel = 1.26f;
        s.m_PassFailNSigma = 3.0f;
        return s;
    }

    // Borrowed from the engine in SetUp and not deleted here.
    CCalculationModule* calc_ = nullptr;
};

TEST_F(SurfaceElementConfigTest, TheModuleSettingsShowInTheirFormatsAndAFillWritesNothing) {
    using C = CSurfaceElementConfig;
    {
        // Starts with no settings in the module, so the values shown next can only be the
        // defaults.
        calc_->ClearSurfaceBulkSetting();
        std::unique_ptr<CTestCondition2> container;
        C* page = Open(container);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Checked(page, C::kAutomatic)) << "the defaults while the module has none";
        EXPECT_EQ(Shown(page, C::kStraightening), QStringLiteral(" 1.000"));
        EXPECT_EQ(Shown(page, C::kClassificationNSigma), QStringLiteral("3.0"));
        EXPECT_EQ(Shown(page, C::kThresholdError), QStringLiteral("  0.0"));
        // Showing the defaults must not store them: the module still has no settings after the
        // fill.
        EXPECT_EQ(calc_->GetSurfaceBulkSetting(), nullptr);
    }
    calc_->SetSurfaceBulkSetting(Stored());
    std::unique_ptr<CTestCondition2> container;
    C* page = Open(container);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Checked(page, C::kSurface));
    EXPECT_FALSE(Checked(page, C::kAutomatic));
    EXPECT_EQ(Shown(page, C::kStraightening), QStringLiteral(" 1.235"));
    // 2.25 lies exactly halfway between two one-decimal values and is shown as 2.2, not 2.3. The
    // next field shows 0.3 because 0.35 as a float is slightly below 0.35.
    EXPECT_EQ(Shown(page, C::kClassificationNSigma), QStringLiteral("2.2"));
    EXPECT_EQ(Shown(page, C::kThresholdError), QStringLiteral("  0.3"));
    EXPECT_EQ(Shown(page, C::kPassThreshold), QStringLiteral("  1.3"));
    EXPECT_EQ(Shown(page, C::kPassFailNSigma), QStringLiteral("3.0"));
    EXPECT_FALSE(std::filesystem::exists(calc_->SettingsFile()));

    // A classification clicked and not saved is gone at the next refresh.
    Click(page, C::kBulk);
    // The click changed only the page, so filling it again from the module brings back the stored
    // surface choice.
    page->RefreshPage();
    EXPECT_TRUE(Checked(page, C::kSurface));
    EXPECT_EQ(*calc_->GetSurfaceBulkSetting(), Stored());
}

TEST_F(SurfaceElementConfigTest, SaveHandsTheCopyBackAndWritesTheSettingsFile) {
    using C = CSurfaceElementConfig;
    calc_->SetSurfaceBulkSetting(Stored());
    std::unique_ptr<CTestCondition2> container;
    C* page = Open(container);
    ASSERT_NE(page, nullptr);
    Click(page, C::kBulk);
    // The spaces around the number are accepted and the value is stored as 2.5.
    Type(page, C::kPassThreshold, " 2.5 ");
    Type(page, C::kClassificationNSigma, "4");
    Click(page, C::kSave);
    EXPECT_TRUE(prompter_->Boxes().empty());
    // Built from the stored values plus the three edits, so the comparison also covers the fields
    // that were not touched.
    CCalcRCSurfaceBulkClassification expected = Stored();
    expected.m_ClassificationMode = CCalcRCSurfaceBulkClassification::kBulkOnly;
    expected.m_PassThresholdLevel = 2.5f;
    expected.m_ClassificationNSigma = 4.0f;
    EXPECT_EQ(*calc_->GetSurfaceBulkSetting(), expected) << "the fields left alone keep their values (1.23456)";
    // An exact comparison on purpose: the field shows 1.235, and reading that text back would lose
    // the remaining digits.
    EXPECT_EQ(calc_->GetSurfaceBulkSetting()->m_StraighteningCoefficient, 1.23456f);

    // The file holds what the module has: a module loading it gets the same settings.
    ASSERT_TRUE(std::filesystem::exists(calc_->SettingsFile()));
    // A separate module starts without the first one's settings, so what it holds after loading
    // must come from the file.
    CCalculationModule loaded;
    loaded.SetSettingsFile(calc_->SettingsFile());
    ASSERT_TRUE(loaded.LoadFile());
    ASSERT_NE(loaded.GetSurfaceBulkSetting(), nullptr);
    EXPECT_EQ(*loaded.GetSurfaceBulkSetting(), expected);
    // Going up twice from the file leads through the method's own folder to the settings folder.
    EXPECT_EQ(calc_->SettingsFile().parent_path().parent_path(), SettingsFolder())
        << "the file is the method's, in the settings folder";
}

TEST_F(SurfaceElementConfigTest, ANumberIsReadFromTheWholeTextAndTheFirstBadFieldStopsTheSave) {
    using C = CSurfaceElementConfig;
    struct Case {
        int id;
        const char* text;
    };
    // Each text fails differently: a decimal comma, trailing characters, an empty field, a second
    // decimal point, and a word that common number parsers accept as a float. Empty is refused
    // here for the threshold error, whereas an empty pass threshold is allowed.
    const Case cases[] = {{C::kStraightening, "1,5"}, {C::kClassificationNSigma, "3x"},
                          {C::kThresholdError, ""},   {C::kPassThreshold, "1.5.1"},
                          {C::kPassFailNSigma, "nan"}};
    // The module gets the settings before SaveFile, so the file and the module agree, and the
    // bytes read next are the reference for every case.
    calc_->SetSurfaceBulkSetting(Stored());
    ASSERT_TRUE(calc_->SaveFile());
    std::vector<std::uint8_t> before;
    ASSERT_TRUE(plat::ReadFileAll(calc_->SettingsFile(), before));
    for (const Case& c : cases) {
        // A fresh prompter for each case lets the test expect exactly one box. The context is
        // given a plain pointer, so it has to be redirected as soon as the old prompter is
        // replaced.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        context_.prompter = prompter_.get();
        std::unique_ptr<CTestCondition2> container;
        C* page = Open(container);
        ASSERT_NE(page, nullptr);
        Click(page, C::kAutomatic);
        // A valid edit next to the bad one shows that a refused save stores nothing at all:
        // neither the automatic choice nor the 9 may reach the module. In the last case the bad
        // text replaces this 9 in the same field.
        Type(page, C::kPassFailNSigma, "9");
        Type(page, c.id, c.text);
        Click(page, C::kSave);
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << c.text;
        EXPECT_EQ(prompter_->Boxes()[0].text, u"Введите число") << c.text;
        EXPECT_EQ(*calc_->GetSurfaceBulkSetting(), Stored()) << c.text;
        std::vector<std::uint8_t> after;
        // The bytes are compared as well as the module, since a refused save must not rewrite the
        // file either.
        ASSERT_TRUE(plat::ReadFileAll(calc_->SettingsFile(), after));
        EXPECT_EQ(after, before) << c.text;
    }
}

TEST_F(SurfaceElementConfigTest, AFileThatIsNotWholeLoadsNothing) {
    calc_->SetSurfaceBulkSetting(Stored());
    // In turn: a decimal comma, a classification number that is not accepted, an unknown element,
    // a key without a value and an unknown key.
    const std::string bad[] = {
        "SurfaceBulk.StraighteningCoefficient=1,5\n",
        "SurfaceBulk.Classification=7\n",
        "SurfaceBulk.Element=Xx\n",
        "SurfaceBulk.PassThresholdLevel\n",
        "Unknown=1\n",
    };
    for (const std::string& text : bad) {
        // A valid line comes first: if lines were applied as they were read, the pass/fail sigma
        // would become 5 instead of staying 3. The temporary stream closes at the end of the
        // statement, so the text is on disk before LoadFile runs.
        std::ofstream(calc_->SettingsFile()) << "SurfaceBulk.PassFailNSigma=5\n" << text;
        EXPECT_FALSE(calc_->LoadFile()) << text;
        EXPECT_EQ(*calc_->GetSurfaceBulkSetting(), Stored()) << text;
    }
    // A missing file is reported as a failed load too, and the module keeps what it had.
    std::filesystem::remove(calc_->SettingsFile());
    EXPECT_FALSE(calc_->LoadFile());
    EXPECT_EQ(*calc_->GetSurfaceBulkSetting(), Stored());
}

TEST_F(SurfaceElementConfigTest, AnEmptyPassThresholdKeepsTheStoredOne) {
    using C = CSurfaceElementConfig;
    calc_->SetSurfaceBulkSetting(Stored());
    std::unique_ptr<CTestCondition2> container;
    C* page = Open(container);
    ASSERT_NE(page, nullptr);
    for (const char* empty : {"", "  "}) {
        Type(page, C::kPassThreshold, empty);
        Type(page, C::kPassFailNSigma, "4");
        Click(page, C::kSave);
        EXPECT_TRUE(prompter_->Boxes().empty()) << "no refusal for an empty pass threshold";
        // The kept value is the stored 1.26, not the 1.3 that the field showed before it was
        // emptied.
        EXPECT_EQ(calc_->GetSurfaceBulkSetting()->m_PassThresholdLevel, 1.26f);
        EXPECT_EQ(calc_->GetSurfaceBulkSetting()->m_PassFailNSigma, 4.0f) << "the rest is saved";
        // Fills the threshold field again from the module, so the second text also replaces a
        // shown number.
        page->RefreshPage();
    }
}

TEST_F(SurfaceElementConfigTest, ThePageFitsTheDesktopAndTouchScreens) {
    calc_->SetSurfaceBulkSetting(Stored());
    std::unique_ptr<CTestCondition2> container;
    CSurfaceElementConfig* page = Open(container);
    ASSERT_NE(page, nullptr);
    ExpectFitsEverySize(*page, QStringLiteral("surface-bulk"));
}

} // namespace

// The option pages at work through the stand-in's simulated test: a RoHS sample type and test end
// set on the RoHS tab give the result its screening verdict, a lead-paint action level and test
// end set on the lead-paint tab give it its mg/cm2 reading and class, the packaging tab's covered
// elements give it its sum, and the precious-metals mode shows a karat only for a gold-bearing
// result; each read on the analysis page and in the stored result.
#include "DisplayPagesFixture.h"
#include "../../results/tests/SimulatedRun.h"
#include "calc/CalculationModule.h"
#include "display/ResultsView.h"
#include "interfaces/QelAnalysisResult.h"
#include "options/LBPTestEndDlg.h"
#include "options/PackagingDirectiveSetting.h"
#include "options/RoHSWEEEOption.h"
#include "pages/SettingKeys.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "platform/gui/RecordingDc.h"
#include "shell/Analysis.h"
#include "shell/TestCondition2.h"

namespace options {
namespace {

// The shipped RoHS, lead-paint and precious-metals modes.
constexpr const char* kResultModes = R"([Modes]
Current=22
[Mode 22]
Title=RoHS
Unit=1
Active=1
ModeValue 7=2
ModeValue 36=3
ModeValue 38=2
ModeString 12=Cl;Cr;Br;Cd;Hg;Pb;
ModeString 10=RoHSOption
Beam 1=50|20|30|1|Mo
Beam 2=40|20|30|1|Cu
[Method 22 1]
Name=RoHS стандарт
Value ShowLOD=1
Value NSigmaLOD=3
Value EnablePackagingDirective=1
Section RoHSOption|setting=0
[Mode 28]
Title=Свинцовая краска
Unit=2
Active=1
ModeValue 7=1
ModeValue 22=2
ModeValue 36=3
ModeValue 38=0
ModeString 12=Pb;
Beam 1=40|20|15|1|Cu
[Method 28 1]
Name=Свинцовая краска стандарт
Value ShowLOD=0
Value NSigmaLOD=2
[Mode 34]
Title=Драгоценные металлы
Unit=0
Active=1
ModeValue 7=1
ModeValue 15=1
ModeValue 36=3
ModeValue 38=2
ModeString 12=Ni;Cu;Zn;Pd;Ag;Pt;Au;
Beam 1=40|10|10|1|Cu
[Method 34 1]
Name=Драгоценные металлы стандарт
Value ShowLOD=1
Value NSigmaLOD=3
)";

// Each case follows one path: SelectMode makes a mode current, Tab opens that mode's option page
// and the case works its controls, RunTest simulates a sample, and AnalysisTexts and Stored read
// the outcome from the screen and from the results database. The mode has to be selected before
// Tab, because the container is built for the mode current at that moment. Nothing is handed from
// the page to the run directly; a setting reaches the result only through what the page stored.
class OptionResultsTest : public DisplayPageTest {
protected:
    std::string Modes() const override { return kResultModes; }
    void SetUp() override {
        DisplayPageTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the lines below would go on with a half-built fixture.
        if (IsSkipped() || HasFatalFailure()) return;
        // The creators are static, so they outlast the case: they have to be in place before Tab
        // builds a container, and TearDown sets them back to null so that later cases do not
        // inherit these pages.
        CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, CreateSetupPage<CRoHSWEEEOption>);
        CTestCondition2::SetOptionCreator(CTestCondition2::LeadPaint, CreateSetupPage<CLBPTestEndDlg>);
        CTestCondition2::SetOptionCreator(CTestCondition2::Packaging, CreateSetupPage<CPackagingDirectiveSetting>);
    }
    void TearDown() override {
        // The container was built on context_ and host_, so it goes first, while the base fixture
        // still has both.
        container_.reset();
        CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, nullptr);
        CTestCondition2::SetOptionCreator(CTestCondition2::LeadPaint, nullptr);
        CTestCondition2::SetOptionCreator(CTestCondition2::Packaging, nullptr);
        // Null when the case never reached RunTest. A started engine is stopped before it is
        // released, and both happen before the base fixture takes down the dialog the run was
        // delivered to.
        if (measurement_) measurement_->Stop();
        measurement_.Reset();
        DisplayPageTest::TearDown();
    }
    // The option tab of a kind for the current mode, as the settings tabs show it.
    template <typename Page> Page* Tab(int kind) {
        // Every call replaces the container, and the page of an earlier call goes with it. A case
        // that calls Tab twice must use the newly returned pointer, as the cases below do by
        // assigning page again.
        container_ = Container();
        // Kinds 2 on follow the option pages' order.
        container_->SelectPage(kind + 2);
        // Null when the container has no page of this kind or one of another type, which is why
        // callers assert the pointer before clicking.
        auto* page = dynamic_cast<Page*>(container_->OptionPage(static_cast<CTestCondition2::Option>(kind)));
        if (page) page->RefreshPage();
        QCoreApplication::processEvents();
        return page;
    }
    // The stand-in's simulated test of a sample, run at once and delivered to the analysis page;
    // the result it announced.
    QelPtr<QelAnalysisResult> RunTest(const char16_t* sample) {
        // The same seed is set before each run, so two runs in a case differ by the sample and the
        // stored settings and not by the seed.
        system_->SetSetting(u"Simulation", u"User1", u"Seed", u"3", true);
        system_->SetSetting(u"Simulation", u"User1", u"Sample", sample, true);
        // Started by the first run and kept for the later ones in the case; TearDown stops it.
        if (!measurement_) measurement_ = simulatedrun::StartEngine();
        Dialog().ShowPage(CMainDlg::kAnalysisPage);
        // Run fills this in by reference. It starts as null, so a run that announces no result
        // gives an empty pointer, which the callers assert against.
        QelAnalysisResult* result = nullptr;
        const auto events = simulatedrun::Run(Dialog(), measurement_.Get(), result);
        return QelPtr<QelAnalysisResult>::Share(result);
    }
    // The texts the analysis page's results view draws.
    std::vector<std::u16string> AnalysisTexts() {
        auto* analysis = dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage));
        // An EXPECT with an explicit return, because ASSERT macros work only in functions
        // returning void. The empty list then makes the caller's text checks fail too.
        EXPECT_NE(analysis, nullptr);
        if (!analysis) return {};
        CResultsView* results = analysis->ResultsView();
        // The view paints into a recorder of its own size, and only the text operations are kept.
        // Each entry is one drawn string, so a phrase drawn in two pieces would appear as two
        // entries and Has would not find it whole.
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, results->width(), results->height()});
        results->PaintTo(dc, plat::gui::Rect{0, 0, results->width(), results->height()});
        std::vector<std::u16string> texts;
        for (const auto& op : dc.OpsOf(plat::gui::RecordingDc::Kind::Text)) texts.push_back(op.text);
        return texts;
    }
    // True when one drawn string contains the part; a match is not looked for across neighbouring
    // strings.
    static bool Has(const std::vector<std::u16string>& texts, const std::u16string& part) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) { return t.find(part) != std::u16string::npos; });
    }
    // The result as the results database gives it back.
    QelPtr<QelAnalysisResult> Stored(QelAnalysisResult* result) {
        // A new, empty result object is filled by record id, so the values compared afterwards
        // come from the database and not from the object the run announced.
        QelObject* created = nullptr;
        EXPECT_TRUE(SUCCEEDED(CreateObjectById(kQelAnalysisResultId, &created)));
        auto loaded = QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(created));
        if (loaded) {
            // A negative return is recorded as a failure without ending the case, and the object
            // is still handed back.
            EXPECT_GE(system_->LoadResult(result->GetRecordId(), loaded.Get()), 0);
        }
        return loaded;
    }

    std::unique_ptr<CTestCondition2> container_;
    QelPtr<QelMeasurementEngine> measurement_;
};

TEST_F(OptionResultsTest, TheRohsTabsSampleTypeAndTestEndReachTheVerdict) {
    SelectMode(kModeRohs);
    // Minimum and maximum time of beam 1 in milliseconds: the time checks below expect the
    // threshold end to fall at or after 3 s and before 30 s.
    Current()->SetBeamTimes(1, 3000, 30000, 0);
    auto* page = Tab<CRoHSWEEEOption>(CTestCondition2::RoHS);
    ASSERT_NE(page, nullptr);
    Click(page, CRoHSWEEEOption::kPolymer);
    Click(page, CRoHSWEEEOption::kThreshold);
    // Starts at 0, so a value that was never read cannot pass for the expected 3. The stored
    // settings are asserted before the run so that a page that failed to write is told apart from
    // a run that ignored the setting.
    int end = 0;
    GetGroupSettingInt(Current().Get(), u"user1", u"TestEndSetting", end);
    ASSERT_EQ(end, 3) << "the page stored the threshold end";
    ASSERT_EQ(GetRoHSOptionSetting(Current().Get()), 1) << "the page stored the polymer";
    auto result = RunTest(u"PE clean");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->HasScreeningResult()) << "a polymer chosen: the verdict without a measured class";
    EXPECT_FALSE(result->HasMaterialClassification());
    EXPECT_EQ(result->GetClassificationStatus(), 0) << "a clean polymer passes";
    EXPECT_LT(result->GetTestTime(), 30.0f) << "decided before the maximum time";
    EXPECT_GE(result->GetTestTime(), 3.0f);
    const auto texts = AnalysisTexts();
    // Compares whole strings, unlike Has: with the sample type chosen by hand the verdict stands
    // alone, without the "class - verdict" form that the automatic choice gives further down.
    EXPECT_TRUE(std::count(texts.begin(), texts.end(), S(422)) >= 1) << "the sample's verdict line";
    auto stored = Stored(result.Get());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->HasScreeningResult());
    EXPECT_EQ(stored->GetClassificationStatus(), 0);
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("rohs-verdict"));

    // "Авто": the class is measured and shown with the verdict.
    page = Tab<CRoHSWEEEOption>(CTestCondition2::RoHS);
    ASSERT_NE(page, nullptr);
    Click(page, CRoHSWEEEOption::kAuto);
    Click(page, CRoHSWEEEOption::kMaxTime);
    auto classified = RunTest(u"PE RoHS");
    ASSERT_TRUE(classified);
    ASSERT_TRUE(classified->HasMaterialClassification());
    EXPECT_EQ(classified->GetMaterialClass(), 3);
    // Two beams of 30 s each: beam 1 by the maximum set above, beam 2 by the mode file.
    EXPECT_GE(classified->GetTestTime(), 60.0f) << "both beams for their whole time";
    // The sample may end in any of three statuses, so the expected text follows the one reported:
    // 0 takes string 422, 2 takes 423 and 3 takes 424. Status 2, for instance, expects string 418,
    // " - " and string 423.
    const int status = classified->GetClassificationStatus();
    ASSERT_TRUE(status == 0 || status == 2 || status == 3) << status;
    EXPECT_TRUE(Has(AnalysisTexts(), S(418) + u" - " + S(status == 0 ? 422 : status == 2 ? 423 : 424)));
}

// The module's cutoff rules, as the RoHS tab saves them, decide the measured class of the same
// sample (0.5 % Cl, 0.1 % Pb in polyethylene) and with it the limits of its verdict.
TEST_F(OptionResultsTest, TheModulesCutoffRulesDecideTheMeasuredClass) {
    SelectMode(kModeRohs);
    auto* page = Tab<CRoHSWEEEOption>(CTestCondition2::RoHS);
    ASSERT_NE(page, nullptr);
    Click(page, CRoHSWEEEOption::kAuto);
    Click(page, CRoHSWEEEOption::kMaxTime);
    // The rules are set on the module the page itself works with. The page stays valid through the
    // loop because RunTest does not rebuild the container.
    CCalculationModule* calc = page->CalculationModule();
    ASSERT_NE(calc, nullptr);
    // The sample is the same in each row and only the cutoff moves. Its 0.5 % Cl is over 0.3,
    // giving class 4, but under 1.0, leaving class 3; its 0.1 % Pb is over 0.05, giving class 2.
    const struct {
        const char* what;
        int rule;
        const char* element;
        double cutoff;
        int materialClass;
        int classText;
    } cases[] = {
        {"PVC from 0.3 % chlorine", CCalcRCRoHSWEEEClassification::kPVC, "Cl", 0.3, 4, 419},
        {"a chlorine cutoff above the content", CCalcRCRoHSWEEEClassification::kPVC, "Cl", 1.0, 3, 418},
        {"mixed from 0.05 % lead", CCalcRCRoHSWEEEClassification::kMixed, "Pb", 0.05, 2, 420},
    };
    for (const auto& c : cases) {
        // A new rule set for each row, so that the chlorine cutoff of one row does not carry over
        // into the next.
        CCalcRCRoHSWEEEClassification rules;
        rules.SetRule(c.rule, {{c.element, {c.cutoff, 0.0}}});
        calc->SetRoHSWEEEClassificationCutoff(rules);
        // Set and saved before the run, since the class is decided while the result is calculated.
        calc->SaveFile();
        auto result = RunTest(u"PE RoHS");
        ASSERT_TRUE(result) << c.what;
        ASSERT_TRUE(result->HasMaterialClassification()) << c.what;
        EXPECT_EQ(result->GetMaterialClass(), c.materialClass) << c.what;
        const int status = result->GetClassificationStatus();
        ASSERT_TRUE(status == 0 || status == 2 || status == 3) << c.what << ": " << status;
        // The mixed limits give cadmium no pass level: detected, it can never pass.
        if (c.materialClass == 2) {
            EXPECT_NE(status, 0) << c.what;
        }
        // The class text and the verdict have to be in one drawn string: class 4 with status 3
        // expects string 419, " - " and string 424.
        EXPECT_TRUE(Has(AnalysisTexts(), S(c.classText) + u" - " + S(status == 0 ? 422 : status == 2 ? 423 : 424))) << c.what;
        EXPECT_EQ(Stored(result.Get())->GetMaterialClass(), c.materialClass) << c.what;
    }
}

TEST_F(OptionResultsTest, TheLeadPaintTabsActionLevelGivesTheLayerItsClass) {
    SelectMode(kModeLeadPaint);
    auto* page = Tab<CLBPTestEndDlg>(CTestCondition2::LeadPaint);
    ASSERT_NE(page, nullptr);
    Click(page, CLBPTestEndDlg::kSetTime);
    Type(page, CLBPTestEndDlg::kActionLevel, "0.7");
    // Type only fills the edit; on this page the values are stored by the save button, so it has
    // to be clicked before the run.
    Click(page, CLBPTestEndDlg::kSaveButton);
    // An empty list means that the page took 0.7 without raising a message.
    ASSERT_TRUE(prompter_->Boxes().empty());
    auto result = RunTest(u"Paint Pb 1.0 on wood");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->HasLeadPaintResult());
    // The reading may lie between 0.9 and 1.1, which is above 0.7 and below 1.5 throughout, so the
    // spread cannot change either class expected in this case.
    EXPECT_NEAR(result->GetLeadPaintValue(), 1.0, 0.1);
    EXPECT_EQ(result->GetLeadPaintClass(), 1) << "1.0 mg/cm2 against 0.7";
    const auto texts = AnalysisTexts();
    EXPECT_TRUE(Has(texts, u"Положительный"));
    // Built from the measured value rather than from 1.0, so the text must agree with the result
    // whatever the reading was within its tolerance.
    EXPECT_TRUE(Has(texts, plat::Format(u"Pb %.2f mg/cm²", result->GetLeadPaintValue())));
    auto stored = Stored(result.Get());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->HasLeadPaintResult());
    EXPECT_EQ(stored->GetLeadPaintClass(), 1);
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("lead-paint-reading"));

    // The level raised to 1.5: the same layer is negative.
    page = Tab<CLBPTestEndDlg>(CTestCondition2::LeadPaint);
    ASSERT_NE(page, nullptr);
    // Only the level is typed again; the same sample and seed then give class 0, so the change of
    // class comes from the level.
    Type(page, CLBPTestEndDlg::kActionLevel, "1.5");
    Click(page, CLBPTestEndDlg::kSaveButton);
    auto below = RunTest(u"Paint Pb 1.0 on wood");
    ASSERT_TRUE(below);
    EXPECT_EQ(below->GetLeadPaintClass(), 0);
    EXPECT_TRUE(Has(AnalysisTexts(), u"Отрицательный"));
}

TEST_F(OptionResultsTest, ThePackagingTabsCoveredElementsAreSummedAgainstItsLevel) {
    SelectMode(kModeRohs);
    auto* page = Tab<CPackagingDirectiveSetting>(CTestCondition2::Packaging);
    ASSERT_NE(page, nullptr);
    for (const char* element : {"Pb", "Cd"}) {
        auto* list = Control<QListWidget>(page, CPackagingDirectiveSetting::kNotCovered);
        // An exact match, asserted to be the only one, so that the click below moves the intended
        // element.
        const auto found = list->findItems(QString::fromLatin1(element), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << element;
        list->setCurrentItem(found.front());
        Click(page, CPackagingDirectiveSetting::kCover);
    }
    // Pb was moved first, yet Cd stands first: the covered list is in alphabetical order, not in
    // the order of the moves.
    ASSERT_EQ(Items(page, CPackagingDirectiveSetting::kCovered), (QStringList{QStringLiteral("Cd"), QStringLiteral("Pb")}));
    Type(page, CPackagingDirectiveSetting::kActionLevel, "100");
    auto result = RunTest(u"PE RoHS");
    ASSERT_TRUE(result);
    // Slot 0 holds Pb and slot 2 holds Cd. A slot at -1 was not summed, which is what the two
    // elements left uncovered must show; a summed element with nothing found would be 0.
    int sums[4] = {-1, -1, -1, -1};
    result->GetSummedValues(&sums[0], &sums[1], &sums[2], &sums[3]);
    ASSERT_GE(sums[0], 0) << "Pb summed";
    ASSERT_GE(sums[2], 0) << "Cd summed";
    EXPECT_EQ(sums[1], -1);
    EXPECT_EQ(sums[3], -1);
    const int sum = sums[0] + sums[2];
    // The sum is built from the reported slots, and " > 100" is expected only above the level: 101
    // carries it, exactly 100 does not.
    const std::u16string line = S(670) + plat::FromUtf8(std::to_string(sum)) + u" ppm" + (sum > 100 ? u" > 100" : u"");
    EXPECT_TRUE(Has(AnalysisTexts(), line)) << plat::ToUtf8(line);
    // Starts at 0 and not -1, so that slots the loaded result never filled cannot match the -1 of
    // the uncovered elements.
    int stored[4] = {0, 0, 0, 0};
    auto loaded = Stored(result.Get());
    ASSERT_TRUE(loaded);
    loaded->GetSummedValues(&stored[0], &stored[1], &stored[2], &stored[3]);
    EXPECT_EQ(std::vector<int>(stored, stored + 4), std::vector<int>(sums, sums + 4));
}

TEST_F(OptionResultsTest, TheKaratShowsOnlyForAGoldBearingResult) {
    SelectMode(34);
    // Switched on once for both runs, so the sample alone decides whether the karat is drawn.
    system_->SetSystemValue(keys::SystemGoldKarat, 1);
    auto gold = RunTest(u"Gold 18K");
    ASSERT_TRUE(gold);
    EXPECT_TRUE(Has(AnalysisTexts(), u"Карат"));
    auto steel = RunTest(u"SS 316");
    ASSERT_TRUE(steel);
    // The steel run replaces the gold one on the same page, so this also shows that the earlier
    // karat line does not linger.
    EXPECT_FALSE(Has(AnalysisTexts(), u"Карат")) << "no karat of a steel";
}

}  // namespace
}  // namespace options

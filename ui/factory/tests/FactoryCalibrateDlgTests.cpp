// The factory calibration page over the simulated instrument: mode 5's pure procedure measured
// on both beams after a calibration check, its factors calculated on the worker and SS 316 read
// with them; the consistency-check question, deleting shots, an aborted and a failed
// calculation, and the page's layout while acquiring and calculating.
#include "FactoryCalibrateFixture.h"
#include <QCheckBox>

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;

class FactoryCalibrateTest : public FactoryCalibrateFixture {
protected:
    static void SetUpTestSuite() { UseModes(kFactoryCalibrateModes); }
};

TEST_F(FactoryCalibrateTest, PureStepsOnBothBeamsThenFactorsThatReadSS316WithinItsErrors) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(FindControl<QLineEdit>(page_, Page::kModeCaption)->text(), QStringLiteral("Сплавы"));
    EXPECT_TRUE(FindControl<QWidget>(page_, Page::kSetFactors)->isEnabled());
    ASSERT_GT(List(Page::kRemaining)->count(), 0);
    EXPECT_EQ(List(Page::kRemaining)->item(0)->text(), QStringLiteral("Ti (B1-Pure)"));
    EXPECT_EQ(Text(Page::kAcquireStatus), QStringLiteral("Testing 2 Beams (B1 B2)"));
    int pureSteps = 0;
    for (int i = 0; i < List(Page::kRemaining)->count(); ++i) pureSteps += List(Page::kRemaining)->item(i)->text().contains(u"-Pure");
    EXPECT_EQ(pureSteps, 22) << "eleven elements on two beams";
    if (!context_.system->IsStandardized()) {
        Click(Page::kMeasureAll);
        EXPECT_EQ(LastBox(), context_.String(578));
        EXPECT_FALSE(page_->IsAcquiring());
    }
    ASSERT_TRUE(Standardize());
    const std::size_t before = Boxes().size();
    MeasureAllPureSteps(true);
    EXPECT_EQ(List(Page::kDone)->count(), pureSteps);
    EXPECT_EQ(Boxes().size(), before) << plat::ToUtf8(LastBox());

    const fs::path method = SettingsFileOf(5);
    // With the factor-set standards unmeasured the calculation says so and sets no factors;
    // "Пропустить FS" calculates from the pure steps alone.
    Click(Page::kSetFactors);
    ASSERT_TRUE(WaitFor([this] { return !page_->IsCalculating(); }));
    EXPECT_EQ(LastBox(), u"No shot of the standard SS 316 on beam 1");
    {
        CCalculationModule refused;
        refused.SetSettingsFile(method);
        ASSERT_TRUE(refused.LoadMode(Mode(5).Get(), true, false, true));
        EXPECT_NE(refused.GetFactorSetStatus(0), CCalculationModule::kFactorSetCalculated);
    }
    const std::size_t refusal = Boxes().size();
    FindControl<QCheckBox>(page_, Page::kSkipFactorSet)->setChecked(true);
    Click(Page::kSetFactors);
    EXPECT_TRUE(page_->IsCalculating());
    EXPECT_EQ(Caption(Page::kSetFactors), QStringLiteral("Остан-ка Задать факторы"));
    pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("factory-calibrate-calculating"));
    ASSERT_TRUE(WaitFor([this] { return !page_->IsCalculating(); }));
    EXPECT_EQ(Caption(Page::kSetFactors), QStringLiteral("Задать факторы"));
    EXPECT_EQ(Boxes().size(), refusal) << plat::ToUtf8(LastBox());
    EXPECT_FALSE(page_->HasWorker());
    CCalculationModule stored;
    stored.SetSettingsFile(method);
    ASSERT_TRUE(stored.LoadMode(Mode(5).Get(), true, false, true));
    for (int beam : {0, 1}) EXPECT_EQ(stored.GetFactorSetStatus(beam), CCalculationModule::kFactorSetCalculated);

    // The active mode's test reads SS 316 with the new factors within its counting errors, with
    // no mode change in between.
    Simulate(u"Sample", u"SS 316");
    ExpectSS316(RunOneTest(u"SS 316").Get());

    // Measured once more, the factors are redone only when confirmed; an abort right away
    // restores the button without a box.
    prompter_->Answer(plat::gui::IDYES);
    Click(Page::kSetFactors);
    ASSERT_EQ(LastBox(), u"Please confirm that you wish to redo factors for this mode.");
    const std::size_t boxes = Boxes().size();
    if (page_->IsCalculating()) Click(Page::kSetFactors);
    EXPECT_FALSE(page_->IsCalculating());
    EXPECT_FALSE(page_->HasWorker());
    EXPECT_EQ(Caption(Page::kSetFactors), QStringLiteral("Задать факторы"));
    EXPECT_EQ(Boxes().size(), boxes) << plat::ToUtf8(LastBox());
}

TEST_F(FactoryCalibrateTest, YesToTheConsistencyQuestionSkipsTheCheckForOneAcquisitionOnly) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Standardize());
    // Brass under the window instead of the pure standard.
    Simulate(u"Sample", u"Brass C360");
    const int remaining = List(Page::kRemaining)->count();
    prompter_->Answer(plat::gui::IDOK);
    prompter_->Answer(plat::gui::IDYES);
    List(Page::kRemaining)->setCurrentRow(0);
    Click(Page::kMeasureOne);
    ASSERT_TRUE(WaitFor([this] { return !page_->IsAcquiring(); }));
    ASSERT_GE(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[Boxes().size() - 2], context_.String(581));
    EXPECT_EQ(LastBox(), context_.String(582));
    EXPECT_EQ(List(Page::kRemaining)->count(), remaining) << "no shot was kept";
    // The next acquisition runs without the check and keeps its shot ...
    Click(Page::kMeasureOne);
    ASSERT_TRUE(WaitFor([this] { return !page_->IsAcquiring(); }));
    EXPECT_EQ(List(Page::kRemaining)->count(), remaining - 1);
    // ... and the one after that is checked again.
    const std::size_t boxes = Boxes().size();
    prompter_->Answer(plat::gui::IDOK);
    prompter_->Answer(plat::gui::IDNO);
    List(Page::kRemaining)->setCurrentRow(0);
    Click(Page::kMeasureOne);
    ASSERT_TRUE(WaitFor([this] { return !page_->IsAcquiring(); }));
    EXPECT_EQ(Boxes().size(), boxes + 2);
    EXPECT_EQ(List(Page::kRemaining)->count(), remaining - 1);
}

TEST_F(FactoryCalibrateTest, RepeatsAreMeasuredInTurnAndDeletedShotsLeaveTheirCsvFirst) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Standardize());
    // A step of three repeats: each complete moves to the next repeat, then the step is done.
    CPureProcedure* pure = Module()->GetCalibrationProcedureLibrary()->GetCurrentPureProcedureForMode(5);
    ASSERT_NE(pure, nullptr);
    CCalibrationStep* step = pure->GetStepExcludingOnesWithAssociatedShot(0);
    ASSERT_NE(step, nullptr);
    step->m_shotCount = 3;
    const int done = List(Page::kDone)->count();
    // Slow enough that the first repeat is still running when its line is read.
    Simulate(u"TimeScale", u"0.05");
    List(Page::kRemaining)->setCurrentRow(0);
    Click(Page::kMeasureOne);
    EXPECT_EQ(Text(Page::kAcquireStatus), QStringLiteral(" Повтор теста 1/3 Луч 1 of 1"));
    ASSERT_TRUE(WaitFor([this] { return !page_->IsAcquiring(); }));
    Simulate(u"TimeScale", u"0");
    EXPECT_EQ(step->GetNumberOfCalibrationShots(), 3);
    EXPECT_EQ(FindControl<QProgressBar>(page_, Page::kAcquireProgress)->value(), 0) << "the step's details again";
    ASSERT_EQ(List(Page::kDone)->count(), done + 1);

    // Delete: every shot of the step goes, each after its CSV copy is written.
    const fs::path exports = fs::path(plat::ToUtf8(GetDataDirectory())) / "Export" / "CalShots";
    fs::remove_all(exports);
    const int shots = Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots();
    List(Page::kDone)->setCurrentRow(List(Page::kDone)->count() - 1);
    Click(Page::kDelete);
    EXPECT_EQ(Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots(), shots - 3);
    int csv = 0;
    for (const auto& entry : fs::directory_iterator(exports)) csv += entry.path().extension() == ".csv";
    EXPECT_EQ(csv, 3);
    EXPECT_EQ(List(Page::kDone)->count(), done);

    // Delete all asks twice; No keeps everything.
    prompter_->Answer(plat::gui::IDYES);
    prompter_->Answer(plat::gui::IDNO);
    Click(Page::kDeleteAll);
    EXPECT_EQ(List(Page::kDone)->count(), done);
    prompter_->Answer(plat::gui::IDYES);
    prompter_->Answer(plat::gui::IDYES);
    Click(Page::kDeleteAll);
    EXPECT_EQ(List(Page::kDone)->count(), 0);

    // Without pure shots the calculation fails, and says why.
    Click(Page::kSetFactors);
    ASSERT_TRUE(WaitFor([this] { return !page_->IsCalculating(); }));
    EXPECT_EQ(Text(Page::kCalcStatus), QStringLiteral(" Ошибка"));
    EXPECT_NE(LastBox().find(u"No shot of the pure step"), std::u16string::npos) << plat::ToUtf8(LastBox());
    pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("factory-calibrate-failed"));
}

TEST_F(FactoryCalibrateTest, DestroyingThePageDuringACalculationAbortsAndJoinsTheWorker) {
    ASSERT_NE(Open(), nullptr);
    auto page = std::make_unique<Page>(context_);
    page->EnterPage();
    FindControl<QAbstractButton>(page.get(), Page::kSetFactors)->click();
    // Whether or not it got going, the page goes without waiting for the poll and leaves no
    // worker behind.
    page.reset();
    Pump();
    SUCCEED();
}

}  // namespace

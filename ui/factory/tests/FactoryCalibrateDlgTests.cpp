// The factory calibration page over the simulated instrument: mode 5's pure procedure measured
// on both beams after a calibration check, its factors calculated on the worker and SS 316 read
// with them; the consistency-check question, deleting shots, an aborted and a failed
// calculation, and the page's layout while acquiring and calculating.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/FactorSetProcedure.h"
#include "calc/PureProcedure.h"
#include "factory/FactoryCalibrateDlg.h"
#include "factory/FactoryCalibrationSetupDlg.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelSystemControl.h"
#include "common/Folders.h"
#include "pages/FactoryAccess.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <map>

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;
using Page = CFactoryCalibrateDlg;

// Mode 5 with two beams and a factor-set procedure (value 39); mode 20 stays current elsewhere.
constexpr const char* kModes = R"(
[Modes]
Current=20

[Mode 20]
Title=Металлы
Active=1
ModeValue 7=1
Beam 1=40|10|10|1|Cu

[Method 20 1]
Name=Металлы стандарт

[Mode 5]
Title=Сплавы
Active=1
ModeValue 7=2
ModeValue 37=1
ModeValue 39=1
Beam 1=40|10|10|1|Cu
Beam 2=15|30|10|1|Al

[Method 5 1]
Name=Сплавы стандарт
)";

QelPtr<QelMeasurementEngine> Measurement() {
    QelObject* object = nullptr;
    QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &object);
    return QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
}

// Waits for the measuring engine and the page's handling of its events.
bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    auto engine = Measurement();
    while (!done() && timer.elapsed() < ms) {
        if (QelEventHub* hub = GetEventHub(true)) hub->Flush(2000);
        if (engine) engine->WaitIdle(2000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

class FactoryCalibrateTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }
    // The simulated system of each test runs before the dialog opens, as the host starts it.
    void BeforeMainDialog(const fs::path&) override {
        GetSystem(true)->SetInstrumentParameter(9, 8.0f);
        control_ = GetSystemControlWrapper(true);
        ASSERT_TRUE(control_ && plat::Succeeded(control_->StartSystem(kSwitchSim)));
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(Page::kPageIndex, nullptr);
        FactoryPageFixture::TearDownTestSuite();
    }
    void SetUp() override {
        FactoryPageFixture::SetUp();
        for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"11"}, std::pair{u"Sample", u""}})
            Simulate(key, value);
        QelPtr<QelMode> mode = Mode(5);
        ASSERT_TRUE(mode);
        ASSERT_TRUE(plat::Succeeded(context_.system->SetCalibrationProcedureName(5, mode->GetKey(), u"5-Pure", 2)));
        ASSERT_TRUE(plat::Succeeded(context_.system->SetCalibrationProcedureName(5, mode->GetKey(), u"5-Factors", 3)));
        SetFactoryCalibrationMode(5);
        g_LoginLevel = kLevelFactory;
        // Each test starts without shots.
        CCalibrationShotLibrary* shots = Module()->GetCalibrationShotLibrary();
        while (shots->GetNumberOfCalibrationShots() > 0) shots->RemoveCalibrationShot(shots->GetSharedShot(0).get());
        ASSERT_TRUE(shots->Save());
        fs::remove(SettingsFileOf(5));
    }
    void TearDown() override {
        if (page_ && page_->IsAcquiring()) Click(Page::kMeasureOne);
        page_ = nullptr;
        FactoryPageFixture::TearDown();
        if (control_) control_->ShutdownSystem();
        control_ = nullptr;
    }
    void Simulate(const char16_t* key, const char16_t* value) {
        context_.system->SetSetting(u"Simulation", u"User1", key, value, true);
    }
    Page* Open() {
        Show(Page::kPageIndex);
        page_ = dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
        return page_;
    }
    void Click(int id) {
        FindControl<QAbstractButton>(page_, id)->click();
        Pump();
    }
    QListWidget* List(int id) const { return FindControl<QListWidget>(page_, id); }
    QString Text(int id) const { return FindControl<QLabel>(page_, id)->text(); }
    QString Caption(int id) const { return FindControl<QAbstractButton>(page_, id)->text(); }
    CCalibrationModule* Module() const { return static_cast<CCalibrationModule*>(Engine()->GetCalibrationModule()); }
    bool Standardize() {
        QelSystem* system = context_.system;
        return system->IsStandardized() || (PostUserMessage(kTestCommandCalCheck, u"cal") && WaitFor([system] { return system->IsStandardized(); }));
    }
    // Every pure step measured, the first remaining one on all beams at a time.
    void MeasureAllPureSteps(bool screenshot) {
        int guard = 0;
        while (List(Page::kRemaining)->count() > 0 && List(Page::kRemaining)->item(0)->text().contains(u"-Pure") &&
               guard++ < 40) {
            List(Page::kRemaining)->setCurrentRow(0);
            // The first queue slow enough to be seen at both sizes while it runs.
            const bool look = screenshot && guard == 1;
            if (look) Simulate(u"TimeScale", u"0.3");
            Click(Page::kMeasureAll);
            ASSERT_TRUE(page_->IsAcquiring()) << Boxes().size();
            if (look) {
                EXPECT_EQ(Caption(Page::kMeasureOne), QStringLiteral("Остановить тест"));
                pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("factory-calibrate-acquiring"));
                Simulate(u"TimeScale", u"0");
            }
            ASSERT_TRUE(WaitFor([this] { return !page_->IsAcquiring(); }));
        }
    }
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }
    std::u16string LastBox() const {
        const auto boxes = prompter_->Boxes();
        return boxes.empty() ? std::u16string() : boxes.back().text;
    }

    Page* page_ = nullptr;
    static inline QelSystemControl* control_ = nullptr;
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
    Click(Page::kSetFactors);
    EXPECT_TRUE(page_->IsCalculating());
    EXPECT_EQ(Caption(Page::kSetFactors), QStringLiteral("Остан-ка Задать факторы"));
    pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("factory-calibrate-calculating"));
    ASSERT_TRUE(WaitFor([this] { return !page_->IsCalculating(); }));
    EXPECT_EQ(Caption(Page::kSetFactors), QStringLiteral("Задать факторы"));
    EXPECT_EQ(Boxes().size(), before) << plat::ToUtf8(LastBox());
    EXPECT_FALSE(page_->HasWorker());
    CCalculationModule stored;
    stored.SetSettingsFile(method);
    ASSERT_TRUE(stored.LoadMode(Mode(5).Get(), true, false, true));
    for (int beam : {0, 1}) EXPECT_EQ(stored.GetFactorSetStatus(beam), CCalculationModule::kFactorSetCalculated);

    // The active mode's test reads SS 316 with the new factors within its counting errors.
    Simulate(u"Sample", u"SS 316");
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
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

// The factory calibration page over the simulated instrument: mode 5 (two beams, a factor-set
// procedure) to calibrate while mode 20 is current, the measuring system started, each case
// without shots or method file.
#pragma once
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
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <functional>
#include <map>



// Mode 5 with two beams, a factor-set procedure (value 39) and two methods, the second active;
// mode 20 stays current elsewhere.
inline constexpr const char* kFactoryCalibrateModes = R"(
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
Active=2
ModeValue 7=2
ModeValue 37=1
ModeValue 39=1
Beam 1=40|10|10|1|Cu
Beam 2=15|30|10|1|Al

[Method 5 1]
Name=Сплавы стандарт

[Method 5 2]
Name=Сплавы заводской
)";

inline QelPtr<QelMeasurementEngine> Measurement() {
    QelObject* object = nullptr;
    QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &object);
    return QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
}

// Waits for the measuring engine and the page's handling of its events.
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, int ms = 60000) {
    auto engine = Measurement();
    return uitest::WaitUntil(
        [&] {
            if (done()) return true;
            if (QelEventHub* hub = GetEventHub(true)) hub->Flush(2000);
            if (engine) engine->WaitIdle(2000);
            return false;
        },
        "the measuring engine's run and the page's handling of its events", ms);
}

class FactoryCalibrateFixture : public FactoryPageFixture {
protected:
    using Page = CFactoryCalibrateDlg;
    // The simulated system of each test runs before the dialog opens, as the host starts it.
    void BeforeMainDialog(const std::filesystem::path&) override {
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
        std::filesystem::remove(SettingsFileOf(5));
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
        plat::gui::FindControl<QAbstractButton>(page_, id)->click();
        Pump();
    }
    QListWidget* List(int id) const { return plat::gui::FindControl<QListWidget>(page_, id); }
    QString Text(int id) const { return plat::gui::FindControl<QLabel>(page_, id)->text(); }
    QString Caption(int id) const { return plat::gui::FindControl<QAbstractButton>(page_, id)->text(); }
    CCalibrationModule* Module() const { return static_cast<CCalibrationModule*>(Engine()->GetCalibrationModule()); }
    // Standardized, and the check's run ended and its events handled: the check passes before it
    // stores its result and frees the engine, and a step started meanwhile is refused.
    ::testing::AssertionResult Standardize() {
        QelSystem* system = context_.system;
        if (!system->IsStandardized()) {
            if (!PostUserMessage(kTestCommandCalCheck, u"cal")) return ::testing::AssertionFailure() << "no check was started";
            const ::testing::AssertionResult passed = WaitFor([system] { return system->IsStandardized(); });
            if (!passed) return passed;
        }
        auto engine = Measurement();
        const ::testing::AssertionResult idle = WaitFor([&engine] { return engine && !engine->IsRunning(); });
        if (QelEventHub* hub = GetEventHub(true)) hub->Flush(10000);
        Pump();
        return idle;
    }
    // Every pure step measured, the first remaining one on all beams at a time.
    void MeasureAllPureSteps(bool screenshot) {
        int guard = 0;
        while (List(Page::kRemaining)->count() > 0 && List(Page::kRemaining)->item(0)->text().contains(u"-Pure") &&
               guard++ < 40) {
            List(Page::kRemaining)->setCurrentRow(0);
            const int remaining = List(Page::kRemaining)->count();
            // The first queue slow enough to be seen at both sizes while it runs.
            const bool look = screenshot && guard == 1;
            if (look) Simulate(u"TimeScale", u"0.3");
            Click(Page::kMeasureAll);
            // Started: still measuring, or (a run with no exposure time) already past its first step.
            ASSERT_TRUE(page_->IsAcquiring() || List(Page::kRemaining)->count() < remaining)
                << Boxes().size() << " " << plat::ToUtf8(LastBox());
            if (look) {
                ASSERT_TRUE(page_->IsAcquiring());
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

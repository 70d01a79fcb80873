// The calibration page over the simulated instrument: standards acquired as a user taps them,
// the runs waited for, the model of the empirical module's library.
#pragma once
#include "EmpiricalCalibrationFixture.h"
#include "calc/CalibrationModule.h"
#include "calibration/CalStdSelectionDlg.h"
#include "calibration/EmpiricalCalibration.h"
#include "framework/FactoryClient.h"
#include "framework/QelFactory.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelSystemControl.h"
#include "platform/gui/Controls.h"
#include "testing/Wait.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <mutex>

namespace calrun {

using namespace calfixture;
using plat::gui::FindControl;
using Page = CEmpiricalCalibration;


inline QelPtr<QelMeasurementEngine> Measurement() {
    QelObject* object = nullptr;
    QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &object);
    return QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
}

// Waits for the run and the page's handling of its events.
inline ::testing::AssertionResult WaitForRun(const std::function<bool()>& done) {
    QelEventHub* hub = GetEventHub(true);
    auto engine = Measurement();
    if (!engine) return ::testing::AssertionFailure() << "no measuring engine";
    // The command reaches the engine through the hub first.
    if (hub->Flush(10000) != plat::S_OK || engine->WaitIdle(60000) != plat::S_OK || hub->Flush(10000) != plat::S_OK)
        return ::testing::AssertionFailure() << "the run did not end";
    return uitest::WaitUntil(done, "the page's handling of the run's events");
}

inline bool Post(int code, const char16_t* text) {
    QelObject* object = nullptr;
    QelCreateObjectClient(kUserMessageId, &object);
    auto* message = static_cast<QelUserMessage*>(object);
    if (!message) return false;
    message->SetCode(code);
    message->SetText(text);
    GetEventHub(true)->Post(message, 1, 0);
    message->Release();
    return true;
}

// A test of the current mode started as the run button does: its result (null when none came).
inline QelPtr<QelAnalysisResult> RunTest(const char16_t* sample = u"Lib\\D") {
    struct Results {
        std::mutex mutex;
        std::vector<QelPtr<QelAnalysisResult>> results;
        static void On(void* owner, QelObject* event) {
            auto* self = static_cast<Results*>(owner);
            event->AddRef();
            std::lock_guard lock(self->mutex);
            self->results.push_back(QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(event)));
        }
    } results;
    QelEventHub* hub = GetEventHub(true);
    hub->Subscribe(kAnalysisResultEventId, &results, &Results::On, 1);
    const bool posted = Post(kTestCommandStart, sample);
    const bool ran = posted && WaitForRun([] { return true; });
    hub->UnsubscribeAll(&results);
    std::lock_guard lock(results.mutex);
    return ran && results.results.size() == 1 ? results.results[0] : QelPtr<QelAnalysisResult>();
}

class CalibrationPageTest : public CalibrationPagesTest {
protected:
    static void SetUpTestSuite() {
        CalibrationPagesTest::SetUpTestSuite();
        CSetupInst::SetPageCreator(Page::kPageIndex, CreateSetupPage<Page>);
        CSetupInst::SetPageCreator(CCalStdSelectionDlg::kPageIndex, CreateSetupPage<CCalStdSelectionDlg>);
    }
    // The simulated system of each test is started before any main dialog, as the host starts it.
    void StartSystem() override {
        // A passed calibration check lasts this many hours.
        GetSystem(true)->SetInstrumentParameter(9, 8.0f);
        control_ = GetSystemControlWrapper(true);
        ASSERT_TRUE(control_ && plat::Succeeded(control_->StartSystem(kSwitchSim)));
    }
    void TearDown() override {
        CalibrationPagesTest::TearDown();
        if (control_) control_->ShutdownSystem();
        control_ = nullptr;
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(Page::kPageIndex, nullptr);
        CSetupInst::SetPageCreator(CCalStdSelectionDlg::kPageIndex, nullptr);
        CalibrationPagesTest::TearDownTestSuite();
    }
    void SetUp() override {
        CalibrationPagesTest::SetUp();
        ASSERT_TRUE(engineModule_);
        Simulate(u"TimeScale", u"0.02");
        Simulate(u"Seed", u"17");
        Simulate(u"Sample", u"");
    }
    void Simulate(const char16_t* key, const char16_t* value) {
        context_.system->SetSetting(u"Simulation", u"User1", key, value, true);
    }
    CCalibrationModule* Module() const {
        return static_cast<CCalibrationModule*>(context_.Engine()->GetEmpiricalCalibrationModule());
    }
    // The model M of the empirical module's library: curve Cu on standards of Cu in a light
    // matrix (their files in "CalStdlib\Lib"), and a fourth standard the model does not hold.
    void SaveModelToLibrary() {
        const std::pair<const char*, float> standards[] = {{"A", 0.1f}, {"B", 0.3f}, {"C", 0.6f}, {"D", 0.4f}};
        for (auto [name, percent] : standards) WriteStandardFile(name, {{29, percent, 0.001f}, {6, 100.0f - percent, 0.0f}});
        CCalibrationProcedureLibrary* library = Module()->GetCalibrationProcedureLibrary();
        while (library->GetNumberOfFactorSetProcedures() > 0) library->RemoveFactorSetProcedure(0);
        auto model = std::make_unique<CFactorSetProcedure>(u"M");
        model->SetUnit(u"%");
        CFactorSetCurve* cu = model->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Cu"));
        for (int i = 0; i < 3; ++i) {
            auto step = std::make_unique<CFactorSetStep>(u"Lib\\" + plat::FromUtf8(standards[i].first));
            step->AddAssay(CAssay(u"Cu", standards[i].second, 0.001));
            cu->AddAssociatedFactorStep(model->AddFactorSetStep(std::move(step)));
        }
        library->AddFactorSetProcedure(std::move(model));
        ASSERT_TRUE(library->Save());
    }
    Page* OpenCalibrationPage() {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        auto* page = dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
        if (!page) return nullptr;
        page->SetCurrentModelName(u"M");
        Settings()->ShowPage(Page::kPageIndex, true);
        QCoreApplication::processEvents();
        return page;
    }
    bool Standardize() {
        // The main dialog takes the check's result on the window thread.
        QelSystem* system = context_.system;
        return Post(kTestCommandCalCheck, u"cal") && WaitForRun([system] { return system->IsStandardized(); });
    }

    static inline QelSystemControl* control_ = nullptr;
};

} // namespace calrun

// The display settings at work: set on page 21 of the running main dialog (Ni hidden, Fe first in
// a custom order, the large font), then a simulated alloy test whose results table leaves Ni out,
// lists Fe first and draws its rows 24 pixels high.
#include "DisplayPagesFixture.h"
#include "display/ResultsView.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "platform/gui/RecordingDc.h"
#include "shell/Analysis.h"
#include "shell/QuelvaK73UI.h"
#include <QComboBox>
#include <QRadioButton>
#include <cstdlib>
#include <mutex>

namespace options {
namespace {

std::mutex g_eventsLock;
std::vector<QelObject*> g_events;

void Keep(void*, QelObject* event) {
    std::lock_guard lock(g_eventsLock);
    event->AddRef();
    g_events.push_back(event);
}

class DisplaySettingsEndToEndTest : public DisplayPageTest {
protected:
    void TearDown() override {
        if (measurement_) measurement_->Stop();
        measurement_.Reset();
        DisplayPageTest::TearDown();
    }
    // The stand-in's simulated test, run at once; every event it posted, in order.
    std::vector<QelObject*> RunTest() {
        system_->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);
        QelObject* object = nullptr;
        EXPECT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelMeasurementEngineId, &object)));
        measurement_ = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object));
        EXPECT_EQ(measurement_->Start(), plat::S_OK);
        QelEventHub* hub = GetEventHub(true);
        for (const char16_t* id : {kSystemStatusEventId, kAnalysisResultEventId, kSpectrumEventId})
            hub->Subscribe(id, &g_events, Keep, 1);
        auto* ui = new CQuelvaK73UI;
        ui->PostTestCommand(CQuelvaK73UI::kTestStart, 1);
        ui->Delete();
        EXPECT_EQ(hub->Flush(10000), plat::S_OK);
        EXPECT_EQ(measurement_->WaitIdle(60000), plat::S_OK);
        EXPECT_EQ(hub->Flush(10000), plat::S_OK);
        hub->UnsubscribeAll(&g_events);
        std::lock_guard lock(g_eventsLock);
        std::vector<QelObject*> events;
        std::swap(events, g_events);
        return events;
    }
    void Deliver(const std::vector<QelObject*>& events) {
        for (QelObject* event : events) {
            const std::u16string_view id = event->GetID();
            if (id == kSystemStatusEventId) Dialog().OnSystemStatus(event);
            else if (id == kAnalysisResultEventId) Dialog().OnResultArrived(event);
            else Dialog().OnSpectrumData(event);
            QCoreApplication::processEvents();
        }
    }

    QelPtr<QelMeasurementEngine> measurement_;
};

bool IsElementSymbol(const std::u16string& text) {
    return ElementNumberFromSymbol(text, true, false) > 0 && (text.size() == 1 || text.size() == 2) &&
           !(text[0] >= u'0' && text[0] <= u'9');
}

TEST_F(DisplaySettingsEndToEndTest, HiddenNiFeFirstAndTheLargeFontReachTheResultsTable) {
    SelectMode(kModeAlloy);
    auto* page = OpenInSettings<CCustomDisplayDlg>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Items(page, CCustomDisplayDlg::kShownList).contains(QStringLiteral("Ni")));
    Select(page, CCustomDisplayDlg::kShownList, {QStringLiteral("Ni")});
    Click(page, CCustomDisplayDlg::kToHidden);
    Click(page, CCustomDisplayDlg::kCustomOrder);
    Select(page, CCustomDisplayDlg::kShownList, {QStringLiteral("Fe")});
    const int steps = static_cast<int>(Items(page, CCustomDisplayDlg::kShownList).indexOf(QStringLiteral("Fe")));
    for (int i = 0; i < steps; ++i) Click(page, CCustomDisplayDlg::kUp);
    ASSERT_EQ(Items(page, CCustomDisplayDlg::kShownList).front(), QStringLiteral("Fe"));
    auto* size = Control<QComboBox>(page, CCustomDisplayDlg::kFontSize);
    size->setCurrentIndex(size->findText(QStringLiteral("Больш.")));
    Click(page, CSetupPage::kSaveButton);

    std::vector<QelObject*> events = RunTest();
    Dialog().ShowPage(CMainDlg::kAnalysisPage);
    Deliver(events);
    bool gotResult = false;
    for (QelObject* event : events) gotResult = gotResult || std::u16string_view(event->GetID()) == kAnalysisResultEventId;
    ASSERT_TRUE(gotResult);
    auto* analysis = dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage));
    ASSERT_NE(analysis, nullptr);
    CResultsView* results = analysis->ResultsView();
    plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, results->width(), results->height()});
    results->PaintTo(dc, plat::gui::Rect{0, 0, results->width(), results->height()});
    std::vector<std::u16string> rows;
    std::vector<int> heights;
    for (const auto& op : dc.OpsOf(plat::gui::RecordingDc::Kind::Text))
        if (IsElementSymbol(op.text)) {
            rows.push_back(op.text);
            heights.push_back(std::abs(op.font.height));
        }
    ASSERT_GE(rows.size(), 2u) << "the alloy result has element rows";
    EXPECT_EQ(rows.front(), u"Fe");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), u"Ni"), 0);
    EXPECT_EQ(heights.front(), 24);
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("display-settings-results-table"));
    for (QelObject* event : events) event->Release();
}

} // namespace
} // namespace options

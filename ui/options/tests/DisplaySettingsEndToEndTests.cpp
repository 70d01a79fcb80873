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
#include "testing/TestRun.h"
#include <QComboBox>
#include <QRadioButton>
#include <cstdlib>

namespace options {
namespace {

// Carries display settings through the running program to the results table. One test hides an
// element, moves another to the top and picks a font size on the settings page, then saves. The
// events of a simulated run are collected first and handed to the main dialog afterwards, with the
// analysis page already shown. The results view then paints into a recording device context, and
// the checks read the recorded texts and font heights, not the table's own data.
class DisplaySettingsEndToEndTest : public DisplayPageTest {
protected:
    // The engine is stopped and released before the base fixture tears down. The pointer is null
    // in a test that failed before RunTest(), hence the check.
    void TearDown() override {
        if (measurement_) measurement_->Stop();
        measurement_.Reset();
        DisplayPageTest::TearDown();
    }
    // The stand-in's simulated test, run at once; every event it posted, in order.
    uitest::Events RunTest() {
        measurement_ = uitest::StartEngine();
        return uitest::RunTest(measurement_.Get());
    }
    void Deliver(const uitest::Events& events) { uitest::Deliver(Dialog(), events); }

    QelPtr<QelMeasurementEngine> measurement_;
};

// The first character is read only once the length is known to be 1 or 2. A cell such as "26" is
// turned down by its leading digit, whatever the lookup makes of it.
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
    // Taken once before the clicks, because each click moves Fe up a row: at index 3 it needs
    // three clicks, at index 0 none.
    const int steps = static_cast<int>(Items(page, CCustomDisplayDlg::kShownList).indexOf(QStringLiteral("Fe")));
    for (int i = 0; i < steps; ++i) Click(page, CCustomDisplayDlg::kUp);
    ASSERT_EQ(Items(page, CCustomDisplayDlg::kShownList).front(), QStringLiteral("Fe"));
    auto* size = Control<QComboBox>(page, CCustomDisplayDlg::kFontSize);
    size->setCurrentIndex(size->findText(QStringLiteral("Больш.")));
    Click(page, CSetupPage::kSaveButton);

    const uitest::Events events = RunTest();
    Dialog().ShowPage(CMainDlg::kAnalysisPage);
    Deliver(events);
    bool gotResult = false;
    for (const auto& event : events) gotResult = gotResult || std::u16string_view(event->GetID()) == kAnalysisResultEventId;
    // Without a result event the table would have nothing to show, and the checks below would fail
    // for the wrong reason.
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
            // A font height may be negative in the GDI manner, where the sign only says how the
            // size is measured, so the magnitude is compared.
            heights.push_back(std::abs(op.font.height));
        }
    // This has to stop the test: front() on an empty vector is undefined, and the count of Ni
    // would be zero in an empty table too.
    ASSERT_GE(rows.size(), 2u) << "the alloy result has element rows";
    EXPECT_EQ(rows.front(), u"Fe");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), u"Ni"), 0);
    EXPECT_EQ(heights.front(), 24);
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("display-settings-results-table"));
}

} // namespace
} // namespace options

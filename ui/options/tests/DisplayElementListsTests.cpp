// The element lists of the display settings page over the shipped modes, checked against what a
// simulated test reports: every element a result shows is listed once, by the name the result
// gives it; one hidden there stays hidden through a restart and leaves the results table, and
// "Сброс" brings it back.
#include "DisplayPagesFixture.h"
#include "../../results/tests/SimulatedRun.h"
#include "display/ResultsView.h"
#include "interfaces/QelElementList.h"
#include "platform/gui/RecordingDc.h"
#include "shell/Analysis.h"

namespace options {
namespace {

class DisplayElementListsTest : public DisplayPageTest {
protected:
    std::string Modes() const override { return {}; }
    void TearDown() override {
        if (engine_) engine_->Stop();
        engine_.Reset();
        DisplayPageTest::TearDown();
    }
    // A simulated test through the main dialog; the element symbols its result reports.
    QStringList RunTest() {
        if (!engine_) engine_ = simulatedrun::StartEngine();
        QelAnalysisResult* result = nullptr;
        Dialog().ShowPage(CMainDlg::kAnalysisPage);
        const auto events = simulatedrun::Run(Dialog(), engine_.Get(), result);
        QStringList symbols;
        EXPECT_NE(result, nullptr);
        if (!result) return symbols;
        QelPtr<QelElementList> list;
        EXPECT_TRUE(SUCCEEDED(result->GetElementList(list.Out())) && list);
        for (int i = 0; list && i < list->GetRowCount(); ++i) {
            const char16_t* symbol = list->GetRows()[i].symbol;
            symbols << QString::fromUtf16(symbol, symbol[1] ? 2 : 1).trimmed();
        }
        return symbols;
    }
    // The element rows the analysis page's results table draws, in order.
    QStringList TableRows() {
        auto* analysis = dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage));
        EXPECT_NE(analysis, nullptr);
        QStringList rows;
        if (!analysis) return rows;
        CResultsView* results = analysis->ResultsView();
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, results->width(), 4000});
        results->PaintTo(dc, plat::gui::Rect{0, 0, results->width(), 4000});
        for (const auto& op : dc.OpsOf(plat::gui::RecordingDc::Kind::Text))
            if (ElementNumberFromSymbol(op.text, false, false) > 0 && op.text.size() <= 2 && !(op.text[0] >= u'0' && op.text[0] <= u'9'))
                rows << QString::fromStdU16String(op.text);
        return rows;
    }
    QStringList Listed(QWidget* page) { return Items(page, CCustomDisplayDlg::kShownList) + Items(page, CCustomDisplayDlg::kHiddenList); }

    QelPtr<QelMeasurementEngine> engine_;
};

} // namespace

TEST_F(DisplayElementListsTest, EveryElementAResultReportsIsListedOnceByTheNameTheResultGivesIt) {
    for (int modeId : {kModeAlloy, kModeMining, kModeSoil, kModeRohs}) {
        SCOPED_TRACE(modeId);
        SelectMode(modeId);
        const QStringList reported = RunTest();
        ASSERT_FALSE(reported.isEmpty());
        auto* page = OpenInSettings<CCustomDisplayDlg>();
        ASSERT_NE(page, nullptr);
        const QStringList listed = Listed(page);
        for (const QString& symbol : reported) EXPECT_EQ(listed.count(symbol), 1) << symbol.toStdString();
        EXPECT_FALSE(listed.contains(QStringLiteral("LE")) && reported.contains(QStringLiteral("Al")))
            << "aluminium the method measures is not the light-element group";
    }
}

TEST_F(DisplayElementListsTest, AHiddenElementStaysHiddenThroughARestartAndResetShowsItAgain) {
    SelectMode(kModeAlloy);
    ASSERT_TRUE(RunTest().contains(QStringLiteral("Si")));
    ASSERT_TRUE(TableRows().contains(QStringLiteral("Si")));
    auto* page = OpenInSettings<CCustomDisplayDlg>();
    ASSERT_TRUE(Items(page, CCustomDisplayDlg::kShownList).contains(QStringLiteral("Si")));
    for (const char* symbol : {"Si", "P"}) {
        Select(page, CCustomDisplayDlg::kShownList, {QString::fromUtf8(symbol)});
        Click(page, CCustomDisplayDlg::kToHidden);
    }
    Click(page, CSetupPage::kSaveButton);

    // A fresh main dialog over the same folders, as after a restart.
    dialog_.reset();
    page = OpenInSettings<CCustomDisplayDlg>();
    const QStringList hidden{QStringLiteral("P"), QStringLiteral("Si")};
    EXPECT_EQ(Items(page, CCustomDisplayDlg::kHiddenList), hidden);
    for (const QString& symbol : hidden) EXPECT_FALSE(Items(page, CCustomDisplayDlg::kShownList).contains(symbol));
    ASSERT_TRUE(RunTest().contains(QStringLiteral("Si"))) << "the engine still reports it";
    const QStringList rows = TableRows();
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& symbol : hidden) EXPECT_FALSE(rows.contains(symbol)) << symbol.toStdString();

    // "Сброс" in the alloy mode shows every element again, the hidden ones too.
    page = OpenInSettings<CCustomDisplayDlg>();
    Click(page, CCustomDisplayDlg::kReset);
    EXPECT_TRUE(Items(page, CCustomDisplayDlg::kHiddenList).isEmpty());
    for (const QString& symbol : hidden) EXPECT_TRUE(Items(page, CCustomDisplayDlg::kShownList).contains(symbol));
    Click(page, CSetupPage::kSaveButton);
    RunTest();
    for (const QString& symbol : hidden) EXPECT_TRUE(TableRows().contains(symbol)) << symbol.toStdString();
    ExpectFitsInSettings<CCustomDisplayDlg>(QStringLiteral("display-settings-shipped-alloy"), [](CCustomDisplayDlg&) {});
}

} // namespace options

// The trend from end to end in the real main dialog over the stand-in: simulated tests stored, a
// filter made on page 44 and a template on page 43 as a user makes them, then "Тенденция" on the
// data page plots a series per element of the template.
#include "FilterPageFixture.h"
#include "display/TrendingView.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMeasurementEngine.h"
#include "pages/DataPage.h"
#include "pages/TextPrompt.h"
#include "results/Results.h"
#include "results/StoredResultPages.h"
#include "results/TrendingFilterSetupView.h"
#include "results/TrendingSetupView.h"
#include "shell/GenericTextDlg.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/ModeBitmapTable.h"
#include "shell/QuelvaK73UI.h"
#include "shell/SetupInst.h"
#include "testing/TestRun.h"
#include <QListWidget>
#include <deque>

using namespace filterpages;
using plat::gui::FindControl;

namespace {

// One simulated test from the analysis page's start command, its events handed to the dialog.
QelPtr<QelAnalysisResult> RunSimulatedTest(CMainDlg& dialog, QelMeasurementEngine* engine) {
    // The events of the whole run are collected first, then handed to the dialog, and the result
    // is taken from the same list. The result can be null, so the caller checks it before use.
    const uitest::Events events = uitest::RunTest(engine);
    uitest::Deliver(dialog, events);
    return uitest::ResultOf(events);
}

} // namespace

// Adds nothing to FilterPageTest; it gives this test a suite name of its own and the base's
// context_ and helpers.
class TrendEndToEndTest : public FilterPageTest {};

TEST_F(TrendEndToEndTest, AFilterAndATemplateMadeOnTheirPagesGiveTheDataPageATrendOfEachElement) {
    QelSystem* system = standin::System();
    // Old results are removed because the chart is later expected to hold exactly three points per
    // element.
    ASSERT_TRUE(standin::Sql(u"DELETE FROM ElementResults; DELETE FROM AnalysisResults;"));
    // Fe, Cr and Ni are later picked from the excluded list by name, so they have to be among the
    // detectable elements set here.
    ASSERT_EQ(system->SetSetting(u"General", u"User1", u"DetectableElements", u"Fe,Cr,Ni,Mo,Cu,Mn", true), plat::S_OK);
    auto engine = uitest::StartEngine();
    ASSERT_TRUE(engine);
    // Makes the dialog's data page a CResults, which the cast further down relies on.
    SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
        return CResults::MakePage(context, parent, &ModeBitmapTable);
    });
    RegisterStoredResultPages(&CSetupInst::SetPageCreator);
    InstallGenericTextPrompter();
    // The order matters: the first prompt is for the filter on page 44, the second for the
    // template on page 43. The template page later finds the filter by the first name.
    std::deque<QString> names = {QStringLiteral("Симуляция"), QStringLiteral("Сплав")};
    // The runner holds a reference to the local deque, so it must be cleared before the test
    // returns. A further prompt in this test would need a further name in the queue.
    CGenericTextDlg::SetRunner([&](CGenericTextDlg& dialog) {
        dialog.Edit()->setText(names.front());
        names.pop_front();
        dialog.OnOK();
        return static_cast<int>(QDialog::Accepted);
    });
    ResetLogin();
    context_.mainDialog = nullptr;
    // The level is read when the callback is called, not when the context is copied, so the login
    // made after the dialog is built is seen.
    context_.loginLevel = [] { return g_LoginLevel; };
    {
        // The inner scope destroys the dialog before the engine is stopped and the hooks are
        // cleared.
        CMainDlg dialog(context_, false);
        dialog.resize(plat::gui::kDesktopWindowSize);
        dialog.show();
        Pump();
        uitest::LogIn(dialog);
        // A fatal assertion in LogIn would leave only LogIn itself; this check ends the test as
        // well.
        ASSERT_FALSE(HasFatalFailure());

        std::vector<QelPtr<QelAnalysisResult>> results;
        // The order of the runs is kept: results[r] is later compared with point r of each series.
        for (int i = 0; i < 3; ++i) results.push_back(RunSimulatedTest(dialog, engine.Get()));
        for (const auto& r : results) ASSERT_TRUE(r);
        const int modeId = results.front()->GetModeId();

        // No trend yet: the button is hidden.
        dialog.OnDataButton();
        Pump();
        auto* data = dynamic_cast<CResults*>(dialog.PageAt(CMainDlg::kDataPage));
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->IsTrendAvailable());
        EXPECT_FALSE(FindControl<QWidget>(data, CResults::kTrendButton)->isVisible());

        // Page 43, its "Настройка": a filter of the tests' mode on page 44.
        dialog.OpenSetupPage(CTrendingSetupView::kPageIndex, -1, 0, nullptr);
        Pump();
        auto* setup = dynamic_cast<CSetupInst*>(dialog.PageAt(CMainDlg::kSettingsPage));
        auto* trend = dynamic_cast<CTrendingSetupView*>(setup->Page(CTrendingSetupView::kPageIndex));
        ASSERT_NE(trend, nullptr);
        ASSERT_TRUE(trend->isVisible());
        Choose(trend, CTrendingSetupView::kTemplateCombo, "Default");
        Click(trend, CTrendingSetupView::kFilterSetup);
        auto* filter = dynamic_cast<CTrendingFilterSetupView*>(setup->Page(CTrendingFilterSetupView::kPageIndex));
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(filter->isVisible());
        Click(filter, CTrendingFilterSetupView::kAdd);
        auto* mode = FindControl<QComboBox>(filter, CTrendingFilterSetupView::kModeCombo);
        // findData gives -1 for a mode that is not listed, and row 0 is not accepted either. The
        // text for Choose is then looked up by the id, so the test does not depend on how the mode
        // is named.
        ASSERT_GE(mode->findData(modeId), 1);
        Choose(filter, CTrendingFilterSetupView::kModeCombo, mode->itemText(mode->findData(modeId)));
        pagelayout::SaveScreenshot(dialog, QStringLiteral("trend-filter-page44-in-dialog"));
        Click(filter, CTrendingFilterSetupView::kSave);
        ASSERT_TRUE(trend->isVisible());

        // A new template of three elements with that filter, saved.
        Click(trend, CTrendingSetupView::kAdd);
        auto* excluded = FindControl<QListWidget>(trend, CTrendingSetupView::kExcluded);
        // All three are selected before the single move. front() relies on the element being in
        // the list, which the detectable elements set above provide.
        for (const char* e : {"Fe", "Cr", "Ni"}) excluded->findItems(QString::fromLatin1(e), Qt::MatchExactly).front()->setSelected(true);
        Click(trend, CTrendingSetupView::kToIncluded);
        Choose(trend, CTrendingSetupView::kFilterCombo, "Симуляция");
        pagelayout::SaveScreenshot(dialog, QStringLiteral("trend-setup-page43-in-dialog"));
        Click(trend, CTrendingSetupView::kSave);
        // Saving the template also leaves the setup pages for the data page, so no further
        // navigation is needed before the trend is checked.
        ASSERT_EQ(dialog.CurrentPage(), CMainDlg::kDataPage);

        // "Тенденция": one series per element over the three tests.
        EXPECT_TRUE(data->IsTrendAvailable());
        CTrendingView* view = data->TrendView();
        // The points are loaded on another thread. The test waits for that thread and then pumps,
        // so that events it posted are handled before the button is tapped.
        view->WaitForLoader();
        Pump();
        Tap(data, CResults::kTrendButton);
        ASSERT_TRUE(view->isVisible());
        EXPECT_FALSE(view->IsNoData());
        // The series follow the order of the template's elements: Fe is series 0, Cr 1 and Ni 2.
        const char16_t* elements[] = {u"Fe", u"Cr", u"Ni"};
        for (int j = 0; j < 3; ++j) {
            // The loader works on the chart from its own thread, so the chart is read under its
            // lock. The lock is taken anew for each element.
            std::lock_guard lock(view->ChartLock());
            EXPECT_EQ(view->Chart().GetSeriesLabel(j), elements[j]);
            EXPECT_EQ(view->Chart().GetSeriesCount(j), 3) << j;
            for (int r = 0; r < 3; ++r) {
                // Each point is the stored level of that test.
                double stored = -1.0;
                QelPtr<QelElementList> list;
                ASSERT_GE(results[static_cast<std::size_t>(r)]->GetElementList(list.Out()), 0);
                for (int k = 0; k < list->GetRowCount(); ++k) {
                    const ElementResultRow& row = list->GetRows()[k];
                    // Both characters are compared because the row holds the symbol as two
                    // separate characters. Comparing only the first would confuse Cr with Cu.
                    if (row.symbol[0] == elements[j][0] && row.symbol[1] == elements[j][1]) stored = row.concentration;
                }
                EXPECT_NEAR(view->Chart().GetSeriesYData(j)[r], stored, 1e-9) << j << "/" << r;
            }
        }
        // Index 3 is the first one past the template's three elements. It stays empty although Mo,
        // Cu and Mn are detectable too.
        EXPECT_EQ(view->Chart().GetSeriesCount(3), 0);
        pagelayout::SaveScreenshot(dialog, QStringLiteral("trend-chart-data-page"));
    }
    engine->Stop();
    QelPtr<QelTrendTemplateSet> templates;
    system->GetTrendTemplates(templates.Out());
    templates->SetActive(nullptr);
    CGenericTextDlg::SetRunner(nullptr);
    SetTextPrompter(nullptr);
    SetDataPageMaker(nullptr);
    // The same registration runs again with a registrar that ignores the creator it is given and
    // stores null, so the pages registered at the start are cleared without a second list of their
    // numbers.
    RegisterStoredResultPages([](int page, StoredResultPageCreator) { CSetupInst::SetPageCreator(page, nullptr); });
    ResetLogin();
}

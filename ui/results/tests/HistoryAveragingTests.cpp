// End to end: simulated tests stored by the measuring system's stand-in, the main dialog in
// history-average mode, its button 1186 opening the result-group dialog, three results added and
// averaged, a screenshot of the dialog, and the main dialog's averaging after it closed.
#include "StandIn.h"
#include "DialogClicks.h"
#include "PageLayout.h"
#include "results/ActiveSelectionAverageSet.h"
#include "results/AddResultToGroupDlg.h"
#include "results/ResultGroupDlg.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "testing/TestRun.h"
#include "pages/SettingWrappers.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/ResultSearch.h"
#include "platform/gui/Controls.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <map>

namespace {

using plat::gui::FindControl;
constexpr int kAlloys = 5;

std::map<std::u16string, double> Levels(int id) {
    std::map<std::u16string, double> levels;
    auto result = standin::NewResult();
    if (standin::System()->LoadResult(id, result.Get()) < 0) return levels;
    QelPtr<QelElementList> elements;
    if (result->GetElementList(elements.Out()) < 0 || !elements) return levels;
    for (int i = 0; i < elements->GetRowCount(); ++i)
        levels[elements->GetRows()[i].symbol] = elements->GetRows()[i].concentration;
    return levels;
}

} // namespace

TEST(HistoryAveraging, Button1186OfTheMainDialogAveragesSimulatedTests) {
    standin::Load();
    ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    standin::EmptyResults();
    QelSystem* system = standin::System();
    GetModeManager(true)->SetCurrentMode(kAlloys, 0);
    QelPtr<QelResultGroups> groups;
    ASSERT_GE(system->GetResultGroups(groups.Out()), 0);
    groups->NewActiveSelection();
    // What the module's load installs.
    InstallActiveSelectionProvider([] { return GetSystem(true); });
    InstallResultGroupDialog();

    // Three simulated alloy tests, stored by the measuring system.
    auto engine = uitest::StartEngine();
    ASSERT_TRUE(engine);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(uitest::ResultOf(uitest::RunTest(engine.Get(), {kAnalysisResultEventId})));
    engine->Stop();
    ResultSearchFilter alloys;
    alloys.mode = kAlloys;
    ASSERT_EQ(system->SearchResults(alloys), plat::S_OK);
    std::vector<ResultListEntry> stored;
    system->GetSearchResults(stored);
    ASSERT_EQ(stored.size(), 3u);
    std::vector<ResultDay> days;
    ASSERT_EQ(system->GetResultDays(days, 0), plat::S_OK);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].count, 3);

    // History averaging as the factory's hardware page switches it on.
    SetProfileSettingInt(system, u"General", u"User1", u"SupportHistAverage", 1, true);
    plat::gui::ScriptedPrompter prompter;
    PageContext context;
    context.system = system;
    context.modeManager = GetModeManager(true);
    context.strings = &plat::gui::StringTable::Instance();
    context.prompter = &prompter;
    CMainDlg main(context, false);
    main.resize(plat::gui::kDesktopWindowSize);
    main.show();
    main.CompleteLogin();
    QCoreApplication::processEvents();
    ASSERT_EQ(main.AveragingMode(), 2);

    // The user: "Доб." with "Старый" 3, then "Вычисл. Сред.", then "Близко".
    CAddResultToGroupDlg::SetRunner([](CAddResultToGroupDlg& add) {
        add.show();
        Click(&add, CAddResultToGroupDlg::kOlder);
        FindControl<QLineEdit>(&add, CAddResultToGroupDlg::kCount)->setText(QStringLiteral("3"));
        Click(&add, CAddResultToGroupDlg::kOk);
        return add.result();
    });
    bool opened = false;
    std::vector<int> members;
    int averageId = -1;
    CResultGroupDlg::SetRunner([&](CResultGroupDlg& d) {
        opened = true;
        d.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.parentWidget(), &main);
        Click(&d, CResultGroupDlg::kAddButton);
        members = ListedIds(&d, CResultGroupDlg::kMemberList);
        // At the size the dialog opens with: the selection, then its average.
        pagelayout::SaveScreenshot(d, QStringLiteral("result-groups-from-main-dialog"));
        Click(&d, CResultGroupDlg::kAverageButton);
        if (d.ShownResult()) averageId = d.ShownResult()->GetId();
        pagelayout::SaveScreenshot(d, QStringLiteral("result-groups-from-main-dialog-average"));
        EXPECT_TRUE(plat::gui::LaysOutCleanly(d, plat::gui::kDesktopWindowSize));
        Click(&d, CResultGroupDlg::kCloseButton);
        return d.result();
    });
    Click(&main, CMainDlg::kAverageButton);
    CResultGroupDlg::SetRunner(nullptr);
    CAddResultToGroupDlg::SetRunner(nullptr);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(prompter.Boxes().empty());

    std::vector<int> ids;
    for (const ResultListEntry& e : stored) ids.push_back(e.id);
    EXPECT_EQ(members, ids);
    ASSERT_GT(averageId, 0);
    // Each element of the average is the mean of the members that have it.
    const std::map<std::u16string, double> average = Levels(averageId);
    std::map<std::u16string, std::vector<double>> byElement;
    for (int id : ids)
        for (const auto& [symbol, level] : Levels(id)) byElement[symbol].push_back(level);
    ASSERT_EQ(average.size(), byElement.size());
    for (const auto& [symbol, levels] : byElement) {
        double sum = 0;
        for (double l : levels) sum += l;
        ASSERT_TRUE(average.count(symbol)) << plat::ToUtf8(symbol);
        EXPECT_NEAR(average.at(symbol), sum / levels.size(), 1e-9 * std::max(1.0, sum)) << plat::ToUtf8(symbol);
    }
    EXPECT_GT(byElement.count(u"Fe"), 0u);
    // The main dialog counts the active selection again once the dialog has closed.
    EXPECT_EQ(FindControl<QLabel>(&main, CMainDlg::kAverageLabel)->text(), QStringLiteral("3 Selected"));

    // With an average as the main dialog's last result, the dialog opens on its read-only group.
    auto last = standin::NewResult();
    ASSERT_GE(system->LoadResult(averageId, last.Get()), 0);
    main.OnResultArrived(last.Get());
    std::vector<int> shownMembers;
    int shownEntry = -1;
    bool copyOffered = false, addOffered = true;
    CResultGroupDlg::SetRunner([&](CResultGroupDlg& d) {
        d.show();
        QCoreApplication::processEvents();
        shownMembers = ListedIds(&d, CResultGroupDlg::kMemberList);
        shownEntry = FindControl<QComboBox>(&d, CResultGroupDlg::kViewCombo)->currentIndex();
        copyOffered = FindControl<QWidget>(&d, CResultGroupDlg::kCopyButton)->isVisible();
        addOffered = FindControl<QWidget>(&d, CResultGroupDlg::kAddButton)->isVisible();
        Click(&d, CResultGroupDlg::kCloseButton);
        return d.result();
    });
    Click(&main, CMainDlg::kAverageButton);
    CResultGroupDlg::SetRunner(nullptr);
    EXPECT_EQ(shownMembers, ids);
    EXPECT_EQ(shownEntry, 1);
    EXPECT_TRUE(copyOffered);
    EXPECT_FALSE(addOffered);
    SetProfileSettingInt(system, u"General", u"User1", u"SupportHistAverage", 0, true);
}

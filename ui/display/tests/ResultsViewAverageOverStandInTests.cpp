// The results view showing an average of simulated alloy tests stored by the stand-in's engine:
// the tests selected by the results page's select toggle (history) or collected by live averaging,
// averaged by the result-groups service, and each shown concentration the mean of the stored rows.
#include "display/ResultsView.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/ResultGroups.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/gui/RecordingDc.h"
#include "results/ActiveSelectionAverageSet.h"
#include "shell/CheckboxAdapter.h"
#include "shell/LiveAverageHelper.h"
#include "testing/StandIn.h"
#include "testing/TestRun.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using plat::gui::Rect;
using plat::gui::RecordingDc;

QelPtr<QelAnalysisResult> NewResult() {
    QelObject* created = nullptr;
    CreateObjectById(kQelAnalysisResultId, &created);
    return QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(created));
}

// Symbol -> concentration of a stored result, as the system loads it back.
std::map<std::u16string, double> StoredRows(int id) {
    std::map<std::u16string, double> rows;
    QelPtr<QelAnalysisResult> result = NewResult();
    if (!result || GetSystem(true)->LoadResult(id, result.Get()) < 0) return rows;
    QelPtr<QelElementList> list;
    if (result->GetElementList(list.Out()) < 0 || !list) return rows;
    for (int i = 0; i < list->GetRowCount(); ++i) rows[list->GetRows()[i].symbol] = list->GetRows()[i].concentration;
    return rows;
}

class ResultsViewAverageOverStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::FreshStandIn();
        ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->SetCurrentMode(kModeAlloy, -1)));
        InstallActiveSelectionProvider([] { return GetSystem(true); });
        QelPtr<QelResultGroups> groups;
        ASSERT_GE(GetSystem(true)->GetResultGroups(groups.Out()), 0);
        groups->NewActiveSelection();
        groups_ = GetResultGroups();  // the set the main dialog's helper uses
        ASSERT_TRUE(groups_);
        engine_ = uitest::StartEngine();
        ASSERT_TRUE(engine_);
    }
    void TearDown() override {
        view_.reset();
        if (engine_) engine_->Stop();
        groups_.reset();
        SetResultGroupsProvider(nullptr);
    }

    // One simulated test of this sample and seed, stored by the engine.
    QelPtr<QelAnalysisResult> Test(const char16_t* sample, const char16_t* seed) {
        for (const auto& [key, value] : {std::pair{u"Sample", sample}, std::pair{u"Seed", seed}})
            EXPECT_TRUE(plat::Succeeded(GetSystem(true)->SetSetting(u"Simulation", u"User1", key, value, true)));
        QelPtr<QelAnalysisResult> result = uitest::ResultOf(uitest::RunTest(engine_.Get(), {kAnalysisResultEventId}));
        EXPECT_TRUE(result) << "the test brought no result";
        EXPECT_GT(result ? result_values::GetRecordId(result.Get()) : -1, 0) << "the engine stored the test";
        return result;
    }

    // The view's painted table: symbol -> the text of the cell right of it on its row.
    std::map<std::u16string, std::u16string> ShownConcentrations(int averageId) {
        QelPtr<QelAnalysisResult> average = NewResult();
        EXPECT_TRUE(average && GetSystem(true)->LoadResult(averageId, average.Get()) >= 0) << "average " << averageId;
        shown_ = average;
        view_ = std::make_unique<CResultsView>();
        view_->resize(480, 600);
        view_->ShowResult(shown_.Get());
        RecordingDc dc(Rect{0, 0, 480, 600});
        view_->PaintTo(dc, Rect{0, 0, 480, 600});
        const std::vector<RecordingDc::Op> texts = dc.OpsOf(RecordingDc::Kind::Text);
        std::map<std::u16string, std::u16string> cells;
        for (const auto& symbol : texts) {
            const RecordingDc::Op* next = nullptr;
            for (const auto& op : texts)
                if (op.rect.top == symbol.rect.top && op.rect.left > symbol.rect.left &&
                    (!next || op.rect.left < next->rect.left))
                    next = &op;
            if (next) cells.emplace(symbol.text, next->text);
        }
        return cells;
    }

    // Every element of the average shown as the mean of the members' stored rows, to the last
    // digit the view shows.
    void ExpectShownMeanOf(const std::vector<int>& members, int averageId) {
        std::map<std::u16string, std::vector<double>> byElement;
        for (int id : members)
            for (const auto& [symbol, level] : StoredRows(id)) byElement[symbol].push_back(level);
        ASSERT_FALSE(byElement.empty());
        const std::map<std::u16string, std::u16string> cells = ShownConcentrations(averageId);
        int checked = 0;
        for (const auto& [symbol, levels] : byElement) {
            double sum = 0;
            for (double level : levels) sum += level;
            const double mean = sum / static_cast<double>(levels.size());
            const auto cell = cells.find(symbol);
            if (cell == cells.end()) continue;  // a hidden row
            const std::string text = plat::ToUtf8(cell->second);
            if (text.rfind("< ", 0) == 0) {
                // Below the average's limit: the mean is too.
                EXPECT_LT(mean, std::stod(text.substr(2))) << plat::ToUtf8(symbol) << " shows " << text;
                continue;
            }
            const std::size_t point = text.find('.');
            const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
            EXPECT_NEAR(std::stod(text), mean, 0.5 * std::pow(10.0, -decimals) + 1e-12)
                << plat::ToUtf8(symbol) << " shows " << text;
            ++checked;
        }
        for (const char16_t* major : {u"Fe", u"Cr", u"Ni", u"Mo"})
            EXPECT_TRUE(cells.count(major)) << plat::ToUtf8(major) << " is in the shown average";
        EXPECT_GE(checked, 4);
    }

    std::shared_ptr<ResultGroups> groups_;
    QelPtr<QelMeasurementEngine> engine_;
    QelPtr<QelAnalysisResult> shown_;  // outlives the view that holds it
    std::unique_ptr<CResultsView> view_;
};

// The results page's select toggle marks stored tests, a second press drops one; the average of
// what stays selected is shown as the mean of those tests only.
TEST_F(ResultsViewAverageOverStandIn, TheSelectedTestsAverageIsShownAsTheirMean) {
    const QelPtr<QelAnalysisResult> tests[] = {Test(u"SS 316", u"1"), Test(u"SS 316", u"2"), Test(u"Inconel 625", u"3")};
    for (const auto& test : tests) ASSERT_TRUE(test);
    CLiveAverageHelper helper;
    helper.SetResultGroups(groups_);
    CK73ButtonAdapter button;
    button.UpdateFromButton();
    for (const auto& test : tests) {
        helper.ToggleResultSelection(button, test.Get());
        EXPECT_TRUE(button.IsChecked());
    }
    EXPECT_EQ(helper.SelectedCount(), 3);
    // The third one, a different grade, unselected again: it must not weigh in.
    helper.ToggleResultSelection(button, tests[2].Get());
    EXPECT_FALSE(button.IsChecked());
    EXPECT_EQ(helper.SelectedCount(), 2);
    helper.UpdateSelectionButton(button, tests[0].Get());
    EXPECT_TRUE(button.IsChecked());
    helper.UpdateSelectionButton(button, tests[2].Get());
    EXPECT_FALSE(button.IsChecked());

    QelPtr<QelObject> average;
    ASSERT_GE(groups_->CreateAverage(1, average.Out()), 0);
    int averageId = -1;
    groups_->GetAverageId(&averageId);
    ASSERT_GT(averageId, 0);
    ExpectShownMeanOf({result_values::GetRecordId(tests[0].Get()), result_values::GetRecordId(tests[1].Get())}, averageId);
}

// Live averaging collects the next tests; the required count reached, the stored average of them is
// what the view shows.
TEST_F(ResultsViewAverageOverStandIn, TheLiveAverageOfTheRequiredTestsIsShownAsTheirMean) {
    CLiveAverageHelper helper;
    helper.SetResultGroups(groups_);
    helper.StartLiveAverage(3);
    ASSERT_TRUE(helper.IsLiveAverageOn());
    std::vector<int> members;
    for (const char16_t* seed : {u"4", u"5", u"6"}) {
        const QelPtr<QelAnalysisResult> test = Test(u"SS 316", seed);
        ASSERT_TRUE(test);
        EXPECT_TRUE(helper.AddResult(test.Get())) << "seed " << plat::ToUtf8(seed);
        members.push_back(result_values::GetRecordId(test.Get()));
    }
    EXPECT_FALSE(helper.IsLiveAverageOn()) << "the third test ends live averaging";
    int averageId = -1;
    groups_->GetAverageId(&averageId);
    ASSERT_GT(averageId, 0);
    EXPECT_EQ(std::count(members.begin(), members.end(), averageId), 0);
    ExpectShownMeanOf(members, averageId);
}

} // namespace

// The results table of the running main dialog over the stand-in's own results: a simulated
// stainless test's match lines, the line a tap selects with the composition the lookup service
// gives for it, and the sort of the measured rows.
#include "display/ResultsView.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Geometry.h"
#include "platform/gui/RecordingDc.h"
#include "shell/Analysis.h"
#include "testing/MainDialogTest.h"
#include "testing/TestRun.h"
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using plat::gui::RecordingDc;

// The mode's grade-match limit.
constexpr int kMatchLimitIndex = 27;

class ResultsTableInUseTest : public uitest::MainDialogTest {
protected:
    void SetUp() override {
        OpenMainDialog({}, Options{kModeAlloy});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", u"Sample", u"SS 316", true)));
        ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", u"Seed", u"3", true)));
        // A wide match limit, as the pass/fail options page stores it: the grades next to the
        // best one are listed too.
        QelPtr<QelMode> mode;
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->GetCurrentMode(mode.Out())) && mode);
        SetIndexedValueFloat(mode.Get(), kMatchLimitIndex, 1000.0f);
        mode->Save();
        engine_ = uitest::StartEngine();
        ASSERT_TRUE(engine_);
        uitest::LogIn(*dialog_);
        ASSERT_FALSE(HasFatalFailure());
        dialog_->ShowPage(CMainDlg::kAnalysisPage);
        events_ = uitest::RunTest(engine_.Get());
        result_ = uitest::ResultOf(events_);
        ASSERT_TRUE(result_) << "the simulated test gave no result";
        ASSERT_TRUE(result_->HasGradeMatch()) << "a stainless steel matches grades of the shipped library";
        uitest::Deliver(*dialog_, events_);
    }
    void TearDown() override {
        if (engine_) engine_->Stop();
        engine_.Reset();
        MainDialogTest::TearDown();
    }
    CResultsView* View() const {
        auto* analysis = dynamic_cast<CAnalysis*>(dialog_->PageAt(CMainDlg::kAnalysisPage));
        return analysis ? analysis->ResultsView() : nullptr;
    }
    // One pass of the view on a recording surface of its own size; the texts it drew, in order.
    const std::vector<RecordingDc::Op>& Paint() {
        CResultsView* view = View();
        const plat::gui::Rect client{0, 0, view->width(), std::max(view->height(), 2000)};
        RecordingDc dc(client);
        view->PaintTo(dc, client);
        texts_ = dc.OpsOf(RecordingDc::Kind::Text);
        return texts_;
    }
    // The first text that starts with this.
    const RecordingDc::Op* Starting(const std::u16string& start) const {
        for (const auto& op : texts_)
            if (op.text.rfind(start, 0) == 0) return &op;
        return nullptr;
    }
    const RecordingDc::Op* Exactly(const std::u16string& text) const {
        for (const auto& op : texts_)
            if (op.text == text) return &op;
        return nullptr;
    }
    // What is drawn under a match line, line by line in its column, up to the next match line or
    // a gap: its composition as wrapped, joined.
    std::u16string Under(const RecordingDc::Op& line) const {
        std::u16string text;
        int bottom = line.rect.top + line.rect.Height();
        for (auto op = texts_.begin(); op != texts_.end(); ++op) {
            if (op->rect.left != line.rect.left || op->rect.top != bottom) continue;
            if (op->text.find(u" - ") != std::u16string::npos) break;
            text += (text.empty() ? u"" : u" ") + op->text;
            bottom = op->rect.top + op->rect.Height();
        }
        return text;
    }
    void Click(const RecordingDc::Op& op) {
        const plat::gui::Point at{op.rect.left + 2, op.rect.top + 2};
        View()->OnLButtonDown(at);
        View()->OnLButtonUp(at);
    }
    // The levels of the elements the result found, by the name its row shows, as the measuring
    // system gave them.
    std::map<std::u16string, double> Levels() const {
        std::map<std::u16string, double> levels;
        QelPtr<QelElementList> list;
        if (result_->GetElementList(list.Out()) < 0 || !list) return levels;
        for (int i = 0; i < list->GetRowCount(); ++i) {
            const ElementResultRow& row = list->GetRows()[i];
            if (row.value != 1) levels[row.name[0] ? row.name : row.symbol] = row.concentration;
        }
        return levels;
    }

    QelPtr<QelMeasurementEngine> engine_;
    uitest::Events events_;
    QelPtr<QelAnalysisResult> result_;
    std::vector<RecordingDc::Op> texts_;
};

constexpr auto kSelectedBlue = plat::gui::Rgb(0, 0, 255);

TEST_F(ResultsTableInUseTest, ATappedMatchLineIsSelectedAndShowsItsComposition) {
    ASSERT_NE(View(), nullptr);
    const std::u16string first = result_->GetMatchGradeName(0);
    const std::u16string second = result_->GetMatchGradeName(1);
    ASSERT_FALSE(second.empty()) << "a wide limit lists a second grade";
    Paint();
    const RecordingDc::Op* firstLine = Starting(first + u" - ");
    const RecordingDc::Op* secondLine = Starting(second + u" - ");
    ASSERT_NE(firstLine, nullptr) << plat::ToUtf8(first);
    ASSERT_NE(secondLine, nullptr) << plat::ToUtf8(second);
    EXPECT_EQ(firstLine->color, kSelectedBlue) << "the best match is the selected line";
    EXPECT_NE(secondLine->color, kSelectedBlue);
    // The selected line's nominal composition stands under it, from the stand-in's lookup service:
    // the chromium, nickel and molybdenum of a 316 steel.
    EXPECT_EQ(first, u"AISI 316");
    const std::u16string composition = Under(*firstLine);
    for (const char16_t* range : {u"Cr 16.00-18.00", u"Ni 10.00-14.00", u"Mo 2.00-3.00", u"Fe Ост."})
        EXPECT_NE(composition.find(range), std::u16string::npos) << plat::ToUtf8(composition);
    EXPECT_TRUE(Under(*secondLine).empty());

    Click(*secondLine);
    EXPECT_EQ(View()->SelectedLine(), 1);
    Paint();
    firstLine = Starting(first + u" - ");
    secondLine = Starting(second + u" - ");
    ASSERT_NE(firstLine, nullptr);
    ASSERT_NE(secondLine, nullptr);
    EXPECT_EQ(secondLine->color, kSelectedBlue);
    EXPECT_NE(firstLine->color, kSelectedBlue);
    EXPECT_TRUE(Under(*firstLine).empty()) << "the first line's composition goes with its selection";
    const std::u16string other = Under(*secondLine);
    EXPECT_NE(other.find(u"Fe Ост."), std::u16string::npos) << plat::ToUtf8(other);
    EXPECT_NE(other, composition);
}

// Taps on the concentration header sort the measured rows by their levels, high first, then low
// first, then back by atomic number.
TEST_F(ResultsTableInUseTest, TheConcentrationHeaderSortsTheMeasuredRowsByTheirLevels) {
    ASSERT_NE(View(), nullptr);
    const std::map<std::u16string, double> levels = Levels();
    ASSERT_GE(levels.size(), 3u);
    const auto shownOrder = [&] {
        std::vector<std::u16string> order;
        for (const auto& op : Paint())
            if (levels.count(op.text) && std::find(order.begin(), order.end(), op.text) == order.end())
                order.push_back(op.text);
        return order;
    };
    const std::vector<std::u16string> before = shownOrder();
    ASSERT_GE(before.size(), 3u) << "the table shows the measured elements";
    const RecordingDc::Op* header = Exactly(u"%");
    ASSERT_NE(header, nullptr);
    const RecordingDc::Op headerOp = *header;

    std::vector<std::u16string> high = before;
    std::stable_sort(high.begin(), high.end(), [&](const auto& a, const auto& b) { return levels.at(a) > levels.at(b); });
    std::vector<std::u16string> low = before;
    std::stable_sort(low.begin(), low.end(), [&](const auto& a, const auto& b) { return levels.at(a) < levels.at(b); });
    for (const auto& expected : {high, low, before}) {
        Click(headerOp);
        EXPECT_EQ(shownOrder(), expected);
    }
}

} // namespace

// The results table of the running main dialog over the stand-in's own results: a simulated
// stainless test's match lines, the line a tap selects with the composition the lookup service
// gives for it and the grade column that follows it, and the sort of the real rows.
#include "display/ResultsView.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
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

class ResultsTableInUseTest : public uitest::MainDialogTest {
protected:
    void SetUp() override {
        OpenMainDialog({}, Options{kModeAlloy});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", u"Sample", u"SS 316", true)));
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
    // The text drawn right under a line, if any.
    const RecordingDc::Op* Under(const RecordingDc::Op& line) const {
        for (const auto& op : texts_)
            if (op.rect.top == line.rect.top + line.rect.Height() && op.rect.left == line.rect.left) return &op;
        return nullptr;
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

TEST_F(ResultsTableInUseTest, ATappedMatchLineIsSelectedWithItsCompositionAndTheGradeColumnFollowsIt) {
    ASSERT_NE(View(), nullptr);
    const std::u16string first = result_->GetMatchGradeName(0);
    const std::u16string second = result_->GetMatchGradeName(1);
    ASSERT_FALSE(second.empty()) << "the stand-in's match of a 316 steel has a second line";
    Paint();
    const RecordingDc::Op* firstLine = Starting(first + u" - ");
    const RecordingDc::Op* secondLine = Starting(second + u" - ");
    ASSERT_NE(firstLine, nullptr) << plat::ToUtf8(first);
    ASSERT_NE(secondLine, nullptr) << plat::ToUtf8(second);
    EXPECT_EQ(firstLine->color, kSelectedBlue) << "the best match is the selected line";
    EXPECT_NE(secondLine->color, kSelectedBlue);
    // The selected line's nominal composition stands under it, from the stand-in's lookup service.
    const RecordingDc::Op* composition = Under(*firstLine);
    ASSERT_NE(composition, nullptr);
    EXPECT_NE(composition->text.find(u"Cr "), std::u16string::npos) << plat::ToUtf8(composition->text);
    const std::u16string firstComposition = composition->text;
    EXPECT_NE(Exactly(first), nullptr) << "the grade column compares with the selected line's grade";

    Click(*secondLine);
    EXPECT_EQ(View()->SelectedLine(), 1);
    Paint();
    firstLine = Starting(first + u" - ");
    secondLine = Starting(second + u" - ");
    ASSERT_NE(firstLine, nullptr);
    ASSERT_NE(secondLine, nullptr);
    EXPECT_EQ(secondLine->color, kSelectedBlue);
    EXPECT_NE(firstLine->color, kSelectedBlue);
    EXPECT_EQ(Exactly(firstComposition), nullptr) << "the first line's composition goes with its selection";
    EXPECT_NE(Exactly(second), nullptr) << "the grade column follows the selected line";
    EXPECT_FALSE(View()->IsFixedGrade());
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

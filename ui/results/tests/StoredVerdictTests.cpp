// A test judged against the pass/fail grade when it was measured shows that verdict again on the
// data page, from the results database.
#include "PageHost.h"
#include "display/ResultsView.h"
#include "platform/gui/RecordingDc.h"

namespace {

class StoredVerdictTest : public pagehost::PageTest {
protected:
    void SetUp() override {
        Start(5);
        pagehost::SearchEverything();
    }
    void TearDown() override { standin::System()->SetPassFailEnabled(false); }
    // Every text the results table shows, top to bottom.
    static std::vector<std::u16string> Shown(CResultsView& view) {
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, std::max(1, view.width()), 4000});
        view.PaintTo(dc, plat::gui::Rect{0, 0, std::max(1, view.width()), 4000});
        std::vector<std::u16string> texts;
        for (const auto& op : dc.OpsOf(plat::gui::RecordingDc::Kind::Text)) texts.push_back(op.text);
        return texts;
    }

    pagehost::DataPageWindow data_;
};

} // namespace

TEST_F(StoredVerdictTest, TheVerdictAMeasuredTestShowedIsShownForItsStoredResult) {
    struct Case {
        const char16_t* grade;
        const char16_t* verdict;
    };
    for (const Case& c : {Case{u"AISI 316", u"УСПЕШ."}, Case{u"AISI 430", u"НЕУД."}}) {
        SCOPED_TRACE(plat::ToUtf8(c.grade));
        standin::EmptyResults();
        standin::System()->SetPassFailEnabled(true);
        standin::System()->SetPassFailGrade(u"lib/Standard", c.grade);
        ASSERT_GT(standin::RunSimulatedTest(u"SS 316"), 0);
        // Judged no more: what the page shows comes from the stored result alone.
        standin::System()->SetPassFailEnabled(false);
        CResults& page = data_.Show(context_, link_);
        ASSERT_NE(page.ShownResult(), nullptr);
        const std::vector<std::u16string> texts = Shown(*page.ResultsView());
        const std::u16string line = std::u16string(c.grade) + u": " + c.verdict;
        const bool found = std::any_of(texts.begin(), texts.end(),
                                       [&](const std::u16string& t) { return t.rfind(line, 0) == 0; });
        EXPECT_TRUE(found) << plat::ToUtf8(line);
    }
}

// The results view over a real alloy result of the measuring system's stand-in (no fake result,
// row builder or lookup): the selected match line in its colour, a click selecting another line,
// the selected grade's nominal composition from the stand-in's grade lookup under its line, and the
// grade column following the selected line or the grade chosen from its list.
#include "display/ResultsView.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelGradeLibraryManager.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/SystemAccess.h"
#include "platform/gui/RecordingDc.h"
#include "testing/StandIn.h"
#include "testing/TestRun.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using plat::gui::Point;
using plat::gui::Rect;
using plat::gui::RecordingDc;

constexpr plat::gui::COLORREF kSelectedColour = plat::gui::Rgb(0, 0, 255);

class ResultsViewOverStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::FreshStandIn();
        ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->SetCurrentMode(kModeAlloy, -1)));
        // The match limit (indexed value 27) opened wide: the result brings its three best grades.
        QelPtr<QelMode> mode;
        ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->GetCurrentMode(mode.Out())) && mode);
        ASSERT_TRUE(plat::Succeeded(mode->SetIndexedValue(27, plat::Variant::FromDouble(1e9))));
        engine_ = uitest::StartEngine();
        ASSERT_TRUE(engine_);
        for (const auto& [key, value] : {std::pair{u"Sample", u"SS 316"}, std::pair{u"Seed", u"3"}})
            ASSERT_TRUE(plat::Succeeded(GetSystem(true)->SetSetting(u"Simulation", u"User1", key, value, true)));
        result_ = uitest::ResultOf(uitest::RunTest(engine_.Get()));
        ASSERT_TRUE(result_) << "the test brought no result";
        ASSERT_TRUE(result_->HasGradeMatch());
        for (int line = 0; line < 3; ++line)
            if (const std::u16string name = result_->GetMatchGradeName(line); !name.empty()) grades_.push_back(name);
        ASSERT_EQ(grades_.size(), 3u);
        view_ = std::make_unique<CResultsView>();
        view_->resize(480, 360);
        view_->ShowResult(result_.Get());
    }
    void TearDown() override {
        view_.reset();
        if (engine_) engine_->Stop();
    }

    void Paint() {
        RecordingDc dc(Rect{0, 0, 480, 360});
        view_->PaintTo(dc, Rect{0, 0, 480, 360});
        texts_ = dc.OpsOf(RecordingDc::Kind::Text);
    }
    const RecordingDc::Op* Find(const std::u16string& text) const {
        for (const auto& op : texts_)
            if (op.text == text) return &op;
        return nullptr;
    }
    // The match line of that grade ("<grade> - …").
    const RecordingDc::Op* Line(std::size_t line) const {
        const std::u16string prefix = grades_[line] + u" - ";
        for (const auto& op : texts_)
            if (op.text.rfind(prefix, 0) == 0) return &op;
        return nullptr;
    }
    // The texts painted right below a match line down to the next line, words joined by one
    // blank (a long composition wraps); its first piece in composition (when there is one).
    std::u16string TextUnder(std::size_t line, const RecordingDc::Op** first = nullptr) const {
        const RecordingDc::Op* own = Line(line);
        int end = INT_MAX;
        for (std::size_t other = 0; other < grades_.size(); ++other)
            if (const RecordingDc::Op* next = Line(other); next && own && next->rect.top > own->rect.top)
                end = std::min(end, next->rect.top);
        std::u16string joined;
        if (first) *first = nullptr;
        for (const auto& op : texts_) {
            if (!own || op.rect.top < own->rect.top + own->rect.Height() || op.rect.top >= end) continue;
            if (first && !*first) *first = &op;
            joined += (joined.empty() ? u"" : u" ") + op.text;
        }
        return Words(joined);
    }
    static std::u16string Words(const std::u16string& text) {
        std::u16string out;
        for (char16_t c : text)
            if (c != u' ' || (!out.empty() && out.back() != u' ')) out += c;
        while (!out.empty() && out.back() == u' ') out.pop_back();
        return out;
    }
    void Click(const RecordingDc::Op& op) {
        const Point at{op.rect.left + 2, op.rect.top + 2};
        view_->OnLButtonDown(at);
        view_->OnLButtonUp(at);
        Paint();
    }
    // The grade's nominal composition as the stand-in's lookup gives it.
    static std::u16string Composition(const std::u16string& grade) {
        QelObject* object = nullptr;
        QelCreateObjectClient((std::u16string(kQelLookupServiceId) + kQelNoCreateSuffix).c_str(), &object);
        auto lookup = QelPtr<QelLookupService>::Adopt(static_cast<QelLookupService*>(object));
        const QelGradeRecord* record = lookup ? lookup->FindGrade(grade.c_str()) : nullptr;
        return record ? record->nominalComposition : std::u16string();
    }

    QelPtr<QelMeasurementEngine> engine_;
    QelPtr<QelAnalysisResult> result_;
    std::vector<std::u16string> grades_;
    std::unique_ptr<CResultsView> view_;  // made once the application is
    std::vector<RecordingDc::Op> texts_;
};

TEST_F(ResultsViewOverStandIn, AClickOnAMatchLineSelectsIt) {
    Paint();
    ASSERT_NE(Line(0), nullptr);
    ASSERT_NE(Line(1), nullptr);
    EXPECT_EQ(Line(0)->color, kSelectedColour) << "the best match is selected first";
    EXPECT_EQ(Line(1)->color, 0u);
    Click(*Line(1));
    EXPECT_EQ(view_->SelectedLine(), 1);
    EXPECT_EQ(Line(1)->color, kSelectedColour);
    EXPECT_EQ(Line(0)->color, 0u);
}

TEST_F(ResultsViewOverStandIn, TheSelectedLinesCompositionComesFromTheLookupService) {
    const std::u16string first = Composition(grades_[0]);
    const std::u16string second = Composition(grades_[1]);
    ASSERT_FALSE(first.empty()) << "the lookup knows the shipped grade";
    ASSERT_NE(first, second);
    Paint();
    const RecordingDc::Op* line = Line(0);
    ASSERT_NE(line, nullptr);
    const RecordingDc::Op* composition = nullptr;
    EXPECT_EQ(TextUnder(0, &composition), Words(first));
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->rect.top, line->rect.top + line->rect.Height());
    EXPECT_TRUE(line->font.underline);
    EXPECT_FALSE(composition->font.underline);
    // A second click on the selected line hides its composition: the next line follows at once.
    Click(*line);
    EXPECT_EQ(TextUnder(0), u"");
    // Another line selected shows its own grade's composition under it, and only that.
    view_->SelectOrToggle(1);
    Paint();
    ASSERT_NE(Line(1), nullptr);
    EXPECT_EQ(TextUnder(0), u"");
    EXPECT_EQ(TextUnder(1), Words(second));
}

// The grade column over the stand-in's grade libraries: it follows the selected match line, the
// grade list fixes another grade, a click on a match line returns it, a click outside closes the list.
TEST_F(ResultsViewOverStandIn, TheGradeColumnFollowsTheSelectedLineOrTheChosenGrade) {
    QelPtr<QelMode> mode;
    ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->GetCurrentMode(mode.Out())) && mode);
    ASSERT_TRUE(plat::Succeeded(mode->SetIndexedValue(21, plat::Variant::FromInt(1))));
    ASSERT_TRUE(plat::Succeeded(mode->SetValue(u"ShowGradeComp", plat::Variant::FromBool(true))));
    // The column's chromium cell, "[min-max]" as the grade's nominal composition gives it.
    const auto chromium = [](const std::u16string& grade) {
        const std::u16string composition = Composition(grade);
        const std::size_t at = composition.find(u"Cr ");
        if (at == std::u16string::npos) return std::u16string();
        const std::size_t end = composition.find(u' ', at + 3);
        return u"[" + composition.substr(at + 3, end == std::u16string::npos ? end : end - at - 3) + u"]";
    };
    const std::u16string chosen = grades_[2];
    ASSERT_NE(chromium(grades_[0]), u"");
    ASSERT_NE(chromium(chosen), chromium(grades_[0])) << "the two grades tell apart by chromium";
    view_->ShowResult(result_.Get());
    Paint();
    const RecordingDc::Op* column = Find(grades_[0]);
    ASSERT_NE(column, nullptr) << "the column is the selected line's grade";
    EXPECT_NE(Find(chromium(grades_[0])), nullptr);

    // The column header opens the grade list; nothing is painted under it.
    Click(*column);
    EXPECT_TRUE(view_->IsGradeListVisible());
    EXPECT_TRUE(texts_.empty());
    view_->OnGradeListSelect(chosen);
    EXPECT_FALSE(view_->IsGradeListVisible());
    EXPECT_TRUE(view_->IsFixedGrade());
    Paint();
    EXPECT_NE(Find(chosen), nullptr);
    EXPECT_NE(Find(chromium(chosen)), nullptr);
    EXPECT_EQ(Find(chromium(grades_[0])), nullptr);

    // A click on a match line returns the column to the selected line.
    ASSERT_NE(Line(0), nullptr);
    Click(*Line(0));
    EXPECT_FALSE(view_->IsFixedGrade());
    EXPECT_NE(Find(chromium(grades_[0])), nullptr);

    // Opened again, a click outside the list closes it.
    view_->OnGradeColumnClick(0);
    ASSERT_TRUE(view_->IsGradeListVisible());
    EXPECT_EQ(view_->GradeList()->geometry(), view_->rect().adjusted(10, 10, -10, -10));
    view_->OnLButtonDown(Point{470, 350});
    view_->OnLButtonUp(Point{470, 350});
    EXPECT_FALSE(view_->IsGradeListVisible());
}

} // namespace

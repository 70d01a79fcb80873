// The results table of the running main dialog with the compound display on: a simulated soil
// test in the mining mode with the oxides table active, whose names ("Fe2O3", "SiO2") are wider
// than an element symbol, and the plain symbols with the elements table.
#include "display/ResultsView.h"
#include "interfaces/QelCompoundDisplay.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/RecordingDc.h"
#include "shell/Analysis.h"
#include "testing/MainDialogTest.h"
#include "testing/TestRun.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

using plat::gui::RecordingDc;

class CompoundRowsInUseTest : public uitest::MainDialogTest {
protected:
    void SetUp() override {
        OpenMainDialog({}, Options{kModeMining});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", u"Sample", u"Soil SL-1", true)));
        ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", u"Seed", u"3", true)));
        engine_ = uitest::StartEngine();
        ASSERT_TRUE(engine_);
        uitest::LogIn(*dialog_);
        ASSERT_FALSE(HasFatalFailure());
        dialog_->ShowPage(CMainDlg::kAnalysisPage);
    }
    void TearDown() override {
        if (engine_) engine_->Stop();
        engine_.Reset();
        MainDialogTest::TearDown();
    }
    // The compound display on, with the shipped table of this id active, as its page saves them.
    void UseTable(const char16_t* id) {
        QelPtr<QelMode> mode;
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->GetCurrentMode(mode.Out())) && mode);
        QelPtr<QelCompoundDisplay> display;
        ASSERT_TRUE(plat::Succeeded(mode->GetCompoundDisplay(display.Out())) && display);
        ASSERT_TRUE(plat::Succeeded(display->SetActiveTemplate(id)));
        SetIntProperty(mode.Get(), u"CompoundDisplay", 1);
        ASSERT_TRUE(plat::Succeeded(mode->Save()));
    }
    // Measures, delivers the result to the dialog and paints its results table.
    std::vector<RecordingDc::Op> MeasureAndPaint() {
        const uitest::Events events = uitest::RunTest(engine_.Get());
        EXPECT_TRUE(uitest::ResultOf(events)) << "the simulated test gave no result";
        uitest::Deliver(*dialog_, events);
        auto* analysis = dynamic_cast<CAnalysis*>(dialog_->PageAt(CMainDlg::kAnalysisPage));
        CResultsView* view = analysis ? analysis->ResultsView() : nullptr;
        EXPECT_NE(view, nullptr);
        if (!view) return {};
        const plat::gui::Rect client{0, 0, view->width(), std::max(view->height(), 2000)};
        RecordingDc dc(client);
        view->PaintTo(dc, client);
        return dc.OpsOf(RecordingDc::Kind::Text);
    }
    // The row's name and the first text right of it on its line.
    static std::pair<const RecordingDc::Op*, const RecordingDc::Op*> Row(const std::vector<RecordingDc::Op>& ops,
                                                                        const std::u16string& name) {
        const auto named = std::find_if(ops.begin(), ops.end(), [&](const RecordingDc::Op& op) { return op.text == name; });
        if (named == ops.end()) return {nullptr, nullptr};
        const RecordingDc::Op* value = nullptr;
        for (const auto& op : ops)
            if (op.rect.top == named->rect.top && op.rect.left > named->rect.left &&
                (!value || op.rect.left < value->rect.left))
                value = &op;
        return {&*named, value};
    }

    QelPtr<QelMeasurementEngine> engine_;
};

// The name, measured in the font it is drawn in, ends before its value begins.
TEST_F(CompoundRowsInUseTest, EveryNameEndsBeforeItsValue) {
    struct Case {
        const char16_t* table;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {{u"CDT2", {u"Fe2O3", u"SiO2", u"Al2O3", u"K2O"}},  // "Оксиды"
                          {u"CDT1", {u"Fe", u"Si", u"Al", u"K"}}};          // "Элементы"
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8(c.table));
        UseTable(c.table);
        const std::vector<RecordingDc::Op> ops = MeasureAndPaint();
        RecordingDc measuring(plat::gui::Rect{0, 0, 100, 100});
        for (const std::u16string& name : c.names) {
            const auto [label, value] = Row(ops, name);
            ASSERT_NE(label, nullptr) << "no row " << plat::ToUtf8(name);
            ASSERT_NE(value, nullptr) << "no value beside " << plat::ToUtf8(name);
            measuring.SelectFont(label->font);
            EXPECT_LT(label->rect.left + measuring.GetTextExtent(name).cx, value->rect.left)
                << plat::ToUtf8(name) << " runs into " << plat::ToUtf8(value->text);
        }
    }
}

} // namespace

// The spectrum display options page: its buttons and the module-wide flags; the beam-choice reader.
#include "display/SpecDispOptions.h"
#include "display/SpectrumDisplayFlags.h"
#include "display/SpectrumView.h"
#include "display/MemorySpectrum.h"
#include "interfaces/QelMode.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "pages/K73Button.h"
#include <QLabel>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include "testing/ScriptedMode.h"

namespace {

// Drives one options page through its buttons and checks the two module-wide flags, the line marks
// and the cursor read-out, together with the chart the page embeds. The flags outlive any page, so
// each fixture test starts from known values and puts them back at the end. A press changes the
// button first and then sends the page its command, and the handler works from the button's state.
// The beam-choice tests need no page and read from a scripted mode instead.
class SpecDispOptionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        // The captions checked below come from this table, so it is loaded before the first page
        // is initialised.
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        SetSpectrumCursorReadout(true);
        SetSpectrumLineIdentify(false);
        page.OnInitialUpdate();
    }
    void TearDown() override {
        SetSpectrumCursorReadout(true);
        SetSpectrumLineIdentify(false);
    }
    CK73Button* Button(int id) { return plat::gui::FindControl<CK73Button>(&page, id); }
    // Toggling comes before the command because the page reads the checked state: a clear command
    // sent with its button unchecked is ignored. The id must exist on the page, since the lookup
    // result is used without a null check.
    void Press(int id) {
        Button(id)->SetChecked(!Button(id)->IsChecked());
        page.OnCommand(id);
    }
    CSpecDispOptions page;
};

// Clear screen draws the chart anew with the flags as their buttons now say: a read-out turned off
// leaves the chart, where showing the cached image again would keep it.
TEST_F(SpecDispOptionsTest, ClearScreenRedrawsTheChartWithTheFlagsOfItsButtons) {
    CSpectrumView* chart = page.Chart();
    ASSERT_NE(chart, nullptr);
    page.resize(800, 500);
    page.show();
    chart->SetResult(std::make_shared<CMemorySpectrum>(u"A", u"Fe", 1, std::vector<std::uint32_t>(2048, 10), 0.0,
                                                       0.01, 2.0),
                     false);
    (void)chart->grab();
    const plat::gui::Rect plot = chart->PlotRect();
    // The point is taken from the plot's corner, so the click lands inside the plot whatever
    // margins surround it.
    chart->OnLButtonDown(plat::gui::Point{plot.left + 50, plot.top + 30});
    chart->OnLButtonUp(plat::gui::Point{plot.left + 50, plot.top + 30});
    ASSERT_FALSE(chart->ReadoutText().empty());
    // The read-out's text, at the top left of the chart.
    auto readoutDrawn = [&] {
        const QImage image = chart->grab().toImage();
        // Any non-white pixel in this strip counts as text, so the check relies on the chart's
        // background being white there.
        for (int y = 3; y < 18; ++y)
            for (int x = 10; x < 120; ++x)
                if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    };
    // Proves the strip really shows the read-out beforehand; otherwise the final check could pass
    // on a strip that was blank all along.
    ASSERT_TRUE(readoutDrawn());
    // The button starts unchecked although the flag is already true, so it takes two presses to
    // turn the read-out off.
    Press(CSpecDispOptions::kCursorReadout);  // on
    Press(CSpecDispOptions::kCursorReadout);  // off
    Press(CSpecDispOptions::kClearScreen);
    EXPECT_FALSE(readoutDrawn());
}

TEST_F(SpecDispOptionsTest, InitialUpdateEmbedsAChartWithoutToolsAndUncheckedButtons) {
    auto* chart = plat::gui::FindControl<CSpectrumView>(&page, CSpecDispOptions::kChartId);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->geometry(), plat::gui::FindControl<QLabel>(&page, CSpecDispOptions::kChartPlaceholder)->geometry());
    EXPECT_EQ(plat::gui::FindControl<CK73Button>(chart, CSpectrumView::kLine), nullptr);
    struct Case {
        int id;
        const char* caption;
    };
    const Case cases[] = {{1096, "Вкл. эмиссионные линии"}, {1099, "Импульсы/кэВ"}, {1098, "Очистить экран"}};
    for (const Case& c : cases) {
        CK73Button* b = Button(c.id);
        ASSERT_NE(b, nullptr) << c.id;
        EXPECT_EQ(b->text(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(b->IsCheckStyle());
        // For 1099 this differs from its flag, which SetUp left true.
        EXPECT_FALSE(b->IsChecked()) << "unchecked whatever the flags hold";
        plat::gui::COLORREF frame, face, text;
        b->GetNormalColors(frame, face, text);
        EXPECT_EQ(face, 0x83453Bu);
    }
    EXPECT_EQ(plat::gui::FindControl<QLabel>(&page, 1133)->text(), QString::fromUtf8("Настройки спектра"));
}

TEST_F(SpecDispOptionsTest, ButtonsSetTheFlagsAndClearScreen) {
    // With both choices unchecked, clearing also turns the read-out flag off, so the press of 1099
    // below has to turn it on again.
    Press(1098);
    Press(1096);
    EXPECT_TRUE(SpectrumLineIdentify());
    EXPECT_FALSE(Button(1098)->IsChecked()) << "a choice unchecks clear screen";
    Press(1099);
    EXPECT_TRUE(SpectrumCursorReadout());
    Press(1099);
    EXPECT_FALSE(SpectrumCursorReadout()) << "the read-out follows its button";

    struct Case {
        bool identify, readout;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        Button(1096)->SetChecked(c.identify);
        Button(1099)->SetChecked(c.readout);
        // Flags start opposite to the buttons, so only the clear command can make them agree: for
        // {true, false} they go from false and true to true and false.
        SetSpectrumLineIdentify(!c.identify);
        SetSpectrumCursorReadout(!c.readout);
        Press(1098);
        EXPECT_EQ(SpectrumLineIdentify(), c.identify) << "after clear the flags equal their buttons";
        EXPECT_EQ(SpectrumCursorReadout(), c.readout);
        EXPECT_EQ(Button(1096)->IsChecked(), c.identify);
        EXPECT_EQ(Button(1099)->IsChecked(), c.readout);
        // The handler has to release the button, or the next round's press would uncheck it and
        // the command would do nothing.
        EXPECT_FALSE(Button(1098)->IsChecked());
    }
    // A command 1098 while the button is unchecked does nothing.
    SetSpectrumLineIdentify(false);
    // Button and flag now disagree, so a clear that ran by mistake would show up as the flag
    // turning true.
    Button(1096)->SetChecked(true);
    page.OnCommand(1098);
    EXPECT_FALSE(SpectrumLineIdentify());
}

// A soil mode that keeps the beam choice as an integer section value.
struct FakeMode : uitest::ScriptedMode {
    FakeMode() { id = kModeSoil; }
    // Storing again replaces the earlier value under the same key, which lets one mode serve the
    // whole loop.
    void StoreLeap(int leap) { sections[{u"Leap", u"setting"}] = plat::Variant::FromInt(leap); }
};

TEST(LeapSetting, ReadsTheModesBeamChoice) {
    FakeMode mode;
    EXPECT_EQ(GetLeapSetting(&mode), 0) << "a mode without the value";
    for (int leap : {1, 2, 3}) {
        mode.StoreLeap(leap);
        EXPECT_EQ(GetLeapSetting(&mode), leap);
    }
    // A null mode is accepted and gives the same 0 as a missing value, so callers cannot tell the
    // two apart.
    EXPECT_EQ(GetLeapSetting(nullptr), 0);
}

TEST_F(SpecDispOptionsTest, ThePageLaysOutCleanlyAtBothWindowSizes) {
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize})
        EXPECT_TRUE(plat::gui::LaysOutCleanly(page, size));
}

} // namespace

// The spectrum view: loading spectra into keys, colours, log mode, result texts, zoom versus
// click, the line cursor, overlays, peak identification, threads, recolouring and the bitmap.
#include "display/MemorySpectrum.h"
#include "display/PeriodicTableView.h"
#include "display/PeriodicTableLayout.h"
#include "display/SpectrumDisplayFlags.h"
#include "display/SpectrumView.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "pages/K73Button.h"
#include "testing/Wait.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using plat::gui::Point;

namespace {

// Drives CSpectrumView through its public calls and checks what it then stores, writes and draws.
// Counts come from Synthesize or Flat, Spectrum wraps them, and SetResult or AddOverlay hands them
// to the view; the checks read Records, Chart, ReadoutText or the grabbed pixels. The fixture
// gives each test a freshly shown view, and Press and the mouse handlers stand in for the user.
// Pixel positions follow from the chart's layout, so a test that asks for PlotRect or ValueToPixel
// has the view painted first. The display flags and the colour chooser live outside the view,
// which is why they are set again before each test.
struct Peak {
    double energy;
    double height;
};

// A simulated spectrum: flat continuum, Gaussian peaks (sigma 0.07 keV), Poisson noise of a
// fixed seed.
std::vector<std::uint32_t> Synthesize(const std::vector<Peak>& peaks, int channels, double offset, double gain,
                                      double continuum = 20.0) {
    // The generator starts anew in each call, so the same arguments give the same counts within
    // one standard library. Another library may draw other numbers from the same seed, so checks
    // on these spectra need some margin.
    std::mt19937 random(7);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i) {
        // With offset 0 and gain 0.02, channel 320 lies at 6.4 keV, next to the iron peak the
        // tests use.
        const double e = offset + gain * i;
        double mean = continuum;
        // The height is the mean at the peak's centre, on top of the continuum. A height of 400
        // over 20 gives a mean of 420 at the centre and about 263 one sigma, 0.07 keV, away.
        for (const Peak& p : peaks) mean += p.height * std::exp(-0.5 * std::pow((e - p.energy) / 0.07, 2));
        // The mean differs from channel to channel, so a distribution is made for each. It needs a
        // positive mean, which the continuum provides far from the peaks.
        counts[static_cast<std::size_t>(i)] = std::poisson_distribution<std::uint32_t>(mean)(random);
    }
    return counts;
}

// With the default gain, 2048 channels reach 40.94 keV. The default live time of 10 s turns 50
// counts into 5 per second, which is where many of the expected rates come from.
std::shared_ptr<CMemorySpectrum> Spectrum(std::u16string name, int beam, std::vector<std::uint32_t> counts,
                                          double offset = 0.0, double gain = 0.02, double live = 10.0) {
    return std::make_shared<CMemorySpectrum>(std::move(name), u"Fe", beam, std::move(counts), offset, gain, live);
}

// Without noise the expected rates can be compared exactly.
std::vector<std::uint32_t> Flat(int channels, std::uint32_t value) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(channels), value);
}

class SpectrumViewTest : public ::testing::Test {
protected:
    // Runs once for the suite. Widgets need the application object to exist, and the tests compare
    // texts with those of the string table, so a failed load has to stop the suite here.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    // Some tests switch line identification on and leave it on, so both flags are set here before
    // the view is built; otherwise the result of a test would depend on the one before it.
    void SetUp() override {
        SetSpectrumCursorReadout(true);
        SetSpectrumLineIdentify(false);
        // No modal colour dialog in a test: legend clicks are refused unless a test scripts them.
        CSpectrumView::SetColorChooser([](QWidget*, plat::gui::COLORREF, plat::gui::COLORREF*) { return false; });
        view = std::make_unique<CSpectrumView>(true);
        view->resize(800, 500);
        view->show();
        // Lets the show and resize take effect before a test asks for positions.
        QApplication::processEvents();
    }
    // The chooser is static and would outlast both the test and whatever its lambda refers to.
    void TearDown() override { CSpectrumView::SetColorChooser(nullptr); }

    // Grabbing renders the widget at once, without waiting for the event loop, so positions asked
    // for afterwards belong to the current data and range.
    void Paint() { (void)view->grab(); }
    CK73Button* Button(int id) { return plat::gui::FindControl<CK73Button>(view.get(), id); }
    // Flips a check button before the command is sent, so the handler finds the button as a user's
    // click would have left it. The assertion leaves just this helper: if the button is missing,
    // the failure is recorded and the calling test goes on.
    void Press(int id) {
        CK73Button* b = Button(id);
        ASSERT_NE(b, nullptr) << id;
        if (b->IsCheckStyle()) b->SetChecked(!b->IsChecked());
        view->OnCommand(id);
    }

    std::unique_ptr<CSpectrumView> view;
};

TEST_F(SpectrumViewTest, LoadSpectrumFillsTheKeyOfTheBeam) {
    struct Case {
        int beam;
        int channels;
        double live;
        int key;
        std::u16string label;
        int stored;
        double rateOfChannel10;
    };
    const Case cases[] = {
        {2, 2048, 10.0, 2, u"Fe Луч2", 2048, 5.0},
        {0, 2048, 10.0, 1, u"Fe Луч1", 2048, 5.0},   // beam 0 shows under key 1, labelled 1
        {-3, 100, 2.0, 1, u"Fe Луч1", 100, 25.0},    // a short spectrum keeps its own length
        {1, 3000, 10.0, 1, u"Fe Луч1", 2048, 5.0},   // more than 2048 channels shows 2048
        {3, 2048, 0.0, 3, u"Fe Луч3", 2048, 0.0},    // no live time: no division by zero
    };
    for (const Case& c : cases) {
        // A new view for each case, so a key left by the last case cannot satisfy this one.
        view = std::make_unique<CSpectrumView>(false);
        view->SetResult(Spectrum(u"R", c.beam, Flat(c.channels, 50), 0.1, 0.01, c.live), false);
        const auto& records = view->Records();
        // Stops the test before at() would throw on a missing key.
        ASSERT_EQ(records.count(c.key), 1u) << c.beam;
        const auto& r = records.at(c.key);
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(r.channels, c.stored);
        // Channel 10 lies at 0.1 + 10 * 0.01 = 0.2 keV, whichever beam and length the case has.
        EXPECT_NEAR(r.energies[10], 0.1 + 10 * 0.01, 1e-12);
        EXPECT_EQ(view->Chart().GetSeriesCount(0), c.stored) << "the series ends with the spectrum's channels";
        const double* y = view->Chart().GetSeriesYData(0);
        // The series holds counts per second, not counts: 50 over 10 s is 5, and 50 over 2 s is
        // 25.
        EXPECT_DOUBLE_EQ(y[10], c.rateOfChannel10);
        for (int i = 0; i < c.stored; ++i) ASSERT_TRUE(std::isfinite(y[i]));
        EXPECT_EQ(view->GetOverlayNames(), std::set<std::u16string>{c.label});
    }
}

TEST_F(SpectrumViewTest, ResultsReplaceTheirBeamsAndKeepOverlays) {
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 1)), false);
    // The name is the same as before, so beam 2 joins beam 1 instead of replacing it; a new name
    // is what clears the beams.
    view->SetResult(Spectrum(u"A", 2, Flat(2048, 1)), false);
    const int overlay = view->AddOverlay(Spectrum(u"Stored", 1, Flat(2048, 1)));
    // Overlay keys start at 11, above the keys 1 to 10 that belong to the result, so the next
    // result can drop its predecessor and leave the overlays in place.
    EXPECT_EQ(overlay, 11);
    EXPECT_EQ(view->SeriesCount(), 3);
    EXPECT_EQ(view->GetOverlayNames().size(), 2u);
    // Another result drops keys 1 to 10; its beam 2 takes the first colour.
    view->SetResult(Spectrum(u"B", 2, Flat(2048, 1)), false);
    std::vector<int> keys;
    for (const auto& [key, r] : view->Records()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<int>{2, 11}));
    EXPECT_EQ(view->Records().at(2).color, 0x0000FFu);
    EXPECT_EQ(view->SeriesCount(), 2);
    // Two series remain at indexes 0 and 1, so index 2, which was in use a moment ago, must hold
    // no data.
    EXPECT_EQ(view->Chart().GetSeriesXData(2), nullptr) << "the freed series is empty";
}

TEST_F(SpectrumViewTest, ColourTableAndTheOverlayCounter) {
    const auto& t = CSpectrumView::DefaultColors();
    struct Case {
        int n;
        plat::gui::COLORREF color;
    };
    const Case cases[] = {{1, 0x0000FF}, {2, 0x800000}, {3, 0x008000}, {4, 0x007FFF},
                          {31, 0xA09E5F}, {32, 0x0000FF}, {33, 0x800000}, {0, 0x0000FF}};
    // Colour numbers count from one and wrap after 31: 32 gives the first colour again and 33 the
    // second. Zero also gives the first instead of reading before the table.
    for (const Case& c : cases) EXPECT_EQ(CSpectrumView::ColorOf(t, c.n), c.color) << c.n;

    view->SetResult(Spectrum(u"A", 1, Flat(2048, 1)), false);
    std::vector<plat::gui::COLORREF> overlayColors;
    for (int i = 0; i < 3; ++i) overlayColors.push_back(view->Records().at(view->AddOverlay(Spectrum(u"S", 1, Flat(8, 1)))).color);
    // The first three colours stay with the beams even though just one is loaded, so overlays
    // begin with the fourth, t[3].
    EXPECT_EQ(overlayColors, (std::vector<plat::gui::COLORREF>{t[3], t[4], t[5]}));
    view->ClearOverlays();
    // Clearing sets the counter back to the first overlay colour, so the next overlay looks like
    // the first one did.
    EXPECT_EQ(view->ColorCounter(), 4);
    EXPECT_EQ(view->Records().at(view->AddOverlay(Spectrum(u"S", 1, Flat(8, 1)))).color, t[3]);
}

TEST_F(SpectrumViewTest, OverlaysNeverExceedTheChartsSeriesAndKeysAreReusedClean) {
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 1)), false);
    // A null spectrum is refused with -1 and must not use up a series, or the count of 49 below
    // would come out lower.
    EXPECT_EQ(view->AddOverlay(nullptr), -1);
    int accepted = 0, refused = 0;
    // The conditional picks one of the two counters and the increment applies to that one.
    for (int i = 0; i < 60; ++i) (view->AddOverlay(Spectrum(u"S", 1, Flat(16, 2))) >= 0 ? accepted : refused)++;
    // The beam holds one series, which leaves 49 of the 50 for overlays; the other 11 of the 60
    // attempts are refused.
    EXPECT_EQ(accepted, 49);
    EXPECT_EQ(refused, 11);
    EXPECT_EQ(view->SeriesCount(), GraphObj::kMaxSeries);
    // The 49 overlays took keys 11 to 59, so 30 is one of them. The overlay added next must not
    // get 30 back, though it is vacant.
    view->RemoveOverlay(30);
    EXPECT_EQ(view->SeriesCount(), GraphObj::kMaxSeries - 1);
    EXPECT_GE(view->AddOverlay(Spectrum(u"S", 1, Flat(16, 2))), 60) << "a freed series takes a new key";
    view->ClearOverlays();
    ASSERT_EQ(view->Records().size(), 1u) << "every overlay key is gone, also those above 50";
    // With the overlays gone, numbering starts at 11 again. The new spectrum has 32 channels where
    // the old key 11 had 16, so leftover data would show in the length.
    EXPECT_EQ(view->AddOverlay(Spectrum(u"T", 1, Flat(32, 3))), 11);
    EXPECT_EQ(view->Records().at(11).channels, 32);
    EXPECT_EQ(view->SeriesCount(), 2);
}

TEST_F(SpectrumViewTest, LogModeDrawsLog10OfRatesFromOne) {
    struct Case {
        double counts, live;
        bool log;
        double drawn;
    };
    // A rate of 10 per second draws as 1 in log mode. Rates below one, such as 5 counts in 10 s,
    // draw as 0 and not as a negative logarithm. A live time of 0 or a count of 0 gives 0 as well,
    // so no infinity reaches the chart.
    const Case cases[] = {{100, 10, false, 10}, {100, 10, true, 1}, {5, 10, true, 0},   {10, 10, true, 0},
                          {1e6, 1, true, 6},    {7, 0, false, 0},   {7, 0, true, 0},    {0, 5, true, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CSpectrumView::DrawnRate(c.counts, c.live, c.log), c.drawn) << c.counts << "/" << c.live;

    view->SetResult(Spectrum(u"A", 1, Flat(2048, 1000), 0.0, 0.02, 10.0), false);
    Press(CSpectrumView::kLogLinear);
    EXPECT_TRUE(view->IsLogScale());
    EXPECT_EQ(Button(CSpectrumView::kLogLinear)->text().toStdU16String(), u"Лин. шкала");
    // The series itself holds the logarithm: 1000 counts in 10 s are 100 per second, stored as 2.
    // Code that reads y values back from the chart has to allow for the mode.
    EXPECT_DOUBLE_EQ(view->Chart().GetSeriesYData(0)[5], 2.0);
    Press(CSpectrumView::kLogLinear);
    EXPECT_EQ(Button(CSpectrumView::kLogLinear)->text().toStdU16String(), u"Измерит.линейка");
    EXPECT_DOUBLE_EQ(view->Chart().GetSeriesYData(0)[5], 100.0);
}

TEST_F(SpectrumViewTest, SetResultTexts) {
    struct Case {
        bool null;
        bool averaged;
        int channels;
        std::u16string readout;
        std::u16string title;
    };
    const Case cases[] = {
        {true, true, 0, u"Нет спектра для усреднения рез-тов.", u""},
        {true, false, 0, u"Нет спектра", u""},
        {false, false, 0, u"", u"Ожидание данных"},
        {false, true, 2048, u"", u"Test 17"},
    };
    for (const Case& c : cases) {
        view = std::make_unique<CSpectrumView>(false);
        view->resize(600, 400);
        // A null result is a valid call that means no spectrum was found, and the averaged flag
        // chooses between two messages. A spectrum with zero channels is something else: it leaves
        // the read-out empty and keeps its name.
        view->SetResult(c.null ? nullptr : Spectrum(u"Test 17", 1, Flat(c.channels, 3)), c.averaged);
        // True even for a null spectrum: it tells that a result has arrived, not that there are
        // channels to draw.
        EXPECT_TRUE(view->HasData());
        EXPECT_EQ(view->ReadoutText(), c.readout);
        (void)view->grab();
        EXPECT_EQ(view->ResultName(), c.null ? u"Spm Not Found" : u"Test 17");
    }
    // The title the chart draws is the result's name.
    view = std::make_unique<CSpectrumView>(false);
    view->resize(600, 400);
    (void)view->grab();
    view->SetResult(Spectrum(u"Test 18", 1, Flat(2048, 3)), false);
    // The recording context keeps the strings drawn into it, so the title can be found without
    // reading pixels.
    plat::gui::RecordingDc dc;
    view->PaintChart(dc);
    const auto texts = dc.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Test 18"), texts.end());
}

TEST_F(SpectrumViewTest, BandVersusClick) {
    view->SetResult(Spectrum(u"A", 1, Synthesize({{6.404, 400}}, 2048, 0.0, 0.02)), false);
    Paint();
    const plat::gui::Rect plot = view->PlotRect();
    const Point start{plot.left + 100, plot.top + 100};
    struct Case {
        int dx, dy;
        bool zoom;
    };
    // Both sides of the band must be longer than 5 pixels to zoom: 5 by 80 and 80 by 5 are still
    // clicks, while 6 by 6 zooms. The last case drags to the left, so the size counts and not the
    // direction.
    const Case cases[] = {{5, 80, false}, {80, 5, false}, {0, 0, false}, {6, 6, true}, {-120, 90, true}};
    for (const Case& c : cases) {
        // Each case must start from the home range. Otherwise the zoom of the last case would make
        // IsAutoScale false for a plain click.
        view->OnCommand(CSpectrumView::kZoomReset);
        Paint();
        // Read after the repaint, so it is the top of the home range that the zoom is compared
        // with.
        const double homeYMax = view->ZoomYMax();
        view->OnLButtonDown(start);
        EXPECT_TRUE(view->IsDragging());
        view->OnMouseMove(Point{start.x + c.dx / 2, start.y + c.dy / 2});
        view->OnLButtonUp(Point{start.x + c.dx, start.y + c.dy});
        EXPECT_FALSE(view->IsDragging());
        EXPECT_EQ(!view->IsAutoScale(), c.zoom) << c.dx << "x" << c.dy;
        if (c.zoom) {
            // The lower edge of the band is ignored; just its top and its sides set the new range.
            EXPECT_EQ(view->ZoomYMin(), 0.0) << "a zoom keeps the count axis from zero";
            EXPECT_LT(view->ZoomYMax(), homeYMax);
            EXPECT_LT(view->ZoomXMin(), view->ZoomXMax());
            Paint();
            // isHidden tells whether the button itself was hidden, while isVisible would also
            // depend on its parents being shown.
            EXPECT_FALSE(plat::gui::FindControl<QPushButton>(view.get(), CSpectrumView::kZoomReset)->isHidden());
        } else {
            const std::u16string& text = view->ReadoutText();
            EXPECT_NE(text.find(u" отсчетов при "), std::u16string::npos) << "a click reads out";
            EXPECT_NE(text.find(u" кэВ"), std::u16string::npos);
        }
    }
    // Reset returns to the home range.
    view->OnCommand(CSpectrumView::kZoomReset);
    EXPECT_TRUE(view->IsAutoScale());
    Paint();
    EXPECT_TRUE(plat::gui::FindControl<QPushButton>(view.get(), CSpectrumView::kZoomReset)->isHidden());
}

// Counts how often the chart itself is drawn.
class CountingView : public CSpectrumView {
public:
    CountingView() : CSpectrumView(false) {}
    // Counts the call and passes it on, so the view still draws as usual and the count tells a
    // real redraw from a copy of the stored image.
    void PaintChart(plat::gui::DeviceContext& dc) override {
        ++paints;
        CSpectrumView::PaintChart(dc);
    }
    int paints = 0;
};

TEST_F(SpectrumViewTest, TheBandIsDrawnOverTheCachedChart) {
    // The fixture's view cannot count, so this test brings its own and has to size, show and
    // settle it in the same way.
    CountingView counting;
    counting.resize(800, 500);
    counting.show();
    QApplication::processEvents();
    counting.SetResult(Spectrum(u"A", 1, Flat(2048, 10), 0.0, 0.01, 1.0), false);
    (void)counting.grab();
    const int afterFirst = counting.paints;
    // Showing and grabbing may draw the chart more than once, so the test compares with this count
    // and not with a fixed one.
    ASSERT_GE(afterFirst, 1);
    const plat::gui::Rect plot = counting.PlotRect();
    // High in the plot, far above the flat spectrum: white chart background.
    const Point a{plot.left + 100, plot.top + 20}, b{plot.left + 300, plot.top + 120};
    // The probe is 50 pixels inside a band of 200 by 100. It must be white beforehand, or black
    // afterwards would not prove an inversion. Image pixels and widget coordinates agree as long
    // as the device pixel ratio is 1.
    EXPECT_EQ(counting.grab().toImage().pixelColor(a.x + 50, a.y + 50), QColor(Qt::white));
    counting.OnLButtonDown(a);
    counting.OnMouseMove(b);
    const QImage during = counting.grab().toImage();
    EXPECT_EQ(during.pixelColor(a.x + 50, a.y + 50), QColor(Qt::black)) << "the band inverts what lies under it";
    EXPECT_EQ(during.pixelColor(b.x + 20, b.y + 20), QColor(Qt::white)) << "outside the band nothing changes";
    // The band goes on top of the stored image, so a drag stays cheap however long it takes the
    // chart to draw.
    EXPECT_EQ(counting.paints, afterFirst) << "moving the band does not redraw the chart";
    counting.OnLButtonUp(b);
    (void)counting.grab();
    // The band is larger than 5 pixels on both sides, so the release zooms, and the stored image
    // no longer fits the range.
    EXPECT_GT(counting.paints, afterFirst) << "the zoom redraws it";
}

TEST_F(SpectrumViewTest, ClickReadoutShowsTheSnappedPoint) {
    // 10 counts in every channel over 2 s: 5 counts per second at every energy.
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 10), 0.0, 0.01, 2.0), false);
    Paint();
    const plat::gui::Rect plot = view->PlotRect();
    view->OnLButtonDown(Point{plot.left + 50, plot.top + 30});
    view->OnLButtonUp(Point{plot.left + 50, plot.top + 30});
    const std::u16string text = view->ReadoutText();
    // Just the start of the text is compared, since the energy after it depends on the channel the
    // click snaps to.
    ASSERT_EQ(text.substr(0, std::u16string(u" 5.0 отсчетов при ").size()), u" 5.0 отсчетов при ") << "counts per second of the point";
    // Outside the plot a click reads nothing.
    view->SetResult(Spectrum(u"B", 1, Flat(2048, 10), 0.0, 0.01, 2.0), false);
    view->OnLButtonDown(Point{5, 5});
    view->OnLButtonUp(Point{5, 5});
    // The read-out of the earlier click is gone too, so no value of the first spectrum stands
    // beside the second.
    EXPECT_TRUE(view->ReadoutText().empty());
}

// The read-out gives the clicked channel's counts per second in either scale, and a read-out taken
// in one scale still holds after switching to the other.
TEST_F(SpectrumViewTest, TheReadoutGivesTheChannelsRateInBothScales) {
    const double live = 2.0;
    const std::vector<std::uint32_t> counts = Synthesize({{6.404, 5000}}, 2048, 0.0, 0.01);
    view->SetResult(Spectrum(u"A", 1, counts, 0.0, 0.01, live), false);
    // Works out the text independently: pixel to value, nearest point of series 0, then the
    // original counts of that channel over the live time. As it never uses the drawn y, it holds
    // in log mode too. Only EXPECT works in here, because ASSERT would return without a value.
    auto expected = [&](Point p) {
        double x = 0, y = 0;
        // The conversion from pixels relies on the current scale, so that is brought up to date
        // first.
        view->Chart().UpdateScale();
        view->Chart().PixelToValue(&x, &y, p.x, p.y);
        const int index = view->Chart().FindNearestPoint(&x, &y, 0);
        EXPECT_GE(index, 0);
        return plat::Format(plat::gui::LoadStringById(105).c_str(), counts[static_cast<std::size_t>(index)] / live, x);
    };
    std::u16string previous;
    // The view starts out linear, so the first press switches to log and the second one back.
    for (const bool log : {true, false}) {
        Press(CSpectrumView::kLogLinear);
        Paint();
        ASSERT_EQ(view->IsLogScale(), log);
        if (!previous.empty()) {
            EXPECT_EQ(view->ReadoutText(), previous) << "the read-out survives the switch";
        }
        int px, py;
        view->Chart().ValueToPixel(6.404, 0.0, &px, &py);
        // The click sits 30 pixels below the top of the plot at the x of 6.404 keV; the pixel
        // height of that point is not used.
        const Point at{px, view->PlotRect().top + 30};
        view->OnLButtonDown(at);
        view->OnLButtonUp(at);
        EXPECT_EQ(view->ReadoutText(), expected(at)) << (log ? "log" : "linear");
        previous = view->ReadoutText();
    }
}

// A click on a periodic-table cell and its range button change the lines shown: the chart is
// drawn anew at once, not its cached image shown again.
TEST_F(SpectrumViewTest, ThePeriodicTableRedrawsTheChartsLines) {
    // The continuum low near iron, a tall peak far away: iron's line stands over white.
    view->SetResult(Spectrum(u"A", 1, Synthesize({{15.0, 5000}}, 2048, 0.0, 0.01, 5.0)), false);
    // The table works on the view's own line list, which is how a click there reaches the chart.
    // It is a local object with a parent, so it must go before the view does; it does, at the end
    // of the test, while the fixture still holds the view.
    CPeriodicTableView table(view.get(), &view->Lines());
    table.resize(600, 400);
    table.RebuildLayout();
    table.show();
    Paint();
    int px, py;
    view->Chart().ValueToPixel(view->Lines().GetLineEnergy(26, 0), 0.0, &px, &py);
    // A quarter down from the top is far above the low continuum near iron, so something other
    // than white there has to be a line.
    const int probeY = view->Chart().PlotTop() + view->Chart().PlotHeight() / 4;
    // Each call grabs the view anew, so a stale stored image would show up as a line that is
    // missing or left over.
    auto ironLineShown = [&] { return view->grab().toImage().pixelColor(px, probeY) != QColor(Qt::white); };
    ASSERT_FALSE(ironLineShown());

    const Point fe = PeriodicTableLayout::CellOrigin(26, table.CellSize());
    const QPoint inFe(fe.x + 3, fe.y + 3 + 30);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inFe), QPointF(table.mapToGlobal(inFe)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The event is delivered directly and has been handled when the call returns. The release
    // alone is enough; no press comes before it.
    QApplication::sendEvent(&table, &release);
    ASSERT_TRUE(view->Lines().IsElementShown(26));
    EXPECT_TRUE(ironLineShown()) << "the clicked element's lines appear at once";

    table.ResetRange();
    EXPECT_FALSE(ironLineShown()) << "the range button's reset shows on the chart";
}

TEST_F(SpectrumViewTest, ClickWithLineIdentifyTogglesTheNearestElement) {
    SetSpectrumLineIdentify(true);
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 10), 0.0, 0.02, 1.0), false);
    Paint();
    int px, py;
    // 6.41 keV is slightly off iron's line at 6.404, so the click has to find the nearest line and
    // not an exact match.
    view->Chart().ValueToPixel(6.41, 5.0, &px, &py);
    view->OnLButtonDown(Point{px, py});
    view->OnLButtonUp(Point{px, py});
    EXPECT_EQ(view->Cursor().atomicNumber, 26);
    EXPECT_TRUE(view->Lines().IsElementShown(26));
    EXPECT_TRUE(Button(CSpectrumView::kNext)->isEnabled());
    EXPECT_TRUE(Button(CSpectrumView::kPrevious)->isEnabled());
    int shown = 0;
    // Adds up the elements that are shown, so a neighbour left visible after the search for the
    // next and previous lines would raise the sum above 1.
    for (int z = 1; z < 96; ++z) shown += view->Lines().IsElementShown(z);
    EXPECT_EQ(shown, 1) << "the trial steps leave the shown lines as they were";
    view->OnLButtonDown(Point{px, py});
    view->OnLButtonUp(Point{px, py});
    EXPECT_FALSE(view->Lines().IsElementShown(26)) << "a second click hides them";
    // Hiding the lines does not move the cursor, so stepping can go on from iron.
    EXPECT_EQ(view->Cursor().atomicNumber, 26);
}

TEST_F(SpectrumViewTest, AZoomAwayFromTheCursorMovesItIntoTheRange) {
    SetSpectrumLineIdentify(true);
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 10), 0.0, 0.02, 1.0), false);
    Paint();
    // Places the cursor on iron by hand, well below the range zoomed to next.
    view->SetCursor(view->Lines().FindLine(6.404f, CSpectraDisplayInfo::kNearest));
    ASSERT_EQ(view->Cursor().atomicNumber, 26);
    view->Lines().ShowElementLines(26, true);
    int x0, y0, x1, y1;
    // The corners are given as values, 10 to 20 keV and 8 down to 2 per second, and turned into
    // pixels, so the zoom does not depend on the window's size.
    view->Chart().ValueToPixel(10.0, 8.0, &x0, &y0);
    view->Chart().ValueToPixel(20.0, 2.0, &x1, &y1);
    view->OnLButtonDown(Point{x0, y0});
    view->OnLButtonUp(Point{x1, y1});
    ASSERT_FALSE(view->IsAutoScale());
    EXPECT_FALSE(view->Lines().IsElementShown(26)) << "the old cursor element is hidden";
    // The cursor must lie between the new limits, or the user would step through lines that are
    // out of sight. Which element it lands on is left open.
    EXPECT_GE(view->Cursor().energy, view->ZoomXMin());
    EXPECT_LE(view->Cursor().energy, view->ZoomXMax());
    EXPECT_TRUE(view->Lines().IsElementShown(view->Cursor().atomicNumber));
}

TEST_F(SpectrumViewTest, StepLineWalksElementsWithinTheRange) {
    struct Case {
        int z;
        int column;
        bool forward;
        double xmin, xmax;
        bool moved;
        int landsOn;  // atomic number
    };
    // A step also fails close to the edge of the range. For 0 to 8.2 a fortieth is 0.205, so the
    // limit is 7.995 and tantalum at 8.146 is not reached from copper.
    const Case cases[] = {
        {29, 0, true, 0.0, 40.0, true, 73},    // Cu Ka -> Ta La (8.146)
        {26, 0, false, 0.0, 40.0, true, 65},   // Fe Ka -> Tb La (6.273)
        {26, 0, true, 0.0, 40.0, true, 66},    // Fe Ka -> Dy La (6.495), past Eu Lb and Mn Kb
        {12, 0, true, 0.0, 40.0, true, 13},    // Mg Ka -> Al Ka, past Mg Kb
        {13, 0, false, 0.0, 40.0, false, 12},  // back to Mg Kb, whose repeat finds nothing below Mg
        {12, 0, false, 0.0, 40.0, false, 12},  // nothing below Mg
        {29, 0, true, 0.0, 8.2, false, 29},    // Ta La lies within the last fortieth of the range
        {26, 0, false, 6.3, 20.0, false, 26},  // the previous line is below xmin + span
    };
    for (const Case& c : cases) {
        // Hides what the last case left shown, so the checks below see the effect of this step
        // alone.
        view->Lines().ShowAllLines(false);
        view->SetZoomRange(c.xmin, 0.0, c.xmax, 100.0);
        CSpectraDisplayInfo::EmissionLine start;
        // Looks the starting line up by element and column. If the table had no such line, start
        // would keep its default and the assertion after the loop would end the test.
        for (int i = 0; i < view->Lines().LineCount(); ++i)
            if (view->Lines().Line(i).atomicNumber == c.z && view->Lines().Line(i).lineColumn == c.column)
                start = view->Lines().Line(i);
        ASSERT_EQ(start.atomicNumber, c.z);
        view->SetCursor(start);
        view->Lines().ShowElementLines(c.z, true);
        // False does not mean that the cursor stood still: the step back from aluminium reports
        // false and yet leaves the cursor on magnesium.
        EXPECT_EQ(view->StepLine(c.forward), c.moved) << c.z << (c.forward ? " forward" : " backward");
        EXPECT_EQ(view->Cursor().atomicNumber, c.landsOn) << c.z;
        EXPECT_TRUE(view->Lines().IsElementShown(c.landsOn));
        if (c.moved) {
            EXPECT_FALSE(view->Lines().IsElementShown(c.z)) << "the old element is hidden";
            EXPECT_TRUE(view->Cursor().lineColumn == 0 || view->Cursor().lineColumn == 2) << "beta lines are skipped";
            EXPECT_GE(view->Cursor().atomicNumber, 12);
        }
    }
    // Walking back from the top of the range never lands below Mg and never skips past it.
    view->Lines().ShowAllLines(false);
    view->SetZoomRange(0.0, 0.0, 40.0, 100.0);
    // The walk starts at the first line above 5 keV and goes down from there.
    view->SetCursor(view->Lines().FindLine(5.0f, CSpectraDisplayInfo::kFirstAbove));
    // The limit of 300 ends the loop if the steps ever went back and forth between two lines
    // instead of reaching the end.
    int steps = 0;
    while (view->StepLine(false) && steps < 300) ++steps;
    EXPECT_LT(steps, 300);
    EXPECT_EQ(view->Cursor().atomicNumber, 12);
}

TEST_F(SpectrumViewTest, LineButtonsDriveTheCursor) {
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 10), 0.0, 0.02, 1.0), false);
    Paint();
    // The button sets the same flag that other tests set directly, so the flag stays on until the
    // button is pressed again.
    Press(CSpectrumView::kLine);
    EXPECT_TRUE(SpectrumLineIdentify());
    EXPECT_GE(view->Cursor().energy, 1.2f);
    EXPECT_TRUE(view->Lines().IsElementShown(view->Cursor().atomicNumber));
    // The cursor starts on the lowest line it can reach, so there is nothing to step back to until
    // it has moved.
    EXPECT_FALSE(Button(CSpectrumView::kPrevious)->isEnabled());
    EXPECT_TRUE(Button(CSpectrumView::kNext)->isEnabled());
    EXPECT_TRUE(Button(CSpectrumView::kPeakId)->isEnabled());
    const float before = view->Cursor().energy;
    // Two steps forward, so that one step back is still possible.
    view->OnNextLine();
    view->OnNextLine();
    const float after = view->Cursor().energy;
    EXPECT_GT(after, before);
    EXPECT_TRUE(Button(CSpectrumView::kPrevious)->isEnabled());
    view->OnPreviousLine();
    EXPECT_LT(view->Cursor().energy, after);
    Press(CSpectrumView::kClear);
    for (int z = 1; z < 96; ++z) ASSERT_FALSE(view->Lines().IsElementShown(z));
    Press(CSpectrumView::kLine);
    EXPECT_FALSE(SpectrumLineIdentify());
    EXPECT_FALSE(Button(CSpectrumView::kNext)->isEnabled());
    EXPECT_FALSE(Button(CSpectrumView::kPeakId)->isEnabled());
}

// A fitter that records what the view hands it.
struct RecordingFitter : PeakFitter {
    // The view owns the fitter and may free it after use, so what was recorded is kept outside, in
    // an object of the test.
    struct Log {
        std::vector<double> counts;
        int channels = 0;
        double offset = 0, gain = 0;
        std::vector<std::u16string> asked;
    };
    explicit RecordingFitter(Log* log) : log(log) {}
    void SetSpectrum(const std::vector<double>& c, int n, double o, double g) override {
        log->counts = c;
        log->channels = n;
        log->offset = o;
        log->gain = g;
    }
    // Reports one peak, so the view has something to match elements against.
    int FindPeaks(int, double) override { return 1; }
    void FitAllPeaks(int) override {}
    // Accepts aluminium alone, so the lines shown afterwards come from this answer and not from
    // the data.
    bool MatchPeaksToElement(int, const std::u16string& symbol, bool) override {
        log->asked.push_back(symbol);
        return symbol == u"Al";
    }
    // Not owned; the log must outlive each fitter made with it.
    Log* log;
};

TEST_F(SpectrumViewTest, PeakIdentificationFitsTheRecordOfItsKey) {
    RecordingFitter::Log log;
    // The maker refers to a local, while the view belongs to the fixture and lives longer. It must
    // not be called once the test body has ended.
    view->SetPeakFitterMaker([&log] { return std::make_unique<RecordingFitter>(&log); });
    // Beam 1 with its own scale, then beam 2 of the same result with another; 3000 channels.
    view->SetResult(Spectrum(u"A", 1, Flat(3000, 9), 0.25, 0.015), false);
    view->SetResult(Spectrum(u"A", 2, Flat(1000, 4), -0.1, 0.04), false);
    Press(CSpectrumView::kLine);
    Press(CSpectrumView::kPeakId);
    // The two beams differ in offset, gain and counts, so mixing up their records would show in at
    // least one of these checks.
    EXPECT_EQ(log.offset, 0.25);
    EXPECT_EQ(log.gain, 0.015);
    EXPECT_EQ(log.channels, 2048);
    ASSERT_EQ(log.counts.size(), 2048u);
    // The fitter gets plain counts, 9 and not the rate of 0.9 that the chart draws.
    EXPECT_EQ(log.counts[2047], 9.0) << "the counts of key 1, not of the last spectrum";
    // Each element is asked about once and in order of atomic number, so index 12 is aluminium,
    // number 13.
    ASSERT_EQ(log.asked.size(), 98u);
    EXPECT_EQ(log.asked[12], u"Al");
    EXPECT_TRUE(view->Lines().IsElementShown(13));
}

TEST_F(SpectrumViewTest, SimulatedSpectrumShowsItsLinesAndIdentifiedPeaks) {
    // Fe, Cu and Pb: Ka/Kb 6.404/7.058, 8.048/8.905, La/Lb 10.552/12.614 keV.
    const std::vector<Peak> peaks = {{6.404, 3000}, {7.058, 450}, {8.048, 2000}, {8.905, 300},
                                     {10.552, 1200}, {12.614, 900}};
    // No fitter maker is set here, so the view's usual peak fitting runs on the noisy counts.
    view->SetResult(Spectrum(u"Simulated alloy", 1, Synthesize(peaks, 2048, 0.0, 0.01), 0.0, 0.01, 5.0), false);
    Paint();
    Press(CSpectrumView::kLine);
    Press(CSpectrumView::kPeakId);
    std::vector<int> shown;
    for (int z = 1; z < 96; ++z)
        if (view->Lines().IsElementShown(z)) shown.push_back(z);
    // The list must match exactly, so an element found by mistake fails the test as much as one
    // that was missed.
    EXPECT_EQ(shown, (std::vector<int>{26, 29, 82}));
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(view->Chart().EmissionLabelRects().empty()) << "the lines are marked";
    // The spectrum's colour appears in the plot.
    const QColor series = plat::gui::ToQColor(view->Records().at(1).color);
    int seriesPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) seriesPixels += image.pixelColor(x, y) == series;
    EXPECT_GT(seriesPixels, 200);
    QDir().mkpath(QStringLiteral(QUELVA_SCREENSHOT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(QUELVA_SCREENSHOT_DIR "/spectrum.png")));
}

TEST_F(SpectrumViewTest, ResultsFromAnotherThreadArriveOnTheGuiThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        view->SetResult(Spectrum(u"Live", 1, Flat(2048, 5)), false);
        done = true;
    });
    // The worker ends before the GUI thread handles any events, so the result can only be waiting
    // to be delivered at this point.
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_FALSE(view->HasData()) << "nothing changes off the GUI thread";
    // Delivery needs the event loop, so the test has to wait for it and cannot check straight
    // away.
    EXPECT_TRUE(uitest::WaitUntil([&] { return view->HasData(); }, "the result handed over by the worker thread"));
    EXPECT_EQ(view->ResultName(), u"Live");
    // A view destroyed before delivery gets nothing.
    std::thread late([&] { view->SetResult(Spectrum(u"Late", 1, Flat(8, 5)), false); });
    late.join();
    // The late result is still queued when the view goes. Handling the events afterwards must not
    // touch the freed view; the test passes if nothing crashes.
    view.reset();
    QApplication::processEvents();
}

TEST_F(SpectrumViewTest, LegendRecolouringRunsWithoutTheChartLock) {
    view->SetResult(Spectrum(u"A", 1, Flat(2048, 5)), false);
    view->SetResult(Spectrum(u"A", 2, Flat(2048, 5)), false);
    Paint();
    std::atomic<bool> lockFree{false};
    CSpectrumView::SetColorChooser([&](QWidget*, plat::gui::COLORREF initial, plat::gui::COLORREF* chosen) {
        EXPECT_EQ(initial, view->Records().at(2).color);
        // Tries the lock from a second thread, because on the thread that holds it the attempt
        // would prove nothing: it is undefined for a plain mutex and succeeds for a recursive one.
        // Holding the lock while a dialog is open would block any thread that wants to fill the
        // chart.
        std::thread probe([&] {
            if (view->ChartLock().try_lock()) {
                lockFree = true;
                view->ChartLock().unlock();
            }
        });
        probe.join();
        *chosen = 0x123456;
        return true;
    });
    // The legend's second entry is series 1 (key 2).
    plat::gui::RecordingDc dc;
    // Drawing places the legend, so this has to come before the hit tests.
    view->PaintChart(dc);
    int bx = -1, by = -1;
    // Searches the 800 by 500 area row by row for the first pixel of entry 1. The break leaves
    // just the inner loop; the test on bx ends the outer one.
    for (int y = 0; y < 500 && bx < 0; ++y)
        for (int x = 0; x < 800; ++x)
            if (view->Chart().HitTestLegend(x, y) == 1) {
                bx = x;
                by = y;
                break;
            }
    ASSERT_GE(bx, 0);
    view->OnLButtonDown(Point{bx, by});
    view->OnLButtonUp(Point{bx, by});
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(view->Records().at(2).color, 0x123456u);
    // The new colour has to reach the record, the chart's series and the colour table. If one were
    // left out, the legend, the curve or the next spectrum would differ.
    EXPECT_EQ(view->Chart().GetSeriesColor(1), 0x123456u);
    EXPECT_EQ(view->TableColor(1), 0x123456u) << "keys 1 to 3 keep the colour for later spectra";
    // Cancelled: nothing changes.
    CSpectrumView::SetColorChooser([](QWidget*, plat::gui::COLORREF, plat::gui::COLORREF*) { return false; });
    view->OnLButtonDown(Point{bx, by});
    view->OnLButtonUp(Point{bx, by});
    EXPECT_EQ(view->Records().at(2).color, 0x123456u);
}

TEST_F(SpectrumViewTest, PaintingLeavesTheKeyboardFocusAlone) {
    QWidget page;
    // The page owns both children and frees them when it goes out of scope, so neither is deleted
    // here.
    auto* edit = new QLineEdit(&page);
    auto* chart = new CSpectrumView(false, &page);
    chart->setGeometry(0, 30, 600, 400);
    page.resize(600, 440);
    page.show();
    page.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    chart->SetResult(Spectrum(u"A", 1, Flat(2048, 5)), false);
    chart->repaint();
    QApplication::processEvents();
    EXPECT_FALSE(chart->hasFocus());
    // Whether the edit field really gets the focus depends on the window being activated, so the
    // check is just that the chart did not take it.
    EXPECT_NE(QApplication::focusWidget(), chart);
}

// Copies the bytes because the offset may not be aligned for a 32-bit read. The result has the
// machine's byte order, which matches the file's on a little-endian machine. The caller makes sure
// that four bytes follow the offset.
std::uint32_t Read32(const QByteArray& b, int at) {
    std::uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

TEST_F(SpectrumViewTest, SaveAsBitmapWrites32BitBmp) {
    const QString dir = QString::fromLocal8Bit(qgetenv("QUELVA_TEST_TMP")) + QStringLiteral("/spectrum-bmp");
    QDir().mkpath(dir);
    view->SetResult(Spectrum(u"A", 1, Synthesize({{6.404, 500}}, 2048, 0.0, 0.01)), false);
    // Kept to show at the end that drawing at the bitmap's size, and failing to save, leave the
    // layout in the window alone.
    const int windowPlotWidth = view->Chart().PlotWidth();
    struct Case {
        int available;
        int height;
    };
    // The picture is 800 pixels wide in each case, and its height is the available size times 800
    // / 4500, rounded down: 5100 gives 906.67 and so 906, and 100 gives 17.
    const Case cases[] = {{4500, 800}, {6000 - 900, 906}, {100, 17}};
    for (const Case& c : cases) {
        const QString path = dir + QStringLiteral("/chart%1.bmp").arg(c.available);
        ASSERT_TRUE(view->SaveAsBitmap(path.toStdU16String(), c.available));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray b = file.readAll();
        ASSERT_GE(b.size(), 54);
        EXPECT_EQ(b.left(2), QByteArray("BM"));
        EXPECT_EQ(Read32(b, 2), static_cast<std::uint32_t>(b.size()));
        // The pixels follow the 14 bytes of the file header and the 40 of the info header.
        EXPECT_EQ(Read32(b, 10), 54u);
        EXPECT_EQ(Read32(b, 14), 40u);
        EXPECT_EQ(Read32(b, 18), 800u);
        // A positive height means that the rows are stored from the bottom up, so the first pixel
        // in the file is the bottom-left one.
        EXPECT_EQ(Read32(b, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(b[28] | (b[29] << 8), 32);
        EXPECT_EQ(Read32(b, 30), 0u);
        // Rows of four-byte pixels need no padding. A height of 17 gives 54 + 800 * 17 * 4 = 54454
        // bytes.
        EXPECT_EQ(b.size(), 54 + 800 * c.height * 4);
        EXPECT_EQ(Read32(b, 54), 0x00FFFFFFu) << "the bottom-left pixel is white";
        // Qt reads the file as well, so the header is checked by a decoder and not just field by
        // field.
        const QImage loaded(path);
        EXPECT_EQ(loaded.size(), QSize(800, c.height));
    }
    // A path that cannot be written gives no file and leaves the window's chart as it was.
    EXPECT_FALSE(view->SaveAsBitmap((dir + QStringLiteral("/missing/x.bmp")).toStdU16String(), 4500));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/missing/x.bmp")));
    // A size of zero would give a picture without rows, so it is refused like a path that cannot
    // be written.
    EXPECT_FALSE(view->SaveAsBitmap((dir + QStringLiteral("/zero.bmp")).toStdU16String(), 0));
    EXPECT_EQ(view->Chart().PlotWidth(), windowPlotWidth);
}

// The tools beside the chart read whole, at either window size, with lines marked.
TEST_F(SpectrumViewTest, TheViewWithItsToolsLaysOutCleanlyAtBothWindowSizes) {
    view->SetResult(Spectrum(u"Simulated alloy", 1, Synthesize({{6.404, 3000}, {8.048, 2000}}, 2048, 0.0, 0.01)), false);
    // Line mode is switched on first, so the layout is judged with the line buttons in use.
    Press(CSpectrumView::kLine);
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize})
        EXPECT_TRUE(plat::gui::LaysOutCleanly(*view, size));
}

} // namespace

// The calibration spectrum page (40): the shot of the step by name, time and time type, the
// chart's own layout and labels, the further spectra removed on each showing, the container's
// periodic table, and a standard acquired on the calibration page shown with its peaks.
#include "CalibrationRunFixture.h"
#include "PageLayout.h"
#include "calibration/CalSpectrumView.h"
#include "display/SpectrumView.h"
#include "display/MemorySpectrum.h"
#include "display/PeriodicTableView.h"
#include "platform/gui/TestInput.h"
#include "pages/K73Button.h"
#include <QListWidget>

using namespace calfixture;
using namespace calrun;
using plat::gui::FindControl;
using Spectrum = CCalSpectrumDlg;

namespace {

// Fixture for the spectrum page on top of the calibration page's own. A test usually empties the
// module's shot library, adds shots with known counts, shows the page for a step of the model, and
// compares the total counts, title and readout of the chart with what the shot should give.
class CalSpectrumTest : public CalibrationPageTest {
protected:
    // The page creator is registered after the base suite is set up and withdrawn before it is
    // torn down. The registration is static, so it would otherwise outlive this suite.
    static void SetUpTestSuite() {
        CalibrationPageTest::SetUpTestSuite();
        CSetupInst::SetPageCreator(Spectrum::kPageIndex, CreateSetupPage<Spectrum>);
    }
    static void TearDownTestSuite() {
        CSetupInst::SetPageCreator(Spectrum::kPageIndex, nullptr);
        CalibrationPageTest::TearDownTestSuite();
    }
    // Null if the container has no such page or holds another type under this index.
    Spectrum* SpectrumPage() const { return dynamic_cast<Spectrum*>(Settings()->Page(Spectrum::kPageIndex)); }
    CSpectrumView* Chart() const { return SpectrumPage()->Chart(); }
    // Page 40 shown by number for a step of the fixture's model.
    void ShowFor(CFactorSetStep* step) {
        dialog_->ShowPage(CMainDlg::kSettingsPage);
        // Step and procedure are set before the page is shown, so that the showing already works
        // with them. A page that is visible from an earlier call is refreshed explicitly, which
        // lets a test call this repeatedly with other shots. The events are processed before
        // returning, so checks see the finished page.
        SpectrumPage()->SetFactorSetStep(step);
        SpectrumPage()->SetFactorSetProcedure(model_.get());
        if (SpectrumPage()->isVisible()) SpectrumPage()->RefreshPage();
        Settings()->ShowPage(Spectrum::kPageIndex, true);
        QCoreApplication::processEvents();
    }
    // A shot in the empirical module's library: its name, time and type, and a spectrum told
    // apart by its counts.
    void AddShot(const std::u16string& name, std::int32_t ms, std::int32_t type, double percent) {
        auto shot = std::make_unique<CCalibrationShot>();
        shot->m_name = name;
        shot->m_testTimeMs = ms;
        shot->m_timeType = type;
        // The condition is the same for every shot, so it can't be what makes a lookup succeed or
        // fail.
        shot->m_condition = CExposureCondition(40.0f, 10.0f, 0);
        shot->m_spectrum = CopperShot(percent);
        // The library takes over the shot; it must not be used through this pointer afterwards.
        Module()->GetCalibrationShotLibrary()->AddCalibrationShot(std::move(shot));
    }
    // Removes the first shot until none is left, so no index has to be kept in step with the
    // shrinking library.
    void ClearShots() {
        CCalibrationShotLibrary* shots = Module()->GetCalibrationShotLibrary();
        while (shots->GetNumberOfCalibrationShots() > 0) shots->RemoveCalibrationShot(shots->GetCalibrationShot(0));
    }
    // Total counts of the beam-1 spectrum the chart holds (-1 for none).
    double ShownCounts() const {
        const auto& records = Chart()->Records();
        const auto it = records.find(1);
        // -1 can't be confused with a spectrum that is present but empty, whose sum is 0.
        if (it == records.end()) return -1.0;
        double sum = 0.0;
        for (int i = 0; i < it->second.channels; ++i) sum += it->second.counts[static_cast<std::size_t>(i)];
        return sum;
    }
    // Builds the spectrum again from the same percentage and adds it up. Whole counts add exactly
    // in a double at this size, so tests can compare with EXPECT_EQ.
    static double CountsOf(double percent) {
        double sum = 0.0;
        for (std::uint32_t c : CopperShot(percent).counts) sum += c;
        return sum;
    }
    // A failed ASSERT in this helper ends the helper and not the test that called it; the id in
    // the message tells which button was missing.
    void Press(int id) const {
        auto* b = FindControl<CK73Button>(Chart(), id);
        ASSERT_NE(b, nullptr) << id;
        plat::gui::Tap(b);
        QCoreApplication::processEvents();
    }
    bool Checked(int id) const { return FindControl<CK73Button>(Chart(), id)->IsChecked(); }
};

} // namespace

// Runs the lookup against small libraries. A case departs from the matching shot in one property,
// or adds a second shot to see which of the two wins.
TEST_F(CalSpectrumTest, TheStepsShotIsTheNewestOfItsNameTimeAndTimeType) {
    CFactorSetStep* step = model_->FindFactorSetStep(u"Lib\\D", 1);
    ASSERT_NE(step, nullptr);
    // Fixes the step's time type, so that the kTestTimeReal shots in the table match it whatever
    // the model was built with.
    step->m_timeType = kTestTimeReal;
    struct Shot {
        const char16_t* name;
        std::int32_t ms, type;
        double percent;
    };
    struct Case {
        const char* what;
        std::vector<Shot> shots;
        double shownPercent;  // -1: no spectrum
    };
    const Case cases[] = {
        {"the one that belongs", {{u"Lib\\D", 10000, kTestTimeReal, 3.0}}, 3.0},
        {"another time", {{u"Lib\\D", 20000, kTestTimeReal, 3.0}}, -1.0},
        {"another time type", {{u"Lib\\D", 10000, kTestTimeTotal, 3.0}}, -1.0},
        {"letter case counts", {{u"lib\\d", 10000, kTestTimeReal, 3.0}}, -1.0},
        {"the newest of two", {{u"Lib\\D", 10000, kTestTimeReal, 1.0}, {u"Lib\\D", 10000, kTestTimeReal, 5.0}}, 5.0},
        {"not a newer one of another type",
         {{u"Lib\\D", 10000, kTestTimeReal, 2.0}, {u"Lib\\D", 10000, kTestTimeTotal, 5.0}},
         2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A matching shot left from the case before would hide a lookup that finds nothing.
        ClearShots();
        // The order in the table is the order of age: the last shot added is the newest. In the
        // fifth case 1.0 goes in before 5.0, so 5.0 is expected.
        for (const Shot& s : c.shots) AddShot(s.name, s.ms, s.type, s.percent);
        ShowFor(step);
        // Having no shot must show in three places: no record for beam 1, the readout text of
        // string 709, and an empty title.
        if (c.shownPercent < 0) {
            EXPECT_EQ(ShownCounts(), -1.0);
            EXPECT_EQ(Chart()->ReadoutText(), plat::gui::LoadStringById(709));
            EXPECT_EQ(Chart()->Chart().Title(), u"");
        } else {
            EXPECT_EQ(ShownCounts(), CountsOf(c.shownPercent));
            EXPECT_EQ(Chart()->Chart().Title(), u"Lib\\D Спектр");
        }
    }
    // Without a step nothing is looked for.
    ShowFor(nullptr);
    // The library still holds the last case's shots, one of which matches the earlier step, so the
    // empty chart is due to the missing step and not to an empty library.
    EXPECT_EQ(Chart()->ReadoutText(), plat::gui::LoadStringById(709));
    EXPECT_EQ(Chart()->Chart().Title(), u"");
}

// Puts three spectra over the step's own, shows the page again and expects just the step's
// spectrum to remain. The rest checks the axis labels and the positions against the page's size.
TEST_F(CalSpectrumTest, EachShowingRemovesFurtherSpectraAndKeepsTheChartsOwnLayoutAndLabels) {
    ClearShots();
    AddShot(u"Lib\\A", 10000, kTestTimeReal, 1.0);
    ShowFor(model_->FindFactorSetStep(u"Lib\\A", 1));
    // The record counts below mean something only if the step's own spectrum is on the chart
    // first.
    ASSERT_GT(ShownCounts(), 0.0);
    for (int i = 0; i < 3; ++i)
        Chart()->AddOverlay(std::make_shared<CMemorySpectrum>(u"O", u"", 1, std::vector<std::uint32_t>(2048, 5), 0.0, 0.02, 10.0));
    EXPECT_EQ(Chart()->Records().size(), 4u);
    // Three overlays moved the colour counter on by three; after the next showing it is back at 4,
    // so new overlays get the same colours again.
    EXPECT_EQ(Chart()->ColorCounter(), 7);
    // Hiding and showing the page is enough to trigger the clean-up; no step is set anew.
    SpectrumPage()->hide();
    SpectrumPage()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Chart()->Records().size(), 1u) << "keys 11 up removed";
    EXPECT_EQ(Chart()->ColorCounter(), 4);
    // The freed keys are used again: the next overlay starts at 11 and not after the three removed
    // ones.
    EXPECT_EQ(Chart()->NextOverlayKey(), 11);
    EXPECT_EQ(Chart()->Chart().XAxisLabel(), u"Энергия, кэВ");
    EXPECT_EQ(Chart()->Chart().YAxisLabel(), u"Отсчеты/сек");
    // The chart leaves 36 pixels below it to the page's buttons; the plot 116 pixels of its height.
    const QSize page = SpectrumPage()->size();
    // With a page 600 pixels high the chart ends at 564, the plot is 484 high and the back button
    // starts at 570, which is 6 pixels below the chart.
    EXPECT_EQ(Chart()->geometry(), QRect(0, 0, page.width(), page.height() - 36));
    EXPECT_EQ(Chart()->Chart().PlotHeight(), page.height() - 116);
    // The width is checked as an upper limit, while the height above must match exactly.
    EXPECT_LE(Chart()->Chart().PlotWidth(), page.width() - 114);
    auto* back = FindControl<QWidget>(SpectrumPage(), Spectrum::kBack);
    auto* table = FindControl<QWidget>(SpectrumPage(), Spectrum::kPeriodicTable);
    EXPECT_EQ(back->y(), page.height() - 30);
    // One pixel of tolerance, because centres of whole-pixel rectangles are rounded.
    EXPECT_NEAR(back->geometry().center().x(), page.width() / 2, 1);
    // QRect::right() is one less than left plus width, so 1 is added to get the real edge.
    EXPECT_EQ(table->geometry().right() + 1, page.width() - 30);
    EXPECT_TRUE(FindControl<QWidget>(SpectrumPage(), Spectrum::kUnusedGroup)->isHidden());
}

// Follows the table through opening, a tap on an element, closing with its button, and closing by
// leaving the page. The menu list must give up its place while the table is open and get it back
// after either way of closing.
TEST_F(CalSpectrumTest, ThePeriodicTableTakesTheMenusPlaceAndLeavesWithThePage) {
    ClearShots();
    AddShot(u"Lib\\A", 10000, kTestTimeReal, 1.0);
    ShowFor(model_->FindFactorSetStep(u"Lib\\A", 1));
    QWidget* table = Settings()->PeriodicTable();
    ASSERT_NE(table, nullptr) << "the container makes the table for page 40";
    // Page and container must hold the same widget: the page's button opens it, and the container
    // places it where the menu was.
    EXPECT_EQ(SpectrumPage()->PeriodicTableWindow(), table);
    EXPECT_TRUE(table->isHidden());
    Click(SpectrumPage(), Spectrum::kPeriodicTable);
    EXPECT_TRUE(table->isVisible());
    EXPECT_FALSE(Settings()->MenuList()->isVisible());
    EXPECT_EQ(table->geometry(), Settings()->MenuList()->geometry());
    // A cell tapped marks its element's lines on page 40's chart.
    Press(CSpectrumView::kClear);
    // Iron must be unmarked before the tap, or the check after it would prove nothing.
    ASSERT_FALSE(Chart()->Lines().IsElementShown(26));
    auto* periodic = dynamic_cast<CPeriodicTableView*>(table);
    ASSERT_NE(periodic, nullptr);
    // (-1, -1) stands for not found and ends the scans as soon as it is replaced. A step of 2
    // pixels still hits a cell that is at least 2 pixels wide and high.
    QPoint iron(-1, -1);
    for (int y = 0; y < table->height() && iron.x() < 0; y += 2)
        for (int x = 0; x < table->width() && iron.x() < 0; x += 2)
            if (periodic->ElementAt(QPoint(x, y)) == 26) iron = QPoint(x, y);
    // The table in the menu's narrow place: zoomed out until iron's cell is in view.
    for (int zoom = 0; zoom < 12 && iron.x() < 0; ++zoom) {
        periodic->ZoomOut();
        for (int y = 0; y < table->height() && iron.x() < 0; y += 2)
            for (int x = 0; x < table->width() && iron.x() < 0; x += 2)
                if (periodic->ElementAt(QPoint(x, y)) == 26) iron = QPoint(x, y);
    }
    ASSERT_GE(iron.x(), 0) << "iron's cell is in view";
    // The point was found in the table's own coordinates, the same ones the tap is given in.
    plat::gui::TapAt(table, iron);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Chart()->Lines().IsElementShown(26));
    Click(SpectrumPage(), Spectrum::kPeriodicTable);
    EXPECT_TRUE(table->isHidden());
    EXPECT_TRUE(Settings()->MenuList()->isVisible());
    // Opens the table once more, so that the Back button leaves the page with the table still
    // showing.
    Click(SpectrumPage(), Spectrum::kPeriodicTable);
    Click(SpectrumPage(), Spectrum::kBack);
    EXPECT_TRUE(Settings()->Page(Page::kPageIndex)->isVisible()) << "Назад returns to page 38";
    EXPECT_TRUE(table->isHidden());
    EXPECT_TRUE(Settings()->MenuList()->isVisible());
}

// Goes the whole way from a run on the calibration page to the spectrum page: the standard is
// acquired, its shot is found in the library, and the page must show that shot's counts, title and
// live time. Then it checks peak identification and the layout at several window sizes.
TEST_F(CalSpectrumTest, AStandardAcquiredOnTheCalibrationPageIsShownWithItsPeaks) {
    SaveModelToLibrary();
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    auto* curves = FindControl<QListWidget>(page, Page::kCurves);
    auto* standards = FindControl<QTableWidget>(page, Page::kStandards);
    curves->setCurrentRow(0);
    // Selecting a row in code doesn't emit itemClicked, so the click is emitted by hand.
    emit curves->itemClicked(curves->item(0));
    ASSERT_EQ(standards->rowCount(), 3);
    // A system that is already standardized isn't put through it again.
    if (!context_.system->IsStandardized()) {
        ASSERT_TRUE(Standardize());
    }
    FindControl<QLineEdit>(page, Page::kTestTime)->setText(QStringLiteral("30"));
    standards->selectRow(2);
    Click(page, Page::kAcquire);
    // The acquisition goes on after the click returns, so the test waits until the page reports
    // that it has ended.
    ASSERT_TRUE(WaitForRun([&] { return !page->IsAcquiring(); }));
    // Exactly one shot means that shot 0 is the one just acquired. The pointer taken below is
    // borrowed from the library.
    ASSERT_EQ(Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots(), 1);
    const CCalibrationShot* shot = Module()->GetCalibrationShotLibrary()->GetCalibrationShot(0);

    // The same row as for the acquisition, so the page is opened for the standard whose shot was
    // just made.
    standards->selectRow(2);
    Click(page, Page::kSpectrum);
    ASSERT_TRUE(SpectrumPage()->isVisible()) << "the calibration page opens page 40";
    double shotCounts = 0.0;
    for (std::uint32_t c : shot->m_spectrum.counts) shotCounts += c;
    EXPECT_EQ(ShownCounts(), shotCounts) << "the acquired shot's spectrum";
    EXPECT_EQ(Chart()->Chart().Title(), shot->m_name + u" Спектр");
    EXPECT_EQ(Chart()->Records().at(1).liveTime, shot->m_spectrum.liveSeconds);

    // Peak identification marks the lines of the standard's copper, and only with both buttons on.
    struct Case {
        bool line, peakId;
        bool copper;
    };
    // The buttons are toggles and keep their state from one case to the next. So peak
    // identification is switched off first, then the line button is brought to the wanted state,
    // the marks are cleared, and peak identification is switched on last if the case wants it.
    // Marks found afterwards come from the case itself.
    for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        Press(CSpectrumView::kClear);
        if (Checked(CSpectrumView::kPeakId)) Press(CSpectrumView::kPeakId);
        if (Checked(CSpectrumView::kLine) != c.line) Press(CSpectrumView::kLine);
        Press(CSpectrumView::kClear);
        if (c.peakId) Press(CSpectrumView::kPeakId);
        // Lists the marked elements by atomic number for the failure message.
        std::string shown;
        for (int z = 1; z <= 98; ++z) if (Chart()->Lines().IsElementShown(z)) shown += std::to_string(z) + " ";
        // Copper is 29; lead, 82, and tin, 50, must stay unmarked in all three cases.
        EXPECT_EQ(Chart()->Lines().IsElementShown(29), c.copper) << c.line << c.peakId << " shown: " << shown;
        EXPECT_FALSE(Chart()->Lines().IsElementShown(82)) << "no lead in the standard";
        EXPECT_FALSE(Chart()->Lines().IsElementShown(50));
    }
    // Line and peak identification on, the periodic table open: the page as the user sees it.
    Click(SpectrumPage(), Spectrum::kPeriodicTable);
    QWidget* table = Settings()->PeriodicTable();
    ASSERT_TRUE(table->isVisible());
    // The main dialog as the user sees it, the table in the menu's place.
    const bool touch = CBaseForm::IsTouchPlatform();
    for (const pagelayout::Size& size : pagelayout::kSizes) {
        CBaseForm::SetTouchPlatform(size.touch);
        dialog_->resize(size.window);
        QCoreApplication::processEvents();
        // The page's button toggles the table, so the page is shown anew first; that leaves the
        // table closed, and the click opens it.
        Settings()->ShowPage(Spectrum::kPageIndex, true);
        Click(SpectrumPage(), Spectrum::kPeriodicTable);
        ASSERT_TRUE(table->isVisible());
        EXPECT_TRUE(plat::gui::LaysOutCleanly(*dialog_, size.window)) << size.name;
        pagelayout::SaveScreenshot(*dialog_, QStringLiteral("calibration-spectrum-with-table-") + QLatin1String(size.name));
    }
    CBaseForm::SetTouchPlatform(touch);
    // Shows the page without the table again before it is checked on its own at the different
    // sizes.
    Settings()->ShowPage(Spectrum::kPageIndex, true);
    pagelayout::ExpectPageFitsEverySize(*SpectrumPage(), QStringLiteral("calibration-spectrum-page"));
}

// Drags a band on the chart by calling its mouse handlers directly and checks from which size on
// it counts as a zoom. Before that it checks the colour given to a second spectrum.
TEST_F(CalSpectrumTest, OnThePagesPlotABandOfSixBySixZoomsFromZeroCountsAndANarrowerOneIsAClick) {
    ClearShots();
    AddShot(u"Lib\\A", 10000, kTestTimeReal, 1.0);
    ShowFor(model_->FindFactorSetStep(u"Lib\\A", 1));
    Chart()->repaint();
    // A new name's beam 2 takes the colour of number 1, red.
    Chart()->SetResult(std::make_shared<CMemorySpectrum>(u"B", u"", 2, std::vector<std::uint32_t>(2048, 5), 0.0, 0.02, 10.0),
                       false);
    EXPECT_EQ(Chart()->Records().at(2).color, plat::gui::Rgb(255, 0, 0));
    struct Case {
        int dx, dy;
        bool zooms;
    };
    // Both sides must reach 6 pixels: 5 by 50 and 50 by 5 are clicks although one side is long,
    // and 6 by 6 is the smallest band that zooms.
    for (const Case c : {Case{5, 50, false}, Case{50, 5, false}, Case{6, 6, true}}) {
        // Brings the chart back to automatic scale, so a zoom left from another case can't be
        // taken for this one's. The repaint comes before the plot rectangle is read, so the
        // rectangle belongs to the reset view.
        Chart()->OnCommand(CSpectrumView::kZoomReset);
        Chart()->repaint();
        const plat::gui::Rect plot = Chart()->PlotRect();
        const plat::gui::Point start{plot.left + 100, plot.top + 60};
        Chart()->OnLButtonDown(start);
        Chart()->OnMouseMove({start.x + c.dx, start.y + c.dy});
        Chart()->OnLButtonUp({start.x + c.dx, start.y + c.dy});
        // Leaving automatic scale is the sign that the drag was taken as a zoom.
        EXPECT_EQ(!Chart()->IsAutoScale(), c.zooms) << c.dx << "x" << c.dy;
        if (c.zooms) {
            // The band lies 60 to 66 pixels below the top of the plot, so a lower limit of 0 can't
            // come from the band's bottom edge.
            EXPECT_EQ(Chart()->ZoomYMin(), 0.0) << "the zoom starts at 0 counts";
        }
    }
}

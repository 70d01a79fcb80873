// The analysis page's spectrum as the running program shows it after a simulated test: an element
// tapped on the periodic table draws its lines over the measured spectrum, the spectrum view's
// Clear takes every shown line away, and the measured spectrum stays; a band dragged over it
// zooms in and its range button takes the view back to the whole spectrum.
#include "RunningProgram.h"
#include "display/PeriodicTableLayout.h"
#include "display/PeriodicTableView.h"
#include "display/SpectrumView.h"
#include "interfaces/QelMeasurementEngine.h"
#include "pages/K73Button.h"
#include "shell/Analysis.h"
#include "shell/QuelvaK73UI.h"
#include "testing/ModeFile.h"
#include "testing/StandIn.h"
#include "testing/Touch.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QMouseEvent>
#include <tuple>

namespace {

namespace modes = uitest::modes;
using plat::gui::FindControl;

// Runs the whole program against a simulated instrument and drives its spectrum view with mouse
// events. The fixture writes the simulation settings, starts the program and logs in; each case
// then posts the start command and waits until the view holds a record under key 1. The static
// helpers look the page and its view up anew on each call, so they work only once the program has
// started. Assertions read the view's own state: its records, shown lines and zoom limits.
const std::string kModes = modes::File(5, {{5, "Сплавы", "ModeValue 7=1\nBeam 1=40|10|10|1|Cu\n"}});

class SpectrumInProgramTest : public running::ProgramTest {
protected:
    SpectrumInProgramTest() : ProgramTest(plat::gui::IDYES) {}
    void SetUp() override {
        uitest::FreshStandIn(kModes);
        ProgramTest::SetUp();
        // Written before StartProgram, so the values are already stored when the program comes up.
        for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Sample", u"SS 316"}})
            GetSystem(true)->SetSetting(u"Simulation", u"User1", key, value, true);
        StartProgram();
        LogIn("admi", "5968");
        Settle();
    }
    void TearDown() override {
        // The test a case started runs to its end before the program is taken down.
        QelObject* object = nullptr;
        // The no-create suffix asks for an engine that already exists. If there is none, object
        // stays null and the wait below is skipped.
        QelCreateObjectClient((std::u16string(kQelMeasurementEngineId) + kQelNoCreateSuffix).c_str(), &object);
        if (auto engine = QelPtr<QelMeasurementEngine>::Adopt(static_cast<QelMeasurementEngine*>(object))) {
            // An EXPECT, not an ASSERT: even after a failed wait the base class must still take
            // the program down.
            EXPECT_EQ(engine->WaitIdle(60000), plat::S_OK);
        }
        Settle();
        ProgramTest::TearDown();
    }
    static CAnalysis* Analysis() { return dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage)); }
    static CSpectrumView* View() { return Analysis()->SpectrumView(); }
    // Tries atomic numbers 1 to 95 and stops at the first one shown.
    static bool AnyLineShown() {
        for (int z = 1; z < 96; ++z)
            if (View()->Lines().IsElementShown(z)) return true;
        return false;
    }
};

TEST_F(SpectrumInProgramTest, AnElementTappedOnTheTableShowsItsLinesAndClearTakesThemAway) {
    component_->PostTestCommand(CQuelvaK73UI::kTestStart, 1);
    ASSERT_TRUE(uitest::WaitUntil([] { return View()->Records().count(1) > 0; }, "the test's spectrum on the analysis page"));
    Settle();
    // No line may be shown beforehand, or the check after the tap would prove nothing.
    ASSERT_FALSE(AnyLineShown());

    uitest::Tap(FindControl<CK73Button>(Analysis(), CAnalysis::kElements));
    CPeriodicTableView* table = Analysis()->PeriodicTable();
    ASSERT_TRUE(table->isVisible()) << "the elements button shows the periodic table";
    // The point comes from the layout at the table's present cell size: a cell origin of (x, y)
    // gives a tap at (x + 3, y + 33).
    const plat::gui::Point fe = PeriodicTableLayout::CellOrigin(26, table->CellSize());
    const QPoint inFe(fe.x + 3, fe.y + 3 + 30);
    // The release alone has to choose the element, as no press is sent. sendEvent returns after
    // delivery, so the lines can be checked at once.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inFe), QPointF(table->mapToGlobal(inFe)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table, &release);
    EXPECT_TRUE(View()->Lines().IsElementShown(26)) << "iron's lines over the measured spectrum";

    if (!View()->isVisible()) uitest::Tap(FindControl<CK73Button>(Analysis(), CAnalysis::kSpectrum));
    ASSERT_TRUE(View()->isVisible()) << "the spectrum in sight beside the table";
    uitest::Tap(FindControl<QWidget>(View(), CSpectrumView::kClear));
    EXPECT_FALSE(AnyLineShown()) << "Clear takes every shown line away";
    EXPECT_EQ(View()->Records().count(1), 1u) << "the measured spectrum stays";
}

TEST_F(SpectrumInProgramTest, ABandDraggedOverTheMeasuredSpectrumZoomsInAndTheRangeButtonZoomsBackOut) {
    component_->PostTestCommand(CQuelvaK73UI::kTestStart, 1);
    ASSERT_TRUE(uitest::WaitUntil([] { return View()->Records().count(1) > 0; }, "the test's spectrum on the analysis page"));
    Settle();
    if (!View()->isVisible()) uitest::Tap(FindControl<CK73Button>(Analysis(), CAnalysis::kSpectrum));
    ASSERT_TRUE(View()->isVisible());
    (void)View()->grab();
    auto* range = FindControl<QWidget>(View(), CSpectrumView::kZoomReset);
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(View()->IsAutoScale());
    EXPECT_FALSE(range->isVisible()) << "the whole spectrum needs no range button";
    // Kept from before the drag: the zoomed limits are compared with these, and the reset has to
    // bring them back.
    const double wholeXMin = View()->ZoomXMin(), wholeXMax = View()->ZoomXMax();
    const double wholeYMax = View()->ZoomYMax();

    // A finger drawn across the plot, as the mouse gives it.
    const plat::gui::Rect plot = View()->PlotRect();
    // The band's far corner lies 180 pixels right of and 140 below the plot's corner, so a smaller
    // plot would not hold it.
    ASSERT_GT(plot.Width(), 200);
    ASSERT_GT(plot.Height(), 150);
    const QPointF from(plot.left + 60, plot.top + 60), to(plot.left + 180, plot.top + 140);
    // Press, move and release, the move halfway at offset (120, 100). Qt reports a move with no
    // button of its own but the left one held, and a release with none held any more.
    for (const auto& [type, at, buttons] : {std::tuple{QEvent::MouseButtonPress, from, Qt::LeftButton},
                                            std::tuple{QEvent::MouseMove, (from + to) / 2, Qt::LeftButton},
                                            std::tuple{QEvent::MouseButtonRelease, to, Qt::NoButton}}) {
        QMouseEvent event(type, at, View()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }
    uitest::Pump();
    (void)View()->grab();
    EXPECT_FALSE(View()->IsAutoScale()) << "the band zoomed in";
    EXPECT_LT(View()->ZoomXMax() - View()->ZoomXMin(), wholeXMax - wholeXMin);
    // The band starts 60 pixels below the plot's top, so the upper limit has to fall.
    EXPECT_LT(View()->ZoomYMax(), wholeYMax);
    ASSERT_TRUE(range->isVisible()) << "a zoomed spectrum offers its range button";

    uitest::Tap(range);
    (void)View()->grab();
    EXPECT_TRUE(View()->IsAutoScale());
    EXPECT_DOUBLE_EQ(View()->ZoomXMin(), wholeXMin);
    EXPECT_DOUBLE_EQ(View()->ZoomXMax(), wholeXMax);
    EXPECT_DOUBLE_EQ(View()->ZoomYMax(), wholeYMax);
    EXPECT_FALSE(range->isVisible());
    EXPECT_EQ(View()->Records().count(1), 1u) << "the measured spectrum stays";
}

} // namespace

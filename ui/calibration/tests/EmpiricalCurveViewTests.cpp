// The curve page over the stand-in: the fit of the standards' net rates, a failed calculation,
// the discard question, changed standards, the enable rules, the CSV export and its layout.
#include "EmpiricalCalibrationFixture.h"
#include "libraries/GridEditDlgDlg.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "pages/K73Button.h"
#include "pages/SettingWrappers.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>

using namespace calfixture;
using plat::gui::FindControl;
using View = CEmpiricalCurveView;

namespace {

// Drives the curve page through its buttons over the fixture's model and checks the factor, the
// plot, the button states and the files written. A typical test opens the page, sets the choices
// and calculates before it looks at points, because the plot is empty until a factor exists. The
// page works directly on the fixture's model, so standards that a test removes or edits stay that
// way until the next SetUp, and loops over several cases have to allow for it. Message boxes go to
// the scripted prompter, where LastBox and BoxCount find them.
bool Enabled(QWidget* page, int id) { return FindControl<QWidget>(page, id)->isEnabled(); }
QString StatusText(QWidget* page) { return FindControl<QLabel>(page, View::kStatus)->text(); }
// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string.
std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Net rate, linear, with an offset: the choices the tests calculate with.
void ChooseNetLinear(QWidget* page) {
    // Each click selects one choice of its group and turns the others of that group off. The zero
    // offset is a separate toggle and stays as the page shows it.
    Click(page, View::kNet);
    Click(page, View::kNone);
    Click(page, View::kLinear);
}

}  // namespace

// Adds nothing to the fixture and only names the suite. SetUp builds the dialog and the model anew
// for each test and removes the standards' and the export folders, so files left by one test do
// not reach the next.
class CurvePageTest : public CalibrationPagesTest {};

// The standards at 1, 2 and 4 % give rates of 100, 200 and 400 per second, which lie exactly on a
// line, so tolerances of 1e-6 hold.
TEST_F(CurvePageTest, ACalculatedCurveRunsThroughTheStandardsNetRates) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    // No factor yet: an empty plot on 0..1 and "Рассчитать" enabled.
    EXPECT_TRUE(page->Plot().points.empty());
    EXPECT_EQ(page->Plot().xMax, 1.0);
    EXPECT_TRUE(Enabled(page, View::kCalculate));
    EXPECT_FALSE(Enabled(page, View::kAccept));

    ChooseNetLinear(page);
    Click(page, View::kCalculate);
    ASSERT_EQ(page->m_factors.size(), 1u);
    const CEmpiricalFactor& factor = *page->m_factors[0];
    // 1000 net counts per percent in 10 s: 100 counts per second per percent, through zero.
    ASSERT_EQ(factor.m_coefficients.size(), 2u);
    // The coefficients go by rising power: index 0 is the offset, index 1 the slope.
    EXPECT_NEAR(factor.m_coefficients[0], 0.0, 1e-6);
    EXPECT_NEAR(factor.m_coefficients[1], kCountsPerPercent / kLiveSeconds, 1e-6);
    EXPECT_EQ(factor.m_rateType, 1);
    EXPECT_TRUE(factor.m_linear);
    EXPECT_EQ(factor.m_unit, u"%");

    const empcal::CurvePlot& plot = page->Plot();
    ASSERT_EQ(plot.points.size(), 3u);
    // At 1 % the peak alone has 1000 counts, so its share of the error is √1000 / 10 s, about 3.16
    // per second; the flat continuum under it has to raise the error above that.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(plot.points[i].y, plot.points[i].x * 100.0, 1e-6);
        // The error bar is the rate's counting error: above the peak's own √counts.
        EXPECT_GT(plot.points[i].error, std::sqrt(plot.points[i].x * kCountsPerPercent) / kLiveSeconds);
    }
    EXPECT_EQ(plot.curveX.size(), 50u);
    // The first sample lies left of the lowest assay, at 0.95 %, so this checks the fitted line
    // and not a measured rate.
    EXPECT_NEAR(plot.curveY[0], plot.curveX[0] * 100.0, 1e-6);
    EXPECT_TRUE(Enabled(page, View::kAccept));
    EXPECT_FALSE(Enabled(page, View::kCalculate)) << "the choices are the factor's";
    EXPECT_EQ(StatusText(page), QStringLiteral("Up To Date"));

    // Another choice than the factor's enables "Рассчитать" again; going back disables it.
    Click(page, View::kQuadratic);
    EXPECT_TRUE(Enabled(page, View::kCalculate));
    Click(page, View::kLinear);
    EXPECT_FALSE(Enabled(page, View::kCalculate));

    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("curve-page-points"));
}

// After a failed fit the earlier factor must still be in its slot, with the same coefficients and
// still linear even when the failed attempt was quadratic.
TEST_F(CurvePageTest, AFailedCalculationKeepsTheCurvesFactorAndLeavesNoHole) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    ChooseNetLinear(page);
    Click(page, View::kCalculate);
    ASSERT_EQ(page->m_factors.size(), 1u);
    // A copy, so the comparison still works if the page replaces the factor object.
    const std::vector<double> fitted = page->m_factors[0]->m_coefficients;

    struct Case {
        const char* what;
        int fit;
        // Removals add up over the cases: the first takes two of the three standards off, and the
        // second takes none and works on the one that is left.
        int removeStandards;
        std::u16string message;
    } cases[] = {
        {"a line on one point", View::kLinear, 2, u"Calculation Failed:\n\nAt Least two points are required."},
        {"a parabola on one point", View::kQuadratic, 0, u"Calculation Failed:\n\nAt Least two points are required."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFactorSetCurve* cu = model_->FindFactorSetCurve(u"Cu");
        for (int i = 0; i < c.removeStandards; ++i) cu->RemoveAssociatedFactorStepAt(0);
        Click(page, c.fit);
        // Called directly because in the first case the choices equal the factor's, where the
        // button can be off, and a click on a disabled button does nothing.
        page->OnCalculate();
        EXPECT_EQ(LastBox(), c.message);
        ASSERT_EQ(page->m_factors.size(), 1u);
        ASSERT_NE(page->m_factors[0], nullptr) << "no empty slot";
        EXPECT_EQ(page->m_factors[0]->m_coefficients, fitted);
        EXPECT_TRUE(page->m_factors[0]->m_linear);
    }
}

// A calculation that failed made nothing: "Принять" stays off and "Назад" leaves without asking.
TEST_F(CurvePageTest, AFailedCalculationLeavesNothingToAcceptOrToLose) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    // With no factor to begin with, an enabled accept button could only come from the failed
    // calculation.
    page->m_factors.clear();
    // Index 0 is removed until one standard is left, the last in the list. One point is below the
    // two that the fit needs.
    CFactorSetCurve* cu = model_->FindFactorSetCurve(u"Cu");
    while (cu->GetNumberOfAssociatedFactorSteps() > 1) cu->RemoveAssociatedFactorStepAt(0);
    ChooseNetLinear(page);
    // Checked first, since a click on a disabled button would raise no message and the test would
    // fail further on for another reason.
    ASSERT_TRUE(Enabled(page, View::kCalculate));
    Click(page, View::kCalculate);
    EXPECT_EQ(LastBox(), u"Calculation Failed:\n\nAt Least two points are required.");
    EXPECT_FALSE(Enabled(page, View::kAccept));
    // The failure's own box is already counted here, so only a question from the back button could
    // change the number.
    const std::size_t before = BoxCount();
    Click(page, View::kBack);
    EXPECT_EQ(BoxCount(), before) << "nothing to lose, nothing asked";
    EXPECT_FALSE(page->isVisible());
}

TEST_F(CurvePageTest, BackAndACurveChangeAskBeforeACalculationIsLost) {
    for (int answer : {plat::gui::IDNO, plat::gui::IDYES}) {
        SCOPED_TRACE(answer);
        View* page = OpenCurvePage();
        ASSERT_NE(page, nullptr);
        // The choices are the same in both passes. With a matching factor still present the
        // calculate button would be off and the click below would do nothing.
        page->m_factors.clear();
        ChooseNetLinear(page);
        Click(page, View::kCalculate);
        ASSERT_TRUE(page->m_bCalculatedNotAccepted);
        const std::size_t before = BoxCount();
        // Set before the click, because the question comes up while the click is being handled.
        prompter_->Answer(answer);
        Click(page, View::kBack);
        ASSERT_EQ(BoxCount(), before + 1);
        EXPECT_NE(LastBox().find(u"has not\nbeen Accepted/Saved."), std::u16string::npos);
        EXPECT_EQ(page->isVisible(), answer == plat::gui::IDNO) << "No stays on the page";

        page = OpenCurvePage();
        // The flag alone is enough to raise the question, so nothing is calculated here. It is set
        // after OpenCurvePage, which clears it.
        page->m_bCalculatedNotAccepted = true;
        prompter_->Answer(plat::gui::IDNO);
        auto* curves = FindControl<QComboBox>(page, View::kCurveCombo);
        curves->setCurrentIndex(curves->findText(QStringLiteral("Fe")));
        // Qt sends activated for a user's choice and not for setCurrentIndex, so the test sends it
        // itself.
        emit curves->activated(curves->currentIndex());
        // The combo box already showed Fe when the question came, so on No the page has to turn it
        // back.
        EXPECT_EQ(curves->currentText(), QStringLiteral("Cu")) << "No keeps the curve";
        EXPECT_TRUE(page->m_bCalculatedNotAccepted);
    }
}

TEST_F(CurvePageTest, AStandardWhoseFileChangedInTheCurvesElementIsMarked) {
    struct Case {
        const char* what;
        // The model holds 2 % Cu and 1 % Fe for Lib\B. The file is compared in the curve's element
        // only, so Fe at 1.5 marks nothing.
        float cu, fe;
        bool marked;
    } cases[] = {
        {"as in the model", 2.0f, 1.0f, false},
        {"Cu differs by more than 1e-6", 2.01f, 1.0f, true},
        {"only Fe differs", 2.0f, 1.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keyed by atomic number: 29 is Cu, 26 is Fe.
        WriteStandardFile("B", {{29, c.cu, 0.01f}, {26, c.fe, 0.01f}});
        View* page = OpenCurvePage();
        ASSERT_NE(page, nullptr);
        ChooseNetLinear(page);
        Click(page, View::kCalculate);
        // Counts over all three points. Lib\A and Lib\C have no file, and a missing file must not
        // mark them, or the first case would not give 0.
        int marked = 0;
        for (const empcal::CurvePoint& p : page->Plot().points) marked += p.changed;
        EXPECT_EQ(marked, c.marked ? 1 : 0);
        EXPECT_EQ(StatusText(page), c.marked ? QStringLiteral("Curve Data Modified") : QStringLiteral("Up To Date"));
    }
}

TEST_F(CurvePageTest, PointsAreSelectedWithinTheirHitBoxAndAddPointsNeedsAnAssay) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    ChooseNetLinear(page);
    Click(page, View::kCalculate);
    // Lib\D holds Cu and is not on the curve: points can be added.
    EXPECT_TRUE(Enabled(page, View::kAddPoints));
    // Nothing is selected yet, so there is nothing to delete.
    EXPECT_FALSE(Enabled(page, View::kDeletePoint));
    const std::vector<empcal::PixelPoint> pixels = page->PointPixels();
    ASSERT_EQ(pixels.size(), 3u);
    // Here the point lies 3 pixels left of the click and 3 below it, which is still inside the
    // box. In the next click it lies 4 pixels to the right, just outside.
    page->OnPlotClicked(pixels[1].x + 3, pixels[1].y - 3);
    EXPECT_EQ(page->SelectedPoint(), 1);
    EXPECT_TRUE(Enabled(page, View::kDeletePoint));
    // A click that misses also drops the earlier selection.
    page->OnPlotClicked(pixels[1].x - 4, pixels[1].y);
    EXPECT_EQ(page->SelectedPoint(), -1) << "the box's right edge is outside";

    // Deleting the selected point takes its standard off the curve and fits again.
    page->OnPlotClicked(pixels[0].x, pixels[0].y);
    // Point 0 has the lowest assay, Lib\A at 1 %. Lib\B and Lib\C remain, just enough for a line.
    // The pixel positions taken above no longer apply after the new fit.
    Click(page, View::kDeletePoint);
    EXPECT_EQ(model_->FindFactorSetCurve(u"Cu")->GetNumberOfAssociatedFactorSteps(), 2);
    EXPECT_EQ(page->Plot().points.size(), 2u);
    EXPECT_TRUE(page->m_bLibrariesChanged);

    // Adding points offers the model's other standards; the chosen one joins the curve.
    std::vector<std::u16string> offered;
    // Answers the choice without a user and keeps the names it was offered. The lambda refers to a
    // local variable, so it may run only while this test does.
    page->m_chooseStandards = [&](const std::vector<std::u16string>& names) {
        offered = names;
        return std::optional<std::vector<std::u16string>>(std::vector<std::u16string>{u"Lib\\D"});
    };
    Click(page, View::kAddPoints);
    // Lib\A is offered again because deleting its point took it off the curve but left it in the
    // model.
    EXPECT_EQ(offered, (std::vector<std::u16string>{u"Lib\\A", u"Lib\\D"}));
    EXPECT_EQ(model_->FindFactorSetCurve(u"Cu")->GetNumberOfAssociatedFactorSteps(), 3);
    EXPECT_EQ(page->Plot().points.size(), 2u) << "Lib\\D has no shot: no point";
}

TEST_F(CurvePageTest, APaintDrawsWhatWasBuiltAndReadsNoFile) {
    // The file agrees with the model and is there during the calculation, so its later removal is
    // a real change.
    WriteStandardFile("A", {{29, 1.0f, 0.01f}});
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    ChooseNetLinear(page);
    Click(page, View::kCalculate);
    // Taken after the calculation, so a higher count later can only come from painting.
    const int builds = page->BuildCount();
    QWidget* plot = FindControl<QWidget>(page, View::kPlot);
    // As large as the widget, so the page's point positions can be used as pixel positions in the
    // image.
    QImage image(plot->size(), QImage::Format_RGB32);
    // The file going away would show in a paint that read it.
    fs::remove_all(settings_ / "CalStdlib");
    const std::size_t boxes = BoxCount();
    // Calling render paints at once, without waiting for the event loop.
    for (int i = 0; i < 3; ++i) plot->render(&image);
    EXPECT_EQ(page->BuildCount(), builds);
    EXPECT_EQ(BoxCount(), boxes);
    // The points are drawn black where the geometry puts them.
    const empcal::PixelPoint p = page->PointPixels()[2];
    EXPECT_EQ(QColor(image.pixel(p.x, p.y)), QColor(Qt::black));
}

TEST_F(CurvePageTest, TheCurveExportsItsBytesUnderCountedNamesAndReportsWhatFails) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    ChooseNetLinear(page);
    Click(page, View::kCalculate);
    const fs::path folder = plat::NativePath(GetDataDirectory()) / "CalibrationSummary";
    // All three exports start from the same name, so the second and third find it taken and count
    // on with 1 and 2.
    for (const char* name : {"EmpCurve_M_Cu.csv", "EmpCurve_M_Cu1.csv", "EmpCurve_M_Cu2.csv"}) {
        Click(page, View::kExport);
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    // Lib\A's 1 % gives 100 per second; its error is its counting error.
    const std::string bytes = Bytes(folder / "EmpCurve_M_Cu.csv");
    const empcal::CurvePoint a = page->Plot().points[0];
    // The error is not a round number, so its text is formatted from the plotted point in the same
    // three-decimal form as the file.
    const std::string values = plat::ToUtf8(plat::Format(u"%2.3f,%2.3f,", a.y, a.error));
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')),
              "Cal Model,Curve,Normalized,ComptonNormalize,Zero Offset,Fit Type,Rate Type,"
              "Lib\\A Calculated,Lib\\A Error,Lib\\A Assay,Lib\\B Calculated,Lib\\B Error,Lib\\B Assay,"
              "Lib\\C Calculated,Lib\\C Error,Lib\\C Assay,");
    // The first 8 characters of values are "100.000,". Dropping them leaves the error, while the
    // rate stays fixed as a literal that does not depend on the plot.
    const std::string line2 = "M:,Cu,No,No,No,Linear,Net Rate ,100.000," + values.substr(8) + " 1,200.000,";
    // Compares only the beginning of the line, up to Lib\B's rate of 200.000.
    EXPECT_EQ(bytes.substr(bytes.find('\n') + 1, line2.size()), line2);
    EXPECT_EQ(bytes.back(), ',') << "no line end after the values";

    // Names typed by the user: the replace question; No writes nothing.
    QelPtr<QelMode> mode = context_.CurrentMode();
    ASSERT_TRUE(mode);
    SetBoolProperty(mode.Get(), u"EmpCurveExportAutoGenName", false);
    // An unchanged write time shows that No left the existing file alone.
    const auto before = fs::last_write_time(folder / "EmpCurve_M_Cu.csv");
    prompter_->Answer(plat::gui::IDNO);
    Click(page, View::kExport);
    EXPECT_EQ(LastBox(), context_.String(142));
    EXPECT_EQ(fs::last_write_time(folder / "EmpCurve_M_Cu.csv"), before);

    // A file that cannot be written: a read-only folder, or (for root, who writes there anyway)
    // a plain file where the folder should be. The page says so and shows no success.
    SetBoolProperty(mode.Get(), u"EmpCurveExportAutoGenName", true);
    const bool root = ::geteuid() == 0;
    // The folder is moved aside and not deleted, so the earlier exports are back for the checks
    // that follow.
    const fs::path kept = folder.string() + ".kept";
    if (root) {
        fs::rename(folder, kept);
        // The unnamed stream closes at the end of the statement, so the plain file is complete
        // before the click.
        std::ofstream(folder) << "not a folder";
    } else {
        // Only the write bits go; the folder can still be read and entered.
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    Click(page, View::kExport);
    EXPECT_NE(LastBox().find(u"could not be written"), std::u16string::npos) << plat::ToUtf8(LastBox());
    if (root) {
        // The plain file must go first to free the name for the folder.
        fs::remove(folder);
        fs::rename(kept, folder);
    } else {
        // Without write permission the next SetUp could not clear the folder.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
    // A curve without points: reported, nothing written.
    page->m_factors.clear();
    page->RefreshPage();
    // Counting the files catches an export under any name.
    const auto files = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    Click(page, View::kExport);
    EXPECT_EQ(LastBox(), u"The curve has no points: nothing was exported.");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), files);
}

// A double click on a point opens the composition dialog over its standard's file: the file's
// and the standard's values side by side; after "Сохр." the standard's assays are the file's,
// after "Назад" nothing changes.
TEST_F(CurvePageTest, ADoubleClickedPointsCompositionIsEditedInTheStandardsFile) {
    struct Case {
        int button;
        double cu;  // the standard's Cu assay afterwards
        bool changed;
    } cases[] = {{CGridEditDlgDlg::kSaveButton, 2.5, true}, {CGridEditDlgDlg::kCancelButton, 2.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CFactorSetStep* b = model_->FindFactorSetStep(u"Lib\\B", -1);
        // The model lasts through both cases and the first one saves 2.5 % Cu into Lib\B, so its
        // assays are put back before each run.
        b->RemoveAllAssays();
        b->AddAssay(CAssay(u"Cu", 2.0, 0.01));
        b->AddAssay(CAssay(u"Fe", 1.0, 0.01));
        // Cu is 2.5 in the file and 2 in the model, so each value in the dialog shows where it
        // came from.
        WriteStandardFile("B", {{29, 2.5f, 0.02f}, {26, 1.0f, 0.01f}});
        View* page = OpenCurvePage();
        ASSERT_NE(page, nullptr);
        ChooseNetLinear(page);
        Click(page, View::kCalculate);
        // Cleared here so that only the dialog's outcome can set it.
        page->m_bLibrariesChanged = false;
        const std::vector<empcal::PixelPoint> pixels = page->PointPixels();
        ASSERT_EQ(pixels.size(), 3u);
        page->OnPlotClicked(pixels[1].x, pixels[1].y);  // Lib\B, 2 % on the curve
        ASSERT_EQ(page->SelectedPoint(), 1);
        GridTable shown;
        QString caption, second;
        // The dialog is modal and holds up OnPlotDoubleClicked until it closes, so the checks and
        // the click are queued beforehand. The timer fires in the dialog's own event loop, while
        // the captured locals are still alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CGridEditDlgDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The table and texts are copied out because they are checked after the dialog has
            // closed.
            shown = dialog->m_table;
            caption = FindControl<QLabel>(dialog, CGridEditDlgDlg::kCaption)->text();
            second = FindControl<QLabel>(dialog, CGridEditDlgDlg::kSecondText)->text();
            EXPECT_TRUE(plat::gui::LaysOutCleanly(*dialog, dialog->size()));
            pagelayout::SaveScreenshot(*dialog, QStringLiteral("curve-composition-dialog"));
            // This click ends the modal loop, so everything read from the dialog comes before it.
            FindControl<QAbstractButton>(dialog, c.button)->click();
        });
        page->OnPlotDoubleClicked();
        EXPECT_EQ(caption, QStringLiteral("Lib\\B"));
        EXPECT_TRUE(second.startsWith(QStringLiteral("X: 2.000, Y: "))) << second.toStdString();
        EXPECT_EQ(shown.Columns(), 5);
        // Fe comes first, by atomic number, although Cu was added to the standard first.
        EXPECT_EQ(shown.values[0], (std::vector<std::u16string>{u"Fe", u"Cu"}));
        EXPECT_EQ(shown.values[1], (std::vector<std::u16string>{u"1", u"2.5"}));   // the file's
        EXPECT_EQ(shown.values[3], (std::vector<std::u16string>{u"1", u"2"}));     // the standard's
        EXPECT_EQ(shown.readOnlyColumns, (std::set<int>{1, 2, 3, 4}));
        double cu = 0, error = 0;
        // Asked through the same pointer as before: a save replaces the assays and leaves the step
        // itself in the model.
        ASSERT_TRUE(b->GetAssayForElement(u"Cu", cu, error, 26));
        EXPECT_NEAR(cu, c.cu, 1e-6);
        EXPECT_EQ(page->m_bLibrariesChanged, c.changed);
    }
}

// The calibration page on the simulated instrument: three standards acquired from the page, a
// linear curve fitted and accepted, the model made active, and a mode 26 test of a fourth
// standard reading its concentration within its error; and the page's own rules.
#include "CalibrationRunFixture.h"
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <map>

using namespace calfixture;
using namespace calrun;
using plat::gui::FindControl;
using Page = CEmpiricalCalibration;


TEST_F(CalibrationPageTest, AcquiredStandardsFitACurveThatReadsAFourthStandardWithinItsError) {
    SaveModelToLibrary();
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    auto* curves = FindControl<QListWidget>(page, Page::kCurves);
    auto* standards = FindControl<QTableWidget>(page, Page::kStandards);
    ASSERT_EQ(curves->count(), 2) << "Cu and the all-curves row";
    EXPECT_EQ(curves->item(1)->text(), QStringLiteral("ВСЕ"));

    // Before the instrument is standardized nothing starts.
    curves->setCurrentRow(0);
    emit curves->itemClicked(curves->item(0));
    ASSERT_EQ(standards->rowCount(), 3);
    standards->selectRow(0);
    Click(page, Page::kAcquire);
    if (!context_.system->IsStandardized()) {
        EXPECT_EQ(LastBox(), context_.String(578));
        EXPECT_FALSE(page->IsAcquiring());
        ASSERT_TRUE(Standardize());
    }
    FindControl<QLineEdit>(page, Page::kTestTime)->setText(QStringLiteral("30"));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        standards->selectRow(row);
        Click(page, Page::kAcquire);
        ASSERT_TRUE(page->IsAcquiring());
        EXPECT_EQ(FindControl<QAbstractButton>(page, Page::kAcquire)->text(), QStringLiteral("Остан-ка"));
        EXPECT_FALSE(FindControl<QWidget>(page, Page::kAddStandards)->isEnabled());
        if (row == 0) pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("calibration-page-acquiring"));
        ASSERT_TRUE(WaitForRun([&] { return !page->IsAcquiring(); }));
        EXPECT_EQ(FindControl<QAbstractButton>(page, Page::kAcquire)->text(), QStringLiteral("Получить"));
    }
    EXPECT_FALSE(engineModule_->HadInconsistentSpectrum());
    EXPECT_EQ(Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots(), 3);
    ASSERT_EQ(standards->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(standards->item(row, Page::kTimeColumn)->text(), QStringLiteral("30")) << row;
        EXPECT_EQ(standards->item(row, Page::kTimeTypeColumn)->text(), QStringLiteral("Реал. время")) << row;
    }

    // The curve page: a quadratic fit of the net rates, accepted. In the light matrix Cu's own
    // absorption bends the curve (its sensitivity falls by about a seventh from 0.1 to 0.6 %), so a
    // straight line would misread the fourth standard by more than its counting error.
    curves->setCurrentRow(0);
    emit curves->itemClicked(curves->item(0));
    Click(page, Page::kCurveSettings);
    auto* curvePage = dynamic_cast<CEmpiricalCurveView*>(Settings()->Page(CEmpiricalCurveView::kPageIndex));
    ASSERT_NE(curvePage, nullptr);
    ASSERT_TRUE(curvePage->isVisible());
    for (int id : {CEmpiricalCurveView::kNet, CEmpiricalCurveView::kNone, CEmpiricalCurveView::kQuadratic}) Click(curvePage, id);
    Click(curvePage, CEmpiricalCurveView::kCalculate);
    ASSERT_EQ(curvePage->Plot().points.size(), 3u);
    Click(curvePage, CEmpiricalCurveView::kAccept);
    pagelayout::ExpectPageFitsEverySize(*curvePage, QStringLiteral("curve-page-acquired"));
    Click(curvePage, CEmpiricalCurveView::kBack);
    EXPECT_TRUE(page->isVisible());

    // Active, the model reads the fourth standard in a mode 26 test.
    ASSERT_TRUE(plat::Succeeded(context_.system->SetModeCalibration(26, u"", u"M", 3)));
    Simulate(u"Sample", u"Lib\\D");
    QelPtr<QelAnalysisResult> result = RunTest();
    ASSERT_TRUE(result);
    QelPtr<QelElementList> elements;
    ASSERT_TRUE(plat::Succeeded(result->GetElementList(elements.Out())) && elements);
    const ElementResultRow* cu = nullptr;
    for (int i = 0; i < elements->GetRowCount(); ++i)
        if (std::u16string(elements->GetRows()[i].symbol) == u"Cu") cu = &elements->GetRows()[i];
    ASSERT_NE(cu, nullptr);
    EXPECT_GT(cu->error, 0.0);
    EXPECT_LT(cu->error, 0.1);
    EXPECT_NEAR(cu->concentration, 0.4, cu->error) << "2-sigma error " << cu->error;
}

TEST_F(CalibrationPageTest, AStartTheEngineRefusesIsReportedAndTheSpectrumMustFitTheStandard) {
    SaveModelToLibrary();
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(context_.system->IsStandardized() || Standardize());
    auto* standards = FindControl<QTableWidget>(page, Page::kStandards);
    ASSERT_GE(standards->rowCount(), 1);
    // Another sample under the window: the run stops and the page says why.
    Simulate(u"Sample", u"SS 316");
    Simulate(u"TimeScale", u"0.02");
    const int shots = Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots();
    standards->selectRow(0);
    Click(page, Page::kAcquire);
    ASSERT_TRUE(WaitForRun([&] { return !page->IsAcquiring(); }));
    EXPECT_TRUE(engineModule_->HadInconsistentSpectrum());
    EXPECT_EQ(LastBox(), context_.String(581));
    EXPECT_EQ(Module()->GetCalibrationShotLibrary()->GetNumberOfCalibrationShots(), shots) << "no shot is kept";

    // A test already running: the engine refuses and the page stays idle.
    Simulate(u"TimeScale", u"1");
    ASSERT_TRUE(Post(kTestCommandStart, u"busy"));
    ASSERT_EQ(GetEventHub(true)->Flush(10000), plat::S_OK);
    ASSERT_TRUE(Measurement()->IsRunning());
    standards->selectRow(0);
    Click(page, Page::kAcquire);
    EXPECT_FALSE(page->IsAcquiring());
    EXPECT_NE(LastBox().find(u"could not be started"), std::u16string::npos);
    EXPECT_EQ(FindControl<QAbstractButton>(page, Page::kAcquire)->text(), QStringLiteral("Получить"));
    ASSERT_TRUE(Post(kTestCommandStop, u""));
    ASSERT_EQ(GetEventHub(true)->Flush(10000), plat::S_OK);
    EXPECT_EQ(Measurement()->WaitIdle(60000), plat::S_OK);
}

// A shot the run just took is offered on the selection page with its acquisition: the run records
// the exposure the page looks the shots up by.
TEST_F(CalibrationPageTest, TheStandardSelectionOffersAShotJustAcquiredWithItsTimes) {
    SaveModelToLibrary();
    CCalibrationProcedureLibrary* library = Module()->GetCalibrationProcedureLibrary();
    auto bare = std::make_unique<CFactorSetProcedure>(u"N");
    bare->SetUnit(u"%");
    bare->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Cu"));
    library->AddFactorSetProcedure(std::move(bare));
    ASSERT_TRUE(library->Save());
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(context_.system->IsStandardized() || Standardize());
    FindControl<QLineEdit>(page, Page::kTestTime)->setText(QStringLiteral("10"));
    FindControl<QRadioButton>(page, Page::kRealTime)->click();
    auto* curves = FindControl<QListWidget>(page, Page::kCurves);
    curves->setCurrentRow(0);
    emit curves->itemClicked(curves->item(0));
    FindControl<QTableWidget>(page, Page::kStandards)->selectRow(0);
    Click(page, Page::kAcquire);
    ASSERT_TRUE(page->IsAcquiring());
    ASSERT_TRUE(WaitForRun([&] { return !page->IsAcquiring(); }));

    // Model N has no standard yet: every standard of the library is offered, A with its shot.
    auto* models = FindControl<QComboBox>(page, Page::kModels);
    models->setCurrentIndex(models->findText(QStringLiteral("N")));
    emit models->activated(models->currentIndex());
    curves->setCurrentRow(0);
    emit curves->itemClicked(curves->item(0));
    Click(page, Page::kAddStandards);
    auto* selection = dynamic_cast<CCalStdSelectionDlg*>(Settings()->Page(CCalStdSelectionDlg::kPageIndex));
    ASSERT_NE(selection, nullptr);
    ASSERT_TRUE(selection->isVisible());
    auto* offered = FindControl<QTableWidget>(selection, CCalStdSelectionDlg::kStandards);
    // Standard -> its rows' acquisition, time and time type (earlier tests' shots may be there too).
    std::map<QString, std::vector<std::vector<QString>>> rows;
    for (int r = 0; r < offered->rowCount(); ++r) {
        std::vector<QString>& row = rows[offered->item(r, CCalStdSelectionDlg::kStandardColumn)->text()].emplace_back();
        for (int c = CCalStdSelectionDlg::kAcqTimeColumn; c <= CCalStdSelectionDlg::kTimeTypeColumn; ++c)
            row.push_back(offered->item(r, c)->text());
    }
    ASSERT_EQ(rows.size(), 4u);
    const auto& a = rows[QStringLiteral("A")];
    const auto justTaken = std::find_if(a.begin(), a.end(), [](const std::vector<QString>& row) {
        return row[1] == QStringLiteral("10") && row[2] == QStringLiteral("Реал. время");
    });
    ASSERT_NE(justTaken, a.end()) << "A's 10 s shot in real time";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+/\\d+/\\d{4},\\d+:\\d+$")).match((*justTaken)[0]).hasMatch())
        << (*justTaken)[0].toStdString();
    EXPECT_EQ(rows[QStringLiteral("D")], (std::vector<std::vector<QString>>{{{}, {}, {}}})) << "D was never measured";
    Click(selection, CCalStdSelectionDlg::kCancelButton);
}

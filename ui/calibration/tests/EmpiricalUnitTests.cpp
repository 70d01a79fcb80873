// An empirical model's unit as a user meets it: the results of a mode 26 test are headed with the
// unit the active model's curves read in, and choosing another unit on the calibration page
// changes both the header and the numbers of the next test.
#include "CalibrationRunFixture.h"
#include "interfaces/QuelvaDBInterface.h"
#include "platform/Com.h"

using namespace calfixture;
using namespace calrun;
using plat::gui::FindControl;

namespace {

struct Reading {
    std::u16string unit;
    double cu = -1.0;
};

Reading Read(QelAnalysisResult* result) {
    Reading r;
    if (!result) return r;
    plat::BSTR unit = nullptr;
    if (SUCCEEDED(result->GetUnitText(&unit)) && unit) r.unit = plat::BstrView(unit);
    plat::SysFreeString(unit);
    QelPtr<QelElementList> elements;
    if (FAILED(result->GetElementList(elements.Out())) || !elements) return r;
    for (int i = 0; i < elements->GetRowCount(); ++i)
        if (std::u16string(elements->GetRows()[i].symbol) == u"Cu") r.cu = elements->GetRows()[i].concentration;
    return r;
}

}  // namespace

TEST_F(CalibrationPageTest, TheResultsAreHeadedAndScaledInTheActiveModelsUnit) {
    SaveModelToLibrary();
    // The model's Cu curve as fitted: 100 counts per second per percent, through zero.
    QelPtr<CQuelvaDBInterface> database;
    ASSERT_TRUE(SUCCEEDED(engineModule_->GetDatabase(database.Out())) && database);
    EmpiricalFactorRow cu;
    cu.curve = u"Cu";
    cu.rateType = 1;
    cu.coefficients = {0.0, 100.0};
    cu.unit = u"%";
    ASSERT_TRUE(SUCCEEDED(database->ReplaceEmpiricalFactors(u"M", {cu})));
    ASSERT_TRUE(plat::Succeeded(context_.system->SetModeCalibration(26, u"", u"M", 3)));
    Simulate(u"Sample", u"Lib\\D");

    QelPtr<QelAnalysisResult> first = RunTest();
    ASSERT_TRUE(first);
    const Reading percent = Read(first.Get());
    EXPECT_EQ(percent.unit, u"%");
    ASSERT_GT(percent.cu, 0.0);

    // The user picks "PPM" for the model on the calibration page.
    Page* page = OpenCalibrationPage();
    ASSERT_NE(page, nullptr);
    auto* units = FindControl<QComboBox>(page, Page::kUnits);
    const int ppm = units->findText(QString::fromStdU16String(context_.String(379)));
    ASSERT_GE(ppm, 0);
    units->setCurrentIndex(ppm);
    emit units->activated(ppm);
    QelPtr<QelAnalysisResult> second = RunTest();
    ASSERT_TRUE(second);
    const Reading inPpm = Read(second.Get());
    EXPECT_EQ(inPpm.unit, u"PPM");
    // The curve reads the same number, now taken as parts per million.
    EXPECT_NEAR(inPpm.cu, percent.cu, percent.cu * 0.2);
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("calibration-page-ppm-model"));
    // The suite's other cases start without this model's factors in use.
    database->DeleteEmpiricalFactors(u"M");
    context_.system->SetModeCalibration(26, u"", u"", 3);
}

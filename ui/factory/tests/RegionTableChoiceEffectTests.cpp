// The region table chosen for a beam on the calibration setup page is what the next test
// measures with that beam: a table of the alloy mode's first beam without chromium leaves
// chromium to the second beam, and choosing the shipped table again reads as before.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "factory/FactoryCalibrationSetupDlg.h"
#include "interfaces/QelElementList.h"
#include <QComboBox>
#include <gtest/gtest.h>
#include <cmath>

namespace {

const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {5, "Сплавы", "ModeValue 7=2\nModeValue 37=1\n" + modes::kAlloyBeams},
});

using SetupPage = CFactoryCalibrationSetupDlg;

double Read(const QelPtr<QelAnalysisResult>& result, const std::u16string& symbol) {
    QelPtr<QelElementList> elements;
    EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out())));
    for (int i = 0; elements && i < elements->GetRowCount(); ++i)
        if (std::u16string(elements->GetRows()[i].symbol) == symbol) return elements->GetRows()[i].concentration;
    return -1.0;
}

class RegionTableChoiceTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }

    CCalRegionsTableLibrary& Library() const {
        return *static_cast<CCalibrationModule*>(Engine()->GetCalibrationModule())->GetRegionsTableLibrary();
    }
    const CCalculationModule& Live() const { return *static_cast<CCalculationModule*>(Engine()->GetCalculationModule()); }
    bool FirstBeamMeasures(int z) const {
        std::string id;
        const CRegionTable* table = Live().GetRegionTable(0);
        return table && table->GetRegionID(z, id);
    }
    static void Choose(QWidget* page, int id, const QString& text) {
        auto* combo = FindControl<QComboBox>(page, id);
        ASSERT_NE(combo, nullptr) << id;
        const int entry = combo->findText(text);
        ASSERT_GE(entry, 0) << text.toStdString();
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
        Pump();
    }
    // The setup page on the alloy mode's first beam, with this table chosen.
    void ChooseFirstBeamTable(const std::u16string& table) {
        g_LoginLevel = kLevelFactory;
        Show(SetupPage::kPageIndex);
        QWidget* page = Settings()->Page(SetupPage::kPageIndex);
        ASSERT_NE(page, nullptr);
        Choose(page, SetupPage::kModeCombo, QStringLiteral("Сплавы"));
        Choose(page, SetupPage::kBeamCombo, FindControl<QComboBox>(page, SetupPage::kBeamCombo)->itemText(0));
        Choose(page, SetupPage::kTableCombo, QString::fromStdU16String(table));
        Show(CFactorySetup::kPageIndex);
    }
};

TEST_F(RegionTableChoiceTest, TheTableChosenForABeamIsWhatTheNextTestMeasures) {
    QelSystemControl* control = StartSimulatedSystem(u"7");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, -1)));
    const QelPtr<QelAnalysisResult> shippedResult = RunOneTest(u"SS 316");
    ExpectSS316(shippedResult.Get());
    const double shipped = Read(shippedResult, u"Cr");
    ASSERT_TRUE(FirstBeamMeasures(24));

    // A copy of the shipped table without chromium, offered for the beam as the table page does.
    CCalRegionsTableLibrary& library = Library();
    const std::u16string original = library.GetSelectedRegionsTableName(5, 1);
    QelRegionsTableData rows, withoutCr;
    ASSERT_TRUE(library.GetRegionTableData(original, rows));
    for (const QelRegion& r : rows.Regions())
        if (r.element != 24) withoutCr.AddRegion(r.element, r.min, r.max, r.lineType, 0, 0, 0);
    const std::u16string other = u"Сплавы без Cr";
    ASSERT_TRUE(library.AddRegionsTable(other) && library.UpdateRegionTableData(other, withoutCr));
    ASSERT_TRUE(library.AddPotentialRegionsTable(other, 5, 1) && library.Save());

    ChooseFirstBeamTable(other);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(context_.system->GetSelectedRegionsTable(5, Mode(5)->GetKey(), 1), other);
    EXPECT_FALSE(FirstBeamMeasures(24));
    Show(SetupPage::kPageIndex);
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-setup-other-region-table"));
    Show(CFactorySetup::kPageIndex);
    const QelPtr<QelAnalysisResult> otherResult = RunOneTest(u"SS 316");
    ExpectSS316(otherResult.Get());
    // The same seed gives the same spectra: chromium now comes from the 15 kV beam's.
    EXPECT_GT(std::fabs(Read(otherResult, u"Cr") / shipped - 1.0), 1e-6) << shipped;

    ChooseFirstBeamTable(original);
    EXPECT_TRUE(FirstBeamMeasures(24));
    EXPECT_NEAR(Read(RunOneTest(u"SS 316"), u"Cr"), shipped, 1e-9 * shipped);
    control->ShutdownSystem();
}

}  // namespace

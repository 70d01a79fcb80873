// The element configuration tab decides which beam the measurement takes each element from: a
// region moved into the smart beam's list is read from beam 2 in the next test, and from beam 1
// again once it is moved back.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "calc/CalculationModule.h"
#include "factory/FactoryCalculation.h"
#include "factory/TabElements.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelSystemControl.h"
#include <QAbstractButton>
#include <QListWidget>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {5, "Сплавы", "ModeValue 7=1\nModeValue 37=1\n" + modes::kAlloyBeams},
});

class ElementConfigurationTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }

    CFactoryCalculation* OpenElementTab(int modeId) {
        g_LoginLevel = kLevelFactory;
        Show(CFactoryCalculation::kPageIndex);
        auto* page = dynamic_cast<CFactoryCalculation*>(Settings()->Page(CFactoryCalculation::kPageIndex));
        if (!page) return nullptr;
        page->OpenMode(modeId);
        page->TabBar()->setCurrentIndex(1);
        Pump();
        return page;
    }
    // Moves a region between a row's lists as a tap on it and on the row's button does.
    static bool Move(QWidget* tab, int fromList, int button, const QString& region) {
        auto* list = FindControl<QListWidget>(tab, fromList);
        const QList<QListWidgetItem*> found = list ? list->findItems(region, Qt::MatchExactly) : QList<QListWidgetItem*>();
        if (found.isEmpty()) return false;
        list->setCurrentItem(found.front());
        FindControl<QAbstractButton>(tab, button)->click();
        return true;
    }
    static ElementResultRow Row(const QelPtr<QelAnalysisResult>& result, const std::u16string& symbol) {
        QelPtr<QelElementList> elements;
        EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out()))) << "the test gave a result";
        for (int i = 0; elements && i < elements->GetRowCount(); ++i)
            if (elements->GetRows()[i].symbol == symbol) return elements->GetRows()[i];
        ADD_FAILURE() << "no row of " << plat::ToUtf8(symbol);
        return {};
    }
};

TEST_F(ElementConfigurationTest, ARegionMovedToTheSmartBeamIsReadFromBeam2AndBackFromBeam1) {
    QelSystemControl* control = StartSimulatedSystem(u"5");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
    CFactoryCalculation* page = OpenElementTab(5);
    ASSERT_NE(page, nullptr);
    CCalculationModule* calc = page->Calculation();
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->GetSmartBeamRegions(), (CalcRegionSet{"12Ka", "13Ka", "14Ka", "15Ka", "16Ka"}))
        << "the shipped alloy method takes the light elements from beam 2";
    // Beam 2's iron factor doubled in the method's file: iron read from beam 2 halves, iron read
    // from beam 1 does not notice.
    CalcFactorTable beam2 = calc->GetPureRateFactors(1);
    ASSERT_GT(beam2["26Ka"].first, 0.0);
    beam2["26Ka"].first *= 2.0;
    ASSERT_TRUE(calc->SetPureRateFactors(beam2, 1));
    ASSERT_TRUE(calc->SaveFile());
    QWidget* tab = page->Tab(1);

    const ElementResultRow fromBeam1 = Row(RunOneTest(u"SS 316"), u"Fe");
    EXPECT_NEAR(fromBeam1.concentration, 65.85, 2 * fromBeam1.error + 0.02 * 65.85) << "beam 2's factor is not used";

    ASSERT_TRUE(Move(tab, CTabElements::kSmartUnused, CTabElements::kSmartUse, QStringLiteral("26Ka")));
    const ElementResultRow fromBeam2 = Row(RunOneTest(u"SS 316"), u"Fe");
    EXPECT_LT(fromBeam2.concentration, 0.8 * fromBeam1.concentration) << "iron now comes from beam 2";
    EXPECT_NE(fromBeam2.error, fromBeam1.error) << "with the other beam's counting error";
    EXPECT_GT(Row(RunOneTest(u"SS 316"), u"Si").concentration, 0.0) << "the light elements stay on beam 2";

    ASSERT_TRUE(Move(tab, CTabElements::kSmartUsed, CTabElements::kSmartStop, QStringLiteral("26Ka")));
    const ElementResultRow back = Row(RunOneTest(u"SS 316"), u"Fe");
    EXPECT_NEAR(back.concentration, fromBeam1.concentration, 1e-6 * fromBeam1.concentration)
        << "moved back, iron comes from beam 1 again";
    control->ShutdownSystem();
}

TEST_F(ElementConfigurationTest, AnEmptiedSmartBeamListStaysEmptyAndLeavesEveryElementToTheBestSignal) {
    QelSystemControl* control = StartSimulatedSystem(u"5");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
    CFactoryCalculation* page = OpenElementTab(5);
    ASSERT_NE(page, nullptr);
    QWidget* tab = page->Tab(1);
    const ElementResultRow shipped = Row(RunOneTest(u"SS 316"), u"Fe");
    for (const char* region : {"12Ka", "13Ka", "14Ka", "15Ka", "16Ka"})
        ASSERT_TRUE(Move(tab, CTabElements::kSmartUsed, CTabElements::kSmartStop, QString::fromLatin1(region))) << region;
    // A fresh load of the file, as the next page visit and the live calculation make it.
    CCalculationModule fresh;
    fresh.SetSettingsFile(SettingsFileOf(5));
    ASSERT_TRUE(fresh.LoadMode(Mode(5).Get(), true, false, true));
    EXPECT_TRUE(fresh.GetSmartBeamRegions().empty()) << "an emptied list does not turn into the shipped one";
    // Left open, iron goes to the beam that measures it with the lowest limit: the 15 kV beam's
    // Al filter keeps its background low, so the reading and its error change.
    const ElementResultRow open = Row(RunOneTest(u"SS 316"), u"Fe");
    EXPECT_NE(open.error, shipped.error);
    EXPECT_NEAR(open.concentration, 65.85, 2 * open.error + 0.02 * 65.85);
    control->ShutdownSystem();
}

} // namespace

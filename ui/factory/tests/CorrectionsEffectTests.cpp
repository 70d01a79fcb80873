// The corrections tab's mode values reach the calculation: an S-Mo factor typed on the tab and
// the FP deconvolution switched off change the next test's readings, and reverting them on the
// tab brings the readings back exactly.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "factory/TabCorrections.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QTabBar>
#include <map>

namespace {

// The alloy-plus mode with its three beams on; it reads S from its third beam.
const std::string kAlloyPlusModes = modes::File(15, {
    modes::kMetals20,
    {15, "Сплавы плюс", "ModeValue 7=3\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n"},
});

class CorrectionsEffectTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kAlloyPlusModes); }

    CFactoryCalculation* OpenCorrections() {
        g_LoginLevel = kLevelFactory;
        Show(CFactoryCalculation::kPageIndex);
        auto* page = dynamic_cast<CFactoryCalculation*>(Settings()->Page(CFactoryCalculation::kPageIndex));
        if (!page) return nullptr;
        page->OpenMode(15);
        page->TabBar()->setCurrentIndex(2);
        return page->IsLoaded() ? page : nullptr;
    }
    // One test of SS 316: concentrations (percent) by symbol.
    static std::map<std::u16string, double> Measure() {
        const QelPtr<QelAnalysisResult> result = RunOneTest(u"SS 316");
        std::map<std::u16string, double> out;
        QelPtr<QelElementList> elements;
        EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out()))) << "the test did not run";
        for (int i = 0; elements && i < elements->GetRowCount(); ++i)
            out[elements->GetRows()[i].symbol] = elements->GetRows()[i].concentration;
        return out;
    }
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
    }
};

}  // namespace

TEST_F(CorrectionsEffectTest, TheTabsSMoFactorAndDeconvolutionSwitchChangeTheNextTest) {
    QelSystemControl* control = StartSimulatedSystem(u"8");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(15, -1)));
    const std::map<std::u16string, double> plain = Measure();
    ASSERT_TRUE(plain.count(u"S") && plain.count(u"Mo"));

    CFactoryCalculation* page = OpenCorrections();
    ASSERT_NE(page, nullptr);
    QWidget* tab = page->Tab(2);
    // The shipped methods separate with the FP model; a mode file without the value does too.
    auto* deconvolution = FindControl<QCheckBox>(tab, CTabCorrections::kDeconvolution);
    ASSERT_TRUE(deconvolution->isEnabled());
    EXPECT_TRUE(deconvolution->isChecked()) << "the tab shows what the calculation does with a mode without the value";

    // "Корр.S-Mo Луч 2": S less 0.5 x Mo, the rest as it was.
    auto* sMo2 = FindControl<QLineEdit>(tab, CTabCorrections::kBeamSMo2);
    Type(sMo2, QStringLiteral("0.5"));
    std::map<std::u16string, double> read = Measure();
    EXPECT_NEAR(read[u"S"], plain.at(u"S") - 0.5 * plain.at(u"Mo"), 1e-9);
    EXPECT_NEAR(read[u"Fe"], plain.at(u"Fe"), 1e-9);
    Type(sMo2, QStringLiteral("0"));
    EXPECT_EQ(Measure(), plain);

    // Unticked: the explicit 0 separates with the pure elements' line ratios; ticked again, as before.
    deconvolution->click();
    read = Measure();
    EXPECT_NE(read, plain);
    EXPECT_NE(read[u"Mn"], plain.at(u"Mn")) << "Mn under Cr K-beta";
    deconvolution->click();
    EXPECT_EQ(Measure(), plain);
    control->ShutdownSystem();
}

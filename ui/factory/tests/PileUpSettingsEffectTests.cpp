// The pile-up settings of the corrections tab over the running simulated system, whose detector
// piles up: the false bromine that steel's Cr+Fe and Fe+Fe pairs make goes once the tab chooses a
// correction (the interval typed in ns), and comes back when it chooses none.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactorySetup.h"
#include "factory/TabCorrections.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelSystemControl.h"
#include "shell/LoginState.h"
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Measures one steel in a fixed sequence: without pile-up, with it simulated, with each of two
// corrections, and with none again. The first two results are the references, clean for the
// corrected runs and piled for the last ones, so both must be measured before the tab is touched.
// SetOnTab makes the settings changes and goes back to the setup page, and RowOf picks out the
// element a check needs.
const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {5, "Сплавы", "ModeValue 7=1\nModeValue 37=1\n" + modes::kAlloyBeams},
});

constexpr int kMinimumEdit = 1411;

struct Row {
    double value = 0.0, error = 0.0;
    bool below = false;
};

// A missing symbol is recorded as a failure, yet the test goes on with a zero row whose below is
// false.
Row RowOf(const QelPtr<QelAnalysisResult>& result, const char16_t* symbol) {
    QelPtr<QelElementList> elements;
    EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out())));
    for (int i = 0; elements && i < elements->GetRowCount(); ++i) {
        const ElementResultRow& row = elements->GetRows()[i];
        if (std::u16string(row.symbol) == symbol) return {row.concentration, row.error, row.value == 1};
    }
    ADD_FAILURE() << "no row of " << plat::ToUtf8(symbol);
    return {};
}

class PileUpSettingsEffectTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kModes); }

    QWidget* CorrectionsTab() { return CalculationTab(5, 2); }
    // The pile-up group as a user sets it: the combo's entry, then the two edits typed.
    void SetOnTab(int entry, const QString& intervalNs, const QString& minimum) {
        QWidget* tab = CorrectionsTab();
        auto* kind = FindControl<QComboBox>(tab, CTabCorrections::kPileUp);
        kind->setCurrentIndex(entry);
        // Neither setCurrentIndex nor setText emits the signals Qt keeps for user input, so
        // activated and textEdited are emitted by hand.
        emit kind->activated(entry);
        for (auto [id, text] : {std::pair{CTabCorrections::kPileUpInterval, intervalNs}, std::pair{kMinimumEdit, minimum}}) {
            auto* edit = FindControl<QLineEdit>(tab, id);
            edit->setText(text);
            emit edit->textEdited(text);
        }
        Show(CFactorySetup::kPageIndex);
    }
};

TEST_F(PileUpSettingsEffectTest, TheTabsCorrectionTakesOffTheSumPeaksFalseBromineAndNoneBringsItBack) {
    QelSystemControl* control = StartSimulatedSystem(u"5");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
    const QelPtr<QelAnalysisResult> clean = RunOneTest(u"SS 316");
    // Bromine must be below before pile-up starts, or its later appearance would prove nothing.
    ASSERT_TRUE(RowOf(clean, u"Br").below);
    ASSERT_TRUE(plat::Succeeded(context_.system->SetSetting(u"Simulation", u"User1", u"PileUpNs", u"500", true)));
    const QelPtr<QelAnalysisResult> piled = RunOneTest(u"SS 316");
    EXPECT_FALSE(RowOf(piled, u"Br").below) << RowOf(piled, u"Br").value;

    struct Case {
        int entry;
        // The second entry is tried with 1000 ns, twice the simulated 500.
        const char* intervalNs;
    } const cases[] = {{1, "500"}, {2, "1000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SetOnTab(c.entry, QString::fromUtf8(c.intervalNs), QStringLiteral("0.5"));
        const QelPtr<QelAnalysisResult> corrected = RunOneTest(u"SS 316");
        EXPECT_TRUE(RowOf(corrected, u"Br").below) << RowOf(corrected, u"Br").value;
        const Row fe = RowOf(corrected, u"Fe"), before = RowOf(clean, u"Fe");
        // The errors combine in quadrature: 0.3 and 0.4 allow a difference of 0.5, tighter than
        // their sum of 0.7.
        EXPECT_NEAR(fe.value, before.value, std::hypot(fe.error, before.error));
    }
    ExpectSS316(RunOneTest(u"SS 316").Get());
    CorrectionsTab();
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-corrections-pile-up"));

    // The simulated 500 ns stays set, so entry 0 alone has to bring the piled readings back, even
    // with an interval typed. The exact equality relies on the simulated runs repeating.
    SetOnTab(0, QStringLiteral("1000"), QStringLiteral("0.5"));
    EXPECT_EQ(RowOf(RunOneTest(u"SS 316"), u"Fe").value, RowOf(piled, u"Fe").value);
    EXPECT_EQ(RowOf(RunOneTest(u"SS 316"), u"Br").value, RowOf(piled, u"Br").value);
    control->ShutdownSystem();
}

}  // namespace

// The curve page's fit choices (rate type, normalisation, fit type, zero offset): a calculation
// takes what the controls show, and an accepted factor's choices are what they show again.
#include "EmpiricalCalibrationFixture.h"
#include "platform/gui/Controls.h"
#include <QAbstractButton>

using namespace calfixture;
using View = CEmpiricalCurveView;

namespace {

bool IsChecked(QWidget* page, int id) { return plat::gui::FindControl<QAbstractButton>(page, id)->isChecked(); }

// The controls set, one group after another: every control of a group but the one named is off.
std::vector<int> CheckedOf(QWidget* page) {
    std::vector<int> checked;
    for (int id : {View::kRaw, View::kNet, View::kAdjusted, View::kNone, View::kTotal, View::kCompton, View::kLinear,
                   View::kQuadratic, View::kZeroOffset})
        if (IsChecked(page, id)) checked.push_back(id);
    return checked;
}

class CurveFitChoicesTest : public CalibrationPagesTest {};

TEST_F(CurveFitChoicesTest, ACalculationTakesTheShownChoicesAndAcceptShowsTheFactorsAgain) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    for (int id : {View::kNet, View::kTotal, View::kLinear, View::kZeroOffset}) Click(page, id);
    Click(page, View::kCalculate);
    ASSERT_EQ(page->m_factors.size(), 1u);
    const CEmpiricalFactor& factor = *page->m_factors[0];
    EXPECT_EQ(factor.m_rateType, 1);
    EXPECT_TRUE(factor.m_normaliseToTotal);
    EXPECT_FALSE(factor.m_compton);
    EXPECT_TRUE(factor.m_linear);
    EXPECT_TRUE(factor.m_zeroOffset);

    // Other choices shown; "Принять" keeps the calculated factor and shows its choices again.
    for (int id : {View::kRaw, View::kCompton, View::kQuadratic, View::kZeroOffset}) Click(page, id);
    EXPECT_EQ(CheckedOf(page), (std::vector<int>{View::kRaw, View::kCompton, View::kQuadratic}));
    EXPECT_TRUE(page->m_bCompton);
    EXPECT_FALSE(page->m_bNormalise);
    Click(page, View::kAccept);
    EXPECT_EQ(CheckedOf(page), (std::vector<int>{View::kNet, View::kTotal, View::kLinear, View::kZeroOffset}));
    EXPECT_TRUE(page->m_bNormalise);
    EXPECT_FALSE(page->m_bCompton);

    // Shown again from the stored factor when the page is opened anew, "Рассчитать" off.
    page = OpenCurvePage();
    EXPECT_EQ(CheckedOf(page), (std::vector<int>{View::kNet, View::kTotal, View::kLinear, View::kZeroOffset}));
    EXPECT_FALSE(plat::gui::FindControl<QWidget>(page, View::kCalculate)->isEnabled());
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("curve-page-fit-choices"));
}

// "Нет  " clears both normalisations, whatever the page was handed.
TEST_F(CurveFitChoicesTest, NoNormalisationClearsBothFlags) {
    View* page = OpenCurvePage();
    ASSERT_NE(page, nullptr);
    Click(page, View::kCompton);
    EXPECT_TRUE(page->m_bCompton);
    Click(page, View::kNone);
    Click(page, View::kNet);
    Click(page, View::kLinear);
    Click(page, View::kCalculate);
    ASSERT_EQ(page->m_factors.size(), 1u);
    EXPECT_FALSE(page->m_factors[0]->m_normaliseToTotal);
    EXPECT_FALSE(page->m_factors[0]->m_compton);
    EXPECT_FALSE(page->m_bCompton);
}

} // namespace

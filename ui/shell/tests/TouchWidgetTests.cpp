// The averaging adapters of the touch buttons.
#include "shell/CheckboxAdapter.h"
#include "pages/K73Button.h"
#include "platform/gui/TestApplication.h"
#include <gtest/gtest.h>

namespace {

using plat::gui::COLORREF;

TEST(TouchButtonAdapterTest, AveragingAdaptersShowTheirState) {
    plat::gui::TestApplication();
    CK73ButtonAdapter check;
    check.UpdateFromButton();
    // The call goes through the base reference, so the check must travel from the CheckboxAdapter
    // interface to the adapter's own button.
    static_cast<CheckboxAdapter&>(check).SetChecked(true);
    EXPECT_TRUE(check.IsCheckStyle());
    EXPECT_TRUE(check.GetButton().IsChecked());
    CK73AvgButtonAdapter average;
    average.SetNormalColors(0x111111, 0x222222, 0x333333);
    average.UpdateFromButton();
    CheckboxAdapter& adapter = average;
    adapter.SetChecked(true);
    COLORREF f, face, t;
    average.GetNormalColors(f, face, t);
    // Checking replaces only the face, 0x222222 until now. The colours were set before
    // UpdateFromButton, and unchecking must bring that same value back.
    EXPECT_EQ(face, 0x0000FFu);
    adapter.SetChecked(false);
    average.GetNormalColors(f, face, t);
    EXPECT_EQ(face, 0x222222u);
    EXPECT_EQ(f, 0x111111u);
}

} // namespace

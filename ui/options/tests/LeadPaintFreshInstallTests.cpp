// The lead-paint test-end tab on a fresh installation: the action level the instrument ships
// with lies inside the page's range, so "Сохранить" stores a changed test end at once.
#include "OptionFixture.h"
#include "options/LBPTestEndDlg.h"
#include "pages/SettingKeys.h"

namespace {

using namespace options;
using D = CLBPTestEndDlg;

class LeadPaintFreshInstallTest : public OptionTest {
protected:
    // A stand-in of its own: no other case has stored an action level before this one.
    std::string Modes() const override { return std::string(kModes) + "\n"; }
};

TEST_F(LeadPaintFreshInstallTest, TheShippedActionLevelIsShownAndSavedWithoutARefusal) {
    auto page = std::make_unique<D>(context_, host_.get());
    page->EnterPage();
    host_->show();
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown(page.get(), D::kActionLevel), QStringLiteral("1.0"));
    Click(page.get(), D::kSetTime);
    Click(page.get(), D::kSaveButton);
    EXPECT_TRUE(prompter_->Boxes().empty()) << "the shipped level is inside 0.4 to 2.0";
    EXPECT_EQ(system_->GetSystemValue(keys::SystemLeadPaintTestEnd), 1);
    EXPECT_FLOAT_EQ(system_->GetSystemValueFloat(keys::SystemLeadPaintActionLevel), 1.0f);
}

} // namespace

// The collimator tab's "Enable Collimator" on a one-beam alloy mode over the stand-ins: an enabled
// collimator is stored in the mode and the main dialog is asked to refresh the analysis and data
// pages for it; a refused one leads to the soil options through the container the page sits in.
#include "OptionFixture.h"
#include "../../shell/tests/SetupFakes.h"
#include "interfaces/QelCamera.h"
#include "options/CollimatorDlg.h"
#include "pages/SetupContainer.h"
#include <QCheckBox>
#include <algorithm>

namespace {

using namespace options;
using D = CCollimatorDlg;

// The main dialog's part the tab reaches: how often the pages were refreshed for the mode.
class RefreshRecorder final : public RecordingSetupDialog {
public:
    void RefreshPagesForMode() override { ++refreshes; }
    int refreshes = 0;
};

class CollimatorSwitchTest : public OptionTest {
protected:
    std::string Modes() const override { return OneBeamModes(); }
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, CreateSetupPage<CCollimatorDlg>);
        context_.mainDialog = &main_;
        ASSERT_TRUE(SUCCEEDED(system_->SetSettingWString(u"Instrument", u"system", u"Camera", u"1")));
        SelectMode(5);
        ASSERT_TRUE(SUCCEEDED(Mode(5)->SetCollimatorEnabled(false)));
        Mode(5)->Save();
    }
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, nullptr); }
    D* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        container->SelectPage(12);
        auto* page = dynamic_cast<D*>(container->OptionPage(CTestCondition2::Collimator));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    RefreshRecorder main_;
};

TEST_F(CollimatorSwitchTest, EnablingTheCollimatorStoresItAndRefreshesThePagesForTheMode) {
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    auto* box = Control<QCheckBox>(page, D::kEnableCollimator);
    ASSERT_FALSE(box->isChecked());
    for (bool on : {true, false}) {
        const int before = main_.refreshes;
        box->setChecked(on);
        page->OnEnableCollimator();
        EXPECT_EQ(Mode(5)->IsCollimatorEnabled(), on);
        EXPECT_EQ(main_.refreshes, before + 1) << on;
    }
    EXPECT_TRUE(prompter_->Boxes().empty()) << "one beam: nothing to refuse";
}

// A mode with two beams refuses the collimator; Yes leads to the soil options.
class RefusedCollimatorTest : public CollimatorSwitchTest {
protected:
    std::string Modes() const override { return kModes; }
};

TEST_F(RefusedCollimatorTest, YesShowsTheSoilOptionsOfTheContainerThePageSitsIn) {
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    prompter_->Answer(plat::gui::IDYES);
    Control<QCheckBox>(page, D::kEnableCollimator)->setChecked(true);
    page->OnEnableCollimator();
    EXPECT_FALSE(Mode(5)->IsCollimatorEnabled());
    EXPECT_EQ(main_.refreshes, 0) << "nothing of the mode changed";
    // At once, not on some later turn of the event loop.
    EXPECT_TRUE(container->OptionPage(CTestCondition2::Soil)->isVisible());
    EXPECT_FALSE(page->isVisible());
}

} // namespace

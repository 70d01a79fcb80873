// The camera tab on the stand-ins: shown because the simulated instrument has a camera, the
// enabling of its controls by camera availability, camera and LED, the defaults and a disabled
// Save while no camera is available, and what Save and the camera radios store.
#include "OptionFixture.h"
#include "options/CameraSettingsDlg.h"
#include "pages/SettingKeys.h"
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

namespace {

using namespace options;
using D = CCameraSettingsDlg;

// Drives the camera tab inside a tab container against the simulated system settings. A test first
// writes the stored values with Values, then builds the container and page with Open, acts on the
// controls, and reads both the controls and the settings back. The order matters, because Open
// ends with a page refresh and the shown state is checked right after it. The page lives in the
// container, so the test holds the container for as long as it uses the page pointer.
class CameraSettingsTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the rest
        // would run on a fixture that was never prepared.
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Camera, CreateSetupPage<CCameraSettingsDlg>);
        SelectMode(5);
    }
    // The creator is registered statically and outlives the fixture; clearing it keeps containers
    // of later tests from building this page.
    void TearDown() override { CTestCondition2::SetOptionCreator(CTestCondition2::Camera, nullptr); }

    D* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        container->SelectPage(10);
        auto* page = dynamic_cast<D*>(container->OptionPage(CTestCondition2::Camera));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    // The LED state and its level are stored under the live video keys. Call this before Open; a
    // level of 70 is what the slider then shows.
    void Values(int available, int on, int led, int level) {
        system_->SetSystemValue(keys::SystemCameraReady, available);
        system_->SetSystemValue(keys::SystemCameraOn, on);
        system_->SetSystemValue(keys::SystemLiveVideoOn, led);
        system_->SetSystemValue(keys::SystemLiveVideoSetting, level);
    }
    static bool Enabled(QWidget* page, int id) { return Control(page, id)->isEnabled(); }
};

TEST_F(CameraSettingsTest, ControlsFollowAvailabilityCameraAndLed) {
    struct Case {
        int available, on, led;
        bool cameraRadios, ledRadios, slider, others, save;
    };
    // Each switch gates what comes after it: no availability disables everything including Save,
    // camera off leaves only its own radios and Save, and LED off takes away only the slider.
    const Case cases[] = {
        {0, 1, 1, false, false, false, false, false},
        {1, 0, 1, true, false, false, false, true},
        {1, 1, 0, true, true, false, true, true},
        {1, 1, 1, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        Values(c.available, c.on, c.led, 70);
        std::unique_ptr<CTestCondition2> container;
        D* page = Open(container);
        ASSERT_NE(page, nullptr);
        SCOPED_TRACE(testing::Message() << c.available << c.on << c.led);
        EXPECT_EQ(Enabled(page, D::kCameraOn), c.cameraRadios);
        EXPECT_EQ(Enabled(page, D::kLedOn), c.ledRadios);
        EXPECT_EQ(Enabled(page, D::kLedSlider), c.slider);
        EXPECT_EQ(Enabled(page, D::kViewLive), c.others);
        EXPECT_EQ(Enabled(page, D::kSnapshotForAll), c.others);
        EXPECT_EQ(Enabled(page, CSetupPage::kSaveButton), c.save);
        if (!c.available) {
            // The defaults, whatever is stored.
            EXPECT_TRUE(Checked(page, D::kCameraOff));
            EXPECT_TRUE(Checked(page, D::kLedOff));
            EXPECT_TRUE(Checked(page, D::kSnapshotForAll));
            EXPECT_TRUE(Checked(page, D::kViewLive));
            EXPECT_EQ(Control<QSlider>(page, D::kLedSlider)->value(), 0);
        } else {
            EXPECT_EQ(Control<QSlider>(page, D::kLedSlider)->value(), 70);
        }
    }
}

TEST_F(CameraSettingsTest, SaveStoresTheShownValuesAndTheSliderOnlyOnSave) {
    Values(1, 1, 1, 40);
    // Both settings start opposite to the radios clicked below, so 0 turning to 1 and 1 turning to
    // 0 can only come from the Save.
    system_->SetSystemValue(keys::SystemSnapshotPerRepeat, 0);
    system_->SetSystemValue(keys::SystemCameraDefaultView, 1);
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    page->OnSliderMoved(85);
    EXPECT_EQ(Control<QLabel>(page, D::kLedValue)->text(), QStringLiteral("85"));
    EXPECT_EQ(system_->GetSystemValue(keys::SystemLiveVideoSetting), 40) << "nothing stored before Save";
    Click(page, D::kSnapshotPerRepeat);
    Click(page, D::kViewSaved);
    Click(page, CSetupPage::kSaveButton);
    EXPECT_EQ(system_->GetSystemValue(keys::SystemLiveVideoSetting), 85);
    EXPECT_EQ(system_->GetSystemValue(keys::SystemSnapshotPerRepeat), 1);
    EXPECT_EQ(system_->GetSystemValue(keys::SystemCameraDefaultView), 0);
    EXPECT_EQ(system_->GetSystemValue(keys::SystemCameraOn), 1);
    // The camera radio stores at once; "Выкл" disables the rest.
    Click(page, D::kCameraOff);
    EXPECT_EQ(system_->GetSystemValue(keys::SystemCameraOn), 0);
    EXPECT_FALSE(Enabled(page, D::kLedOn));
}

TEST_F(CameraSettingsTest, SaveWithoutACameraStoresNothing) {
    // The stored 1 and 60 differ from the Off and 0 that the tab shows without a camera, so
    // storing the shown defaults would be noticed.
    Values(0, 1, 1, 60);
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    // The Save button is disabled in this state, so the handler is called directly.
    page->OnSave();
    EXPECT_EQ(system_->GetSystemValue(keys::SystemCameraOn), 1);
    EXPECT_EQ(system_->GetSystemValue(keys::SystemLiveVideoSetting), 60);
}

TEST_F(CameraSettingsTest, FitsEverySize) {
    Values(1, 1, 1, 50);
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    ExpectFitsEverySize(*page, QStringLiteral("camera-settings"));
}

} // namespace

// The collimator tab on the stand-ins: the test position table, the crop band set with the mouse
// during the alignment test, the beam switched off when the tab or the container goes or the lid
// opens, refused numbers, no store without a camera, the refused collimator's Yes and No, and the
// layout at both sizes.
#include "OptionFixture.h"
#include "display/CameraView.h"
#include "interfaces/QelCamera.h"
#include "interfaces/QelInstrument.h"
#include "options/CollimatorDlg.h"
#include "testing/Wait.h"
#include <QCheckBox>
#include <QTabBar>

namespace {

using namespace options;
using D = CCollimatorDlg;

// Drives the collimator tab on the simulated instrument and camera, checking the page, the stored
// crop rectangle and the beam together. SetUp registers the page, grants the test permission,
// reports a camera, opens the crop to its full extent and initializes the camera; Open then shows
// the container and refreshes the page. Tests call the page's handlers directly and read the
// effects from the instrument and the system settings. The instrument, its lid and the frame
// processing switch are reached from outside the page, so what a test changes there has to be put
// back.
class CollimatorTest : public OptionTest {
protected:
    void SetUp() override {
        OptionTest::SetUp();
        if (IsSkipped()) return;
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, CreateSetupPage<CCollimatorDlg>);
        // The lambda reads allowed_ when it is called, so a test can still withdraw the permission
        // after SetUp.
        context_.testAllowed = [this] { return allowed_; };
        instrument_ = GetInstrument(true);
        ASSERT_NE(instrument_, nullptr);
        SetInstrument(u"Camera", u"1");
        system_->SetCameraCropRect(-100, -100, 100, 100);
        SelectMode(5);
        // What the main dialog's camera check does at the start.
        QelPtr<QelMeasurementControl> control = GetExistingMeasurementControl();
        ASSERT_TRUE(control);
        QelPtr<QelObject> camera;
        ASSERT_EQ(control->GetCamera(camera.Out()), plat::S_OK);
        static_cast<QelCamera*>(camera.Get())->InitializeCamera(0);
    }
    // SetUp can stop before the instrument is fetched, hence the null check. The lid is closed
    // here because a failed assertion may leave a test with the lid open.
    void TearDown() override {
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, nullptr);
        if (instrument_) instrument_->SetLidOpen(false);
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void SetInstrument(const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(SUCCEEDED(system_->SetSettingWString(u"Instrument", u"system", key, value)));
    }
    D* Open(std::unique_ptr<CTestCondition2>& container) {
        container = Container();
        // The container is really shown, because hiding it is one of the ways a test makes the
        // page go.
        container->show();
        container->SelectPage(12);
        auto* page = dynamic_cast<D*>(container->OptionPage(CTestCondition2::Collimator));
        EXPECT_NE(page, nullptr);
        if (page) page->RefreshPage();
        return page;
    }
    // A point at half the image height; only x varies, since the drag sets the left and right
    // edges and leaves the vertical crop at full height.
    static QPoint At(int x) { return {x, D::kImageTop + D::kImageHeight / 2}; }
    static void Settle() { uitest::Pump(); }
    // The order is left, top, right, bottom, the same as in SetCameraCropRect, so a whole
    // rectangle can be compared at once.
    std::array<int, 4> StoredCrop() {
        std::array<int, 4> c{};
        system_->GetCameraCropRect(&c[0], &c[1], &c[2], &c[3]);
        return c;
    }

    QelInstrument* instrument_ = nullptr;
    bool allowed_ = true;
};

TEST(CollimatorPosition, CollimatedTypeCodeAndTheWrappingSearch) {
    // Positions 2 and 6 hold the collimator, 4 has no record.
    auto wheel = [](int p) -> std::optional<bool> {
        // No record is different from "no collimator": the search passes such a position instead
        // of taking it as open.
        if (p == 4) return std::nullopt;
        return p == 2 || p == 6;
    };
    struct Case {
        bool collimated;
        const char16_t* code;
        int current;
        int want;
    };
    // With a code the result does not come from the current position: "I" gives 6 collimated and 5
    // open, though both start at 3. Without a code the search begins one before the current
    // position, so 5 looks at 4 first, finds no record and takes 5.
    const Case cases[] = {
        {true, u"I", 3, 6},  {false, u"I", 3, 5},  {false, u"O", 1, 5}, {false, u"-", 1, 7}, {false, u"/", 2, 7},
        {false, u"", 1, 1},  {false, u"", 3, 3},   // from the one before: 2 has the collimator, so 3
        {false, u"", 5, 5},  // 4 has no record
        {false, u"", 0, 1},  {false, u"", 9, 1},   // outside 1..7: from 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(D::TestPosition(c.collimated, c.code, c.current, wheel), c.want) << c.current;
    // From 7 on: 6 and 7 are passed, then 1 after the wrap.
    EXPECT_EQ(D::TestPosition(false, u"", 8, [](int p) -> std::optional<bool> { return p != 1; }), 1);
    // When each position has the collimator, an open one cannot be found; the search ends after
    // its round and returns 0, which is no wheel position in 1..7.
    EXPECT_EQ(D::TestPosition(false, u"", 3, [](int) -> std::optional<bool> { return true; }), 0);
    // The spot: tripled unless collimated.
    EXPECT_EQ(D::SpotOf({2, 12, 20, 5, -5}, false).width, 36);
    // The collimated spot keeps its height of 20, where the open one would have 60.
    EXPECT_EQ(D::SpotOf({2, 12, 20, 5, -5}, true).height, 20);
}

TEST_F(CollimatorTest, TheTabShowsAndADragDuringTheTestSetsTheBand) {
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    // Without the test the mouse does nothing.
    page->MouseDown(At(250));
    page->MouseUp(At(390));
    // The band is held as centre and half width: the stored edges -100 and 100 give centre 0 and
    // size 100.
    EXPECT_EQ(page->CropValue(), (D::Crop{0, 0, 100, 100}));
    page->OnAlignTest();
    ASSERT_TRUE(page->TestRunning());
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Please put X-ray Phosphor sample in front of window");
    EXPECT_TRUE(instrument_->IsBeamOn());
    EXPECT_EQ(instrument_->GetPosition(), 1) << "the alloy mode is not collimated: the first open position";
    // The two ends of the drag become the edges: x 250 maps to -84 and x 390 to 14, which is 0.7
    // units per pixel. The centre is (-84 + 14) / 2 = -35 and the half width (14 + 84) / 2 = 49.
    // The move to 300 is only a stage on the way.
    page->MouseDown(At(250));
    page->MouseMove(At(300));
    page->MouseUp(At(390));
    EXPECT_EQ(page->CropValue(), (D::Crop{-35, 0, 49, 100}));
    // The release of the mouse already stores the band, without Apply.
    EXPECT_EQ(StoredCrop(), (std::array<int, 4>{-84, -100, 14, 100}));
    EXPECT_EQ(Shown(page, D::kEditX), QStringLiteral("-35"));
    EXPECT_EQ(Shown(page, D::kEditSize), QStringLiteral("49"));
    // The same handler ends a running test: the beam goes off, the wheel returns to 0 and the
    // button offers the start again.
    page->OnAlignTest();
    EXPECT_FALSE(page->TestRunning());
    EXPECT_FALSE(instrument_->IsBeamOn());
    EXPECT_EQ(instrument_->GetPosition(), 0);
    EXPECT_EQ(Control<QAbstractButton>(page, D::kAlignTest)->text(), QStringLiteral("Start Align\nSample Test"));
}

TEST_F(CollimatorTest, TheBeamGoesOffWhenThePageGoesOrTheLidOpens) {
    enum How { kOtherTab, kContainerHidden, kLidOpens, kPageDestroyed };
    for (How how : {kOtherTab, kContainerHidden, kLidOpens, kPageDestroyed}) {
        std::unique_ptr<CTestCondition2> container;
        D* page = Open(container);
        ASSERT_NE(page, nullptr);
        page->OnAlignTest();
        ASSERT_TRUE(instrument_->IsBeamOn()) << how;
        switch (how) {
        case kOtherTab: container->SelectPage(2); container->Tabs()->setCurrentIndex(0); break;
        case kContainerHidden: container->hide(); break;
        case kLidOpens:
            instrument_->SetLidOpen(true);
            // The lid change comes to the page as an event, so the hub is flushed and the test
            // waits for the beam instead of reading it at once.
            GetEventHub(true)->Flush(5000);
            EXPECT_TRUE(uitest::WaitUntil([&] { return !instrument_->IsBeamOn(); }, "the beam off after the lid opened"));
            break;
        // This destroys the page too, so from here on only the instrument may be read, not the
        // page pointer.
        case kPageDestroyed: container.reset(); break;
        }
        EXPECT_FALSE(instrument_->IsBeamOn()) << how;
        // The next round has to start its alignment test with a closed lid.
        instrument_->SetLidOpen(false);
    }
}

TEST_F(CollimatorTest, TheTestStartsOnlyWhileATestIsAllowed) {
    allowed_ = false;
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    page->OnAlignTest();
    EXPECT_FALSE(page->TestRunning());
    EXPECT_FALSE(instrument_->IsBeamOn());
}

TEST_F(CollimatorTest, NumbersOutsideTheirRangesAreRefused) {
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    struct Case {
        const char* x;
        const char* size;
        bool accepted;
    };
    // The limits themselves are accepted, -100 to 100 for x and 0 to 100 for the size. Each number
    // is checked by itself: 100 with 100 passes although the right edge would come to 200.
    // Fractions and text are refused.
    const Case cases[] = {{"-100", "0", true}, {"100", "100", true}, {"101", "50", false},
                          {"10", "-1", false}, {"1.5", "20", false}, {"abc", "20", false}, {"20", "30", true}};
    for (const Case& c : cases) {
        const std::array<int, 4> before = StoredCrop();
        Type(page, D::kEditX, c.x);
        Type(page, D::kEditSize, c.size);
        // The boxes of all rounds pile up in the prompter, so a refusal shows as growth over this
        // count.
        const std::size_t boxes = prompter_->Boxes().size();
        page->OnApply();
        EXPECT_EQ(prompter_->Boxes().size() > boxes, !c.accepted) << c.x << " " << c.size;
        if (!c.accepted) {
            EXPECT_EQ(StoredCrop(), before) << c.x;
        }
    }
    EXPECT_EQ(page->CropValue(), (D::Crop{20, 0, 30, 100}));
}

TEST_F(CollimatorTest, WithoutACameraTheRefreshStoresNothing) {
    // An off-centre band is stored first, so a refresh that wrote the full crop or a default would
    // change it.
    system_->SetCameraCropRect(-30, -100, 50, 100);
    SetInstrument(u"Camera", u"0");
    std::unique_ptr<CTestCondition2> container = Container();
    container->show();
    container->SelectPage(12);
    auto* page = dynamic_cast<D*>(container->OptionPage(CTestCondition2::Collimator));
    ASSERT_NE(page, nullptr);
    page->RefreshPage();
    EXPECT_EQ(StoredCrop(), (std::array<int, 4>{-30, -100, 50, 100}));
}

TEST_F(CollimatorTest, ARefusedCollimatorStaysOffWithYesOrNo) {
    // The alloy mode measures two beams: the stand-in mode refuses the collimator for them.
    for (int answer : {plat::gui::IDNO, plat::gui::IDYES}) {
        std::unique_ptr<CTestCondition2> container;
        D* page = Open(container);
        ASSERT_NE(page, nullptr);
        prompter_->Answer(answer);
        auto* box = Control<QCheckBox>(page, D::kEnableCollimator);
        // The box is ticked as the user would leave it; the handler must take the tick back once
        // the mode refuses.
        box->setChecked(true);
        page->OnEnableCollimator();
        EXPECT_FALSE(box->isChecked()) << answer;
        EXPECT_FALSE(Mode(5)->IsCollimatorEnabled()) << answer;
        ASSERT_FALSE(prompter_->Boxes().empty());
        EXPECT_EQ(prompter_->Boxes().back().type, plat::gui::MB_YESNO);
    }
}

TEST_F(CollimatorTest, AFramePostedWhileFrameProcessingIsOnReachesThePage) {
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    SetCameraFrameProcessing(true);
    page->OnCameraEvent(kCameraEventStillFrame);
    EXPECT_FALSE(page->Frame().isNull());
    EXPECT_EQ(page->Frame().size(), QSize(320, 240));
    page->OnCameraEvent(kCameraEventLive);
    EXPECT_EQ(page->DisplayState(), D::kGrey);
    SetCameraFrameProcessing(false);
    // The display is already grey, so an unchanged grey shows that the event had no effect.
    page->OnCameraEvent(kCameraEventFrozen);
    EXPECT_EQ(page->DisplayState(), D::kGrey) << "ignored while frame processing is off";
}

TEST_F(CollimatorTest, FitsEverySize) {
    std::unique_ptr<CTestCondition2> container;
    D* page = Open(container);
    ASSERT_NE(page, nullptr);
    SetCameraFrameProcessing(true);
    page->OnCameraEvent(kCameraEventStillFrame);
    page->OnCameraEvent(kCameraEventFrozen);
    ExpectFitsEverySize(*page, QStringLiteral("collimator"));
    // The switch is not part of the fixture and TearDown does not reset it, so it is turned off
    // here for the tests that follow.
    SetCameraFrameProcessing(false);
}

} // namespace

// The analysis page's camera view and the collimator tab as a user meets them in the running
// program over the stand-in and its simulated camera: the aligned cursor survives a freeze and a
// reopening, its marker comes back on the live picture, and it marks the next test's picture; the default view opens as its label says, with a
// picture and its Live/Still button; a fresh installation's collimator tab shows a usable crop.
#include "StandInFolders.h"
#include "PageLayout.h"
#include "RunningProgram.h"
#include "display/CameraView.h"
#include "options/CollimatorDlg.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/SetupPage.h"
#include "shell/Analysis.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "interfaces/QelCamera.h"
#include "interfaces/QelSystem.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/ModeFile.h"
#include <QDir>
#include <QLineEdit>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using plat::gui::FindControl;

// One beam: the collimator may be enabled.
const std::string kModes = uitest::modes::File(5, {{5, "Сплавы", "Beam 1=40|10|10|1|Cu\n"}});

struct Cursor {
    int kind = 0;
    std::array<int, 2> size{};
    std::array<int, 2> offset{};
    bool operator==(const Cursor&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cursor& c) {
    return out << "kind " << c.kind << " size " << c.size[0] << "x" << c.size[1] << " at " << c.offset[0] << ","
               << c.offset[1];
}

class CameraViewInUseTest : public running::ProgramTest {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("camera-view-in-use", kModes);
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, CreateSetupPage<CCollimatorDlg>);
        GetSystem(true)->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);
    }
    static void TearDownTestSuite() { CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, nullptr); }
    void SetUp() override {
        ProgramTest::SetUp();
        // Every case starts as a fresh installation: no camera geometry stored, the camera off.
        for (const char16_t* key : {u"CropLeft", u"CropTop", u"CropRight", u"CropBottom", u"CursorKind", u"CursorSizeX",
                                    u"CursorSizeY", u"CursorOffsetX", u"CursorOffsetY"})
            GetSystem(true)->DeleteSetting(u"System", u"Camera", key);
        GetSystem(true)->SetSystemValue(keys::SystemCameraOn, 0);
    }
    void StartProgram() {
        ProgramTest::StartProgram();
        LogIn("admi", "5968");
        Settle();
    }
    static CAnalysis* Analysis() { return dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage)); }
    static CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    static CK73Button* CameraButton() { return FindControl<CK73Button>(Analysis(), CAnalysis::kCamera); }
    // A finger's tap on the check-style camera button: its state flips, then its click.
    static void TapCamera() {
        CameraButton()->SetChecked(!CameraButton()->IsChecked());
        CameraButton()->click();
        Settle();
    }
    // The analysis page with the camera on and the default view as given; the view opened.
    static CCameraView* OpenView(int defaultView) {
        GetSystem(true)->SetSystemValue(keys::SystemCameraOn, 1);
        GetSystem(true)->SetSystemValue(keys::SystemCameraDefaultView, defaultView);
        Dialog().ApplyCameraSettings();
        Button(CMainDlg::kAnalysisButton)->click();
        Settle();
        TapCamera();
        CCameraView* view = Analysis()->CameraView();
        EXPECT_TRUE(view && view->isVisible());
        return view;
    }
    static ::testing::AssertionResult WaitFor(const std::function<bool()>& done, int ms = 5000) {
        return running::SettleUntil(done, "the camera view", ms);
    }
    static Cursor StoredCursor() {
        Cursor c;
        GetSystem(true)->GetCameraCursor(&c.kind, c.size.data(), c.offset.data(), 0);
        return c;
    }
    // The camera draws its marker in pure red, which the simulated pattern never has.
    static int MarkerPixels(const QImage& frame) {
        int n = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) n += frame.pixelColor(x, y) == QColor(255, 0, 0);
        return n;
    }
    static std::array<int, 4> StoredCrop() {
        std::array<int, 4> c{};
        GetSystem(true)->GetCameraCropRect(&c[0], &c[1], &c[2], &c[3]);
        return c;
    }
};

TEST_F(CameraViewInUseTest, TheAlignedCursorOutlivesAFreezeAndAReopeningAndMarksTheNextPicture) {
    StartProgram();
    // The cursor as the collimator tab stores it after X 30, Y 20 and "Применить".
    const Cursor aligned{2, {12, 20}, {30, -20}};
    ASSERT_TRUE(SUCCEEDED(GetSystem(true)->SetCameraCursor(aligned.kind, aligned.size.data(), aligned.offset.data())));
    CCameraView* view = OpenView(1);
    ASSERT_NE(view, nullptr);
    // Live however the view opened (the default view has its own test).
    if (view->ViewMode() != CCameraView::kImage) view->LiveStillButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !view->LiveFrame().isNull(); })) << "the live picture came";
    view->LiveStillButton()->click();
    Settle();
    ASSERT_EQ(view->ViewMode(), CCameraView::kStill);
    EXPECT_EQ(StoredCursor(), aligned) << "a freeze keeps the cursor";
    // Closed and opened again while "Реал." is chosen.
    TapCamera();
    TapCamera();
    EXPECT_EQ(StoredCursor(), aligned) << "reopening the view keeps the cursor";
    if (view->ViewMode() != CCameraView::kImage) view->LiveStillButton()->click();
    Settle();
    ASSERT_EQ(view->ViewMode(), CCameraView::kImage);
    // The camera's own marker of the cursor is back on the live picture the freeze cleared it from.
    EXPECT_TRUE(WaitFor([&] { return MarkerPixels(view->LiveFrame()) > 20; })) << "the live picture shows the marker";
    // The next test's picture carries the cursor as its marks.
    Button(CMainDlg::kStartButton)->click();
    ASSERT_TRUE(WaitFor([&] { return !view->ImageName().empty(); }, 30000)) << "the test's picture was announced";
    const std::filesystem::path file = std::filesystem::path(std::getenv("QUELVA_DATA")) / "exported-picture.jpg";
    CameraImageGeometry g;
    ASSERT_EQ(GetSystem(true)->ExportResultImage(view->ImageName().c_str(), file.u16string().c_str(), &g), plat::S_OK);
    EXPECT_EQ((Cursor{g.cursorKind, {g.cursorSize[0], g.cursorSize[1]}, {g.cursorOffset[0], g.cursorOffset[1]}}),
              aligned);
    std::filesystem::remove(file);
}

TEST_F(CameraViewInUseTest, TheDefaultViewOpensAsItsLabelSaysWithAPictureAndItsButton) {
    StartProgram();
    struct Case {
        const char* name;
        int value;  // system value 3008 as the camera tab stores it
        int mode;
    };
    // "Реал." stores 1 and opens the live picture; "Сохранен. снимок" stores 0 and the still one.
    const Case cases[] = {{"live", 1, CCameraView::kImage}, {"still", 0, CCameraView::kStill}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCameraView* view = OpenView(c.value);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->ViewMode(), c.mode);
        // The Live/Still button is there from the start, not only once a picture was painted.
        view->repaint();
        EXPECT_TRUE(view->LiveStillButton()->isVisible());
        if (c.mode == CCameraView::kImage) {
            ASSERT_TRUE(WaitFor([&] { return !view->LiveFrame().isNull(); })) << "the live picture came";
            view->repaint();
            EXPECT_FALSE(view->PictureRect().isEmpty());
            const QImage first = view->grab().toImage();
            EXPECT_TRUE(WaitFor([&] { return view->grab().toImage() != first; })) << "the picture is live";
            pagelayout::SaveScreenshot(Dialog(), QStringLiteral("camera-view-opens-live"));
        }
        TapCamera();
    }
}

TEST_F(CameraViewInUseTest, AFreshInstallationsCollimatorTabHasAUsableCrop) {
    StartProgram();
    ASSERT_EQ(StoredCrop(), (std::array<int, 4>{0, 0, 0, 0})) << "no crop is stored yet";
    Dialog().OpenSetupPage(0, CSetupInst::kReturnToAnalysis, 0, nullptr);
    Settle();
    CTestCondition2* conditions = Settings()->TestConditions();
    ASSERT_NE(conditions, nullptr);
    conditions->SelectPage(12);
    auto* page = dynamic_cast<CCollimatorDlg*>(conditions->OptionPage(CTestCondition2::Collimator));
    ASSERT_NE(page, nullptr);
    page->RefreshPage();
    Settle();
    // The whole picture: centre 0/0, half-width 100, as "Сброс" would set it.
    EXPECT_EQ(page->CropValue(), (CCollimatorDlg::Crop{0, 0, 100, 100}));
    EXPECT_EQ(StoredCrop(), (std::array<int, 4>{-100, -100, 100, 100}));
    EXPECT_EQ(FindControl<QLineEdit>(page, CCollimatorDlg::kEditX)->text(), QStringLiteral("0"));
    EXPECT_EQ(FindControl<QLineEdit>(page, CCollimatorDlg::kEditY)->text(), QStringLiteral("0"));
    EXPECT_EQ(FindControl<QLineEdit>(page, CCollimatorDlg::kEditSize)->text(), QStringLiteral("100"));
    // "Show Cropped" shows the band of that crop: the whole picture, not a one-pixel strip.
    page->OnShowCropped();
    ASSERT_TRUE(page->BandShown());
    const QPoint left = page->PercentOfPagePoint({CCollimatorDlg::kImageLeft, 100});
    const QPoint right = page->PercentOfPagePoint({CCollimatorDlg::kImageLeft + CCollimatorDlg::kImageWidth - 1, 100});
    EXPECT_EQ(left.x(), -100);
    EXPECT_GE(right.x(), 99);
    page->OnShowCropped();
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("collimator-fresh-install"));
}

} // namespace

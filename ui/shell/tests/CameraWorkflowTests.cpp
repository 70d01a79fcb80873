// The camera in the running program over the measuring system's stand-in: a frame of the
// simulated camera source reaches the analysis page's camera view (its frame number read from
// the pixels), a simulated test with the camera on shows its stored picture there, and leaving
// the collimator tab during the alignment test turns the simulated beam off.
#include "StandInFolders.h"
#include "PageLayout.h"
#include "RunningProgram.h"
#include "devices/SimCamera.h"
#include "display/CameraView.h"
#include "options/CollimatorDlg.h"
#include "pages/K73Button.h"
#include "pages/SetupPage.h"
#include "pages/SystemAccess.h"
#include "shell/Analysis.h"
#include "pages/SettingKeys.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/QuelvaK73UI.h"
#include "shell/QuelvaK73UIApp.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelSystemControl.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "testing/ModeFile.h"
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <gtest/gtest.h>
#include <thread>
#include <string>

namespace {

using plat::gui::FindControl;

// These cases drive the whole main dialog as a user would: each starts the program, logs in, and
// then presses the dialog's own buttons or opens its pages. Settings written through GetSystem
// reach the running dialog by ApplyCameraSettings, and the results are read back from the camera
// view, the system or the instrument. Much of the work finishes in the event loop, so a click is
// followed by Settle, or by SettleUntil where a frame or a picture name has to arrive, before the
// checks.
const std::string kModes = uitest::modes::File(5, {{5, "Сплавы", "Beam 1=40|10|10|1|Cu\n"}});

class CameraWorkflowTest : public running::ProgramTest {
protected:
    // Each case from a fresh stand-in: a test stored by an earlier case moves the stored picture on.
    void SetUp() override {
        ProgramTest::SetUp();
        plat::gui::TestApplication();
        // The folders and the mode file are laid down before GetSystem below asks for the system
        // that works on them.
        UseStandInFolders("camera-workflow", kModes);
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        // Gives the test conditions page a way to build the collimator tab; the alignment case
        // fetches that page with OptionPage and needs it to be a CCollimatorDlg.
        CTestCondition2::SetOptionCreator(CTestCondition2::Collimator, CreateSetupPage<CCollimatorDlg>);
        GetSystem(true)->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);
    }
    // Must run first in each case, because Analysis(), Settings() and CameraOn() all go through
    // the running dialog.
    void StartProgram() {
        ProgramTest::StartProgram();
        LogIn("admi", "5968");
        Settle();
    }
    static CAnalysis* Analysis() { return dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage)); }
    static CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    static QelInstrument* Instrument() { return GetInstrument(true); }
    // Both values are written before ApplyCameraSettings, which makes the already running dialog
    // take them up.
    static void CameraOn() {
        GetSystem(true)->SetSystemValue(keys::SystemCameraOn, 1);
        GetSystem(true)->SetSystemValue(keys::SystemLiveVideoOn, 1);
        Dialog().ApplyCameraSettings();
    }
};

TEST_F(CameraWorkflowTest, AFrameOfTheSimulatedSourceReachesTheAnalysisPagesView) {
    StartProgram();
    // Checked before CameraOn, so the ready value comes from the program's start and not from the
    // settings made by this case.
    EXPECT_EQ(GetSystem(true)->GetSystemValue(keys::SystemCameraReady), 1) << "the camera came up at the start";
    CameraOn();
    Button(CMainDlg::kAnalysisButton)->click();
    Settle();
    CCameraView* view = Analysis()->CameraView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(FindControl<QWidget>(Analysis(), CAnalysis::kCameraView), view);
    // A tap on the check-style button: checked, then its click.
    FindControl<CK73Button>(Analysis(), CAnalysis::kCamera)->SetChecked(true);
    FindControl<CK73Button>(Analysis(), CAnalysis::kCamera)->click();
    Settle();
    auto* toggle = FindControl<CK73Button>(Analysis(), CAnalysis::kCamera);
    ASSERT_TRUE(view->isVisible()) << toggle->IsChecked() << toggle->isVisible() << Analysis()->isVisible();
    // No default view is set in this case, so live mode is asked for explicitly, whichever view
    // the tap opened.
    view->StartLive();
    EXPECT_EQ(view->ViewMode(), CCameraView::kImage);
    ASSERT_TRUE(running::SettleUntil([&] { return !view->LiveFrame().isNull(); }, "a frame of the simulated camera"));
    // ReadNumber is handed plain bytes, so the frame is first brought to three bytes per pixel in
    // blue, green, red order.
    const QImage frame = view->LiveFrame().convertToFormat(QImage::Format_BGR888);
    ASSERT_FALSE(frame.isNull());
    ASSERT_EQ(frame.size(), QSize(320, 240));
    std::vector<std::uint8_t> bgr;
    // Copied row by row because QImage pads its scan lines to four bytes while the buffer has to
    // be tight. At 320 pixels a row is 960 bytes and has no padding, and the whole frame is 230400
    // bytes; other widths could have gaps.
    for (int y = 0; y < frame.height(); ++y)
        bgr.insert(bgr.end(), frame.constScanLine(y), frame.constScanLine(y) + frame.width() * 3);
    const std::int64_t first = dev::SimCamera::ReadNumber(bgr.data(), frame.width(), frame.height());
    // Which frame is caught depends on timing, so any number from 0 up will do.
    EXPECT_GE(first, 0);
    // The Live/Still button of the view and the page's handler are one toggle: one press freezes.
    view->LiveStillButton()->click();
    Settle();
    // If the view and the page each flipped the mode on their own, one press would flip twice and
    // end in kImage again.
    EXPECT_EQ(view->ViewMode(), CCameraView::kStill);
    EXPECT_FALSE(view->StillFrame().isNull());
    // The label names the mode the view is in, not the one a press would lead to.
    EXPECT_EQ(view->LiveStillButton()->text(), QStringLiteral("Still"));
    // repaint() draws at once instead of at the next turn of the event loop, so the screenshot
    // shows the frozen picture.
    view->repaint();
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("camera-analysis-still"));
    pagelayout::ExpectPageFitsEverySize(*Analysis(), QStringLiteral("camera-analysis-page"));
    // A click on the still picture places the analysis spot: the cursor's offset in spot units.
    const QPoint at = view->PictureRect().center() + QPoint(view->PictureRect().width() / 4, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // The release alone places the spot, without a press before it. sendEvent returns after the
    // view has handled it, so the cursor can be read without a Settle.
    QCoreApplication::sendEvent(view, &release);
    int kind = 0, size[2] = {0, 0}, offset[2] = {0, 0};
    GetSystem(true)->GetCameraCursor(&kind, size, offset, 0);
    // Offsets count 100 from the centre to the edge. The click lies a quarter of the width right
    // of the centre, which is half of the half-width: in a picture 320 wide, 80 of 160 pixels,
    // hence 50. The height is unchanged, hence 0. The tolerance of 1 takes up the rounding to
    // whole pixels.
    EXPECT_NEAR(offset[0], 50, 1);
    EXPECT_NEAR(offset[1], 0, 1);
    view->LiveStillButton()->click();
    Settle();
    EXPECT_EQ(view->ViewMode(), CCameraView::kImage);
}

TEST_F(CameraWorkflowTest, WithTheCameraOnASimulatedTestShowsItsStoredPicture) {
    StartProgram();
    CameraOn();
    Button(CMainDlg::kAnalysisButton)->click();
    // The state is set before the click, as in the case above, so the click's handler finds the
    // button already checked.
    FindControl<CK73Button>(Analysis(), CAnalysis::kCamera)->SetChecked(true);
    FindControl<CK73Button>(Analysis(), CAnalysis::kCamera)->click();
    Settle();
    CCameraView* view = Analysis()->CameraView();
    ASSERT_NE(view, nullptr);
    Button(CMainDlg::kStartButton)->click();
    ASSERT_TRUE(running::SettleUntil([&] { return !view->ImageName().empty(); }, "the stored picture's name"))
        << "the stored picture was announced";
    view->repaint();
    ASSERT_FALSE(view->Image().isNull()) << "exported from the results database and loaded";
    // The stored picture keeps the size of the simulated camera's frame, the same 320 by 240 the
    // live case sees.
    EXPECT_EQ(view->Image().size(), QSize(320, 240));
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("camera-analysis-stored-picture"));
}

TEST_F(CameraWorkflowTest, LeavingTheCollimatorTabDuringTheAlignmentTestTurnsTheBeamOff) {
    StartProgram();
    Dialog().OpenSetupPage(0, CSetupInst::kReturnToAnalysis, 0, nullptr);
    Settle();
    CTestCondition2* conditions = Settings()->TestConditions();
    ASSERT_NE(conditions, nullptr);
    // The tab is looked up by its caption from the string table, so this check does not depend on
    // the order of the tabs.
    bool found = false;
    for (int i = 0; i < conditions->Tabs()->count(); ++i)
        found = found || conditions->Tabs()->tabText(i) == QString::fromStdU16String(plat::gui::LoadStringById(675));
    EXPECT_TRUE(found) << "the simulated instrument has a collimator";
    conditions->SelectPage(12);
    auto* page = dynamic_cast<CCollimatorDlg*>(conditions->OptionPage(CTestCondition2::Collimator));
    ASSERT_NE(page, nullptr);
    page->RefreshPage();
    page->OnAlignTest();
    // The running test and the beam are both confirmed before leaving; otherwise the checks at the
    // end would also pass for a beam that never came on.
    ASSERT_TRUE(page->TestRunning());
    EXPECT_TRUE(Instrument()->IsBeamOn());
    // Nothing tells the test to stop: changing to the analysis page has to end it and switch the
    // beam off by itself.
    Button(CMainDlg::kAnalysisButton)->click();
    Settle();
    EXPECT_FALSE(Instrument()->IsBeamOn());
    EXPECT_FALSE(page->TestRunning());
}

} // namespace

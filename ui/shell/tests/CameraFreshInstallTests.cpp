// The camera on a fresh installation, as a user meets it: the shipped modes, no stored camera
// values (the camera off), the camera button of the analysis page pressed once. The view shows,
// has a size and paints a frame of the simulated camera; a test afterwards leaves its picture on
// the data page's image view; the camera button's three captions fit at both window sizes. Each
// shipped mode's icon shows its own number.
#include "StandInFolders.h"
#include "PageLayout.h"
#include "RunningProgram.h"
#include "display/CameraView.h"
#include "interfaces/QelModeManager.h"
#include "pages/K73Button.h"
#include "pages/SettingKeys.h"
#include "pages/SystemAccess.h"
#include "pages/DataPage.h"
#include "results/Results.h"
#include "shell/ModeBitmapTable.h"
#include "shell/Analysis.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/Mode.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace {

using plat::gui::FindControl;
// The data page's "Изображ." button and its stored-results camera view.
constexpr int kDataImageButton = 1069;

class CameraFreshInstallTest : public running::ProgramTest {
protected:
    // Each case from a fresh installation: the camera an earlier case turned on stays on otherwise.
    void SetUp() override {
        ProgramTest::SetUp();
        plat::gui::TestApplication();
        // No mode file of the test's: the stand-in starts from its shipped modes.
        const std::filesystem::path root = UseStandInFolders("camera-fresh-install", "");
        std::filesystem::remove(root / "data" / "QelModes.ini");
        std::filesystem::remove(root / "settings" / "QelModes.dat");
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        // Only the simulation's pace: a test takes no wall-clock time.
        GetSystem(true)->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);
        // The data page the module hands the main dialog.
        SetDataPageMaker([](const PageContext& context, QWidget* parent) -> CDataPage* {
            return CResults::MakePage(context, parent, &ModeBitmapTable);
        });
    }
    // Started and logged in as the factory user, on the analysis page.
    void StartProgram() {
        ProgramTest::StartProgram();
        LogIn("Factory", "5968");
        Settle();
        MainButton(CMainDlg::kAnalysisButton)->click();
        Settle();
    }
    static CAnalysis* Analysis() { return dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage)); }
    static CDataPage* DataPage() { return dynamic_cast<CDataPage*>(Dialog().PageAt(CMainDlg::kDataPage)); }
    static CK73Button* MainButton(int id) { return Button(id); }
    static CK73Button* CameraButton() { return FindControl<CK73Button>(Analysis(), CAnalysis::kCamera); }
    // A finger's tap on a check-style button: checked, then its click.
    static void Tap(CK73Button* button) {
        button->SetChecked(!button->IsChecked());
        button->click();
        Settle();
    }
    // The colours of the picture area of what the view paints, counted on a grid.
    static std::set<QRgb> PaintedColours(CCameraView& view) {
        const QImage shot = view.grab().toImage();
        std::set<QRgb> colours;
        const QRect picture = view.PictureRect();
        for (int y = picture.top(); y <= picture.bottom(); y += 4)
            for (int x = picture.left(); x <= picture.right(); x += 4) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
        return colours;
    }

    // Where the button's caption ink lies left of its check mark: the caption as painted.
    static QRect PaintedCaption(CK73Button& button) {
        const QImage shot = button.grab().toImage();
        QRect ink;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x <= button.TextArea().right(); ++x)
                if (qGray(shot.pixel(x, y)) < 90) ink |= QRect(x, y, 1, 1);
        return ink;
    }
};

TEST_F(CameraFreshInstallTest, TheCameraButtonShowsTheLivePictureOfTheSimulatedCamera) {
    StartProgram();
    EXPECT_EQ(GetSystem(true)->GetSystemValue(keys::SystemCameraOn), 0) << "a fresh installation has the camera off";
    ASSERT_EQ(GetSystem(true)->GetSystemValue(keys::SystemCameraReady), 1) << "the camera came up at the start";
    ASSERT_TRUE(CameraButton()->isVisible()) << "the shipped mode works with the collimator";
    EXPECT_EQ(CameraButton()->text(), QStringLiteral("Collimator"));
    Tap(CameraButton());
    EXPECT_TRUE(CameraButton()->IsChecked());
    EXPECT_EQ(CameraButton()->text(), QStringLiteral("Camera\n\rCollimator"));
    EXPECT_EQ(GetSystem(true)->GetSystemValue(keys::SystemCameraOn), 1);
    CCameraView* view = Analysis()->CameraView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    EXPECT_GT(view->width(), 100);
    EXPECT_GT(view->height(), 100);
    EXPECT_EQ(view->ViewMode(), CCameraView::kImage);
    ASSERT_TRUE(running::SettleUntil([&] { return !view->LiveFrame().isNull(); }, "a frame of the simulated camera"))
        << "frames of the simulated camera reached the view";
    const std::set<QRgb> colours = PaintedColours(*view);
    ASSERT_FALSE(view->PictureRect().isEmpty()) << "a picture was painted";
    EXPECT_TRUE(view->rect().contains(view->PictureRect()));
    // The test pattern, not the plain background or the no-picture grey.
    EXPECT_GT(colours.size(), 8u);
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("camera-fresh-install-live"));
}

TEST_F(CameraFreshInstallTest, ATestWithTheCameraTurnedOnLeavesItsPictureOnTheDataPage) {
    StartProgram();
    Tap(CameraButton());
    ASSERT_EQ(GetSystem(true)->GetSystemValue(keys::SystemCameraOn), 1);
    CCameraView* view = Analysis()->CameraView();
    MainButton(CMainDlg::kStartButton)->click();
    ASSERT_TRUE(running::SettleUntil([&] { return !view->ImageName().empty(); }, "the test's picture's name"))
        << "the test's picture was announced";
    Settle(300);
    const std::u16string first = view->ImageName();
    // The stored picture stays while the camera streams on.
    const QImage shown = view->grab().toImage();
    Settle(400);
    EXPECT_EQ(view->grab().toImage(), shown);
    // Frozen and live again: the moving picture of the camera, not the stored one.
    view->LiveStillButton()->click();
    Settle();
    EXPECT_EQ(view->ViewMode(), CCameraView::kStill);
    view->LiveStillButton()->click();
    Settle(400);
    EXPECT_EQ(view->ViewMode(), CCameraView::kImage);
    const QImage live = view->grab().toImage();
    EXPECT_TRUE(running::SettleUntil([&] { return view->grab().toImage() != live; }, "the next live frame"))
        << "the live picture moves";
    // A new test starts without the previous test's picture and ends with its own.
    MainButton(CMainDlg::kStartButton)->click();
    EXPECT_TRUE(view->ImageName().empty());
    EXPECT_TRUE(view->Image().isNull()) << "nor its picture, should this test store none";
    EXPECT_TRUE(running::SettleUntil([&] { return !view->ImageName().empty() && view->ImageName() != first; },
                                     "the next test's picture's name"));
    EXPECT_NE(view->ImageName(), first);
    EXPECT_FALSE(view->ImageName().empty());
    // The picture's name comes with the result, the end of the run just after it.
    EXPECT_TRUE(running::SettleUntil([&] { return view->LiveStillButton()->isEnabled(); },
                                     "the live and still button once no test runs"));
    MainButton(CMainDlg::kDataButton)->click();
    Settle();
    CDataPage* data = DataPage();
    ASSERT_NE(data, nullptr);
    auto* image = FindControl<CK73Button>(data, kDataImageButton);
    ASSERT_TRUE(image->isVisible()) << "the shown result has a stored picture";
    Tap(image);
    auto* stored = FindControl<CCameraView>(data, CCameraView::kViewId);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isVisible());
    stored->repaint();
    ASSERT_FALSE(stored->Image().isNull()) << "exported from the results database and loaded";
    EXPECT_EQ(stored->Image().size(), QSize(320, 240));
    EXPECT_GT(PaintedColours(*stored).size(), 8u);
    pagelayout::SaveScreenshot(Dialog(), QStringLiteral("camera-fresh-install-data-page"));
}

TEST_F(CameraFreshInstallTest, EveryCaptionOfTheCameraButtonFitsAtBothSizes) {
    StartProgram();
    struct Case {
        const char* name;
        int modeId;  // 5 works with the collimator, 7 does not
        int cameraOn;
        const char16_t* caption;
    };
    const Case cases[] = {
        {"collimator", 5, 0, u"Collimator"},
        {"camera-collimator", 5, 1, u"Camera\n\rCollimator"},
        {"camera", 7, 1, u"Camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SUCCEEDED(GetModeManager(true)->SetCurrentMode(c.modeId, 0)));
        GetSystem(true)->SetSystemValue(keys::SystemCameraOn, c.cameraOn);
        // Checked, so the check mark takes its part of the face.
        CameraButton()->SetChecked(true);
        pagelayout::ExpectPageFitsEverySize(*Analysis(), QStringLiteral("camera-button-") + QLatin1String(c.name), [&] {
            Analysis()->UpdateCameraButton();
            Analysis()->RefreshForMode();
            ASSERT_TRUE(CameraButton()->isVisible());
            EXPECT_EQ(CameraButton()->text(), QString::fromStdU16String(c.caption));
            // Every line is painted whole inside the caption area, clear of the check mark.
            const QRect ink = PaintedCaption(*CameraButton());
            const QRect area = CameraButton()->TextArea();
            int widest = 0;
            for (const QString& line : CameraButton()->DrawnText().split(QLatin1Char('\n')))
                widest = std::max(widest, QFontMetrics(CameraButton()->TextFont()).horizontalAdvance(line.trimmed()));
            EXPECT_TRUE(area.contains(ink)) << ink.x() << "," << ink.width() << " in " << area.x() << "," << area.width();
            EXPECT_GE(ink.width(), widest - 3);
        });
    }
}

} // namespace

// Every shipped mode's icon carries its own number, the modes numbered past the picture table too.
TEST_F(CameraFreshInstallTest, EveryShippedModesIconShowsItsOwnNumber) {
    StartProgram();
    MainButton(CMainDlg::kModeButton)->click();
    Settle();
    auto* list = FindControl<QListWidget>(Dialog().PageAt(CMainDlg::kModePage), CMode::kModeList);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 1);
    std::vector<QImage> icons;
    const QListWidgetItem* fingerprints = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        icons.push_back(list->item(i)->icon().pixmap(48, 48).toImage());
        if (list->item(i)->text().startsWith(QStringLiteral("Отпечатки"))) fingerprints = list->item(i);
    }
    for (std::size_t i = 0; i < icons.size(); ++i)
        for (std::size_t j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(icons[i], icons[j]) << list->item(int(i))->text().toStdString() << " and "
                                          << list->item(int(j))->text().toStdString() << " share an icon";
    ASSERT_NE(fingerprints, nullptr) << "the shipped fingerprint mode is offered";
    ASSERT_NE(CMode::ModePicture(40), nullptr);
    EXPECT_EQ(fingerprints->icon().pixmap(48, 48).toImage(), CMode::ModePicture(40)->toImage());
    EXPECT_NE(CMode::ModePicture(40)->toImage(), CMode::ModePicture(0)->toImage());
}

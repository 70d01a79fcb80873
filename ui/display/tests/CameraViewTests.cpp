// The camera pictures' rectangle arithmetic (tables against hand calculations), the image names
// that go into file paths, and the camera view's modes and notifications headless.
#include "display/CameraGeometry.h"
#include "display/CameraView.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "platform/gui/TestApplication.h"
#include "testing/Wait.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(CameraGeometry, RoundsHalfAwayFromZero) {
    const std::pair<double, int> cases[] = {{0.5, 1}, {-0.5, -1}, {1.49, 1}, {-1.5, -2}, {2.5, 3}, {0.0, 0}};
    for (auto [v, want] : cases) EXPECT_EQ(RoundToInt(v), want) << v;
}

TEST(CameraGeometry, FitsTheAspectCentredAndLeavesEmptyOrZero) {
    struct Case {
        QRect area;
        double aspect;
        QRect want;
    };
    const Case cases[] = {
        {QRect(0, 0, 400, 300), 4.0 / 3.0, QRect(0, 0, 400, 300)},
        {QRect(0, 0, 500, 300), 4.0 / 3.0, QRect(50, 0, 400, 300)},
        {QRect(0, 0, 300, 300), 4.0 / 3.0, QRect(0, 37, 300, 225)},
        // 101 x 4/3 = 134.67 rounds to 135.
        {QRect(10, 10, 200, 101), 4.0 / 3.0, QRect(42, 10, 135, 101)},
        {QRect(0, 0, 0, 50), 2.0, QRect(0, 0, 0, 50)},
        {QRect(0, 0, 80, 50), 0.0, QRect(0, 0, 80, 50)},
    };
    for (const Case& c : cases) EXPECT_EQ(FitRectToAspectRatio(c.area, c.aspect), c.want) << c.aspect;
}

TEST(CameraGeometry, SpotAndPercentRectanglesBecomePixels) {
    // Spot 12 x 20 at the centre: a = int(12 / 320 x 200) = 7, b = int(20 / 240 x 200) = 16.
    const NormalizedRect n = CollimatorSpot{12, 20, 0, 0}.GetNormalizedRect();
    EXPECT_DOUBLE_EQ(n.left, 93 / 200.0);
    EXPECT_DOUBLE_EQ(n.bottom, 116 / 200.0);
    int e[4];
    n.ToPixelEdges(320, 240, e);
    // 0.465 x 320 = 148.8 -> 149; 0.42 x 240 = 100.8 -> 101; 0.535 x 320 = 171.2; 0.58 x 240 = 139.2.
    EXPECT_EQ(e[0], 149);
    EXPECT_EQ(e[1], 101);
    EXPECT_EQ(e[2], 171);
    EXPECT_EQ(e[3], 139);
    // Tripled (a mode without the collimator): a = int(36 / 320 x 200) = 22.
    const CollimatorSpot tripled{36, 60, 10, 0};
    EXPECT_DOUBLE_EQ(tripled.GetNormalizedRect().left, (10 - 22 + 100) / 200.0);
    EXPECT_TRUE(IsFullFieldRect(-100, -100, 100, 100));
    EXPECT_FALSE(IsFullFieldRect(-35, -100, 100, 100));
    EXPECT_EQ(UnitRectToPixels(-50, -100, 50, 100, 320, 240), QRect(80, 0, 160, 240));
    EXPECT_EQ(PlaceSquareInRect(QRect(0, 0, 300, 100), 0.5), QRect(100, 0, 100, 100));
    EXPECT_EQ(PlaceRectInRect(QRect(10, 10, 100, 100), 30, 40, 1.0), QRect(80, 70, 30, 40));
}

TEST(CameraGeometry, PagePointsBecomePercentUnitsOfTheImageArea) {
    // The collimator page's image area: left 230, top 20, 280 x 210.
    const QRect area(230, 20, 280, 210);
    const QPoint down = PercentOfPoint({250, 100}, area);
    const QPoint up = PercentOfPoint({390, 100}, area);
    EXPECT_EQ(down.x(), -85);  // -120 x 100 / 140 = -85.7, toward zero
    EXPECT_EQ(up.x(), 14);
    // The band between them: centre at the midpoint (320), half-width to the current point.
    const int centre = PercentOfPoint({(250 + 390) / 2, 100}, area).x();
    EXPECT_EQ(centre, -35);
    EXPECT_EQ(std::abs(up.x() - centre), 49);
}

TEST(CameraView, ImageNamesLoseWhatWouldLeaveTheDataFolder) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Сплав 12/05#3", u"Сплав 12053"},
        {u"../../etc/passwd", u"etcpasswd"},
        {u"a\\b\x01\nc", u"abc"},
        {u"....", u""},
        {u"Test 7", u"Test 7"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(CCameraView::SafeImageName(name), want);
}

TEST(CameraView, CaptionFontHeightWithoutTheSettingIsFour) { EXPECT_EQ(CCameraView::ResFontHeight(), 4); }

class CameraViewTest : public ::testing::Test {
protected:
    // No services: a page without a camera, a system or an event hub.
    PageContext context_;
    void SetUp() override { plat::gui::TestApplication(); }
    static void Settle() { uitest::Pump(); }
    // A test frame: gradient, a white bar, a black square in the top-left corner.
    static QString WriteFrame() {
        QImage frame(320, 240, QImage::Format_RGB888);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) frame.setPixelColor(x, y, QColor(64, y * 255 / 239, x * 255 / 319));
        QPainter p(&frame);
        p.fillRect(150, 0, 8, 240, Qt::white);
        p.fillRect(0, 0, 20, 20, Qt::black);
        const QString path = QDir::temp().filePath(QStringLiteral("camera-view-test.jpg"));
        frame.save(path, "JPG", 95);
        return path;
    }
};

TEST_F(CameraViewTest, NotificationsOnAPageWithoutACamera) {
    CCameraView view(context_, 0);
    view.resize(420, 340);
    view.OnInitialUpdate();
    EXPECT_EQ(view.ViewMode(), CCameraView::kNoPicture);
    const QString file = WriteFrame();
    struct Case {
        int kind;
        int mode;  // after the notification
    };
    // 1 and 9 ask a camera that is not there: the mode stays; 2 still, 4 live, 5 and 6 the image.
    const Case cases[] = {{1, 2}, {9, 2}, {2, 0}, {4, 1}, {2, 0}, {6, 1}, {2, 0}, {5, 1}};
    view.show();
    for (const Case& c : cases) {
        view.OnCameraEvent(c.kind, u"Проба 1", file.toStdU16String(), false);
        // Handled on the view's thread, not in the caller's.
        if (c.kind == 2) {
            EXPECT_NE(view.ViewMode(), CCameraView::kStill);
        }
        Settle();
        EXPECT_EQ(view.ViewMode(), c.mode) << c.kind;
    }
    // The pending image is loaded by the next paint and drawn with the spot.
    view.repaint();
    EXPECT_FALSE(view.Image().isNull());
    EXPECT_EQ(view.Image().size(), QSize(320, 240));
    EXPECT_EQ(view.ImageName(), u"Проба 1");
    const QImage shot = view.grab().toImage();
    QDir().mkpath(QStringLiteral(QUELVA_SCREENSHOT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QUELVA_SCREENSHOT_DIR "/camera-view.png")));
    // No spot is known yet (no geometry): no ellipse, neither round the whole field at the
    // picture's left edge nor anywhere else.
    const QRect picture = view.PictureRect();
    ASSERT_FALSE(picture.isEmpty());
    int red = 0;
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_EQ(red, 0);
    // Notifications off: nothing changes.
    view.StopCameraEventsAndGoLive();
    view.OnCameraEvent(2, u"", u"", false);
    Settle();
    EXPECT_EQ(view.ViewMode(), CCameraView::kImage);
    view.AcceptCameraEvents();
    // An empty name clears it and a mode other than still becomes "no picture".
    view.SetImagePath(u"");
    EXPECT_EQ(view.ViewMode(), CCameraView::kNoPicture);
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize})
        EXPECT_TRUE(plat::gui::LaysOutCleanly(view, size));
    QFile::remove(file);
}

TEST_F(CameraViewTest, WithoutAPictureTheAreaIsPlainGreyAndTheButtonStaysHidden) {
    CCameraView view(context_, 0);
    view.resize(300, 260);
    view.OnInitialUpdate();
    view.show();
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(0xD7, 0xD7, 0xD7));
    // The bands outside the picture area have the background colour (COLORREF 0xD1B7B3).
    EXPECT_EQ(shot.pixelColor(290, 150), QColor(0xB3, 0xB7, 0xD1));
    EXPECT_TRUE(view.LiveStillButton()->isHidden());
}

TEST_F(CameraViewTest, TheStoredResultsViewIgnoresNotificationsAndDisablesItsButton) {
    CCameraView* view = CreateCameraView(context_, nullptr, 1);
    EXPECT_EQ(view->objectName().isEmpty(), false);
    view->OnCameraEvent(2, u"", u"", false);
    Settle();
    EXPECT_EQ(view->ViewMode(), CCameraView::kNoPicture);
    EXPECT_FALSE(view->LiveStillButton()->isEnabled());
    delete view;
}

} // namespace

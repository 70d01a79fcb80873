// The trend view: read-out format, paint states, zoom versus pick and the zoom picture.
#include "display/TrendingView.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/LayoutAuditTesting.h"
#include "testing/Wait.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <atomic>
#include <thread>

using plat::gui::Point;

namespace {

// Checks the trend view from its read-out text to its painting, mouse handling and filling from
// another thread. Load does what a loader does: under the chart lock it replaces the series and
// the point labels, then resets the no-data flag and the pick and asks for a repaint. Texts paints
// into a recording context, so a test can compare the strings drawn. The lock is what keeps the
// points and their labels in step while another thread paints.
TEST(TrendReadout, DecimalsBelowAHundred) {
    struct Case {
        double y;
        std::u16string text;
    };
    // The read-out is the system's own Russian: the test, then its level.
    const Case cases[] = {{100.0, u"Тест T7: 100"}, {99.995, u"Тест T7: 100.00"}, {99.2, u"Тест T7: 99.20"},
                          {1234.6, u"Тест T7: 1235"}, {0.5, u"Тест T7: 0.50"},   {-3.0, u"Тест T7: -3.00"}};
    // The number of decimals is chosen before rounding: 99.995 is below 100, so it gets two
    // decimals and reads 100.00, while 100.0 reads 100. Negative values also count as below 100.
    for (const Case& c : cases) EXPECT_EQ(CTrendingViewHelper::ReadoutText(c.y, u"T7"), c.text) << c.y;
    EXPECT_EQ(CTrendingViewHelper::ReadoutText(100.0, u""), u"Тест : 100");
}

class TrendViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        view = std::make_unique<CTrendingView>(1);
        view->resize(700, 450);
        view->show();
        QApplication::processEvents();
    }
    // What a loader does: one element over ten tests.
    void Load() {
        // Held until the function ends, so a paint cannot see new points with old labels.
        std::lock_guard lock(view->ChartLock());
        auto* x = new double[10];
        auto* y = new double[10];
        for (int i = 0; i < 10; ++i) {
            // The points are (1, 50), (2, 60) and so on up to (10, 140), so index 3 is x 4 with y
            // 80 and carries the label T3.
            x[i] = i + 1;
            y[i] = 50.0 + 10.0 * i;
        }
        view->Chart().SetSeriesX(x, 10, 0);
        view->Chart().SetSeriesY(y, 10, 0);
        view->PointLabels().clear();
        for (int i = 0; i < 10; ++i) view->PointLabels().push_back(u"T" + std::u16string(1, char16_t(u'0' + i)));
        view->SetNoData(false);
        // An index picked in the old data could point past the end of the new labels.
        view->SetPickedIndex(-1);
        view->Invalidate();
    }
    std::vector<std::u16string> Texts() {
        plat::gui::RecordingDc dc;
        view->Paint(dc);
        return dc.Texts();
    }
    std::unique_ptr<CTrendingView> view;
};

TEST_F(TrendViewTest, PaintStates) {
    EXPECT_EQ(view->TestNumberText(), u"Тест№");
    EXPECT_EQ(view->TestNameText(), u"Назв.Теста%d");
    EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Данные не выбраны", u"Проверьте настройки поиска"}))
        << "initially no data, on two lines";
    // The no-data flag is still set here, so this shows which of the two messages comes first.
    view->SetWaiting(true);
    EXPECT_EQ(Texts(), std::vector<std::u16string>{u"Ожидание данных"}) << "waiting wins over no data";
    view->SetWaiting(false);
    Load();
    const auto chart = Texts();
    EXPECT_GT(chart.size(), 3u) << "ticks and labels of the chart";
    EXPECT_EQ(std::count(chart.begin(), chart.end(), u"Ожидание данных"), 0);
}

TEST_F(TrendViewTest, BandZoomsAndAClickPicksThePoint) {
    Load();
    (void)view->grab();
    const plat::gui::Rect plot = view->PlotRect();
    struct Case {
        int dx, dy;
        bool zoom;
    };
    // The limit is the same as for a zoom in the spectrum view: both sides must be longer than 5
    // pixels.
    const Case cases[] = {{5, 60, false}, {60, 5, false}, {6, 6, true}, {200, 150, true}};
    for (const Case& c : cases) {
        view->OnCommand(CTrendingView::kZoomReset);
        (void)view->grab();
        const Point start{plot.left + 150, plot.top + 40};
        view->OnLButtonDown(start);
        view->OnMouseMove(Point{start.x + c.dx, start.y + c.dy});
        // True means that the release ended a zoom; false means that the view took it as a pick.
        const bool consumed = view->OnLButtonUp(Point{start.x + c.dx, start.y + c.dy});
        EXPECT_EQ(consumed, c.zoom);
        EXPECT_EQ(!view->IsAutoScale(), c.zoom) << c.dx << "x" << c.dy;
        if (c.zoom) EXPECT_EQ(view->ZoomYMin(), 0.0);
        else EXPECT_GE(view->PickedIndex(), 0) << "a small band is a pick";
    }
    // A click on the fourth test's x picks it and reads out its value and label.
    view->OnCommand(CTrendingView::kZoomReset);
    (void)view->grab();
    int px, py;
    view->Chart().ValueToPixel(4.0, 80.0, &px, &py);
    // The click is near the top of the plot, away from the point's own height, so the pick goes by
    // x.
    view->OnLButtonDown(Point{px, plot.top + 10});
    view->OnLButtonUp(Point{px, plot.top + 10});
    EXPECT_EQ(view->PickedIndex(), 3);
    EXPECT_EQ(view->PickedX(), 4.0);
    EXPECT_EQ(view->PickedY(), 80.0);
    const auto texts = Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Тест T3: 80.00"), texts.end());
}

TEST_F(TrendViewTest, ZoomPictureAndNoData) {
    Load();
    (void)view->grab();
    // The rectangle is read after a paint, when the chart has its layout.
    const plat::gui::Rect picture = view->ZoomPictureRect();
    ASSERT_FALSE(picture.IsEmpty());
    const Point onPicture{picture.left + 3, picture.top + 3};
    // In automatic scaling a press on the picture changes nothing.
    EXPECT_TRUE(view->OnLButtonDown(onPicture));
    // The release belongs to the press on the picture and counts as handled, so it must not turn
    // into a pick.
    EXPECT_TRUE(view->OnLButtonUp(onPicture));
    EXPECT_TRUE(view->IsAutoScale());
    EXPECT_EQ(view->PickedIndex(), -1);
    // Zoomed, the picture resets.
    const plat::gui::Rect plot = view->PlotRect();
    view->OnLButtonDown(Point{plot.left + 20, plot.top + 20});
    view->OnLButtonUp(Point{plot.left + 120, plot.top + 120});
    ASSERT_FALSE(view->IsAutoScale());
    // The reset happens on the press itself, without waiting for the release.
    EXPECT_TRUE(view->OnLButtonDown(onPicture));
    EXPECT_TRUE(view->IsAutoScale());
    // Without data clicks and drags do nothing.
    view->SetNoData(true);
    view->OnLButtonDown(Point{plot.left + 20, plot.top + 20});
    EXPECT_FALSE(view->IsDragging());
    // No drag was started, so the release finds nothing to finish, although the distance would be
    // enough for a zoom.
    EXPECT_FALSE(view->OnLButtonUp(Point{plot.left + 120, plot.top + 120}));
    EXPECT_TRUE(view->IsAutoScale());
    EXPECT_EQ(view->PickedIndex(), -1);
}

TEST_F(TrendViewTest, ALoaderOnAWorkerThreadFillsTheChartWhilePainting) {
    std::atomic<bool> finished{false};
    // The loop has a fixed number of rounds, so the thread ends by itself and the join below
    // cannot hang on it, even if the wait gives up.
    std::thread loader([&] {
        for (int round = 0; round < 40; ++round) {
            view->SetWaiting(true);
            view->Invalidate();
            {
                // The block ends the lock before the waiting flag changes and the repaint is
                // requested, so the painting thread is not held up longer than the data needs.
                std::lock_guard lock(view->ChartLock());
                // The length runs from 5 to 11 and changes each round, so a paint between the two
                // series calls would meet x and y of different lengths if it ignored the lock.
                const int n = 5 + round % 7;
                auto* x = new double[n];
                auto* y = new double[n];
                for (int i = 0; i < n; ++i) {
                    x[i] = i;
                    y[i] = round + i;
                }
                view->Chart().SetSeriesX(x, n, 0);
                view->Chart().SetSeriesY(y, n, 0);
                view->PointLabels().assign(static_cast<std::size_t>(n), u"T");
                view->SetPickedIndex(-1);
                view->SetNoData(false);
            }
            view->SetWaiting(false);
            view->Invalidate();
        }
        finished = true;
    });
    // The view keeps painting while the loader fills it.
    EXPECT_TRUE(uitest::WaitUntil(
        [&] {
            (void)view->grab();
            return finished.load();
        },
        "the loader thread's end"));
    // Reached even when the wait fails, since that check does not end the test; destroying a
    // thread that was not joined would end the program.
    loader.join();
    // Handles the repaints the loader asked for last, before the final state is checked.
    QApplication::processEvents();
    (void)view->grab();
    // The last round is 39, and 39 % 7 is 4, so 9 points remain.
    EXPECT_EQ(view->Chart().GetSeriesCount(0), 5 + 39 % 7);
    EXPECT_FALSE(view->IsWaiting());
    EXPECT_EQ(view->PickedIndex(), -1);
}

TEST_F(TrendViewTest, TheViewLaysOutCleanlyAtBothWindowSizes) {
    for (QSize size : {plat::gui::kDesktopWindowSize, plat::gui::kTouchWindowSize})
        EXPECT_TRUE(plat::gui::LaysOutCleanly(*view, size));
}

} // namespace

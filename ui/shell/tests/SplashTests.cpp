// The splash window: enabled once, one at a time, gone on its time-out or when asked.
#include "shell/SplashWnd.h"
#include "platform/gui/TestApplication.h"
#include "testing/Wait.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

QPixmap TestBitmap(int id) {
    if (id != 468) return QPixmap();
    QPixmap p(120, 80);
    p.fill(Qt::darkBlue);
    return p;
}

TEST(SplashTest, ShownOnceWhenEnabledAndGoneWhenHiddenOrTimedOut) {
    plat::gui::TestApplication();
    SetSplashBitmapLoader(&TestBitmap);
    EnableSplashScreen(false);
    EXPECT_FALSE(ShowSplashScreen(20000, 468, nullptr));
    EnableSplashScreen(true);
    EXPECT_FALSE(ShowSplashScreen(20000, 999, nullptr));  // no bitmap: no splash
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    ASSERT_TRUE(ShowSplashScreen(20000, 468, nullptr));
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(CSplashWnd::Current()->size(), QSize(120, 80));
    EXPECT_FALSE(ShowSplashScreen(20000, 468, nullptr));  // one at a time
    HideSplashScreen();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    ASSERT_TRUE(ShowSplashScreen(50, 468, nullptr));
    EXPECT_TRUE(uitest::WaitUntil([] { return CSplashWnd::Current() == nullptr; }, "the splash window to go after its time"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetSplashBitmapLoader(nullptr);
    EnableSplashScreen(false);
}

} // namespace

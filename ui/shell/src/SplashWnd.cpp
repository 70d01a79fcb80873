// Splash window: one at a time, closed by its timer or when the system has started.
#include "shell/SplashWnd.h"
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

namespace {

bool gEnabled = false;
CSplashWnd* gSplash = nullptr;

QPixmap LoadModuleBitmap(int bitmapId) { return QPixmap(QStringLiteral(":/QuelvaK73UI/bitmap%1.png").arg(bitmapId)); }

QPixmap (*gLoader)(int) = &LoadModuleBitmap;

} // namespace

CSplashWnd::CSplashWnd(QPixmap bitmap, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), bitmap_(std::move(bitmap)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(bitmap_.size());
    gSplash = this;
}

CSplashWnd::~CSplashWnd() {
    if (gSplash == this) gSplash = nullptr;
}

CSplashWnd* CSplashWnd::Current() { return gSplash; }

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, bitmap_);
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return;
    timer_.stop();
    if (gSplash == this) gSplash = nullptr;
    close();
}

void EnableSplashScreen(bool enable) { gEnabled = enable; }

void SetSplashBitmapLoader(QPixmap (*loader)(int)) { gLoader = loader ? loader : &LoadModuleBitmap; }

bool ShowSplashScreen(int timeoutMs, int bitmapId, QWidget* parent) {
    if (!gEnabled || gSplash) return false;
    QPixmap bitmap = gLoader(bitmapId);
    if (bitmap.isNull()) return false;
    auto* splash = new CSplashWnd(std::move(bitmap), parent);
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        QRect r = splash->rect();
        r.moveCenter(screen->availableGeometry().center());
        splash->move(r.topLeft());
    }
    splash->show();
    splash->raise();
    splash->repaint();
    splash->timer_.start(timeoutMs, splash);
    return true;
}

void HideSplashScreen() {
    CSplashWnd* splash = gSplash;
    gSplash = nullptr;
    if (splash) splash->close();
}

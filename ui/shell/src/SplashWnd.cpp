// Splash window: one at a time, closed by its timer or when the system has started.
#include "shell/SplashWnd.h"
#include <QGuiApplication>
#include <QDataStream>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QTimerEvent>

namespace {

// Shows one borderless splash picture at a time, and separately keeps finished drawings on disk
// for reuse. ShowSplashScreen loads a bitmap through gLoader, and the new window registers itself
// in gSplash, which makes further calls return false until that window is done. The timer and
// HideSplashScreen both clear gSplash before closing the window, which then deletes itself.
// Nothing is shown until EnableSplashScreen(true) has been called. KeptPicture shares none of this
// state: it reads pixels back from a file, or draws and saves them.
bool gEnabled = false;
CSplashWnd* gSplash = nullptr;

QPixmap LoadModuleBitmap(int bitmapId) { return QPixmap(QStringLiteral(":/QuelvaK73UI/bitmap%1.png").arg(bitmapId)); }

QPixmap (*gLoader)(int) = &LoadModuleBitmap;

// The first word of a kept picture's file.
constexpr quint32 kKeptMagic = 0x51504943;

} // namespace

CSplashWnd::CSplashWnd(QPixmap bitmap, QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), bitmap_(std::move(bitmap)) {
    // close() deletes the object, so it must be created with new, and a pointer to it must not be
    // used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(bitmap_.size());
    gSplash = this;
}

CSplashWnd::~CSplashWnd() {
    // A newer splash may have registered before this one is destroyed, so only its own
    // registration is cleared.
    if (gSplash == this) gSplash = nullptr;
}

CSplashWnd* CSplashWnd::Current() { return gSplash; }

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, bitmap_);
}

void CSplashWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return;
    // A QBasicTimer keeps firing until stopped, and the window may outlive close() for a moment.
    timer_.stop();
    if (gSplash == this) gSplash = nullptr;
    close();
}

void EnableSplashScreen(bool enable) { gEnabled = enable; }

// A null loader brings back the resource loader, so gLoader can be called without a check.
void SetSplashBitmapLoader(QPixmap (*loader)(int)) { gLoader = loader ? loader : &LoadModuleBitmap; }

bool ShowSplashScreen(int timeoutMs, int bitmapId, QWidget* parent) {
    if (!gEnabled || gSplash) return false;
    QPixmap bitmap = gLoader(bitmapId);
    if (bitmap.isNull()) return false;
    auto* splash = new CSplashWnd(std::move(bitmap), parent);
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // Centres on the free part of the screen: a 400 x 300 bitmap on a 1024 x 768 area starting
        // at 0,0 lands at 312,234.
        QRect r = splash->rect();
        r.moveCenter(screen->availableGeometry().center());
        splash->move(r.topLeft());
    }
    splash->show();
    splash->raise();
    // Paints at once, so the picture appears even if the caller goes on working before the event
    // loop runs.
    splash->repaint();
    splash->timer_.start(timeoutMs, splash);
    return true;
}

void HideSplashScreen() {
    CSplashWnd* splash = gSplash;
    gSplash = nullptr;
    if (splash) splash->close();
}

QPixmap KeptPicture(const QString& file, const QString& key, QSize size,
                    const std::function<void(QPainter& painter, const QRect& area)>& draw) {
    // The pixels as they are, behind what they were drawn for: read without decoding.
    QFile kept(file);
    if (kept.open(QIODevice::ReadOnly)) {
        QDataStream in(&kept);
        in.setVersion(QDataStream::Qt_6_0);
        quint32 magic = 0;
        QString keptKey;
        QSize keptSize;
        in >> magic >> keptKey >> keptSize;
        // A different key or size counts as a miss, so whatever changes the drawing must be part
        // of the key.
        if (in.status() == QDataStream::Ok && magic == kKeptMagic && keptKey == key && keptSize == size) {
            QImage image(size, QImage::Format_RGB32);
            // RGB32 takes four bytes a pixel: 800 x 600 gives 1,920,000 bytes. A shorter file
            // falls through to drawing.
            const qint64 bytes = image.sizeInBytes();
            if (in.readRawData(reinterpret_cast<char*>(image.bits()), static_cast<int>(bytes)) == bytes)
                return QPixmap::fromImage(std::move(image));
        }
    }
    // New image memory is uninitialised, so draw has to cover the whole area.
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        draw(painter, image.rect());
    }
    // Written whole or not at all: a start cut short leaves the old picture or none.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        QDataStream stream(&out);
        stream.setVersion(QDataStream::Qt_6_0);
        stream << kKeptMagic << key << size;
        stream.writeRawData(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes()));
        // Without commit() QSaveFile discards what was written and the earlier file stays.
        if (stream.status() == QDataStream::Ok) out.commit();
    }
    return QPixmap::fromImage(std::move(image));
}

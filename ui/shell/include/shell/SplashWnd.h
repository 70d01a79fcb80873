// The splash window shown while the measuring system starts: a bitmap in a top-most popup that
// goes away when its time-out fires or the main dialog says the system has started.
#pragma once
#include <QBasicTimer>
#include <QPixmap>
#include <QWidget>
#include <functional>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimerId = 1;

    explicit CSplashWnd(QPixmap bitmap, QWidget* owner = nullptr);
    ~CSplashWnd() override;

    // The splash shown now, null when none.
    static CSplashWnd* Current();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend bool ShowSplashScreen(int timeoutMs, int bitmapId, QWidget* parent);
    QPixmap bitmap_;
    QBasicTimer timer_;
};

// Off at load; the module's start-up enables it.
void EnableSplashScreen(bool enable);
// False when not enabled, when a splash is shown already, or when the bitmap cannot be loaded.
bool ShowSplashScreen(int timeoutMs, int bitmapId, QWidget* parent);
void HideSplashScreen();
// Where bitmaps come from by resource id (the module's resources; tests give their own).
void SetSplashBitmapLoader(QPixmap (*loader)(int bitmapId));
// A picture drawn once and kept in `file` under `key`: later calls with the same key load it (no
// fonts or drawing on the way to the splash); another key, another size or a file that cannot be
// read draws it anew and keeps that. Keeping is best effort: a folder that cannot be written to
// only means drawing it every time.
QPixmap KeptPicture(const QString& file, const QString& key, QSize size,
                    const std::function<void(QPainter& painter, const QRect& area)>& draw);

// A command button whose caption or picture shows one of seven states; states 3 to 6 form a
// blinking busy cycle stepped once a second.
#pragma once
#include "platform/gui/Geometry.h"
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <string>

class CCmdButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kStates = 7;
    static constexpr int kTextMode = 0;
    static constexpr int kBitmapMode = 1;

    explicit CCmdButton(QWidget* parent = nullptr);

    // The page sets the states up, then marks the button ready; until then it does nothing.
    void SetStateLook(int state, const std::u16string& caption, plat::gui::COLORREF text, plat::gui::COLORREF background,
                      const QPixmap& bitmap = QPixmap());
    void SetDisplayMode(int mode) { mode_ = mode; }
    void SetReady(bool ready) { ready_ = ready; }
    void SetLatch(bool latch) { latch_ = latch; }

    void SetState(int state);
    int State() const { return state_; }
    bool IsTimerRunning() const { return timer_.isActive(); }
    // One tick of the busy cycle (the timer's handler).
    void OnTimer();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ApplyLook();
    struct Look {
        std::u16string caption;
        plat::gui::COLORREF text = 0;
        plat::gui::COLORREF background = 0xFFFFFF;
        QPixmap bitmap;
    };
    std::array<Look, kStates> looks_{};
    int state_ = 0;
    int mode_ = kTextMode;
    bool ready_ = false;
    bool latch_ = false;
    QTimer timer_;
};

// The state command button.
#include "shell/CmdButton.h"
#include "platform/gui/PainterDc.h"
#include <QMouseEvent>

// Shows one of several stored looks, chosen by a state number, either as a bitmap or as a coloured
// caption. SetStateLook and SetState may be called before ready_ is set; they then store their
// values without touching the display. From state 3 upwards a one-second timer steps the state on,
// while a left press can move the button to state 1.
CCmdButton::CCmdButton(QWidget* parent) : QPushButton(parent) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CCmdButton::OnTimer);
}

void CCmdButton::SetStateLook(int state, const std::u16string& caption, plat::gui::COLORREF text,
                              plat::gui::COLORREF background, const QPixmap& bitmap) {
    if (state < 0 || state >= kStates) return;
    looks_[static_cast<std::size_t>(state)] = Look{caption, text, background, bitmap};
    if (state == state_ && ready_) ApplyLook();
}

void CCmdButton::SetState(int state) {
    if (state < 0 || state >= kStates) return;
    state_ = state;
    if (!ready_) return;
    ApplyLook();
    if (state >= 3) {
        // A running timer is left alone, since start() would begin the second anew and delay the
        // next step.
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
    }
}

void CCmdButton::ApplyLook() {
    const Look& look = looks_[static_cast<std::size_t>(state_)];
    if (mode_ == kBitmapMode) {
        setIcon(QIcon(look.bitmap));
        setIconSize(look.bitmap.size());
        // The caption is emptied so that the icon stands alone; the other branch drops the icon
        // for the same reason.
        setText(QString());
    } else {
        setIcon(QIcon());
        setText(QString(reinterpret_cast<const QChar*>(look.caption.data()), static_cast<qsizetype>(look.caption.size())));
        QPalette palette = this->palette();
        palette.setColor(QPalette::ButtonText, plat::gui::ToQColor(look.text));
        palette.setColor(QPalette::Button, plat::gui::ToQColor(look.background));
        setPalette(palette);
        setAutoFillBackground(true);
    }
    update();
}

void CCmdButton::OnTimer() {
    if (!ready_ || !timer_.isActive()) return;
    // Runs 3, 4, 5, 6 and back to 3. The state is written directly, as the timer is already
    // running and SetState has nothing more to do.
    state_ = (state_ >= 3 && state_ < 6) ? state_ + 1 : 3;
    ApplyLook();
}

void CCmdButton::mousePressEvent(QMouseEvent* event) {
    // State 0 goes to 1 on a press, and so does state 2 unless latch_ is set. This happens before
    // the base class handles the press and emits its signals.
    if (ready_ && event->button() == Qt::LeftButton && (state_ == 0 || (state_ == 2 && !latch_))) SetState(1);
    QPushButton::mousePressEvent(event);
}

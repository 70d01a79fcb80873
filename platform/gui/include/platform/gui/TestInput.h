// For test programs: a finger on a control, pressed and lifted at its centre (touch buttons act
// on the release, not on QAbstractButton::click).
#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace plat::gui {

// At a point of the widget (a cell of a list's viewport).
inline void TapAt(QWidget* widget, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

inline void Tap(QWidget* widget) { TapAt(widget, QPointF(widget->width() / 2.0, widget->height() / 2.0)); }

} // namespace plat::gui

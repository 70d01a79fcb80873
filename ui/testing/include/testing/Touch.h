// Input as a finger gives it: a press and a release inside a control the user can see.
#pragma once
#include <QWidget>
#include <gtest/gtest.h>

namespace uitest {

// Check-style touch buttons toggle on the release; fails the test when the control is hidden or
// disabled, since a user could not press it.
void Tap(QWidget* control);

} // namespace uitest

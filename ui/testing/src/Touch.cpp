// A tap on a visible, enabled control.
#include "testing/Touch.h"
#include "testing/Wait.h"
#include "platform/gui/TestInput.h"

namespace uitest {

void Tap(QWidget* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible() && control->isEnabled()) << control->objectName().toStdString();
    plat::gui::Tap(control);
    Pump();
}

} // namespace uitest

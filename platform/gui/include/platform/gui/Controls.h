// Control ids (a control's id is its objectName, so code and tests find it) and dialog units.
#pragma once
#include "platform/Types.h"
#include <QString>
#include <QWidget>

namespace plat::gui {

inline void SetControlId(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

inline int ControlId(const QWidget* control) {
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    return ok ? id : 0;
}

// The child with that id (searching the whole subtree), null when there is none.
template <typename T = QWidget>
T* FindControl(const QWidget* parent, int id) {
    return parent ? parent->findChild<T*>(QString::number(id)) : nullptr;
}

// Dialog base units: the average character width and height of the dialog font. A horizontal
// dialog unit is a quarter of the width, a vertical one an eighth of the height.
struct DialogBaseUnits {
    int x = 6;
    int y = 13;
};

QUELVA_EXPORT DialogBaseUnits DialogBaseUnitsOf(const QFont& font);
QUELVA_EXPORT int DluToPixelsX(int dlu, DialogBaseUnits base = {});
QUELVA_EXPORT int DluToPixelsY(int dlu, DialogBaseUnits base = {});
// A dialog-unit rectangle (x, y, width, height) in pixels.
QUELVA_EXPORT QRect DluRect(int x, int y, int width, int height, DialogBaseUnits base = {});

} // namespace plat::gui

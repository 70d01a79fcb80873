// Finding the context a new page is created with.
#include "pages/PageContextOwner.h"
#include <QWidget>

const PageContext& PageContextOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* owner = dynamic_cast<const PageContextOwner*>(w)) return owner->Context();
    static const PageContext none;
    return none;
}

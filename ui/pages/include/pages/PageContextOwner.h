// A window that hands its context to the pages created inside it (the settings container), and
// the lookup that page creators use to find it.
#pragma once
#include "pages/PageContext.h"

class QWidget;

class PageContextOwner {
public:
    virtual ~PageContextOwner() = default;
    virtual const PageContext& Context() const = 0;
};

// The context of the nearest window above (or at) widget that owns one; an empty context when none does.
const PageContext& PageContextOf(const QWidget* widget);

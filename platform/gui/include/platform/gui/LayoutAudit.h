// Finds what a user cannot read or reach in a shown window: visible controls partly outside the
// window (or the parent that clips them), controls under a visible sibling drawn over them, and
// texts wider or taller than the control's text area.
#pragma once
#include "platform/Types.h"
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QFont;
class QWidget;

namespace plat::gui {

// The window sizes every page must work at: the desktop window's minimum and the touch screen.
inline constexpr QSize kDesktopWindowSize(807, 645);
inline constexpr QSize kTouchWindowSize(800, 600);

// A control that paints its own caption tells the audit what it draws, where and how.
class SelfDrawnText {
public:
    virtual ~SelfDrawnText() = default;
    virtual QString DrawnText() const = 0;
    // Where the text may go, in the control's coordinates (less frame, indicator, icon).
    virtual QRect TextArea() const = 0;
    virtual QFont TextFont() const = 0;
    // Qt::AlignmentFlag and Qt::TextFlag values the text is drawn with (Qt::TextWordWrap …).
    virtual int TextFlags() const = 0;
};

struct QUELVA_EXPORT LayoutFinding {
    enum Kind { OutsideWindow, UnderSibling, TextClipped };
    Kind kind;
    QString objectName;
    QString className;
    QString text;
    QRect rect;   // the control, in window coordinates
    QRect other;  // the window or clipping parent, the sibling over it, or the text's needed size
    QString Describe() const;
};

// Audits the window as it is now laid out (it should be shown and its events processed).
QUELVA_EXPORT std::vector<LayoutFinding> AuditLayout(const QWidget& window);

// The text a control shows and the room it has for it; empty text when it shows none the audit
// knows. Public for the audit's own tests.
struct TextFit {
    QString text;
    QSize needed;
    QRect area;
};
QUELVA_EXPORT TextFit MeasureText(const QWidget& control);

} // namespace plat::gui

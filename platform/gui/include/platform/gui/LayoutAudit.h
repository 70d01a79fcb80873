// Finds what a user cannot read or reach in a shown window: visible controls partly outside the
// window (or the parent that clips them), controls under a visible widget drawn over them at any
// depth, texts wider or taller than the control's text area (captions, labels, the items of a
// combo box, line edits, spin boxes, group-box titles, tab captions), and the texts a chart paints
// outside its room or over each other and its marker lines.
#pragma once
#include "platform/Types.h"
#include <QLine>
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

// A control that paints a chart tells the audit where its last paint put its texts and lines.
class PaintedChart {
public:
    struct Label {
        QString text;
        QRect rect;    // in the control's coordinates
        QRect within;  // where it must stay: the plot frame for a peak label, the chart's room else
    };
    virtual ~PaintedChart() = default;
    virtual std::vector<Label> PaintedLabels() const = 0;
    // The lines that mark places in the plot (emission lines); no label may lie across one.
    virtual std::vector<QLine> MarkerLines() const = 0;
};

struct QUELVA_EXPORT LayoutFinding {
    enum Kind { OutsideWindow, UnderSibling, TextClipped, LabelOutside, LabelOverlap };
    Kind kind;
    QString objectName;
    QString className;
    QString text;
    QRect rect;   // the control, in window coordinates
    // The window or clipping parent, the widget over it, the text's needed size, the room a chart
    // label must stay in, or what a chart label lies over.
    QRect other;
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

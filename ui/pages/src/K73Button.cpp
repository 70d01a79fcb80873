// Touch button: state rules and painting.
#include "pages/K73Button.h"
#include "platform/gui/PainterDc.h"
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

using plat::gui::Rect;

namespace {

// Draws a touch button and tracks its press and check state. Mouse events change the flags, and
// ComputeLook turns these into colours, tick and caption for both painting and measuring. In check
// style a release inside the button flips the state; otherwise the active colours show only while
// it is held down with the pointer inside.
std::u16string ToU16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size()); }

Rect Shrink(const Rect& r, int by) { return Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The tick is drawn in the last 16 pixels of the face.
constexpr int kTickWidth = 16;

} // namespace

CK73Button::CK73Button(QWidget* parent) : QAbstractButton(parent) {
    setFont(SharedFont());
    setMouseTracking(true);
}

const QFont& CK73Button::SharedFont() {
    static const QFont font = plat::gui::ToQFont(SharedDcFont());
    return font;
}

// sizeHint measures with the Qt form of this font and paintEvent draws with it, so a change here
// keeps both in step.
plat::gui::Font CK73Button::SharedDcFont() { return plat::gui::Font{u"Franklin Gothic", 16, 500}; }

QString CK73Button::DrawnText() const {
    // Takes the caption from ComputeLook and not from text(), because check style may replace it.
    const std::u16string caption = ComputeLook().caption;
    QString text = QString::fromUtf16(caption.data(), qsizetype(caption.size()));
    // The lines as painted: a CR-LF or LF-CR pair, or a lone CR, is one line break.
    if (!leftAligned_) {
        // Pairs are folded before lone CRs; the other order would turn one CR-LF into two line
        // breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

// Uses the same CaptionArea as PaintOn, so this matches where the caption is placed.
QRect CK73Button::TextArea() const {
    const Rect r = CaptionArea(Rect{0, 0, width(), height()});
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The face inside the 2-pixel frame, less the tick at its right end: a caption centred on the
// whole face would run under the tick.
Rect CK73Button::CaptionArea(const Rect& r) const {
    Rect area = Shrink(r, 2);
    if (leftAligned_) area.left += 2;
    if (indicator_) area.right -= kTickWidth;
    return area;
}

int CK73Button::TextFlags() const {
    if (leftAligned_) return Qt::AlignLeft | Qt::AlignVCenter;
    return Qt::AlignCenter | (multiLine_ ? Qt::TextWordWrap : 0);
}

QSize CK73Button::sizeHint() const {
    const QFontMetrics metrics(SharedFont());
    const QSize text = metrics.size(0, DrawnText());
    // The 4 covers the 2-pixel frame on both sides and the 8 is extra room. A centred caption 50
    // wide and 13 high, with the tick, gives 50 + 12 + 16 = 78 by 13 + 10 = 23.
    const int extra = 4 + 8 + (indicator_ ? kTickWidth : 0) + (leftAligned_ ? 2 : 0);
    return QSize(std::max(20, text.width() + extra), std::max(20, text.height() + 4 + 6));
}

void CK73Button::SetChecked(bool checked) {
    checked_ = checked;
    update();
}

// Returns 1 after setting either state, so SetCheck(0) returns 1 as well. Other values change
// nothing and return GetCheck().
int CK73Button::SetCheck(int state) {
    if (state != 0 && state != 1) return GetCheck();
    SetChecked(state == 1);
    return 1;
}

void CK73Button::SetActiveColors(COLORREF frame, COLORREF face, COLORREF text) {
    active_ = Colors{frame, face, text};
    update();
}

void CK73Button::SetNormalColors(COLORREF frame, COLORREF face, COLORREF text) {
    normal_ = Colors{frame, face, text};
    update();
}

void CK73Button::SetDisabledColors(COLORREF frame, COLORREF face, COLORREF text) {
    disabled_ = Colors{frame, face, text};
    update();
}

void CK73Button::GetNormalColors(COLORREF& frame, COLORREF& face, COLORREF& text) const {
    frame = normal_.frame;
    face = normal_.face;
    text = normal_.text;
}

void CK73Button::SetIndicatorColors(COLORREF onOutline, COLORREF onFill, COLORREF offOutline, COLORREF offFill) {
    indicatorOnOutline_ = onOutline;
    indicatorOnFill_ = onFill;
    indicatorOffOutline_ = offOutline;
    indicatorOffFill_ = offFill;
    update();
}

void CK73Button::SetIndicatorVisible(bool visible) {
    indicator_ = visible;
    update();
}

// A real switch in either direction unchecks the button, shows the tick and overwrites the normal
// colours, so custom normal colours must be set afterwards. Repeating the current style changes
// nothing.
void CK73Button::SetCheckStyle(bool on) {
    if (on == checkStyle_) return;
    checked_ = false;
    checkStyle_ = on;
    indicator_ = true;
    normal_ = Colors{0xA66960, 0xE6D4D2, 0x000000};
    update();
}

CK73Button::Look CK73Button::ComputeLook() const {
    Look look{};
    if (!isEnabled()) {
        look.colors = disabled_;
        look.indicatorFill = indicatorDisabledFill_;
        look.indicatorOutline = disabled_.frame;
    } else if ((checkStyle_ && checked_) || (!checkStyle_ && pressed_ && mouseInside_)) {
        look.colors = active_;
        look.indicatorFill = indicatorOnFill_;
        look.indicatorOutline = indicatorOnOutline_;
    } else {
        look.colors = normal_;
        // Reached with checked_ set only outside check style, where the tick alone shows the
        // state.
        const bool on = indicator_ && checked_;
        look.indicatorFill = on ? indicatorOnFill_ : indicatorOffFill_;
        look.indicatorOutline = on ? indicatorOnOutline_ : indicatorOffOutline_;
    }
    look.indicator = indicator_;
    look.caption = ToU16(text());
    if (checkStyle_) {
        // A checked button without a checked text falls through to the unchecked text, and text()
        // remains when both are empty.
        if (checked_ && !checkedText_.empty())
            look.caption = checkedText_;
        else if (!uncheckedText_.empty())
            look.caption = uncheckedText_;
    }
    look.disabledText = !isEnabled();
    return look;
}

// Paints from back to front, each fill covering part of the one before. The caller must have
// selected the font, since this only sets colours and pens.
void CK73Button::PaintOn(plat::gui::DeviceContext& dc, const Rect& r, bool focused) const {
    const Look look = ComputeLook();
    const Rect inner = Shrink(r, 2);
    dc.FillSolidRect(r, look.colors.frame);
    dc.FillSolidRect(inner, look.colors.face);
    if (focused) {
        // Filling with the active face and then refilling one pixel further in leaves a one-pixel
        // focus ring.
        dc.FillSolidRect(Shrink(inner, 1), active_.face);
        dc.FillSolidRect(Shrink(inner, 2), look.colors.face);
    }
    if (look.indicator) {
        static const plat::gui::Point kTick[] = {{0, 10}, {0, 14}, {5, 19}, {14, 2}, {5, 15}};
        const int dx = inner.right - kTickWidth;
        // The shape spans 2 to 19 vertically, so 11 roughly centres it. On a 100 by 30 button dx
        // is 82 and dy is 4, putting the upper right point at 96, 6.
        const int dy = (inner.top + inner.bottom) / 2 - 11;
        plat::gui::Point tick[5];
        for (int i = 0; i < 5; ++i) tick[i] = plat::gui::Point{kTick[i].x + dx, kTick[i].y + dy};
        const plat::gui::Pen old = dc.SelectPen(plat::gui::Pen{plat::gui::PS_SOLID, 1, look.indicatorOutline});
        dc.Polygon(tick, 5, look.indicatorFill);
        dc.SelectPen(old);
    }
    dc.SetTextColor(look.colors.text);
    dc.SetBkMode(plat::gui::TRANSPARENT);
    if (!look.caption.empty()) {
        const Rect area = CaptionArea(r);
        Rect text = area;
        const unsigned format = leftAligned_ ? 0u : (plat::gui::DT_CENTER | (multiLine_ ? plat::gui::DT_WORDBREAK : 0u));
        // The first call only measures, wrapping to the caption area if asked; the rectangle is
        // then moved into place. A centred text measured at 2 to 42 in an area of 2 to 82 shifts
        // by 42 - 22 = 20.
        dc.DrawText(look.caption, &text, format | plat::gui::DT_CALCRECT);
        const int cy = (inner.top + inner.bottom) / 2 - (text.top + text.bottom) / 2;
        if (leftAligned_) {
            text.Offset(area.left - text.left, cy);
        } else {
            text.Offset((area.left + area.right) / 2 - (text.left + text.right) / 2, cy);
        }
        if (look.disabledText) dc.SetTextColor(look.colors.text);
        dc.DrawText(look.caption, &text, format | plat::gui::DT_NOCLIP);
    }
    const Rect g = inner;
    const COLORREF ink = look.colors.text;
    const COLORREF face = look.colors.face;
    // Ink covered by a smaller face leaves an outline with a two-pixel top edge and one-pixel
    // sides.
    auto box = [&dc, ink, face](Rect b) {
        dc.FillSolidRect(b, ink);
        dc.FillSolidRect(Rect{b.left + 1, b.top + 2, b.right - 1, b.bottom - 1}, face);
    };
    if (minimizeGlyph_) dc.FillSolidRect(Rect{g.left + 2, g.bottom - 4, g.right - 2, g.bottom - 2}, ink);
    if (maximizeGlyph_) box(Rect{g.left + 2, g.top + 2, g.right - 2, g.bottom - 2});
    if (restoreGlyph_) {
        box(Rect{g.left + 5, g.top + 2, g.right - 2, g.bottom - 5});
        // Drawn second so that it covers the overlapping part of the box behind it.
        box(Rect{g.left + 2, g.top + 5, g.right - 5, g.bottom - 2});
    }
}

void CK73Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    plat::gui::PainterDc dc(painter, Rect{0, 0, width(), height()});
    dc.SelectFont(SharedDcFont());
    PaintOn(dc, Rect{0, 0, width(), height()}, hasFocus());
}

void CK73Button::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        mouseInside_ = rect().contains(event->position().toPoint());
        update();
    }
    QAbstractButton::mousePressEvent(event);
}

// The flip must precede the base class call, which emits the click. A release outside leaves
// checked_ alone.
void CK73Button::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
        mouseInside_ = rect().contains(event->position().toPoint());
        // The parent reads the new state in its click handler.
        if (checkStyle_ && mouseInside_) checked_ = !checked_;
        update();
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// Dragging off the button drops the pressed look and dragging back restores it; only a crossing of
// the edge repaints.
void CK73Button::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != mouseInside_) {
        mouseInside_ = inside;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CK73Button::changeEvent(QEvent* event) {
    // A disabled widget gets no mouse release, so a press cut off by disabling would otherwise
    // still show after enabling.
    if (event->type() == QEvent::EnabledChange && isEnabled()) pressed_ = false;
    QAbstractButton::changeEvent(event);
}

// The owner-drawn touch button of every page and dialog: a flat button with a two-pixel frame,
// a coloured face, a caption, an optional tick indicator and, for the main window's caption
// buttons, window glyphs. Check style toggles on a release inside the button, before the click
// reaches the parent.
#pragma once
#include "platform/gui/DeviceContext.h"
#include "platform/gui/LayoutAudit.h"
#include <QAbstractButton>
#include <string>

class CK73Button : public QAbstractButton, public plat::gui::SelfDrawnText {
    Q_OBJECT
public:
    using COLORREF = plat::gui::COLORREF;
    struct Colors {
        COLORREF frame;
        COLORREF face;
        COLORREF text;
    };
    // What one paint draws, decided from the button's state.
    struct Look {
        Colors colors;
        COLORREF indicatorOutline;
        COLORREF indicatorFill;
        bool indicator;
        std::u16string caption;
        bool disabledText;
    };

    explicit CK73Button(QWidget* parent = nullptr);

    bool IsChecked() const { return checked_; }
    void SetChecked(bool checked);
    // BM_GETCHECK and BM_SETCHECK: 0 or 1 set the state and answer 1; other values change nothing
    // and answer the current state.
    int GetCheck() const { return checked_ ? 1 : 0; }
    int SetCheck(int state);

    void SetActiveColors(COLORREF frame, COLORREF face, COLORREF text);
    void SetNormalColors(COLORREF frame, COLORREF face, COLORREF text);
    void SetDisabledColors(COLORREF frame, COLORREF face, COLORREF text);
    void GetNormalColors(COLORREF& frame, COLORREF& face, COLORREF& text) const;
    void SetIndicatorColors(COLORREF onOutline, COLORREF onFill, COLORREF offOutline, COLORREF offFill);
    void SetIndicatorVisible(bool visible);
    void SetCheckStyle(bool on);
    bool IsCheckStyle() const { return checkStyle_; }
    void SetCheckedText(const std::u16string& text) { checkedText_ = text; }
    void SetUncheckedText(const std::u16string& text) { uncheckedText_ = text; }
    void SetTextLeftAligned(bool on) { leftAligned_ = on; }
    void SetMinimizeGlyph(bool on) { minimizeGlyph_ = on; }
    void SetMaximizeGlyph(bool on) { maximizeGlyph_ = on; }
    void SetRestoreGlyph(bool on) { restoreGlyph_ = on; }
    void SetMultiLine(bool on) { multiLine_ = on; }
    bool IsPressed() const { return pressed_; }
    bool IsMouseInside() const { return mouseInside_; }

    Look ComputeLook() const;
    // Draws the button into rect (its client rectangle) through a device context.
    void PaintOn(plat::gui::DeviceContext& dc, const plat::gui::Rect& rect, bool focused) const;

    // 16 px, medium, "Franklin Gothic": shared by every touch button.
    static const QFont& SharedFont();
    static plat::gui::Font SharedDcFont();

    // Room for the caption, the frame and the tick, so layouts never squeeze a button away.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QString DrawnText() const override;
    QRect TextArea() const override;
    QFont TextFont() const override { return SharedFont(); }
    int TextFlags() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    plat::gui::Rect CaptionArea(const plat::gui::Rect& r) const;

    Colors active_{0xA66960, 0xE6D4D2, 0x000000};
    Colors normal_{0xA66960, 0x83453B, 0xFFFFFF};
    Colors disabled_{0xA66960, 0xD3C1BF, 0xFFFFFF};
    COLORREF indicatorOnOutline_ = 0x0768D6;
    COLORREF indicatorOnFill_ = 0x0119DC;
    COLORREF indicatorOffOutline_ = 0x83453B;
    COLORREF indicatorOffFill_ = 0xFFFFFF;
    COLORREF indicatorDisabledFill_ = 0xD3C1BF;
    bool pressed_ = false;
    bool mouseInside_ = false;
    bool checkStyle_ = false;
    bool checked_ = false;
    bool indicator_ = false;
    bool leftAligned_ = false;
    bool minimizeGlyph_ = false;
    bool maximizeGlyph_ = false;
    bool restoreGlyph_ = false;
    bool multiLine_ = false;
    std::u16string checkedText_;
    std::u16string uncheckedText_;
};

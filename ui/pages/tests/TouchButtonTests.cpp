// Touch buttons: colours per state (pixel probes), check-style toggling and the check messages.
#include "pages/K73Button.h"
#include "platform/gui/PainterDc.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/TestApplication.h"
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using plat::gui::COLORREF;

class TouchButtonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::gui::TestApplication(); }
    void SetUp() override {
        holder_ = std::make_unique<CK73Button>();
        holder_->resize(80, 40);
    }
    QImage Render() {
        QImage image(80, 40, QImage::Format_RGB32);
        // Black is none of the expected colours, so a pixel the button failed to paint shows as a
        // mismatch.
        image.fill(Qt::black);
        button().render(&image);
        return image;
    }
    static COLORREF At(const QImage& image, int x, int y) { return plat::gui::FromQColor(QColor(image.pixel(x, y))); }
    // The position is relative to the button and may lie outside its 80 by 40 pixels. On a release
    // no button is reported as still held, as in real mouse input. sendEvent delivers at once, so
    // the state can be checked directly afterwards.
    void Mouse(QEvent::Type type, QPoint at) {
        QMouseEvent event(type, QPointF(at), QPointF(button().mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button(), &event);
    }
    CK73Button& button() { return *holder_; }
    std::unique_ptr<CK73Button> holder_;
};

TEST_F(TouchButtonTest, EachStatePaintsItsFrameAndFace) {
    struct Case {
        const char* name;
        std::function<void(CK73Button&)> setup;
        COLORREF frame, face;
    };
    const Case cases[] = {
        {"normal", [](CK73Button&) {}, 0xA66960, 0x83453B},
        {"disabled", [](CK73Button& b) { b.setEnabled(false); }, 0xA66960, 0xD3C1BF},
        {"check style unchecked", [](CK73Button& b) { b.SetCheckStyle(true); }, 0xA66960, 0xE6D4D2},
        {"check style checked",
         [](CK73Button& b) {
             // Checked and unchecked share frame and face; the difference lies in the caption and
             // the indicator, which a later test checks.
             b.SetCheckStyle(true);
             b.SetChecked(true);
         },
         0xA66960, 0xE6D4D2},
        {"own colours", [](CK73Button& b) { b.SetNormalColors(0x076AD6, 0x438443, 0xFFFFFF); }, 0x076AD6, 0x438443},
    };
    // Every case gets a new button, so colours or styles set by one case cannot reach the next.
    for (const Case& c : cases) {
        CK73Button fresh;
        fresh.resize(80, 40);
        c.setup(fresh);
        QImage image(80, 40, QImage::Format_RGB32);
        fresh.render(&image);
        // The corner (0, 0) and the point (1, 39) on the last of the 40 rows belong to the frame,
        // while (5, 5) lies inside it on the face.
        EXPECT_EQ(At(image, 0, 0), c.frame) << c.name;
        EXPECT_EQ(At(image, 1, 39), c.frame) << c.name;
        EXPECT_EQ(At(image, 5, 5), c.face) << c.name;
    }
}

TEST_F(TouchButtonTest, APushButtonIsActiveOnlyWhilePressedInside) {
    Mouse(QEvent::MouseButtonPress, {10, 10});
    EXPECT_EQ(At(Render(), 5, 5), 0xE6D4D2u);
    // x 200 is beyond the width of 80. The face returns to the normal colour while the mouse
    // button is still held, and releasing there ends the press.
    Mouse(QEvent::MouseMove, {200, 10});
    EXPECT_EQ(At(Render(), 5, 5), 0x83453Bu);
    Mouse(QEvent::MouseButtonRelease, {200, 10});
    EXPECT_FALSE(button().IsPressed());
}

TEST_F(TouchButtonTest, CheckStyleTogglesOnAReleaseInsideBeforeTheClick) {
    button().SetCheckStyle(true);
    bool stateSeenByParent = false;
    int clicks = 0;
    QObject::connect(&button(), &QAbstractButton::clicked, [&]() {
        ++clicks;
        // Read inside the signal handler on purpose: the toggle must come before the click is
        // sent, or a page reacting to the click would see the old state.
        stateSeenByParent = button().IsChecked();
    });
    Mouse(QEvent::MouseButtonPress, {10, 10});
    Mouse(QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(stateSeenByParent);
    // The button is checked by now. Pressing it, dragging out and releasing must leave it checked
    // and send no second click.
    Mouse(QEvent::MouseButtonPress, {10, 10});
    Mouse(QEvent::MouseMove, {200, 10});
    Mouse(QEvent::MouseButtonRelease, {200, 10});
    EXPECT_TRUE(button().IsChecked()) << "released outside: no toggle";
    EXPECT_EQ(clicks, 1);
}

TEST_F(TouchButtonTest, CheckMessagesFollowTheWindowsRules) {
    EXPECT_EQ(button().SetCheck(1), 1);
    EXPECT_EQ(button().GetCheck(), 1);
    EXPECT_EQ(button().SetCheck(2), 1) << "indeterminate answers the current state";
    EXPECT_TRUE(button().IsChecked());
    // The answer is neither the old nor the new state: setting 1 on an unchecked button and
    // setting 0 on a checked one both answer 1. The state itself has to be read with GetCheck().
    EXPECT_EQ(button().SetCheck(0), 1);
    EXPECT_EQ(button().GetCheck(), 0);
}

TEST_F(TouchButtonTest, CaptionsIndicatorAndDisabledLookFollowTheState) {
    button().setText(QStringLiteral("Начало"));
    button().SetCheckStyle(true);
    // In check style these texts replace the button's own text. Only the unchecked text is set so
    // far, so it also serves the checked state until a checked text is given.
    button().SetUncheckedText(u"Нет");
    button().SetChecked(true);
    EXPECT_EQ(button().ComputeLook().caption, u"Нет") << "empty checked caption: the unchecked one";
    button().SetCheckedText(u"Да");
    EXPECT_EQ(button().ComputeLook().caption, u"Да");
    EXPECT_EQ(button().ComputeLook().indicatorFill, 0x0119DCu);
    // Disabling wins over the checked state: the indicator loses its checked colour 0x0119DC and
    // takes the face colour of a disabled button.
    button().setEnabled(false);
    const auto look = button().ComputeLook();
    EXPECT_TRUE(look.disabledText);
    EXPECT_EQ(look.indicatorFill, 0xD3C1BFu);
    EXPECT_EQ(look.indicatorOutline, 0xA66960u);
    plat::gui::RecordingDc dc;
    // The recording device keeps the drawing calls instead of pixels, so the shape can be checked
    // point by point.
    button().PaintOn(dc, plat::gui::Rect{0, 0, 80, 40}, false);
    const auto polygons = dc.OpsOf(plat::gui::RecordingDc::Kind::Polygon);
    ASSERT_EQ(polygons.size(), 1u);
    // The single polygon starts at x 78 - 16 = 62 and y 20 - 11 + 10 = 19, near the right end of
    // the 80 by 40 rectangle.
    EXPECT_EQ(polygons[0].points.front(), (plat::gui::Point{78 - 16, 20 - 11 + 10}));
}

} // namespace

// The form's Tab hook: Tab and Shift+Tab step through the form's own focusable controls (skipping
// disabled, hidden and no-Tab ones, wrapping round), and a focus outside the form is not its concern.
#include "pages/BaseForm.h"
#include "platform/gui/TestApplication.h"
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Tests the form's Tab handling by passing made-up key events straight to IsDialogMessageHook and
// then asking the window which control has the focus. The fixture puts six edits on a form, takes
// three out of the Tab order in different ways and adds one edit outside the form. Press focuses a
// control, sends it the key and returns the hook's answer.
class BaseFormHookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plat::gui::TestApplication(); }
    void SetUp() override {
        window_.resize(400, 300);
        form_ = new CBaseForm(1, &window_);
        form_->setGeometry(0, 0, 400, 250);
        for (int i = 0; i < 6; ++i) {
            edits_[i] = new QLineEdit(form_);
            edits_[i]->setGeometry(10, 10 + 35 * i, 100, 30);
        }
        edits_[1]->setEnabled(false);
        // ClickFocus still lets a click focus the edit, so unlike the disabled one it can take the
        // focus, just not by Tab.
        edits_[2]->setFocusPolicy(Qt::ClickFocus);
        edits_[3]->hide();
        // A QLabel takes no focus by default, so the form also holds a child that is no Tab stop.
        new QLabel(QStringLiteral("--"), form_);
        outside_ = new QLineEdit(&window_);
        outside_->setGeometry(200, 260, 100, 30);
        window_.show();
        window_.activateWindow();
        // Lets the show and the activation take effect before a test sets the focus.
        QCoreApplication::processEvents();
    }
    bool Press(QWidget* focused, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        focused->setFocus();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // The event bypasses Qt's normal delivery, so a focus change after setFocus is the hook's
        // doing.
        return form_->IsDialogMessageHook(&event);
    }

    // Owns the form, and through it the edits, as Qt children; the raw pointers below delete
    // nothing.
    QWidget window_;
    CBaseForm* form_ = nullptr;
    QLineEdit* edits_[6] = {};
    QLineEdit* outside_ = nullptr;
};

} // namespace

TEST_F(BaseFormHookTest, TabAndShiftTabStepThroughTheFormsFocusableControls) {
    struct Case {
        int from;
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; the rows
        // cover both, and both step back.
        int key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    // 1 disabled, 2 not reached by Tab, 3 hidden: only 0, 4 and 5 take the focus.
    const Case cases[] = {{0, Qt::Key_Tab, Qt::NoModifier, 4},        {4, Qt::Key_Tab, Qt::NoModifier, 5},
                          {5, Qt::Key_Tab, Qt::NoModifier, 0},        {0, Qt::Key_Backtab, Qt::ShiftModifier, 5},
                          {5, Qt::Key_Backtab, Qt::ShiftModifier, 4}, {4, Qt::Key_Tab, Qt::ShiftModifier, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 100 + c.key % 100);
        EXPECT_TRUE(Press(edits_[c.from], c.key, c.modifiers));
        EXPECT_EQ(window_.focusWidget(), edits_[c.to]);
    }
}

TEST_F(BaseFormHookTest, AFocusOutsideTheFormOrAnotherKeyIsNotHandled) {
    EXPECT_FALSE(Press(outside_, Qt::Key_Tab));
    // Not handled must also mean that the focus stays where it was.
    EXPECT_EQ(window_.focusWidget(), outside_);
    EXPECT_FALSE(Press(edits_[0], Qt::Key_Return));
    EXPECT_EQ(window_.focusWidget(), edits_[0]);
    // The hook accepts a pointer to any QEvent, so another event type and a null must be turned
    // down, not read as a key.
    QEvent other(QEvent::FocusIn);
    EXPECT_FALSE(form_->IsDialogMessageHook(&other));
    EXPECT_FALSE(form_->IsDialogMessageHook(nullptr));
}

// The on-screen keyboard of the login page's name field at the touch window's size, in the
// desktop's own widget style too: every key lies inside the window.
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LogIn.h"
#include "shell/MainDlg.h"
#include "platform/gui/LayoutAudit.h"
#include "testing/MainDialogTest.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Measures the on-screen keyboard against the main window opened by the base fixture.
// EditWithKeyboard hands its keyboard to the runner set with CKeyboard::SetRunner; the runner
// measures and returns Rejected, so the edit reports false. The runner is shared by the process
// and captures test locals, so TearDown clears it before the base closes down.
class KeyboardFitTest : public uitest::MainDialogTest {
protected:
    void SetUp() override { OpenMainDialog({}); }
    void TearDown() override {
        CKeyboard::SetRunner(nullptr);
        MainDialogTest::TearDown();
    }
};

TEST_F(KeyboardFitTest, EveryKeyLiesInsideTheTouchWindowInEveryStyle) {
    // The name is kept and not the pointer, because setStyle takes ownership and deletes the style
    // it replaces.
    const QString oldStyle = QApplication::style()->name();
    for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        SCOPED_TRACE(style.toStdString());
        QApplication::setStyle(QStyleFactory::create(style));
        dialog_->resize(plat::gui::kTouchWindowSize);
        dialog_->ShowPage(CMainDlg::kLoginPage);
        uitest::Pump();
        auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
        ASSERT_NE(login, nullptr);
        QRect window = dialog_->frameGeometry();
        QRect outside;
        int keys = 0;
        CKeyboard::SetRunner([&](CKeyboard& k) {
            k.show();
            uitest::Pump();
            for (QPushButton* key : k.findChildren<QPushButton*>()) {
                if (!key->isVisible()) continue;
                ++keys;
                // Keys are moved to screen coordinates, the same as those of frameGeometry.
                const QRect at(key->mapToGlobal(QPoint(0, 0)), key->size());
                // Uniting with a null rectangle gives the other one, so outside stays null exactly
                // as long as no key sticks out.
                if (!window.contains(at)) outside = outside.united(at);
            }
            return static_cast<int>(QDialog::Rejected);
        });
        EXPECT_FALSE(CKeyBoardEdit::EditWithKeyboard(login->UserNameEdit(), u"Имя:", false));
        // With no visible keys the loop would find nothing outside and the test would pass for
        // nothing.
        EXPECT_GT(keys, 40) << "the keyboard showed no keys";
        EXPECT_TRUE(outside.isNull()) << "keys outside the " << window.width() << "x" << window.height()
                                      << " window up to x " << outside.right();
    }
    QApplication::setStyle(QStyleFactory::create(oldStyle));
}

// A field of a small prompt over the dialog, as the password prompt's: the keyboard takes the
// main window's width, not the prompt's.
TEST_F(KeyboardFitTest, AFieldOfASmallPromptTypesOnAKeyboardOfTheWindowsWidth) {
    dialog_->resize(plat::gui::kTouchWindowSize);
    uitest::Pump();
    QDialog prompt(dialog_.get());
    prompt.resize(210, 94);
    auto* field = new CKeyBoardEdit(&prompt);
    prompt.show();
    uitest::Pump();
    int width = 0;
    CKeyboard::SetRunner([&](CKeyboard& k) {
        // The width is read without showing the keyboard, so it has to be set before the runner is
        // called.
        width = k.width();
        return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_FALSE(CKeyBoardEdit::EditWithKeyboard(field, u"Пароль", true));
    EXPECT_GT(width, dialog_->width() / 2) << "a keyboard of " << width << " pixels";
    EXPECT_LE(width, dialog_->frameGeometry().width());
}

} // namespace

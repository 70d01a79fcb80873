// The keyboard control types into its edit line, switches layouts and reports Enter.
#include "keyboard/KeyboardControl.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Drives the keyboard through button clicks and PressKey and checks the text that arrives in a
// real edit line. Qt needs an application object before the first widget, so each test calls App()
// first; later calls return the same object. The arguments are static because QApplication keeps
// referring to them, and the application is never deleted.
QApplication& App() {
    static int argc = 1;
    static char name[] = "keyboard_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

TEST(KeyboardControlTest, KeysTypeAtTheCaretAndBackspaceRemoves) {
    App();
    QLineEdit line(QStringLiteral("ab"));
    KeyboardControl keyboard;
    EXPECT_EQ(keyboard.windowTitle(), QStringLiteral("QEL_KEYBOARD_CONTROL"));
    keyboard.SetTarget(&line);
    line.setCursorPosition(1);
    // The caret stands between "a" and "b", so the text becomes "axb" with the caret after "x".
    // Space then gives "ax b", and the two Back presses remove the space and the "x".
    keyboard.KeyButton(QStringLiteral("x"))->click();
    EXPECT_EQ(line.text(), QStringLiteral("axb"));
    keyboard.PressKey(QStringLiteral("Space"));
    keyboard.PressKey(QStringLiteral("Back"));
    keyboard.PressKey(QStringLiteral("Back"));
    EXPECT_EQ(line.text(), QStringLiteral("ab"));

    keyboard.SetTarget(nullptr);
    keyboard.PressKey(QStringLiteral("q"));
    EXPECT_EQ(line.text(), QStringLiteral("ab"));
}

TEST(KeyboardControlTest, ShiftAppliesToOneCharacterAndLangSwitchesTheLayout) {
    App();
    QLineEdit line;
    KeyboardControl keyboard;
    keyboard.SetTarget(&line);
    keyboard.PressKey(QStringLiteral("Shift"));
    // An assertion that stops the test, because the next line dereferences the button.
    ASSERT_NE(keyboard.KeyButton(QStringLiteral("Q")), nullptr);
    keyboard.KeyButton(QStringLiteral("Q"))->click();
    // Finding "w" in lower case already shows that "Q" used up the shift; otherwise the caption
    // would be "W".
    keyboard.KeyButton(QStringLiteral("w"))->click();
    keyboard.PressKey(QStringLiteral("Lang"));
    EXPECT_TRUE(keyboard.IsCyrillic());
    EXPECT_EQ(keyboard.KeyButton(QStringLiteral("q")), nullptr);
    keyboard.KeyButton(QString::fromUtf8("ж"))->click();
    EXPECT_EQ(line.text(), QString::fromUtf8("Qwж"));
}

TEST(KeyboardControlTest, EnterIsReportedOnlyOnceSwitchedOn) {
    App();
    KeyboardControl keyboard;
    std::vector<int> keys;
    QObject::connect(&keyboard, &KeyboardControl::keyReported, [&](int key) { keys.push_back(key); });
    keyboard.PressKey(QStringLiteral("Enter"));
    EXPECT_TRUE(keys.empty());
    keyboard.SetReportEnter(true);
    keyboard.findChild<QPushButton*>(QStringLiteral("Enter"))->click();
    // A single entry shows that the press made before reporting was switched on was dropped, not
    // kept for later.
    EXPECT_EQ(keys, std::vector<int>{13});
}

} // namespace

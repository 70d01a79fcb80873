// The status window follows the status model, and "Show Detail" grows and shrinks it.
#include "StatusWindow.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QFontMetrics>
#include <QListWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {
// One application for the test program, made on first use.
void EnsureApplication() {
    // Qt allows one application object per process, so later tests reuse the first.
    if (QApplication::instance() == nullptr) {
        // Tests never need a display.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            // The platform plugin is chosen while QApplication is constructed, so this has to come
            // first; a value already in the environment wins.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // QApplication keeps using argc and argv for as long as it lives, so they must outlast
        // this call.
        static int argc = 1;
        static char name[] = "bridge_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}
// A status window over its own model, with its three controls found by id.
class StatusWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        window = std::make_unique<StatusWindow>(model);
        list = window->findChild<QListWidget*>(QStringLiteral("1000"));
        detail = window->findChild<QCheckBox*>(QStringLiteral("1001"));
        status = window->findChild<QLabel*>(QStringLiteral("1002"));
        // A fatal failure in SetUp skips the test body, so the tests may use the three pointers
        // unchecked.
        ASSERT_TRUE(list && detail && status);
    }
    // Declared before window, and so destroyed after the window that was built over it.
    StatusModel model;
    std::unique_ptr<StatusWindow> window;
    // The three controls belong to the window and go with it; nothing here deletes them.
    QListWidget* list = nullptr;
    QCheckBox* detail = nullptr;
    QLabel* status = nullptr;
};
} // namespace

TEST_F(StatusWindowTest, FollowsTheModelAndShowDetailGrowsTheWindow) {
    EXPECT_EQ(status->text(), QStringLiteral("Not connected"));
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(list->isEnabled());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    // Measured, not written as a number, because only the growth by 200 and the return to this
    // height are checked.
    const int compact = window->geometry().height();

    // With the line after the loop 106 are added, so 6 fall out; that last line has its own text
    // to tell it from the others.
    for (int i = 0; i < 105; ++i) {
        model.AddStatusLine(u"line");
    }
    model.AddStatusLine(u"Waiting for connection");
    model.SetStatusText(u"Waiting for connection");
    // Runs pending events, so that an update still queued is applied before the widgets are read.
    QApplication::processEvents();
    EXPECT_EQ(status->text(), QStringLiteral("Waiting for connection"));
    ASSERT_EQ(list->count(), 100);
    EXPECT_EQ(list->currentRow(), 99);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Waiting for connection"));

    detail->setChecked(true);
    // isVisible() also needs every parent to be shown, so this covers the window as well.
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(window->geometry().height(), compact + 200);
    detail->setChecked(false);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(window->geometry().height(), compact);
}

TEST_F(StatusWindowTest, LongDetailLinesAndStatusTextsAreShownWhole) {
    detail->setChecked(true);
    const std::u16string lines[] = {u"Connection refused: port already in use", u"Unknown socket attempted to connect",
                                    u"Accepted I2C bus 2 connection"};
    for (const auto& line : lines) {
        model.AddStatusLine(line);
    }
    model.SetStatusText(u"Connected: I2C bus 1, I2C bus 2");
    QApplication::processEvents();
    const QFontMetrics metrics = list->fontMetrics();
    const int width = list->viewport()->width();
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        const QString text = list->item(row)->text();
        // Division rounded up: a 250 pixel text in a 100 pixel list gives (250 + 99) / 100 = 3
        // rows. Wrapping at words can take more, so the height is checked only from below.
        const int lines = (metrics.horizontalAdvance(text) + width - 1) / width;
        EXPECT_LE(rect.right(), list->viewport()->rect().right()) << text.toStdString();
        // A line wider than the list takes as many rows of text as it needs.
        EXPECT_GE(rect.height(), lines * metrics.height()) << text.toStdString();
    }
    // Wrapping keeps to the given width but may run past the given height, so a text that is too
    // long shows as a taller rectangle, and a single word that is too wide as a wider one.
    const QRect needed = status->fontMetrics().boundingRect(status->contentsRect(), Qt::TextWordWrap, status->text());
    EXPECT_LE(needed.height(), status->contentsRect().height()) << "the status text fits its label";
    EXPECT_LE(needed.width(), status->contentsRect().width());
}

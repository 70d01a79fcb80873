// String table, private messages, GUI-thread hand-over, message boxes and dialog units.
#include "platform/gui/Controls.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Messages.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace plat::gui;

namespace {

TEST(StringTableTest, ParsesIdsTextsAndEscapes) {
    StringTable table;
    ASSERT_TRUE(table.LoadFromText("# comment\n227\tCal Check\n401\tCorvath NDT Образец #%d\r\n\n502\tline\\nnext\\tTab\\\\\n"));
    EXPECT_EQ(table.Get(227), u"Cal Check");
    EXPECT_EQ(table.Get(401), u"Corvath NDT Образец #%d");
    EXPECT_EQ(table.Get(502), u"line\nnext\tTab\\");
    EXPECT_EQ(table.Get(9999), u"");
    EXPECT_EQ(table.Size(), 3u);
}

TEST(StringTableTest, AMalformedTextChangesNothing) {
    StringTable table;
    ASSERT_TRUE(table.LoadFromText("1\tone\n"));
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {{"2\ttwo\nx3\tthree\n", 2}, {"2 two\n", 1}, {"2\tbad \\q escape\n", 1}, {"3\tend\\", 1}};
    for (const Case& c : cases) {
        int bad = 0;
        EXPECT_FALSE(table.LoadFromText(c.text, &bad)) << c.text;
        EXPECT_EQ(bad, c.line) << c.text;
    }
    EXPECT_EQ(table.Get(1), u"one");
    EXPECT_FALSE(table.Has(2));
}

class Window : public QWidget, public MessageTarget {
public:
    LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        onGuiThread = onGuiThread && IsGuiThread();
        return static_cast<LRESULT>(wParam) + lParam;
    }
    struct Message {
        unsigned id;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Message> received;
    bool onGuiThread = true;
};

void PumpFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(MessagesTest, PostedMessagesArriveLaterInOrderOnTheGuiThread) {
    TestApplication();
    Window window;
    EXPECT_TRUE(PostMessage(&window, 0x411, 1, 2));
    EXPECT_TRUE(window.received.empty());
    std::thread worker([&window]() { PostMessage(&window, 0x415, 3, 4); });
    worker.join();
    PumpFor(50);
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[0].id, 0x411u);
    EXPECT_EQ(window.received[1].id, 0x415u);
    EXPECT_TRUE(window.onGuiThread);
    QWidget plain;
    EXPECT_FALSE(PostMessage(&plain, 0x411));
    EXPECT_FALSE(PostMessage(nullptr, 0x411));
}

TEST(MessagesTest, ASentMessageFromAWorkerWaitsForTheAnswer) {
    TestApplication();
    Window window;
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&]() { answer = SendMessage(&window, 0xBE9, 40, 2); });
    QElapsedTimer timer;
    timer.start();
    while (answer == -1 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(window.onGuiThread);
    EXPECT_EQ(SendMessage(&window, 0x417, 1, 1), 2);  // same thread: direct
}

TEST(MessagesTest, AMessageToAWindowDestroyedBeforeDeliveryIsDropped) {
    TestApplication();
    auto* window = new Window;
    PostMessage(window, 0x411);
    delete window;
    PumpFor(20);
    SUCCEED();
}

TEST(MessageBoxTest, BoxesAskedForFromAWorkerAreShownByTheGuiThread) {
    TestApplication();
    auto prompter = std::make_shared<ScriptedPrompter>();
    prompter->Answer(IDNO);
    auto old = SetPrompter(prompter);
    std::atomic<int> answer{0};
    std::thread worker([&]() { answer = MessageBox(nullptr, u"Хотите продолжить?", u"Предупрежд.", MB_YESNO); });
    QElapsedTimer timer;
    timer.start();
    while (answer == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(answer, IDNO);
    const auto boxes = prompter->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Хотите продолжить?");
    EXPECT_EQ(boxes[0].thread, std::this_thread::get_id());
    EXPECT_EQ(MessageBox(nullptr, u"again", u"", MB_OK), IDOK);  // the default answer
    SetPrompter(old);
}

TEST(ControlsTest, ControlsAreFoundByTheirIds) {
    TestApplication();
    QWidget dialog;
    auto* button = new QPushButton(&dialog);
    SetControlId(button, 1020);
    EXPECT_EQ(FindControl<QPushButton>(&dialog, 1020), button);
    EXPECT_EQ(ControlId(button), 1020);
    EXPECT_EQ(FindControl(&dialog, 1021), nullptr);
}

TEST(ControlsTest, DialogUnitsScaleByTheBaseUnits) {
    struct Case {
        int dlu;
        int base;
        int x;
        int y;
    };
    const Case cases[] = {{4, 6, 6, 3}, {8, 6, 12, 6}, {10, 7, 18, 9}, {-4, 6, -6, -3}, {1, 13, 3, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(DluToPixelsX(c.dlu, {c.base, c.base}), c.x) << c.dlu << "/" << c.base;
        EXPECT_EQ(DluToPixelsY(c.dlu, {c.base, c.base}), c.y) << c.dlu << "/" << c.base;
    }
    EXPECT_EQ(DluRect(0, 0, 40, 16, {6, 13}), QRect(0, 0, 60, 26));
}

} // namespace

// The status list of the main dialog.
#include "bridge/StatusModel.h"
#include <gtest/gtest.h>
#include <string>

// Checks a model's start state, then its cap, selection and notifications after 130 lines.
TEST(StatusModel, KeepsTheNewestHundredLinesWithTheNewestSelected) {
    StatusModel model;
    EXPECT_EQ(model.StatusText(), u"Not connected");
    EXPECT_EQ(model.SelectedLine(), -1);
    int notified = 0;
    model.SetObserver([&] { ++notified; });
    for (int i = 0; i < 130; ++i) {
        model.AddStatusLine(u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"#" +
                            std::u16string(static_cast<std::size_t>(i), u'x'));
    }
    const auto lines = model.Lines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front().size(), std::u16string(u"line 0#").size() + 30u);
    EXPECT_EQ(lines.back().size(), std::u16string(u"line 9#").size() + 129u);
    EXPECT_EQ(model.SelectedLine(), 99);
    model.SetStatusText(u"Connected");
    EXPECT_EQ(model.StatusText(), u"Connected");
    // 130 lines and one status text, each notifying once; dropped lines add nothing.
    EXPECT_EQ(notified, 131);
}

// The page context over the measuring system's stand-in: what a page reads when the component
// gives nothing, and that what the component gives wins.
#include "pages/PageContext.h"
#include "pages/SystemAccess.h"
#include "StandInFolders.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <gtest/gtest.h>

namespace {

constexpr const char* kModes = R"(
[Modes]
Current=5

[Mode 5]
Title=Сплавы
Active=1

[Mode 7]
Title=Почвы
Active=1
)";

class PageContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        UseStandInFolders("context", kModes);
    }
    static int IdOf(const QelPtr<QelMode>& mode) { return mode ? mode->GetModeId() : -1; }
};

TEST_F(PageContextTest, TheCurrentModeIsTheModeManagersUnlessTheComponentGivesOne) {
    QelModeManager* manager = GetModeManager(true);
    ASSERT_NE(manager, nullptr) << "the measuring system's stand-in did not load";
    PageContext context;
    EXPECT_FALSE(context.CurrentMode()) << "no mode manager, no mode";
    context.modeManager = manager;
    ASSERT_GE(manager->SetCurrentMode(7, 0), 0);
    EXPECT_EQ(IdOf(context.CurrentMode()), 7);
    QelPtr<QelMode> kept;
    ASSERT_TRUE(SUCCEEDED(GetModeById(kept.Out(), 5)) && kept);
    context.currentMode = [&kept]() { return kept; };
    EXPECT_EQ(IdOf(context.CurrentMode()), 5);
}

TEST_F(PageContextTest, UnsetEntriesAnswerNothingAndAllowNoTest) {
    const PageContext context;
    EXPECT_EQ(context.Engine(), nullptr);
    EXPECT_EQ(context.MeasurementControl(), nullptr);
    EXPECT_EQ(context.LoginLevel(), 2) << "a user, not an admin";
    EXPECT_FALSE(context.TestAllowed());
    context.PostTestCommand(1, 1);  // goes nowhere
}

TEST_F(PageContextTest, GivenEntriesAreAskedEachTime) {
    PageContext context;
    int level = 0;
    std::vector<std::pair<int, int>> commands;
    bool allowed = false;
    context.loginLevel = [&level]() { return level; };
    context.postTestCommand = [&commands](int command, int value) { commands.emplace_back(command, value); };
    context.testAllowed = [&allowed]() { return allowed; };
    EXPECT_EQ(context.LoginLevel(), 0);
    level = 1;
    EXPECT_EQ(context.LoginLevel(), 1);
    allowed = true;
    EXPECT_TRUE(context.TestAllowed());
    context.PostTestCommand(3, 1);
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{3, 1}}));
}

TEST_F(PageContextTest, TextsAndBoxesGoThroughTheGivenTableAndPrompter) {
    plat::gui::StringTable table;
    ASSERT_TRUE(table.LoadFromText("498\tМало вакуума\n"));
    plat::gui::ScriptedPrompter prompter(plat::gui::IDNO);
    PageContext context;
    context.strings = &table;
    context.prompter = &prompter;
    EXPECT_EQ(context.String(498), u"Мало вакуума");
    EXPECT_EQ(context.String(499), u"");
    EXPECT_EQ(context.Ask(nullptr, u"Сохранить?", u"", plat::gui::MB_YESNO), plat::gui::IDNO);
    ASSERT_EQ(prompter.Boxes().size(), 1u);
    EXPECT_EQ(prompter.Boxes()[0].text, u"Сохранить?");
}

} // namespace

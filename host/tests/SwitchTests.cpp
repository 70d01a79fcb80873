// The host's command-line switches and its table of UI modules.
#include "host/HostSwitches.h"
#include "host/UiTable.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
    const char16_t* line;
    std::uint32_t flags;
    int uiChoice;
    bool hide;
};

class SwitchTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, LineGivesFlagsChoiceAndHide) {
    const SwitchCase& c = GetParam();
    const host::HostSwitches s = host::ParseCommandLine(c.line);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.uiChoice, c.uiChoice);
    EXPECT_EQ(s.hideUi, c.hide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTable,
    ::testing::Values(
        SwitchCase{u"", 0, 0, false},
        SwitchCase{u"   ", 0, 0, false},
        SwitchCase{u"DEBUG SIM TEST NOHARDWARE", 0xA41, 0, false},
        SwitchCase{u"  sim   hideui  ", 0x40, 0, true},
        // The exclusive pair: the last one on the line wins.
        SwitchCase{u"nser ncli", 0x100, 0, false},
        SwitchCase{u"ncli nser", 0x80, 0, false},
        // A letter appended: the prefix rules still match, the whole-token rules do not.
        SwitchCase{u"DEBUGX", 0, 0, false},
        SwitchCase{u"NSERX", 0x80, 0, false},
        SwitchCase{u"NCLI123", 0x100, 0, false},
        SwitchCase{u"SIMULATE HIDEUIX", 0, 0, false},
        // The last UI switch wins; letter case does not count.
        SwitchCase{u"QLVA73UI QELMBUI", 0, 3, false},
        SwitchCase{u"qlva73ui", 0, 5, false},
        SwitchCase{u"QELMDIUI", 0, 1, false},
        SwitchCase{u"QELPPCUI", 0, 2, false},
        SwitchCase{u"QELKITERZUI", 0, 4, false},
        SwitchCase{u"VEZIROR", 0, 6, false},
        SwitchCase{u"QELBASICPCUI", 0, 7, false},
        // What the transfer tool adds is ignored, and DECS/DESC do nothing.
        SwitchCase{u"QLVA73UI NSER REMOTESERIALPORT NOHARDWARE DECS DESC", 0x880, 5, false}));

TEST(UiTable, ChoicesMapToModulesAndAnythingElseToTheDialogUi) {
    const auto& table = host::DefaultUiTable();
    const host::UiTableRow analyser = host::LookupUi(table, 5);
    EXPECT_EQ(analyser.componentId, u"{E6EBB5EA-AB7E-4031-AC16-F4DD880DD327}");
    EXPECT_EQ(analyser.displayName, u"K-73 UI");
    EXPECT_EQ(analyser.moduleFile, u"QuelvaK73UI.ui");
    // Two choices share one module file.
    EXPECT_EQ(host::LookupUi(table, 1).moduleFile, host::LookupUi(table, 2).moduleFile);
    for (int choice : {0, 8, -1}) {
        const host::UiTableRow row = host::LookupUi(table, choice);
        EXPECT_EQ(row.componentId, host::kDialogUiId);
        EXPECT_EQ(row.displayName, u"Dialog UI");
        EXPECT_TRUE(row.moduleFile.empty());
    }
}

} // namespace

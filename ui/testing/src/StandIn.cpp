// The fresh stand-in of each UI test case.
#include "testing/StandIn.h"
#include "TestScratch.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "results/ResultGroupEditor.h"
#include "results/Results.h"
#include "shell/LoginState.h"
#include "shell/QuelvaK73UIApp.h"
#include <fstream>
#include <gtest/gtest.h>

namespace uitest {

std::filesystem::path FreshStandIn(const std::string& modes) {
    plat::gui::TestApplication();
    // Emptied again after the reset: what the old services wrote while they went is gone too.
    scratch::UseStandInFolders();
    std::string problem;
    EXPECT_TRUE(scratch::ResetStandIn(&problem)) << problem;
    const std::filesystem::path root = scratch::UseStandInFolders();
    if (!modes.empty()) std::ofstream(root / "settings" / "QelModes.dat", std::ios::binary | std::ios::trunc) << modes;
    // What the UI module keeps for a program's run: the serial check, the test numbers, a shown box.
    theApp().serialCheckDone = false;
    theApp().sampleCounter = 0;
    theApp().errorBoxBusy = false;
    CResults::ResetFirstShow();
    ResultGroupEditor::LastAddChoice() = {};
    ResetLogin();
    EXPECT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    return root;
}

void FreshStandInForThisCase(const std::string& modes) {
    static int freshFor = -1;
    if (freshFor == scratch::CaseNumber()) return;
    freshFor = scratch::CaseNumber();
    FreshStandIn(modes);
}

} // namespace uitest

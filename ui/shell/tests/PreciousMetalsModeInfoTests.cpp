// The mode page's description of the shipped precious-metals mode on a fresh installation: its
// beam lists the precious metals the method measures, by the regions the engine calculates with.
#include "StandInFolders.h"
#include "PageLayout.h"
#include "RunningProgram.h"
#include "interfaces/QelModeManager.h"
#include "shell/MainDlg.h"
#include "shell/Mode.h"
#include "platform/gui/Controls.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QLabel>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using plat::gui::FindControl;
// Passed to SetCurrentMode below as the mode id.
constexpr int kPreciousMetals = 34;

class PreciousMetalsModeInfoTest : public running::ProgramTest {
protected:
    // The base SetUp runs first, so the scripted prompter is in place and the login state reset
    // before the system is loaded.
    void SetUp() override {
        ProgramTest::SetUp();
        plat::gui::TestApplication();
        // The stand-in's shipped modes and region tables, as installed.
        const std::filesystem::path root = UseStandInFolders("precious-metals-info", "");
        // Both removals come before this fixture asks for the system. A file that is not there is
        // no error to remove, so either may be missing.
        std::filesystem::remove(root / "data" / "QelModes.ini");
        std::filesystem::remove(root / "settings" / "QelModes.dat");
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
    }
};

TEST_F(PreciousMetalsModeInfoTest, TheDescriptionListsThePreciousMetalsItMeasures) {
    // The mode is set before StartProgram, so the program comes up in it and no mode change has to
    // reach an open page.
    ASSERT_TRUE(SUCCEEDED(GetModeManager(true)->SetCurrentMode(kPreciousMetals, -1)));
    StartProgram();
    LogIn("Factory", "5968");
    Settle();
    Button(CMainDlg::kModeButton)->click();
    QWidget* page = Dialog().PageAt(CMainDlg::kModePage);
    auto* info = FindControl<QLabel>(page, CMode::kInfoText);
    ASSERT_NE(info, nullptr);
    // The label is read afresh at each look. The two spaces belong to the search text, so a bare
    // "Au" elsewhere does not end the wait.
    ASSERT_TRUE(running::SettleUntil([&] { return info->text().contains(QStringLiteral("Au  ")); },
                                     "the description of the precious-metals mode"))
        << info->text().toStdString();
    for (const char* element : {"Au  ", "Pt  ", "Ag  ", "Pd  "})
        EXPECT_TRUE(info->text().contains(QLatin1String(element))) << element << " in " << info->text().toStdString();
    // This comes last because the audit moves the page into windows of its own and leaves it
    // hidden.
    pagelayout::ExpectPageFitsEverySize(*page, QStringLiteral("mode-page-precious-metals"));
}

} // namespace

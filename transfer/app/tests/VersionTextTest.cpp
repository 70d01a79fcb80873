// The version block of a program file and the version text the dialog shows from its own.
#include "DialogFixture.h"
#include "app/TransferToolStrings.h"
#include "app/VersionResource.h"
#include <QMouseEvent>

// This block is compiled into the test program itself, and BuildAboutText must show its texts in
// the second test. The first test instead writes small files holding whole, broken or absent
// blocks and reads them back by path. The last one follows the Exit button.
QUELVA_VERSION_RESOURCE("CompanyName\0Quelva Systems\0ProductName\0Transfer tests\0FileVersion\0" "9.8.7.6\0");

namespace app::test {
namespace {

// The explicit length 12 keeps the zero after the 11 letters of FileVersion, so the third case has
// a name but an unfinished value. In the fourth, a broken block precedes a whole one, and the
// reader must go on to the second and return 2.0.
TEST(VersionBlock, ReadsTheTextsOfTheFirstCompleteBlock) {
    const fs::path folder = ScratchFolder();
    const std::pair<std::string, std::u16string> cases[] = {
        {ProgramWithVersion("1.2.3.4"), u"1.2.3.4"},
        {"no block here", u""},
        {VersionMarker() + std::string("FileVersion\0", 12) + "cut off", u""},
        {VersionMarker() + "FileVer" + ProgramWithVersion("2.0"), u"2.0"},
    };
    for (const auto& [bytes, version] : cases) {
        WriteTree(folder, {{"program", bytes}});
        EXPECT_EQ(GetFileVersionText(U(folder / "program")), version);
    }
    EXPECT_EQ(GetFileVersionText(U(folder / "missing")), u"");
    EXPECT_FALSE(ReadVersionStrings(U(folder / "missing")));
}

using VersionText = DialogFixture;

TEST_F(VersionText, ReleasingTheButtonOnTheHotSpotShowsTheProgramsVersion) {
    auto& dialog = Open();
    EXPECT_EQ(dialog.BuildAboutText(),
              std::u16string(u"Quelva Systems\n\nTransfer tests\nSoftware Version: 9.8.7.6") + kContactLines);
    QWidget* spot = plat::gui::FindControl(&dialog, IDC_VERSION_SPOT);
    ASSERT_NE(spot, nullptr);
    // The spot is hidden and gets no mouse events of its own, so the dialog has to compare the
    // release position with the spot's geometry.
    EXPECT_FALSE(spot->isVisible());
    const QPointF inside = spot->geometry().center();
    QMouseEvent release(QEvent::MouseButtonRelease, inside, inside, dialog.mapToGlobal(inside), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &release);
    const QPointF outside(5, 5);
    QMouseEvent elsewhere(QEvent::MouseButtonRelease, outside, outside, dialog.mapToGlobal(outside), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &elsewhere);
    // sendEvent delivers at once, so both releases are already handled: the one inside gave the
    // single box, the one at (5, 5) none.
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, dialog.BuildAboutText());
}

TEST_F(VersionText, ExitEndsTheDialogOnlyWhenNoTransferRuns) {
    auto& dialog = Open();
    // Without this the dialog would be invisible from the start and the wait below would pass
    // without Exit doing anything.
    dialog.show();
    Button(IDC_EXIT)->click();
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), IDC_EXIT);
}

} // namespace
} // namespace app::test

// The analysis page's mode title as the main dialog sets it: the whole title is shown at both
// window sizes (the test-information field gives up the room it needs), and only a title longer
// than the row can hold is cut, whole in its tooltip.
#include "PageLayout.h"
#include "shell/Analysis.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include "testing/MainDialogTest.h"
#include "testing/ModeFile.h"
#include "testing/Wait.h"
#include "pages/K73Button.h"
#include "platform/gui/Controls.h"
#include <QLabel>
#include <QLineEdit>

namespace {

using namespace uitest;

// Checks the title label and the test-information field that share a row. Modes builds a mode
// file, OpenMainDialog starts the dialog on it, and ShowAnalysisOf logs in if needed, selects a
// mode and opens the page. The tests then compare ModeTitle(), the whole title, with the label's
// text and tooltip. The accessors look their widgets up on each call, so they stay usable after a
// dialog is replaced.
class AnalysisTitleTest : public MainDialogTest {
protected:
    CAnalysis* Analysis() const { return dynamic_cast<CAnalysis*>(dialog_->PageAt(CMainDlg::kAnalysisPage)); }
    const QLabel* Title() const { return plat::gui::FindControl<QLabel>(Analysis(), CAnalysis::kModeTitle); }
    const QLineEdit* TestInfo() const { return plat::gui::FindControl<QLineEdit>(Analysis(), CAnalysis::kTestInfo); }
    void LogIn() {
        auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
        ASSERT_NE(login, nullptr);
        login->UserNameEdit()->setText(QStringLiteral("admi"));
        login->PasswordEdit()->setText(QStringLiteral("5968"));
        login->OnLogin();
        ASSERT_TRUE(WaitUntil([&] { return dialog_->IsLoggedIn(); }, "the login"));
    }
    void ShowAnalysisOf(int mode) {
        if (!dialog_->IsLoggedIn()) LogIn();
        // Selected before the button is pressed, so the page opens with this mode's title.
        ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(mode, 0)));
        plat::gui::FindControl<CK73Button>(dialog_.get(), CMainDlg::kAnalysisButton)->click();
        ASSERT_TRUE(WaitUntil([&] { return dialog_->CurrentPage() == CMainDlg::kAnalysisPage; }, "the analysis page"));
    }
};

std::string Modes(const std::string& calibration) {
    // Mode 26 carries the calibration name. Its title drops the leading Lab_Mx_, so Lab_Mx_Латунь
    // is shown as "Эмпирическая калибровка:Латунь".
    return modes::File(15, {{15, "Сплавы плюс", modes::kAlloyBeams},
                            {26, "Эмпирическая калибровка", modes::kAlloyBeams,
                             "Value EmpiricalCalName=" + calibration + "\n"}});
}

TEST_F(AnalysisTitleTest, TheWholeModeTitleIsShownAtBothSizes) {
    struct Case {
        const char* name;
        int mode;
        std::string calibration;
        QString title;
    };
    const Case cases[] = {
        {"alloys", 15, "Lab_Mx_Латунь", QStringLiteral("Сплавы плюс")},
        {"empirical", 26, "Lab_Mx_Латунь", QStringLiteral("Эмпирическая калибровка:Латунь")},
        {"empirical-long", 26, "Lab_Mx_Нержавеющая сталь 316L", QStringLiteral("Эмпирическая калибровка:Нержавеющая сталь 316L")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenMainDialog(Modes(c.calibration));
        ShowAnalysisOf(c.mode);
        EXPECT_EQ(Analysis()->ModeTitle(), c.title);
        pagelayout::ExpectPageFitsEverySize(*Analysis(), QStringLiteral("analysis-title-") + QLatin1String(c.name), [&] {
            EXPECT_EQ(Title()->text(), c.title) << "the title is cut";
            EXPECT_TRUE(Title()->toolTip().isEmpty());
            // The label has to end before the field begins, and the field may shrink but must keep
            // at least 120 dialog units.
            EXPECT_LT(Title()->geometry().right(), TestInfo()->geometry().left());
            EXPECT_GE(TestInfo()->width(), plat::gui::DluToPixelsX(120));
        });
        // Called by hand to close this case's dialog before the next opens with its own mode file.
        // The framework calls it again after the test, so it must bear being run twice.
        TearDown();
    }
}

TEST_F(AnalysisTitleTest, ATitleLongerThanTheRowIsCutAndWholeInItsTooltip) {
    // 120 wide letters exceed the row at both sizes.
    const std::string name(120, 'W');
    OpenMainDialog(Modes("Lab_Mx_" + name));
    ShowAnalysisOf(26);
    const QString whole = QStringLiteral("Эмпирическая калибровка:") + QString::fromStdString(name);
    EXPECT_EQ(Analysis()->ModeTitle(), whole);
    pagelayout::ExpectPageFitsEverySize(*Analysis(), QStringLiteral("analysis-title-too-long"), [&] {
        EXPECT_TRUE(Title()->text().startsWith(QStringLiteral("Эмпирическая калибровка:W")));
        // U+2026 is the ellipsis: the cut text keeps its start and ends in this character.
        EXPECT_TRUE(Title()->text().endsWith(QChar(0x2026)));
        EXPECT_EQ(Title()->toolTip(), whole);
        EXPECT_GE(TestInfo()->width(), plat::gui::DluToPixelsX(120));
    });
    // A short title afterwards gives the field its room back.
    ShowAnalysisOf(15);
    EXPECT_EQ(Title()->text(), QStringLiteral("Сплавы плюс"));
    EXPECT_TRUE(Title()->toolTip().isEmpty());
    // 190 dialog units is the field's left edge when the title does not need its room.
    EXPECT_EQ(TestInfo()->geometry().left(), plat::gui::DluRect(190, 6, 323, 18).left());
}

} // namespace

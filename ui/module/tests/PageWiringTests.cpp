// The library, pass/fail, element and calibration pages wired together in the running main
// dialog over the measuring system's stand-in, as a user walks them: a grade picked from the
// analysis page through the library editor and the grade list judges the next test, the hub's
// pass/fail button and its way back, the models tab's standards library, and a fingerprint's
// special elements edited on the element page.
#include "PageLayout.h"
#include "RunningProgram.h"
#include "StandInFolders.h"
#include "calibration/EmpiricalSettings.h"
#include "display/ResultsView.h"
#include "interfaces/QelFingerprint.h"
#include "libraries/EditFPLibrary.h"
#include "libraries/EditLibrary.h"
#include "libraries/FingerprintMgr.h"
#include "libraries/GradeLibView.h"
#include "libraries/GridEditDlg.h"
#include "libraries/LibInputDlg.h"
#include "libraries/SelectGradeDlg.h"
#include "options/AnalyticalPassFailOptionsDlg.h"
#include "options/ElementSelectorDlg.h"
#include "pages/SetupPage.h"
#include "shell/Analysis.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include "shell/ViewLauncher.h"
#include "platform/Text.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QListWidget>
#include <QRadioButton>
#include <algorithm>

namespace {

using plat::gui::FindControl;

class PageWiringTest : public running::ProgramTest {
protected:
    PageWiringTest() : ProgramTest(plat::gui::IDOK) {}
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        // The pages as the module registers them.
        CSetupInst::SetPageCreator(CGridEditDlg::kPageIndex, CreateSetupPage<CGridEditDlg>);
        CSetupInst::SetPageCreator(CEditLibrary::kPageIndex, CreateSetupPage<CEditLibrary>);
        CSetupInst::SetPageCreator(CLibInputDlg::kPageIndex, CreateSetupPage<CLibInputDlg>);
        CSetupInst::SetPageCreator(CSelectGradeDlg::kPageIndex, CreateSetupPage<CSelectGradeDlg>);
        CSetupInst::SetPageCreator(CGradeLibView::kPageIndex, CreateSetupPage<CGradeLibView>);
        CSetupInst::SetPageCreator(CEditFPLibrary::kPageIndex, CreateSetupPage<CEditFPLibrary>);
        CSetupInst::SetPageCreator(CFingerprintMgr::kPageIndex, CreateSetupPage<CFingerprintMgr>);
        CSetupInst::SetPageCreator(CAnalyticalPassFailOptionsDlg::kPageIndex,
                                   CreateSetupPage<CAnalyticalPassFailOptionsDlg>);
        CSetupInst::SetPageCreator(CElementSelectorDlg::kPageIndex, CreateSetupPage<CElementSelectorDlg>);
        CTestCondition2::SetOptionCreator(CTestCondition2::Empirical, CreateSetupPage<CEmpiricalSettings>);
    }
    void SetUp() override {
        // No mode file of the test's: the shipped modes, with the shipped grade library.
        UseStandInFolders("page-wiring", "");
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        ProgramTest::SetUp();
        StartProgram();
        LogIn("admi", "5968");
        ASSERT_TRUE(Dialog().IsLoggedIn());
    }

    static CSetupInst* Settings() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    template <class Page>
    static Page* SetupPage() {
        return dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
    }
    static CAnalysis* Analysis() { return dynamic_cast<CAnalysis*>(Dialog().PageAt(CMainDlg::kAnalysisPage)); }
    static void SelectMode(int modeId) {
        GetModeManager(true)->SetCurrentMode(modeId, -1);
        Settle();
    }
    static void Click(QWidget* page, int id) {
        auto* button = FindControl<QAbstractButton>(page, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        button->click();
        Settle();
    }
    // Selects the list row whose text is (or, marked, begins with) the text.
    static bool SelectRow(QListWidget* list, const QString& text) {
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() == text || list->item(row)->text() == text + QStringLiteral("*")) {
                list->setCurrentRow(row);
                Settle();
                return true;
            }
        return false;
    }
    // The layout audit of the shown page at both sizes; the page is back in its place afterwards,
    // as it was (not entered again, so the way back stays the user's).
    static void Audit(QWidget& page, const char* name) {
        const QRect place = page.geometry();
        pagelayout::ExpectPageFitsEverySize(page, QString::fromLatin1(name));
        page.setGeometry(place);
        page.show();
        Settle();
    }
    // The results view's lines as it paints them.
    static std::vector<std::u16string> ResultTexts() {
        CResultsView* view = Analysis()->ResultsView();
        plat::gui::RecordingDc dc(plat::gui::Rect{0, 0, view->width(), view->height()});
        view->PaintTo(dc, plat::gui::Rect{0, 0, view->width(), view->height()});
        return dc.Texts();
    }
    static bool ShowsLineStarting(const std::u16string& start) {
        const std::vector<std::u16string> texts = ResultTexts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) { return t.rfind(start, 0) == 0; });
    }
};

// Analysis page "Марка Выбор" → library editor → grade list → pass/fail page, a shipped grade
// chosen there; the next simulated test of a 316 steel passes against AISI 316, fails AISI 430.
TEST_F(PageWiringTest, AGradeChosenFromTheAnalysisPageJudgesTheNextTest) {
    QelSystem* system = GetSystem(true);
    ASSERT_TRUE(SUCCEEDED(system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
    ASSERT_TRUE(SUCCEEDED(system->SetSetting(u"Simulation", u"User1", u"Sample", u"SS 316", true)));
    SelectMode(5);
    struct Case {
        const char16_t* grade;
        int verdict;  // string 381 pass, 380 fail
    };
    for (const Case c : {Case{u"AISI 316", 381}, Case{u"AISI 430", 380}}) {
        SCOPED_TRACE(plat::ToUtf8(c.grade));
        Button(CMainDlg::kAnalysisButton)->click();
        Settle();
        Click(Analysis(), CAnalysis::kGradeSelection);
        auto* editor = SetupPage<CEditLibrary>();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(GetCurrentSetupPageIndex(), CEditLibrary::kPageIndex);
        EXPECT_TRUE(editor->SelectOnly());
        EXPECT_FALSE(editor->StandardMode());
        ASSERT_TRUE(SelectRow(editor->List(), QStringLiteral("Standard")));
        Click(editor, CEditLibrary::kEditExisting);

        auto* grades = SetupPage<CSelectGradeDlg>();
        ASSERT_EQ(GetCurrentSetupPageIndex(), CSelectGradeDlg::kPageIndex);
        EXPECT_TRUE(grades->SelectMode());
        ASSERT_TRUE(SelectRow(grades->List(), QString::fromStdU16String(c.grade)));
        Click(grades, CSelectGradeDlg::kSelect);

        auto* passFail = SetupPage<CAnalyticalPassFailOptionsDlg>();
        ASSERT_EQ(GetCurrentSetupPageIndex(), CAnalyticalPassFailOptionsDlg::kPageIndex) << "select mode leads to 29";
        EXPECT_EQ(FindControl<QLabel>(passFail, CAnalyticalPassFailOptionsDlg::kGradeName)->text(),
                  QString::fromStdU16String(c.grade));
        std::u16string library, grade;
        system->GetPassFailGrade(library, grade);
        EXPECT_EQ(library, u"lib/Standard");
        EXPECT_EQ(grade, c.grade);
        Click(passFail, CAnalyticalPassFailOptionsDlg::kPassFail);
        pagelayout::SaveScreenshot(Dialog(), QStringLiteral("wiring-pass-fail-grade-chosen"));

        Button(CMainDlg::kAnalysisButton)->click();
        theApp().testAllowed = true;
        Dialog().UpdateButtons(2);
        // A start pressed before the system is ready to measure starts nothing.
        ASSERT_TRUE(running::SettleUntil([&] { return Button(CMainDlg::kStartButton)->isEnabled(); }, "the start button enabled"));
        Button(CMainDlg::kStartButton)->click();
        const std::u16string line = std::u16string(c.grade) + u": " + plat::gui::LoadStringById(c.verdict) + u":";
        EXPECT_TRUE(running::SettleUntil([&] { return ShowsLineStarting(line); }, "the verdict line", 60000))
            << plat::ToUtf8(line) << " not among: " << [] {
                   std::string shown;
                   for (const std::u16string& text : ResultTexts()) shown += plat::ToUtf8(text) + " | ";
                   return shown;
               }();
        pagelayout::SaveScreenshot(Dialog(), QStringLiteral("wiring-pass-fail-verdict-") + QString::number(c.verdict));
    }
}

// The editor left with "Назад" hands the pass/fail page no choice: the grade chosen on an
// earlier visit is not taken again.
TEST_F(PageWiringTest, LeavingTheLibraryEditorWithBackChangesNoGrade) {
    QelSystem* system = GetSystem(true);
    SelectMode(5);
    system->SetPassFailGrade(u"lib/Standard", u"AISI 316");
    // An earlier visit confirmed AISI 430 on both pages.
    SetupPage<CEditLibrary>()->m_nResult = CSetupBaseFormView::kResultConfirmed;
    SetupPage<CSelectGradeDlg>()->m_selectedName = u"AISI 430";
    SetupPage<CSelectGradeDlg>()->m_nResult = CSetupBaseFormView::kResultConfirmed;
    Button(CMainDlg::kAnalysisButton)->click();
    Settle();
    Click(Analysis(), CAnalysis::kGradeSelection);
    ASSERT_EQ(GetCurrentSetupPageIndex(), CEditLibrary::kPageIndex);
    Click(SetupPage<CEditLibrary>(), CEditLibrary::kBack);
    EXPECT_EQ(GetCurrentSetupPageIndex(), CAnalyticalPassFailOptionsDlg::kPageIndex);
    std::u16string library, grade;
    system->GetPassFailGrade(library, grade);
    EXPECT_EQ(grade, u"AISI 316");
}

// The hub's "Успеш/неуд / Выбрать марку" shows the pass/fail page, whose "Назад" shows the hub;
// the models tab's "Биб-ка стд-ов калиб." opens the editor on the standards libraries, and the
// hub's "Редактир. Биб-ку" opens it on the grade libraries again.
TEST_F(PageWiringTest, TheHubAndTheModelsTabReachTheirPagesAndComeBack) {
    SelectMode(5);
    Dialog().OpenSetupPage(CGradeLibView::kPageIndex, -1, 0, nullptr);
    Settle();
    auto* hub = SetupPage<CGradeLibView>();
    ASSERT_NE(hub, nullptr);
    Audit(*hub, "wiring-hub");
    Click(hub, CGradeLibView::kPassFail);
    ASSERT_EQ(GetCurrentSetupPageIndex(), CAnalyticalPassFailOptionsDlg::kPageIndex);
    Audit(*SetupPage<CAnalyticalPassFailOptionsDlg>(), "wiring-pass-fail");
    Click(SetupPage<CAnalyticalPassFailOptionsDlg>(), CAnalyticalPassFailOptionsDlg::kBack);
    EXPECT_EQ(GetCurrentSetupPageIndex(), CGradeLibView::kPageIndex);

    SelectMode(CEmpiricalSettings::kEmpiricalMode);
    Dialog().OpenSetupPage(0, -1, 8, nullptr);  // kind 8: the calibration tab
    Settle();
    auto* models = dynamic_cast<CEmpiricalSettings*>(Settings()->TestConditions()->OptionPage(CTestCondition2::Empirical));
    ASSERT_NE(models, nullptr);
    Click(models, CEmpiricalSettings::kStandards);
    ASSERT_EQ(GetCurrentSetupPageIndex(), CEditLibrary::kPageIndex);
    auto* editor = SetupPage<CEditLibrary>();
    EXPECT_TRUE(editor->StandardMode());
    EXPECT_EQ(editor->GetRecordExtension(), u".asy2");
    Audit(*editor, "wiring-standards-library");

    SelectMode(5);
    Dialog().OpenSetupPage(CGradeLibView::kPageIndex, -1, 0, nullptr);
    Settle();
    Click(hub, CGradeLibView::kEditLibrary);
    ASSERT_EQ(GetCurrentSetupPageIndex(), CEditLibrary::kPageIndex);
    EXPECT_FALSE(editor->StandardMode());
    EXPECT_FALSE(editor->SelectOnly());
}

// "Спец.эл-т" on the fingerprint page opens the element page with the fingerprint's special
// elements ticked; "ОК" writes the ticked ones back, "Отмена" nothing.
TEST_F(PageWiringTest, AFingerprintsSpecialElementsAreEditedOnTheElementPage) {
    QelSystem* system = GetSystem(true);
    int index = -1;
    ASSERT_TRUE(system->SetFingerprintLibrarySelected(u"Wires", true, index));
    CFingerprint record(4);
    record.SetName(u"Brass wire");
    record.SetBeamIndex(0);
    record.SetSpecialElements({u"Pb"});
    ASSERT_TRUE(system->AddFingerprint(record, u"Wires"));
    struct Case {
        int button;
        std::vector<std::u16string> stored;
    };
    for (const Case& c : {Case{CElementSelectorDlg::kCancel, {u"Pb"}}, Case{CElementSelectorDlg::kOk, {u"Fe", u"Pb"}}}) {
        SCOPED_TRACE(c.button);
        auto* fingerprints = SetupPage<CFingerprintMgr>();
        ASSERT_NE(fingerprints, nullptr);
        fingerprints->m_libraryName = u"Wires";
        Dialog().OpenSetupPage(CFingerprintMgr::kPageIndex, -1, 0, nullptr);
        Settle();
        auto* list = FindControl<QListWidget>(fingerprints, CFingerprintMgr::kList);
        ASSERT_TRUE(SelectRow(list, QStringLiteral("Brass wire")));
        Click(fingerprints, CFingerprintMgr::kSpecial);
        ASSERT_EQ(GetCurrentSetupPageIndex(), CElementSelectorDlg::kPageIndex);
        auto* elements = SetupPage<CElementSelectorDlg>();
        auto* checks = FindControl<QListWidget>(elements, CElementSelectorDlg::kList);
        std::vector<QString> ticked;
        QListWidgetItem* iron = nullptr;
        for (int row = 0; row < checks->count(); ++row) {
            if (checks->item(row)->checkState() == Qt::Checked) ticked.push_back(checks->item(row)->text());
            if (checks->item(row)->text() == QStringLiteral("Fe")) iron = checks->item(row);
        }
        EXPECT_EQ(ticked, std::vector<QString>{QStringLiteral("Pb")});
        ASSERT_NE(iron, nullptr);
        Audit(*elements, "wiring-special-elements");
        iron->setCheckState(Qt::Checked);
        Click(elements, c.button);
        EXPECT_EQ(GetCurrentSetupPageIndex(), CFingerprintMgr::kPageIndex);
        std::vector<std::u16string> stored;
        ASSERT_TRUE(system->GetSpecialElements(u"Brass wire", u"Wires", stored));
        EXPECT_EQ(stored, c.stored);
    }
}

}  // namespace

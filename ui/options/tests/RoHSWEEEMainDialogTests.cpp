// The restricted-substance tab used as service staff use it, in the main dialog over the stand-in:
// a factory login, the sample type and beams clicked, a limit and a cutoff typed on the keyboard
// (bad ones refused by name and the stored value shown again), the focus walked with Tab and the
// arrows, and everything back after a restart over the same folders; the tab at both sizes.
#include "../../shell/tests/OptionTabLayout.h"
#include "calc/CalculationModule.h"
#include "options/RoHSWEEEOption.h"
#include "pages/ListCellEditor.h"
#include "pages/SetupPage.h"
#include "pages/SettingWrappers.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "shell/Keyboard.h"
#include "shell/KeyBoardEdit.h"
#include "shell/LogIn.h"
#include <QLineEdit>
#include "shell/LoginState.h"
#include "shell/TestCondition2.h"
#include "testing/MainDialogTest.h"
#include "testing/ModeFile.h"
#include "testing/Touch.h"
#include "testing/Wait.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTreeWidget>
#include <deque>

namespace {

using C = CRoHSWEEEOption;
using plat::gui::FindControl;
using uitest::Pump;

const std::string kModes = uitest::modes::File(
    29, {{29, "RoHS 4 луча", "ModeValue 7=4\nBeam 1=50|20|30|1|Mo\nBeam 2=40|20|30|1|Cu\nBeam 3=15|40|30|1|Al\nBeam 4=8|50|20|1|None\n", {}, 1}});

class RoHSWEEEMainDialogTest : public uitest::MainDialogTest {
protected:
    static void SetUpTestSuite() { CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, CreateSetupPage<C>); }
    static void TearDownTestSuite() { CTestCondition2::SetOptionCreator(CTestCondition2::RoHS, nullptr); }
    // The system has reported itself ready, as the UI component records it from its messages.
    void BeforeMainDialog(const std::filesystem::path&) override {
        context_.testAllowed = [] { return true; };
    }
    void SetUp() override {
        OpenMainDialog(kModes, {.mode = 29, .keyboardEdits = true});
        SetCellKeyboard(&CKeyboard::Edit);
        CKeyboard::SetRunner([this](CKeyboard& keyboard) {
            if (typed_.empty()) return static_cast<int>(QDialog::Rejected);
            keyboard.EditLine()->setText(typed_.front());
            typed_.pop_front();
            keyboard.Confirm();
            return static_cast<int>(QDialog::Accepted);
        });
    }

    // Logged in at the factory level on the login page, then the tab of the settings' container.
    C* Open() {
        if (!dialog_) return nullptr;
        dialog_->ShowPage(CMainDlg::kLoginPage);
        auto* login = dynamic_cast<CLogIn*>(dialog_->PageAt(CMainDlg::kLoginPage));
        login->UserNameEdit()->setText(QStringLiteral("Factory"));
        login->PasswordEdit()->setText(QStringLiteral("5968"));
        FindControl<QAbstractButton>(login, CLogIn::kLoginButton)->click();
        Pump();
        EXPECT_EQ(g_LoginLevel, kLevelFactory);
        return OpenTab();
    }
    // The tab as whoever is logged in reaches it.
    C* OpenTab() {
        if (!dialog_) return nullptr;
        ShowSettingsPage(0);
        CTestCondition2* tabs = Settings()->TestConditions();
        if (!tabs) return nullptr;
        auto* page = dynamic_cast<C*>(tabs->OptionPage(CTestCondition2::RoHS));
        // The mode's RoHS tab, as the user picks it.
        const int tab = page ? pagelayout::TabOfPage(*tabs, *page) : -1;
        EXPECT_GE(tab, 0) << "mode 29 offers the tab";
        tabs->Tabs()->setCurrentIndex(tab);
        Pump();
        EXPECT_TRUE(uitest::WaitUntil([page] { return page && page->isVisible(); }, "the RoHS tab shown"));
        return page;
    }
    CCalculationModule* Calc() const { return static_cast<CCalculationModule*>(engineModule_->GetEngineInterface()->GetCalculationModule()); }
    static void Choose(QComboBox* combo, const char* name) {
        const int index = combo->findText(QString::fromLatin1(name));
        ASSERT_GE(index, 0) << name;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        Pump();
    }
    static int RowOf(QTreeWidget* list, const char* symbol) {
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            if (list->topLevelItem(r)->text(0) == QLatin1String(symbol)) return r;
        return -1;
    }
    // A finger on a cell: the list's own click handling opens the keyboard with the typed text;
    // true when the keyboard took it.
    bool TapCell(QTreeWidget* list, int row, int column, const QString& text) {
        typed_ = {text};
        const QPointF at = list->visualRect(list->model()->index(row, column)).center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &release);
        Pump();
        const bool opened = typed_.empty();
        typed_.clear();
        return opened;
    }
    void TypeCell(QTreeWidget* list, const char* symbol, int column, const QString& text) {
        const int row = RowOf(list, symbol);
        ASSERT_GE(row, 0) << symbol;
        EXPECT_TRUE(TapCell(list, row, column, text)) << "the keyboard opened on " << symbol;
    }
    static QString Cell(QTreeWidget* list, const char* symbol, int column) {
        const int row = RowOf(list, symbol);
        return row >= 0 ? list->topLevelItem(row)->text(column) : QStringLiteral("<no row>");
    }
    static void Press(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        Pump();
    }
    int TestEnd() const {
        QelPtr<QelMode> mode;
        context_.modeManager->GetModeEx(mode.Out(), 29, -1);
        int end = 0;
        GetGroupSettingInt(mode.Get(), u"user1", u"TestEndSetting", end);
        return end;
    }
    int Stored() const {
        QelPtr<QelMode> mode;
        context_.modeManager->GetModeEx(mode.Out(), 29, -1);
        return GetRoHSOptionSetting(mode.Get());
    }

    std::deque<QString> typed_;
};

TEST_F(RoHSWEEEMainDialogTest, ChoicesAndTypedCellsAreStoredAtOnceRefusalsNamedAndAllComeBackAfterARestart) {
    C* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Stored(), 0);
    // Beam 4 off, then polymer: beams 1 and 3 (8).
    uitest::Tap(FindControl<QWidget>(page, C::kBeam4));
    Pump();
    EXPECT_EQ(Stored(), 1);
    uitest::Tap(FindControl<QWidget>(page, C::kPolymer));
    Pump();
    EXPECT_EQ(Stored(), 8);
    EXPECT_FALSE(FindControl<QWidget>(page, C::kBeam2)->isEnabled());
    uitest::Tap(FindControl<QWidget>(page, C::kThreshold));
    Pump();

    // A user limit: a good one stored, a real and a word refused by the cell's name.
    auto* limits = FindControl<QTreeWidget>(page, C::kLimitList);
    Choose(FindControl<QComboBox>(page, C::kLimitCombo), "User_Plastics");
    TypeCell(limits, "Pb", 1, QStringLiteral("650"));
    EXPECT_EQ(Calc()->GetRoHSWEEEScreening().GetTable(CCalcRCRoHSWEEEScreening::kUserPlastics).at("Pb").second, 650);
    const struct {
        const char* text;
    } refused[] = {{"12.5"}, {"abc"}, {"1e3x"}};
    for (const auto& r : refused) {
        const std::size_t boxes = Boxes().size();
        TypeCell(limits, "Pb", 1, QString::fromLatin1(r.text));
        ASSERT_EQ(Boxes().size(), boxes + 1) << r.text;
        EXPECT_EQ(Boxes().back(), u"ОШИБКА ВВОДА: Pb Успеш. - не целое число");
        EXPECT_EQ(Cell(limits, "Pb", 1), QStringLiteral("650")) << "the stored value shown again";
    }
    // A cutoff (factory only): a word refused by name, a real stored.
    auto* cutoffs = FindControl<QTreeWidget>(page, C::kCutoffList);
    Choose(FindControl<QComboBox>(page, C::kCutoffCombo), "Alloy_Sum");
    ASSERT_GT(cutoffs->topLevelItemCount(), 0);
    const std::string element = cutoffs->topLevelItem(0)->text(0).toStdString();
    const QString before = cutoffs->topLevelItem(0)->text(1);
    const std::size_t boxes = Boxes().size();
    TypeCell(cutoffs, element.c_str(), 1, QStringLiteral("x1"));
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back(), plat::FromUtf8(element) + u" Огранич.: Введите число");
    EXPECT_EQ(Cell(cutoffs, element.c_str(), 1), before);
    TypeCell(cutoffs, element.c_str(), 1, QStringLiteral("1"));
    EXPECT_EQ(Calc()->GetRoHSWEEEClassification()->GetAlloySum().at(element).first, 1.0);
    EXPECT_EQ(Boxes().size(), boxes + 1);

    // The arrows move through the test-end radios and choose as a click does; Tab walks on to the
    // tables without choosing anything.
    FindControl<QWidget>(page, C::kThreshold)->setFocus();
    Press(Qt::Key_Down);
    EXPECT_EQ(TestEnd(), 6);
    Press(Qt::Key_Up);
    EXPECT_EQ(TestEnd(), 3);
    bool reached = false;
    for (int i = 0; i < 30 && !reached; ++i) {
        Press(Qt::Key_Tab);
        reached = QApplication::focusWidget() == limits;
    }
    EXPECT_TRUE(reached) << "Tab reaches the limit table";
    EXPECT_EQ(TestEnd(), 3);
    EXPECT_EQ(Stored(), 8);

    Restart();
    page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(FindControl<QAbstractButton>(page, C::kPolymer)->isChecked());
    EXPECT_TRUE(FindControl<QAbstractButton>(page, C::kBeam1)->isChecked());
    EXPECT_FALSE(FindControl<QAbstractButton>(page, C::kBeam2)->isChecked());
    EXPECT_TRUE(FindControl<QAbstractButton>(page, C::kBeam3)->isChecked());
    EXPECT_FALSE(FindControl<QAbstractButton>(page, C::kBeam4)->isChecked());
    EXPECT_TRUE(FindControl<QAbstractButton>(page, C::kThreshold)->isChecked());
    EXPECT_EQ(TestEnd(), 3);
    limits = FindControl<QTreeWidget>(page, C::kLimitList);
    Choose(FindControl<QComboBox>(page, C::kLimitCombo), "User_Plastics");
    EXPECT_EQ(Cell(limits, "Pb", 1), QStringLiteral("650"));
    cutoffs = FindControl<QTreeWidget>(page, C::kCutoffList);
    Choose(FindControl<QComboBox>(page, C::kCutoffCombo), "Alloy_Sum");
    EXPECT_EQ(Cell(cutoffs, element.c_str(), 1), QStringLiteral("1"));
}

// The tab as the operator meets it after the program starts: no login, nothing to save, the
// tables the module holds read-only under the titles they are given.
TEST_F(RoHSWEEEMainDialogTest, TheOperatorSeesTheModulesTablesReadOnlyAndNoSaveButton) {
    C* page = OpenTab();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(g_LoginLevel, kLevelUser);
    // Every choice is stored as it is made: the only buttons are the choices themselves.
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>())
        EXPECT_TRUE(qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button))
            << button->text().toStdString();

    // The first rule is "General", which the fresh module holds no cutoffs for; "Alloy_Sum" lists
    // the region table's elements. Neither opens the keyboard below the factory level.
    auto* cutoffs = page->CutoffList();
    EXPECT_EQ(FindControl<QComboBox>(page, C::kCutoffCombo)->currentText(), QStringLiteral("General"));
    EXPECT_EQ(cutoffs->headerItem()->text(0), QStringLiteral("El"));
    EXPECT_EQ(cutoffs->headerItem()->text(1), QStringLiteral("Cutoff"));
    EXPECT_EQ(cutoffs->topLevelItemCount(), 0);
    Choose(FindControl<QComboBox>(page, C::kCutoffCombo), "Alloy_Sum");
    EXPECT_EQ(cutoffs->headerItem()->text(1), QStringLiteral("Enable?"));
    ASSERT_GT(cutoffs->topLevelItemCount(), 0);
    EXPECT_FALSE(TapCell(cutoffs, 0, 1, QStringLiteral("1")));

    // The IEC limits as IEC 62321-3-1 Table 1 gives them: chromium and bromine have a pass level
    // only (above it a result is inconclusive), cadmium in composites a fail level only.
    auto* limits = page->LimitList();
    const struct {
        const char* table;
        const char* symbol;
        const char* pass;
        const char* fail;
    } iec[] = {{"IEC_Alloy", "Cr", "700", ""},    {"IEC_Alloy", "Pb", "700", "1300"}, {"IEC_Alloy", "Br", nullptr, nullptr},
               {"IEC_Plastics", "Cr", "700", ""}, {"IEC_Plastics", "Br", "300", ""}, {"IEC_Plastics", "Cd", "70", "130"},
               {"IEC_Mixed", "Cd", "", "150"},    {"IEC_Mixed", "Hg", "500", "1500"}};
    for (const auto& row : iec) {
        Choose(FindControl<QComboBox>(page, C::kLimitCombo), row.table);
        if (!row.pass) {
            EXPECT_EQ(RowOf(limits, row.symbol), -1) << row.table << " " << row.symbol;
            continue;
        }
        EXPECT_EQ(Cell(limits, row.symbol, 1), QString::fromLatin1(row.pass)) << row.table << " " << row.symbol;
        EXPECT_EQ(Cell(limits, row.symbol, 2), QString::fromLatin1(row.fail)) << row.table << " " << row.symbol;
    }
    // The operator's user table is the IEC copy, without the row for a new element or a keyboard.
    Choose(FindControl<QComboBox>(page, C::kLimitCombo), "User_Alloy");
    EXPECT_EQ(limits->topLevelItemCount(), 4);
    EXPECT_FALSE(TapCell(limits, RowOf(limits, "Cr"), 2, QStringLiteral("1300")));
    EXPECT_TRUE(Calc()->GetRoHSWEEEScreening().GetTable(CCalcRCRoHSWEEEScreening::kUserAlloy).empty())
        << "nothing stored by looking";
}

TEST_F(RoHSWEEEMainDialogTest, TheTabWithItsTablesLaysOutAtBothSizes) {
    C* page = Open();
    ASSERT_NE(page, nullptr);
    // A user table, with its row for a new element, in each size's dialog.
    pagelayout::ExpectTabFitsEverySize(context_, *Settings()->TestConditions(), *page, QStringLiteral("rohs-weee-main-dialog"),
                                       [page] { Choose(FindControl<QComboBox>(page, C::kLimitCombo), "User_Plastics"); });
}

} // namespace

// The calibration methods page in the settings container over the measuring system's stand-in:
// the offered modes, the buttons a selection allows, select, delete, add and rename finished on
// the return from the text entry page with their refusals, Back re-reading the engine's method,
// and the layout at both sizes.
#include "FactoryPageFixture.h"
#include "PageLayout.h"
#include "calc/CalculationModule.h"
#include "factory/FactoryMethodsDlg.h"
#include "shell/GenericTextInputDlg.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

using plat::gui::FindControl;
using Page = CFactoryMethodsDlg;

// Mode 5 names method 1 ("Alloy") as the alternate of method 2; mode 19 is withdrawn.
constexpr const char* kModes = R"(
[Modes]
Current=5

[Mode 5]
Title=Сплавы
Active=1
ModeValue 7=1
ModeValue 61=1
Beam 1=40|10|10|1|Cu

[Method 5 1]
Name=Сплавы стандарт

[Method 5 2]
Name=Alloy
Value AlternateCalibrationMethodID=-2

[Method 5 3]
Name=Второй
Value AlternateCalibrationMethodID=1

[Mode 20]
Title=Металлы
Active=1
ModeValue 7=1
Beam 1=40|10|10|1|Cu

[Method 20 1]
Name=Металлы стандарт

[Method 20 2]
Name=Металлы тонкие

[Mode 19]
Title=Скрытый
Active=1
ModeValue 7=1
ModeValue 32=1
Beam 1=40|10|10|1|Cu

[Method 19 1]
Name=Скрытый стандарт
)";

// Called after a click or a new selection and before the page is read, so the assertions see the
// state once the posted events have run.
void Pump() { PumpEvents(); }

// Keeps the row order, so a comparison with an expected list checks the order as well as the
// names.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

TEST(MethodButtons, ASelectionAllowsWhatItsMethodPermits) {
    struct Case {
        bool selected;
        const char16_t* name;
        int id;
        bool select, add, remove, rename;
    };
    // Method ids count from 0 while the sections in kModes count from 1: "Alloy" stands in [Method
    // 5 2] and has id 1, the number that "Второй" names as its alternate.
    const std::set<int> alternates = {1};
    // With nothing selected the id is -1 and all four buttons are off. The second row spells the
    // active name in another letter case and still expects select to be off, so the comparison
    // with the active name must ignore case.
    for (const Case& c : {Case{false, u"", -1, false, false, false, false},
                          Case{true, u"сплавы СТАНДАРТ", 0, false, true, false, true},  // the active one, method 0
                          Case{true, u"Alloy", 1, true, true, false, false},             // another's alternate
                          Case{true, u"Второй", 2, true, true, true, true}}) {
        const Page::Buttons b = Page::ButtonsFor(c.selected, c.name, c.id, u"Сплавы стандарт", alternates);
        // The four flags are compared as one tuple, so a failure prints all of them beside the
        // name of the method.
        EXPECT_EQ(std::tuple(b.select, b.add, b.remove, b.rename), std::tuple(c.select, c.add, c.remove, c.rename))
            << plat::ToUtf8(c.name);
    }
}

class MethodsPageTest : public FactoryPageTest {
protected:
    // gtest runs this once for the whole class, before its first test, not before each test.
    static void SetUpTestSuite() { SetUpSuite("factory-methods", kModes); }
    Page* Open() { return OpenFromMenu<Page>(1022); }
    static QListWidget* Methods(Page* page) { return FindControl<QListWidget>(page, Page::kMethodList); }
    static QAbstractButton* Button(Page* page, int id) { return FindControl<QAbstractButton>(page, id); }
    // The name must match a listed row exactly, letter case included; with any other name the
    // selection stays where it was.
    static void Choose(Page* page, const QString& name) {
        QListWidget* list = Methods(page);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == name) list->setCurrentRow(i);
        Pump();
    }
    // A click on add or rename, the name typed on the text entry page and saved (or Back); the
    // methods page again.
    void Enter(Page* page, int button, const QString& text, bool save = true) {
        // The wanted method must be selected beforehand, because the click acts on the current
        // row. The ASSERT macros below leave only this helper, not the test that called it.
        Button(page, button)->click();
        Pump();
        ASSERT_EQ(GetCurrentSetupPageIndex(), 36);
        auto* input = dynamic_cast<CGenericTextInputDlg*>(Settings()->Page(36));
        ASSERT_NE(input, nullptr);
        input->Edit()->setText(text);
        FindControl<QAbstractButton>(input, save ? CGenericTextInputDlg::kSaveButton : CGenericTextInputDlg::kBackButton)->click();
        Pump();
        ASSERT_EQ(GetCurrentSetupPageIndex(), Page::kPageIndex);
    }
    // Asks the mode manager on each call, so a test can compare what was stored with what the page
    // shows.
    QelPtr<QelMode> Mode(int modeId) const {
        QelPtr<QelMode> mode;
        context_.modeManager->GetMode(mode.Out(), modeId);
        return mode;
    }
};

TEST_F(MethodsPageTest, ThePageListsTheOfferedModesAndTheCurrentModesMethodsWithTheActiveOne) {
    Page* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(GetCurrentSetupPage(), page);
    auto* modes = FindControl<QComboBox>(page, Page::kModeList);
    ASSERT_EQ(modes->count(), 2);  // 19 is withdrawn
    EXPECT_EQ(modes->currentText(), QStringLiteral("Сплавы"));
    EXPECT_EQ(Texts(Methods(page)), (QStringList{"Сплавы стандарт", "Alloy", "Второй"}));
    EXPECT_EQ(FindControl<QLabel>(page, Page::kActiveMethod)->text(), QStringLiteral("Сплавы стандарт"));
    // The page opens with the active method selected. It is also method 0, so there is nothing to
    // select and nothing that may be deleted.
    EXPECT_EQ(Methods(page)->currentRow(), 0);
    EXPECT_FALSE(Button(page, Page::kSelectButton)->isEnabled());
    EXPECT_FALSE(Button(page, Page::kDeleteButton)->isEnabled());
    // The alternate of another method can be neither deleted nor renamed.
    Choose(page, "Alloy");
    EXPECT_TRUE(Button(page, Page::kSelectButton)->isEnabled());
    EXPECT_FALSE(Button(page, Page::kDeleteButton)->isEnabled());
    EXPECT_FALSE(Button(page, Page::kRenameButton)->isEnabled());
    Choose(page, "Второй");
    // "Второй" names an alternate itself, but no method names it. Only being named by another
    // method bars delete and rename.
    EXPECT_TRUE(Button(page, Page::kDeleteButton)->isEnabled());
    EXPECT_TRUE(Button(page, Page::kRenameButton)->isEnabled());

    // Another mode's methods; selecting one makes it active there and leaves the current mode.
    modes->setCurrentIndex(modes->findData(20));
    Pump();
    EXPECT_EQ(Texts(Methods(page)), (QStringList{"Металлы стандарт", "Металлы тонкие"}));
    Choose(page, "Металлы тонкие");
    Button(page, Page::kSelectButton)->click();
    Pump();
    // The label is the page's own view and the mode below is the manager's; both have to follow
    // the selection.
    EXPECT_EQ(FindControl<QLabel>(page, Page::kActiveMethod)->text(), QStringLiteral("Металлы тонкие"));
    EXPECT_EQ(Mode(20)->GetMethodName(), u"Металлы тонкие");
    // The current mode is asked from the manager, since the combo box now stands on mode 20 and
    // says nothing about it.
    QelPtr<QelMode> current;
    ASSERT_EQ(context_.modeManager->GetCurrentMode(current.Out()), plat::S_OK);
    EXPECT_EQ(current->GetModeId(), 5);

    // Method 0 is never deleted; another is, without a question.
    Choose(page, "Металлы стандарт");
    // This method is no longer the active one here, so delete is off only because it is method 0.
    EXPECT_FALSE(Button(page, Page::kDeleteButton)->isEnabled());
    Choose(page, "Металлы тонкие");
    // The method deleted is the one made active above, so being active does not keep a method from
    // being deleted.
    Button(page, Page::kDeleteButton)->click();
    Pump();
    EXPECT_EQ(Texts(Methods(page)), (QStringList{"Металлы стандарт"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(MethodsPageTest, AnAddOrRenameFinishesOnTheReturnAndRefusesEmptyBlankAndTakenNames) {
    struct Case {
        int button;
        // The method selected before the click: an add copies it, a rename changes its name.
        const char* source;
        const char* text;
        bool save;
        int message;  // 0: none
        QStringList methods;
    };
    const QStringList start = {"Сплавы стандарт", "Alloy", "Второй"};
    // The cases run in this order on one page and build on each other: the last list holds
    // "Третий" only because the rename before it went through. The last two names are typed with
    // blanks around them and are listed without.
    const Case cases[] = {
        {Page::kAddButton, "Alloy", "", true, 786, start},
        {Page::kAddButton, "Alloy", "   ", true, 786, start},  // blanks: no name for the mode manager
        {Page::kAddButton, "Alloy", "alloy", true, 785, start},
        {Page::kAddButton, "Alloy", "Новый", false, 0, start},  // cancelled
        {Page::kRenameButton, "Второй", "", true, 787, start},
        {Page::kRenameButton, "Второй", "  ", true, 787, start},
        {Page::kRenameButton, "Второй", "ВТОРОЙ", true, 785, start},  // letter case only
        {Page::kRenameButton, "Второй", "alloy", true, 785, start},   // another's name
        {Page::kRenameButton, "Второй", " Третий ", true, 0, {"Сплавы стандарт", "Alloy", "Третий"}},
        {Page::kAddButton, "Alloy", " Копия ", true, 0, {"Сплавы стандарт", "Alloy", "Третий", "Копия"}},
    };
    Page* page = Open();
    for (const Case& c : cases) {
        // The boxes pile up over the cases, so the count before each one marks where its own
        // begin.
        const std::size_t shown = Boxes().size();
        Choose(page, QString::fromUtf8(c.source));
        Enter(page, c.button, QString::fromUtf8(c.text), c.save);
        const std::vector<std::u16string> expected =
            c.message ? std::vector<std::u16string>{context_.String(c.message)} : std::vector<std::u16string>{};
        // Held in one variable so that begin and end below belong to the same vector.
        const std::vector<std::u16string> boxes = Boxes();
        // Comparing whole lists also catches a second box, or a box where none is expected.
        EXPECT_EQ(std::vector<std::u16string>(boxes.begin() + static_cast<std::ptrdiff_t>(shown), boxes.end()), expected)
            << c.button << " '" << c.text << "'";
        EXPECT_EQ(Texts(Methods(page)), c.methods) << c.button << " '" << c.text << "'";
        // The method active before stays active.
        EXPECT_EQ(Mode(5)->GetMethodName(), u"Сплавы стандарт") << c.text;
        // Neither a refusal nor a Back leaves an add or rename pending.
        EXPECT_EQ(page->m_nMode, Page::kNoAction);
    }
    // The copy took the values of its source.
    plat::Variant alternate;
    QelPtr<QelMode> copy;
    // The copy was appended as the fourth method, which is id 3 counted from 0.
    ASSERT_EQ(context_.modeManager->GetModeEx(copy.Out(), 5, 3), plat::S_OK);
    ASSERT_EQ(copy->GetMethodName(), u"Копия");
    ASSERT_TRUE(SUCCEEDED(copy->GetValue(u"AlternateCalibrationMethodID", &alternate)));
    // "-2" is the value of "Alloy", the method selected for the add; "Второй" had 1, so a copy of
    // the wrong method would show here.
    EXPECT_EQ(plat::BstrView(alternate.bstrVal), u"-2");
}

TEST_F(MethodsPageTest, BackReadsTheCurrentMethodAgainAndShowsTheMenu) {
    Page* page = Open();
    auto* module = static_cast<CCalculationModule*>(engineModule_->GetEngineInterface()->GetCalculationModule());
    ASSERT_NE(module, nullptr);
    // Kept as a copy, to compare with the path the module holds after Back.
    const std::filesystem::path before = module->SettingsFile();
    // A method made active on the page is what the engine's module holds after Back.
    Choose(page, "Alloy");
    Button(page, Page::kSelectButton)->click();
    Pump();
    Button(page, Page::kBackButton)->click();
    Pump();
    EXPECT_EQ(GetCurrentSetupPageIndex(), kFactoryMenuPage);
    EXPECT_EQ(module->SettingsFile(),
              std::filesystem::path(plat::ToUtf8(engineModule_->GetEngineInterface()->GetMethodFileName(Mode(5).Get()))));
    // Without this check the test would also pass if neither the selection nor Back had changed
    // anything, as both paths would still be the old one.
    EXPECT_NE(module->SettingsFile(), before);
}

TEST_F(MethodsPageTest, ThePageLaysOutCleanlyAtBothSizes) {
    Page* page = Open();
    ASSERT_NE(page, nullptr);
    // This method permits all four actions, so the layout is checked with select, add, delete and
    // rename enabled.
    Choose(page, "Второй");
    pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-methods"));
}

}  // namespace

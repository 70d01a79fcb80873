// The user-factor tab in the running main dialog over the stand-in: the per-sample, per-beam and
// base-specific stores, the set names, the cells typed on the keyboard, the rules of Save and
// Delete, the layout, and a saved slope reaching the next simulated test.
#include "../../pages/tests/StandInFolders.h"
#include "CalibrationRunFixture.h"
#include "OptionTabLayout.h"
#include "RunningProgram.h"
#include "calc/CalculationModule.h"
#include "calibration/UserFactors2Dlg.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include "pages/ListCellEditor.h"
#include "pages/SettingWrappers.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include "shell/SetupInst.h"
#include "shell/TestCondition2.h"
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QElapsedTimer>
#include <cmath>
#include <mutex>
#include "testing/ModeFile.h"

namespace {

namespace fs = std::filesystem;
using plat::gui::FindControl;
using P = CUserFactors2Dlg;

namespace modes = uitest::modes;

// Apart from two cases that call static functions of the page, the tests work the running dialog
// by taps and then read the calculation module directly, so what is shown and what is stored are
// checked separately. SetUp starts the program on this mode table and selects mode 5; a test then
// calls ShowTab before it uses Page(). Give puts sets into a store past the page and refreshes it,
// Type sets the keyboard's answer and taps a cell, and Stored reads the store the page shows.
// Typed cells reach the module on Save, a new set already on Add, and Apply makes the selected set
// the current one.
const std::string kModes = modes::File(5, {
    {5, "Сплавы", "ModeValue 7=2\nModeValue 24=1\n" + modes::kAlloyBeams, {}, 0},
    {7, "Почвы", "ModeValue 7=3\nModeValue 28=1\n" + modes::kSoilBeams, {}, 1},
    {20, "Десять лучей", "ModeValue 7=10\nModeValue 28=1\nBeam 1=40|10|1|1|Cu\nBeam 2=40|10|1|1|Cu\nBeam 3=40|10|1|1|Cu\nBeam 4=40|10|1|1|Cu\nBeam 5=40|10|1|1|Cu\nBeam 6=40|10|1|1|Cu\nBeam 7=40|10|1|1|Cu\nBeam 8=40|10|1|1|Cu\nBeam 9=40|10|1|1|Cu\nBeam 10=40|10|1|1|Cu\n", {}, 0, "Десять лучей"},
    {34, "Драгоценные металлы", "ModeValue 7=1\nModeValue 24=1\nModeValue 60=1\nBeam 1=40|10|10|1|Cu\n", {}, 0},
});

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string U(const QString& text) { return text.toStdU16String(); }
std::u16string Text(int id) { return plat::gui::LoadStringById(id); }

class UserFactorsTest : public running::ProgramTest {
protected:
    // Message boxes are answered Yes unless a test queues another answer with prompter_->Answer;
    // such an answer serves for one box, after which Yes applies again.
    UserFactorsTest() : ProgramTest(plat::gui::IDYES) {}
    // The creator is registered for the whole suite before a test starts the program, so the
    // dialog can make this page. TearDownTestSuite sets it back to null, otherwise a later suite
    // in the same executable would find this page registered.
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, CreateSetupPage<P>);
    }
    static void TearDownTestSuite() { CTestCondition2::SetOptionCreator(CTestCondition2::UserFactors, nullptr); }
    // The order matters: the folders and the mode table must be in place before the program
    // starts, and the settings files must be gone by then, or the module could load sets that an
    // earlier test saved.
    void SetUp() override {
        Root() = UseStandInFolders("userfactors", kModes.c_str());
        ProgramTest::SetUp();
        // Each test starts without the methods' settings files.
        fs::remove_all(Root() / "settings" / "CalcSettings");
        StartProgram();
        LogIn("admi", "5968");
        Settle();
        // Stands in for the on-screen keyboard: it records the prompt and returns typed_, where an
        // empty optional means Cancel. typed_ is not used up, so a further tap on a cell without a
        // new Type gets the same answer.
        SetCellKeyboard([this](const std::u16string& prompt, const std::u16string&) -> std::optional<std::u16string> {
            prompts_.push_back(prompt);
            return typed_;
        });
        UseMode(5);
    }
    void TearDown() override {
        // The keyboard function captures this, so it has to go before the fixture is destroyed; a
        // cell tapped later would otherwise call into a dead object.
        SetCellKeyboard(nullptr);
        ProgramTest::TearDown();
    }

    static fs::path& Root() {
        static fs::path root;
        return root;
    }
    // As in the other helpers with an ASSERT, a failure returns from the helper alone, and the
    // calling test goes on to its next line.
    static void UseMode(int id) {
        ASSERT_TRUE(SUCCEEDED(GetModeManager(true)->SetCurrentMode(id, -1)));
        Settle();
    }
    static CSetupInst* Container() { return dynamic_cast<CSetupInst*>(Dialog().PageAt(CMainDlg::kSettingsPage)); }
    // Null until the settings page holds its container. Page() dereferences this result unchecked,
    // so tests call ShowTab first.
    static CTestCondition2* Conditions() { return Container() ? Container()->TestConditions() : nullptr; }
    static P* Page() { return dynamic_cast<P*>(Conditions()->OptionPage(CTestCondition2::UserFactors)); }
    // Looks the module up again at each call and gives null if the engine is not there. The
    // pointer is borrowed: the reference to the engine module taken here is held by QelPtr for the
    // duration of the call only, and callers release nothing.
    static CCalculationModule* Calc() {
        QelObject* module = nullptr;
        QelCreateObjectClient(kQelEngineModuleId, &module, nullptr);
        auto held = QelPtr<QelEngineModule>::Adopt(static_cast<QelEngineModule*>(module));
        QelEngine* engine = held ? held->GetEngineInterface() : nullptr;
        return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    }
    // The test conditions opened and the n-th "Пользоват.Фактор" tab tapped (0 the first).
    static void ShowTab(int n = 0) {
        if (!Conditions() || !Conditions()->isVisible()) {
            Dialog().OpenSetupPage(0, CSetupInst::kReturnToAnalysis, 0, nullptr);
            Settle();
        }
        QTabBar* tabs = Conditions()->Tabs();
        int tab = -1;
        // Tabs with the same caption are told apart by counting. seen goes up only on a caption
        // match, because && skips the right side otherwise: for n = 1 the first match compares 0
        // and the second compares 1 and is taken.
        for (int i = 0, seen = 0; i < tabs->count() && tab < 0; ++i)
            if (tabs->tabText(i) == Q(Text(406)) && seen++ == n) tab = i;
        ASSERT_GE(tab, 0) << "user-factor tab " << n;
        // A tab bar reports a change only when its index changes, so a tab that is already current
        // is left first; the tap then switches to it anew.
        if (tabs->currentIndex() == tab) tabs->setCurrentIndex(0);
        plat::gui::TapAt(tabs, tabs->tabRect(tab).center());
        Settle();
        ASSERT_TRUE(Page()->isVisible());
    }
    static void Tap(int id) {
        auto* w = FindControl<QWidget>(Page(), id);
        ASSERT_NE(w, nullptr) << id;
        // A hidden or disabled control fails the test here instead of swallowing the tap and
        // making a later check fail for a reason hard to see.
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << id;
        plat::gui::Tap(w);
        Settle();
    }
    static QListWidget* SetList() { return FindControl<QListWidget>(Page(), P::kSetList); }
    static QTableWidget* Factors() { return FindControl<QTableWidget>(Page(), P::kFactorList); }
    static QLineEdit* NameEdit() { return FindControl<QLineEdit>(Page(), P::kNameEdit); }
    // Gives the names as the list shows them, so the set stored under the empty name appears as
    // "Factory-Default".
    static std::vector<std::u16string> Listed() {
        std::vector<std::u16string> names;
        for (int i = 0; i < SetList()->count(); ++i) names.push_back(U(SetList()->item(i)->text()));
        return names;
    }
    // Compares the shown text exactly. If no row matches, the selection stays where it was and
    // nothing fails here, so a misspelt name shows up only in later checks.
    static void Select(const std::u16string& shown) {
        for (int i = 0; i < SetList()->count(); ++i)
            if (U(SetList()->item(i)->text()) == shown) SetList()->setCurrentRow(i);
        Settle();
    }
    // Returns -1 for an element that is not listed, which Type rejects. Tests look rows up by
    // symbol because the set of rows depends on the mode and on the regions in the set.
    static int RowOf(const std::u16string& element) {
        for (int r = 0; r < Factors()->rowCount(); ++r)
            if (U(Factors()->item(r, 0)->text()) == element) return r;
        return -1;
    }
    // A tap on the cell with the keyboard answering text (none: Cancel).
    void Type(int row, int column, std::optional<std::u16string> text) {
        ASSERT_GE(row, 0);
        // Must be set before the tap, since the keyboard function reads it while the tap is
        // handled.
        typed_ = std::move(text);
        QTableWidgetItem* item = Factors()->item(row, column);
        ASSERT_NE(item, nullptr);
        // visualItemRect is in viewport coordinates, so the tap goes to the viewport and not to
        // the table, whose origin lies above the headers.
        plat::gui::TapAt(Factors()->viewport(), Factors()->visualItemRect(item).center());
        Settle();
    }
    // The module's sets of the store the page shows.
    static CalcUserFactorSets Stored(std::u16string& current) {
        // The arguments 0 and 26 must match those in Give, so that both address the same
        // base-specific store.
        return Page()->BaseSpecific() ? Calc()->GetBaseSpecificUserFactors(current, 0, 26)
                                      : Calc()->GetUserFactor(current, Page()->BeamIndex());
    }
    static CalcUserFactorSets Stored() {
        std::u16string current;
        return Stored(current);
    }
    // Puts the sets into the store of the page and shows them again.
    static void Give(const CalcUserFactorSets& sets, const std::u16string& current) {
        // The sets replace the whole store, so nothing from an earlier case in a loop remains. The
        // module is written without the page knowing, hence the refresh, which also selects the
        // current set.
        if (Page()->BaseSpecific())
            ASSERT_TRUE(Calc()->SetBaseSpecificUserFactors(sets, current, 0, 26));
        else
            ASSERT_TRUE(Calc()->SetUserFactor(sets, current, Page()->BeamIndex()));
        Page()->RefreshPage();
        Settle();
    }
    std::vector<std::u16string> Boxes() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_->Boxes()) texts.push_back(box.text);
        return texts;
    }

    std::optional<std::u16string> typed_;
    std::vector<std::u16string> prompts_;
};

} // namespace

TEST(UserFactorsOffsetTest, OffsetsConvertBothWaysByUnitAndDisplayDensity) {
    struct Case {
        int unit, displayDensity;
        double density, stored, shown;
    };
    const Case cases[] = {
        {0, 0, 1.0, 5000.0, 0.5},        // percent: ppm / 10000
        {1, 0, 1.0, 5000.0, 5000.0},     // ppm as stored
        {0, 1, 2.0, 5000.0, 100000.0},   // per density: value x density x 1000 / 100
        {1, 1, 2.0, 5000.0, 10.0},       // value x 2000 / 1000000
        {2, 0, 1.0, 7.0, 7.0},           // another unit: unchanged
        {0, 0, 1.0, 0.0, 0.0},           // 0 stays 0 in every case
        {1, 1, 2.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // true converts from stored to shown, false back again, so each row proves that the two
        // directions undo each other: 5000 ppm shows as 0.5 percent, and 0.5 typed is stored as
        // 5000.
        EXPECT_DOUBLE_EQ(P::ConvertOffset(c.stored, true, c.unit, c.displayDensity, c.density), c.shown)
            << c.unit << " " << c.displayDensity;
        EXPECT_DOUBLE_EQ(P::ConvertOffset(c.shown, false, c.unit, c.displayDensity, c.density), c.stored)
            << c.unit << " " << c.displayDensity;
    }
}

TEST(UserFactorsOffsetTest, BaseSpecificSlopesKeepBothBoundsOfTheRange) {
    const std::pair<double, bool> cases[] = {{0.9, true}, {1.1, true}, {1.0, true}, {0.8999, false}, {1.1001, false}};
    for (const auto& [slope, kept] : cases) EXPECT_EQ(P::IsUserFactorInRange(slope), kept) << slope;
}

TEST_F(UserFactorsTest, TheFirstShowingCreatesTheFactoryDefaultAndARefreshRenamesNothing) {
    ShowTab();
    // Starts with a name that no set has, so the empty string found afterwards must have been
    // written by the module.
    std::u16string current = u"x";
    const CalcUserFactorSets sets = Stored(current);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets.begin()->first, u"") << "the module keeps the empty name";
    EXPECT_EQ(current, u"");
    EXPECT_EQ(Listed(), std::vector<std::u16string>{u"Factory-Default"});
    EXPECT_EQ(U(NameEdit()->text()), u"Factory-Default");
    EXPECT_FALSE(FindControl<QWidget>(Page(), P::kBeamCombo)->isVisible()) << "no per-beam factors in mode 5";
    // One row per element, slopes "%0.4f", offsets in percent "%0.2f".
    const int cr = RowOf(u"Cr");
    ASSERT_GE(cr, 0);
    EXPECT_EQ(U(Factors()->item(cr, 1)->text()), u"1.0000");
    EXPECT_EQ(U(Factors()->item(cr, 2)->text()), u"0.00");
    // A second pass over the page must not write the displayed "Factory-Default" back as a real
    // name; the key in the store has to stay empty.
    Page()->RefreshPage();
    Settle();
    EXPECT_EQ(Stored(current).begin()->first, u"");
    EXPECT_EQ(Listed(), std::vector<std::u16string>{u"Factory-Default"});
    EXPECT_FALSE(FindControl<QWidget>(Page(), P::kDelete)->isEnabled()) << "one set is not deleted";
}

TEST_F(UserFactorsTest, AddTakesTheLowestFreeNewFactorNumber) {
    ShowTab();
    struct Case {
        std::vector<std::u16string> present;
        const char16_t* added;
    };
    const Case cases[] = {
        {{}, u"NewFactor1"},
        {{u"NewFactor1", u"NewFactor2"}, u"NewFactor3"},
        {{u"NewFactor2"}, u"NewFactor1"},
        {{u"NewFactor1", u"NewFactor3"}, u"NewFactor2"},
        {{u"newfactor1"}, u"NewFactor1"},  // names compare exactly
    };
    for (const Case& c : cases) {
        CalcUserFactorSets sets = {{u"", {{u"24Ka", {1.0, 0.0}}}}};
        for (const std::u16string& name : c.present) sets[name] = {{u"24Ka", {1.0, 0.0}}};
        Give(sets, u"");
        Tap(P::kAdd);
        EXPECT_EQ(U(NameEdit()->text()), c.added);
        std::u16string current;
        const CalcUserFactorSets stored = Stored(current);
        ASSERT_EQ(stored.count(c.added), 1u) << "handed to the module at once";
        // The count includes the factory default given above. For {NewFactor1, NewFactor3} the
        // store goes from three sets to four, with the gap at 2 filled.
        EXPECT_EQ(stored.size(), sets.size() + 1);
        EXPECT_EQ(current, u"") << "adding applies nothing";
        for (const auto& [region, factor] : stored.at(c.added)) EXPECT_EQ(factor, std::make_pair(1.0, 0.0));
        // A new set has one entry for each region in the energy order of the last configured beam,
        // not just the single region that the given sets hold.
        EXPECT_EQ(stored.at(c.added).size(), Calc()->GetBeamConfig().back().GetRegionEnergyOrder().size());
    }
}

TEST_F(UserFactorsTest, SaveWritesTypedCellsToEveryRegionOfTheElementAndKeepsWhatWasNotEdited) {
    ShowTab();
    // Chromium with three regions, values the display would round; iron untouched.
    const CalcUserFactorSets sets = {
        {u"", {{u"24Ka", {1.0, 0.0}}}},
        {u"S", {{u"24Ka", {1.23456789, 12.345}}, {u"24Kb", {0.5, 1.0}}, {u"24La", {0.7, 2.0}}, {u"26Ka", {1.000049, 0.00004}}}}};
    Give(sets, u"S");
    EXPECT_EQ(U(NameEdit()->text()), u"S");
    // The three regions of element 24 fold into the Cr row and 26Ka makes the Fe row, so four
    // stored regions give two rows.
    ASSERT_EQ(Factors()->rowCount(), 2) << "one row per element";
    Type(RowOf(u"Cr"), 1, u"1.05");
    EXPECT_EQ(prompts_.back(), u"Cr " + Text(410));
    EXPECT_EQ(U(Factors()->item(RowOf(u"Cr"), 1)->text()), u"1.05");
    Tap(P::kSave);
    std::u16string current;
    // Copied by value because Stored returns a temporary map; a reference obtained through at()
    // would dangle after this statement.
    const CalcUserFactorSet saved = Stored(current).at(u"S");
    for (const char16_t* region : {u"24Ka", u"24Kb", u"24La"}) EXPECT_EQ(saved.at(region).first, 1.05);
    EXPECT_EQ(saved.at(u"24Ka").second, 12.345) << "the offset was not edited";
    EXPECT_EQ(saved.at(u"24Kb").second, 1.0);
    // On screen these would read 1.0000 and 0.00. If Save took its values from the cells of every
    // row, the digits beyond the display would be lost, so only edited cells may be written.
    EXPECT_EQ(saved.at(u"26Ka"), std::make_pair(1.000049, 0.00004)) << "a row not edited keeps its stored values";
    EXPECT_EQ(current, u"S");

    // An offset typed in percent is stored in ppm; a text that is no number is refused.
    Type(RowOf(u"Fe"), 2, u"0.25");
    EXPECT_EQ(prompts_.back(), u"Fe " + Text(411));
    Type(RowOf(u"Cr"), 1, u"abc");
    // A typed value stays as typed, like "1.05" above, while a refused one is replaced by the
    // stored value in the four-decimal format.
    EXPECT_EQ(U(Factors()->item(RowOf(u"Cr"), 1)->text()), u"1.0500") << "the stored value is shown again";
    EXPECT_EQ(Boxes().back(), u"Факторы и смещения должны быть числами.");
    Tap(P::kSave);
    const CalcUserFactorSet second = Stored(current).at(u"S");
    // Mode 5 shows percent, so the typed 0.25 becomes 0.25 x 10000 = 2500 ppm. The refused text
    // for Cr does not stop this other row from being saved.
    EXPECT_DOUBLE_EQ(second.at(u"26Ka").second, 2500.0);
    EXPECT_EQ(second.at(u"26Ka").first, 1.000049);
    EXPECT_EQ(second.at(u"24La").first, 1.05);
}

TEST_F(UserFactorsTest, SaveRenamesAndKeepsTheCurrentSetCurrentAndRefusesATakenName) {
    ShowTab();
    Give({{u"", {{u"24Ka", {1.0, 0.0}}}}, {u"A", {{u"24Ka", {2.0, 0.0}}}}, {u"B", {{u"24Ka", {3.0, 0.0}}}}}, u"A");
    EXPECT_EQ(U(NameEdit()->text()), u"A") << "the current set is selected";
    NameEdit()->setText(QStringLiteral("Сплав"));
    Tap(P::kSave);
    std::u16string current;
    CalcUserFactorSets stored = Stored(current);
    EXPECT_EQ(current, u"Сплав");
    EXPECT_EQ(stored.count(u"A"), 0u);
    EXPECT_EQ(stored.at(u"Сплав").at(u"24Ka").first, 2.0);
    // The renamed set is expected after B although A stood before it, so a rename can move a row
    // and a row number kept from before is no longer valid.
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"Factory-Default", u"B", u"Сплав"}));
    // A name another set has, the factory default's in any case too, would replace that set.
    for (const char16_t* taken : {u"B", u"factory-default"}) {
        NameEdit()->setText(Q(taken));
        Tap(P::kSave);
        EXPECT_EQ(Boxes().back(), u"Набор с этим именем уже есть, выберите другое имя.");
        EXPECT_EQ(Stored(current), stored);
    }
}

TEST_F(UserFactorsTest, TheFactoryDefaultIsChangedAtTheFactoryLevelOnlyAndNeverDeleted) {
    ShowTab();
    Give({{u"", {{u"24Ka", {1.0, 0.0}}}}, {u"A", {{u"24Ka", {2.0, 0.0}}}}}, u"");
    struct Case {
        int level;
        bool changed;
    };
    for (const Case c : {Case{kLevelUser, false}, Case{kLevelAdmin, false}, Case{kLevelFactory, true}}) {
        // The level is changed while the page is open, so the page has to check it at the moment
        // of the action. The Factory case must come last: it renames the default away, and Select
        // would no longer find "Factory-Default".
        g_LoginLevel = c.level;
        Select(u"Factory-Default");
        prompts_.clear();
        Type(RowOf(u"Cr"), 1, u"1.5");
        EXPECT_EQ(prompts_.empty(), !c.changed) << "the keyboard opens for a Factory user only";
        NameEdit()->setText(QStringLiteral("Мой"));
        Tap(P::kSave);
        std::u16string current;
        const CalcUserFactorSets stored = Stored(current);
        if (c.changed) {
            EXPECT_EQ(stored.count(u""), 0u);
            EXPECT_EQ(stored.at(u"Мой").at(u"24Ka").first, 1.5);
            EXPECT_EQ(current, u"Мой");
        } else {
            EXPECT_EQ(stored.at(u"").at(u"24Ka").first, 1.0) << c.level;
            EXPECT_EQ(stored.count(u"Мой"), 0u) << "no rename below the Factory level";
            EXPECT_EQ(U(NameEdit()->text()), u"Factory-Default");
        }
    }
    // The name edit's "Factory-Default" is the empty name again.
    Select(u"Мой");
    NameEdit()->setText(QStringLiteral("Factory-Default"));
    Tap(P::kSave);
    EXPECT_EQ(Stored().count(u""), 1u);
    Select(u"Factory-Default");
    // Set A is still in the store, so Delete is enabled and the refusal comes from the rule for
    // the factory default, not from the rule that a single set cannot be deleted.
    Tap(P::kDelete);
    EXPECT_EQ(Boxes().back(), Text(2028));
    EXPECT_EQ(Stored().count(u""), 1u);
}

TEST_F(UserFactorsTest, DeleteAsksAndTheNextSelectedSetBecomesCurrentWhenTheCurrentGoes) {
    ShowTab();
    Give({{u"", {{u"24Ka", {1.0, 0.0}}}}, {u"A", {{u"24Ka", {2.0, 0.0}}}}, {u"B", {{u"24Ka", {3.0, 0.0}}}}}, u"B");
    prompter_->Answer(plat::gui::IDNO);
    Tap(P::kDelete);
    EXPECT_EQ(Boxes().back(), Text(2029));
    EXPECT_EQ(prompter_->Boxes().back().caption, Text(2030));
    EXPECT_EQ(Stored().size(), 3u) << "No deletes nothing";
    // The queued No was used up by the first tap, so this box gets the fixture's Yes and the set
    // is deleted.
    Tap(P::kDelete);
    std::u16string current = u"x";
    EXPECT_EQ(Stored(current).count(u"B"), 0u);
    EXPECT_EQ(current, u"") << "row 0, the factory default, is current now";
    EXPECT_EQ(U(NameEdit()->text()), u"Factory-Default");
    Select(u"A");
    Tap(P::kApply);
    Stored(current);
    EXPECT_EQ(current, u"A");
}

TEST_F(UserFactorsTest, TheBaseSpecificTabListsThePreciousMetalsAndWritesOnlyItsOwnStore) {
    UseMode(34);
    ShowTab(1);
    ASSERT_TRUE(Page()->BaseSpecific());
    std::vector<std::u16string> elements;
    for (int r = 0; r < Factors()->rowCount(); ++r) {
        elements.push_back(U(Factors()->item(r, 0)->text()));
        EXPECT_EQ(Factors()->item(r, 2)->text(), QString()) << "no offsets on this tab";
    }
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements, (std::vector<std::u16string>{u"Ag", u"Au", u"Pd", u"Pt"}));
    std::u16string name;
    // Taken before the first change on this tab, to be compared with the per-sample store at the
    // end.
    const CalcUserFactorSets sample = Calc()->GetUserFactor(name, -1);
    // Add, Save, Apply and Delete: each time only the base-specific store changes.
    Tap(P::kAdd);
    EXPECT_EQ(Calc()->GetBaseSpecificUserFactors(name, 0, 26).count(u"NewFactor1"), 1u);
    struct Case {
        const char16_t* typed;
        double slope;
        bool kept;
    };
    for (const Case c : {Case{u"0.9", 0.9, true}, Case{u"1.1", 1.1, true}, Case{u"0.8999", 0.8999, false},
                         Case{u"1.1001", 1.1001, false}}) {
        // Read before typing, so that a refused save can be compared with the exact state it has
        // to leave. After the two kept cases that state has the Au slope 1.1.
        const CalcUserFactorSets before = Stored();
        Type(RowOf(u"Au"), 1, c.typed);
        Tap(P::kSave);
        if (c.kept) {
            EXPECT_EQ(Stored().at(u"NewFactor1").at(u"79La").first, c.slope);
        } else {
            EXPECT_EQ(Boxes().back(), Text(59142)) << c.slope;
            EXPECT_EQ(Stored(), before) << "the save stops without any change";
            // Drops the refused cell. The refresh goes back to the current set, and NewFactor1 is
            // not current before the Apply below, so it has to be selected again for the next
            // case.
            Page()->RefreshPage();
            Settle();
            Select(u"NewFactor1");
        }
    }
    Tap(P::kApply);
    Calc()->GetBaseSpecificUserFactors(name, 0, 26);
    EXPECT_EQ(name, u"NewFactor1");
    Tap(P::kDelete);
    EXPECT_EQ(Calc()->GetBaseSpecificUserFactors(name, 0, 26).count(u"NewFactor1"), 0u);
    std::u16string sampleName;
    EXPECT_EQ(Calc()->GetUserFactor(sampleName, -1), sample) << "the per-sample store is not touched";
    // The first tab of the same page is the per-sample one again.
    ShowTab(0);
    EXPECT_FALSE(Page()->BaseSpecific());
    EXPECT_GT(Factors()->rowCount(), 4);
}

TEST_F(UserFactorsTest, PerBeamModesListTheirBeamsInTextOrderAndKeepEachBeamsSets) {
    struct Case {
        int mode;
        std::vector<std::u16string> beams;
    };
    const Case cases[] = {
        {7, {u"Луч 1", u"Луч 2", u"Луч 3"}},
        {20, {u"Луч 1", u"Луч 10", u"Луч 2", u"Луч 3", u"Луч 4", u"Луч 5", u"Луч 6", u"Луч 7", u"Луч 8", u"Луч 9"}},
    };
    for (const Case& c : cases) {
        UseMode(c.mode);
        ShowTab();
        auto* combo = FindControl<QComboBox>(Page(), P::kBeamCombo);
        ASSERT_TRUE(combo->isVisible());
        std::vector<std::u16string> texts;
        for (int i = 0; i < combo->count(); ++i) texts.push_back(U(combo->itemText(i)));
        EXPECT_EQ(texts, c.beams) << c.mode;
        EXPECT_EQ(Page()->BeamIndex(), 0);
        for (int e = 0; e < static_cast<int>(c.beams.size()); ++e) {
            std::u16string name;
            // No beam has been chosen in the list yet, so showing the tab alone must create the
            // default sets for all beams of the mode.
            EXPECT_EQ(Calc()->GetUserFactor(name, e).count(u""), 1u) << "every beam gets its default " << e;
        }
    }
    // Beam 2's set is its own.
    auto* combo = FindControl<QComboBox>(Page(), P::kBeamCombo);
    // The loop ended in mode 20, where text order puts beam 10 second: row 0 is beam 1, row 1 is
    // beam 10 and row 2 is beam 2, whose zero-based index is 1. Code that took the row as the beam
    // index would get 2, so the order of the cases above matters here.
    combo->setCurrentIndex(2);
    Settle();
    EXPECT_EQ(Page()->BeamIndex(), 1);
    Tap(P::kAdd);
    std::u16string name;
    EXPECT_EQ(Calc()->GetUserFactor(name, 1).count(u"NewFactor1"), 1u);
    EXPECT_EQ(Calc()->GetUserFactor(name, 0).count(u"NewFactor1"), 0u);
}

TEST_F(UserFactorsTest, WhatTheTabHandsOverIsInTheMethodsFileForTheNextStart) {
    ShowTab();
    Tap(P::kAdd);
    Type(RowOf(u"Cr"), 1, u"1.2");
    Tap(P::kSave);
    Tap(P::kApply);
    // A module started afresh on the method's file, as the engine's is on the next start.
    CCalculationModule next;
    QelPtr<QelMode> mode;
    GetModeManager(true)->GetMode(mode.Out(), 5);
    ASSERT_TRUE(next.LoadActiveMethod(CCalculationModule::EnabledBeamsOf(mode.Get())));
    // The running module is still alive and is not told to save, so this succeeds only if Save and
    // Apply have already written the file.
    next.SetSettingsFile(Calc()->SettingsFile());
    ASSERT_TRUE(next.LoadFile());
    std::u16string current;
    EXPECT_EQ(next.GetUserFactor(current, -1), Stored());
    EXPECT_EQ(current, u"NewFactor1");
    EXPECT_EQ(next.GetUserFactor(current, -1).at(u"NewFactor1").at(u"24Ka").first, 1.2);
}

TEST_F(UserFactorsTest, TheTabLaysOutCleanlyAtBothSizes) {
    ShowTab();
    // The sets cover a longer name in Cyrillic and a negative offset; -500 ppm shows as -0.05 in
    // percent.
    Give({{u"", {{u"24Ka", {1.0, 0.0}}, {u"26Ka", {1.0, 0.0}}}}, {u"Сплав 316", {{u"24Ka", {1.05, 1000.0}}, {u"26Ka", {0.98, 0.0}}, {u"28Ka", {1.0, -500.0}}}}},
         u"Сплав 316");
    pagelayout::ExpectTabFitsEverySize(theApp().MakePageContext(), *Conditions(), *Page(), QStringLiteral("user-factors"));
    UseMode(7);
    ShowTab();
    pagelayout::ExpectTabFitsEverySize(theApp().MakePageContext(), *Conditions(), *Page(), QStringLiteral("user-factors-per-beam"));
}

namespace {
// The chromium of a simulated test started as the run button does: concentration and error.
std::pair<double, double> ChromiumOfATest() {
    // Without a result, or without a Cr row, both values are -1, which the caller's check for more
    // than 10 rejects. The element list is adopted so that its reference is released on return,
    // after the numbers have been copied.
    const QelPtr<QelAnalysisResult> result = calrun::RunTest(u"Сталь");
    QelElementList* list = nullptr;
    if (result) result->GetElementList(&list);
    auto held = QelPtr<QelElementList>::Adopt(list);
    for (int i = 0; list && i < list->GetRowCount(); ++i)
        if (std::u16string(list->GetRows()[i].symbol) == u"Cr") return {list->GetRows()[i].concentration, list->GetRows()[i].error};
    return {-1.0, -1.0};
}
} // namespace

TEST_F(UserFactorsTest, ACrSlopeSavedOnTheTabRaisesTheNextTestsChromium) {
    auto* system = GetSystem(true);
    system->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true);
    // One seed for both tests: the same spectrum, so the slope is all that differs.
    system->SetSetting(u"Simulation", u"User1", u"Seed", u"7", true);
    const auto [before, error] = ChromiumOfATest();
    ASSERT_GT(before, 10.0) << "the default alloy sample holds chromium";
    ShowTab();
    Tap(P::kAdd);
    Type(RowOf(u"Cr"), 1, u"1.05");
    Tap(P::kSave);
    Tap(P::kApply);
    const auto [after, afterError] = ChromiumOfATest();
    // The slope multiplies concentration and error alike. A reading of 20 must become 21 within
    // 0.002, which is possible only because the fixed seed removes the scatter between the two
    // tests.
    EXPECT_NEAR(after, 1.05 * before, 1e-4 * before) << before << " -> " << after;
    EXPECT_NEAR(afterError, 1.05 * error, 1e-4 * error);
    EXPECT_GT(after - before, 0.03 * before) << "the difference stands out of the error";
}

TEST_F(UserFactorsTest, OffsetsShowInTheModesUnitAndFollowItsDisplayDensity) {
    struct Case {
        int mode;
        int displayDensity;
        double density;
        const char16_t* shown;  // an offset of 2500 ppm
    };
    const Case cases[] = {
        {5, 0, 1.0, u"0.25"},   // percent, two decimals
        {7, 0, 1.0, u"2500"},   // ppm, whole numbers
        {5, 1, 2.0, u"50000.00"},
        {7, 1, 2.0, u"5"},
    };
    for (const Case& c : cases) {
        UseMode(c.mode);
        QelPtr<QelMode> mode;
        GetModeManager(true)->GetMode(mode.Out(), c.mode);
        // Modes 5 and 7 each occur twice, so the flag is reset before the page is shown. The page
        // then starts in the plain unit, and the density cases prove that the check below makes it
        // convert anew: 2500 x 2 x 1000 / 100 = 50000 in mode 5, and 2500 x 2000 / 1000000 = 5 in
        // mode 7.
        ASSERT_TRUE(SUCCEEDED(SetIntProperty(mode.Get(), u"AnalogOutput.DisplayDensity", 0)));
        ShowTab();
        Give({{u"", {{u"26Ka", {1.0, 2500.0}}}}}, u"");
        // A change of the display density is seen when the page is asked to check it.
        ASSERT_TRUE(SUCCEEDED(SetIntProperty(mode.Get(), u"AnalogOutput.DisplayDensity", c.displayDensity)));
        ASSERT_TRUE(SUCCEEDED(SetFloatProperty(mode.Get(), u"AnalogOutput.Density", static_cast<float>(c.density))));
        Conditions()->CheckUserFactorsDensity();
        Settle();
        EXPECT_EQ(U(Factors()->item(RowOf(u"Fe"), 2)->text()), c.shown) << c.mode << " " << c.displayDensity;
    }
}

// The element configuration tab and the factor tables and Sherman tab of the calculation
// settings page: their tables and rules, the edits written through to the settings file (read
// back by a fresh load), fills that write nothing, the measurement quantified with the edited
// pure rate factors, and the layout.
#include "FactoryCalculationFixture.h"
#include "FactoryTestRun.h"
#include "calc/CalculationModule.h"
#include "calc/XrfPhysics.h"
#include "factory/FactoryCalculation.h"
#include "factory/FactoryPages.h"
#include "factory/FactorySetup.h"
#include "factory/RegionLabels.h"
#include "factory/TabElements.h"
#include "factory/TabFactors.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelSystemControl.h"
#include "pages/EditField.h"
#include "pages/ListCellEditor.h"
#include "pages/SettingWrappers.h"
#include "pages/SystemAccess.h"
#include "pages/TwoListMover.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "shell/KeyBoardEdit.h"
#include "shell/Keyboard.h"
#include "shell/LoginState.h"
#include "shell/MainDlg.h"
#include "shell/SetupInst.h"
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Mode 5 measures with beams 1 and 2, 15 with three beams, 22 with four.
const std::string kModes = modes::File(20, {
    modes::kMetals20,
    {5, "Сплавы", "ModeValue 7=1\nModeValue 37=1\n" + modes::kAlloyBeams},
    {15, "Сплавы плюс", "ModeValue 7=3\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n"},
    {22, "Пластик", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\nBeam 4=50|10|10|1|Mo\n"},
    {21, "Сплавы 21", "ModeValue 7=1\nModeValue 37=1\nModeValue 59=1\nBeam 1=40|10|10|1|Cu\n"},
});

std::u16string Text(int id) { return plat::gui::StringTable::Instance().Get(id); }

// ---- the tabs' tables ----

TEST(FactorTabsTable, RegionsSharingASymbolAreLabelledWithTheirLine) {
    using Labels = std::map<std::string, std::u16string>;
    // A symbol stands alone while one region of the element is in the set. As soon as a second
    // line of it appears, both labels take the line.
    EXPECT_EQ(RegionLabels({"26Ka"}), (Labels{{"26Ka", u"Fe"}}));
    EXPECT_EQ(RegionLabels({"26Ka", "26Kb"}), (Labels{{"26Ka", u"FeKa"}, {"26Kb", u"FeKb"}}));
    // The rule works per element: 26Ka and 26La share Fe and get their lines, while 28Ka in the
    // same set is still plain Ni.
    EXPECT_EQ(RegionLabels({"26Ka", "26La", "28Ka"}), (Labels{{"26Ka", u"FeKa"}, {"26La", u"FeLa"}, {"28Ka", u"Ni"}}));
    // The factor rows follow the same labels, so each row reaches its own region.
    const auto rows = CTabFactors::RowLabels(0, {{"26Ka", {1, 0}}, {"26Kb", {2, 0}}});
    // RowLabels maps the label shown in a row back to its region identifier, which an edit needs
    // to find the entry it changes.
    EXPECT_EQ(rows.at(u"FeKa"), "26Ka");
    EXPECT_EQ(rows.at(u"FeKb"), "26Kb");
    // The first argument is the kind of table and decides how a key is read: for kind 4 the pair
    // 26Ka28Ka becomes Fe_Ni, for kind 5 the identifier stays as it is.
    EXPECT_EQ(CTabFactors::RowLabels(4, {{"26Ka28Ka", {1, 0}}}).count(u"Fe_Ni"), 1u);
    EXPECT_EQ(CTabFactors::RowLabels(5, {{"82La", {1, 0}}}).count(u"82La"), 1u);
}

TEST(FactorTabsTable, TheNotUsedListTakesRegions11To85ThatAreNotUsed) {
    // Of the four regions 12Ka drops out as used, although the used set spells it 12ka, and 92La
    // drops out because 92 is above 85. The other two keep the table's order.
    const CRegionTable table({{"11Ka", "Na", 1.04}, {"12Ka", "Mg", 1.25}, {"40Ka", "Zr", 15.7}, {"92La", "U", 13.6}});
    EXPECT_EQ(CTabElements::NotUsedRegions(&table, {"12ka"}), (std::vector<std::string>{"11Ka", "40Ka"}))
        << "letter case is ignored and region 92 lies outside";
    // Without a region table the answer is an empty list, so a caller need not test the pointer
    // first.
    EXPECT_TRUE(CTabElements::NotUsedRegions(nullptr, {}).empty());
}

TEST(FactorTabsTable, TheRowsAreEnabledByModeAndBeam2OfMode5) {
    struct Case {
        int mode;
        bool beam2Of5, smart, beam2, beam3;
    };
    // Modes 15, 21 and 20 come with the beam 2 flag on and still expect no smart beam: the flag
    // counts together with mode 5 and not by itself. Mode 5 in turn expects both other beam rows
    // off, whatever its flag.
    for (const Case& c : {Case{5, true, true, false, false}, Case{5, false, false, false, false},
                          Case{15, true, false, true, true}, Case{21, true, false, true, false},
                          Case{19, false, false, true, false}, Case{31, false, false, true, false},
                          Case{33, false, false, true, false}, Case{20, true, false, false, false}}) {
        EXPECT_EQ(CTabElements::SmartBeamEnabled(c.mode, c.beam2Of5), c.smart) << c.mode;
        EXPECT_EQ(CTabElements::Beam2Enabled(c.mode), c.beam2) << c.mode;
        EXPECT_EQ(CTabElements::Beam3Enabled(c.mode), c.beam3) << c.mode;
    }
}

TEST(FactorTabsTable, AFlagIsOnOnlyForTheExactText1) {
    // The text is compared and not parsed: 01 and 1.0 equal one as numbers and still read as 0,
    // and so does a 1 with a space before it.
    for (const auto& [text, flag] : {std::pair{u"1", 1}, std::pair{u"01", 0}, std::pair{u"1.0", 0},
                                     std::pair{u"yes", 0}, std::pair{u"", 0}, std::pair{u" 1", 0}})
        EXPECT_EQ(CTabElements::FlagOf(text), flag) << plat::ToUtf8(text);
}

// Stands in for the string table when BuildTableList asks for a format, so the expected names do
// not depend on a language. String 564 takes the base before the beam number, which gives P(Al)1.
// A table that asks for an id not named here shows up as O.
std::u16string Format(int id) {
    switch (id) {
    case 563: return u"P%d";
    case 564: return u"P(%s)%d";
    case 566: return u"C%d";
    case 567: return u"L%d";
    case 568: return u"X%d";
    default: return u"O%d";
    }
}

TEST(FactorTabsTable, TheTableListFollowsTheBeamsTheirFactorsAndTheMode) {
    CCalculationModule calc;
    // The two measured beams take indexes 0 and 1, and the extra configuration asked for next is
    // index 2. Texts count from 1, so index 1 appears as C2.
    ASSERT_TRUE(calc.LoadActiveMethod({{40, "Cu", 10}, {15, "Al", 30}}));
    ASSERT_TRUE(calc.GetExtraBeamConfig());
    // The second beam has no pure factors of its own, whether or not a measuring system living in
    // the process supplies shipped ones to every loaded method.
    calc.SetPureRateFactors({}, 1);
    // The same region gets 1 in the table without a base and 2 under Ni. The checks on the Ni
    // entry below can thus tell which of the two was read.
    calc.SetPureRateFactors({{"26Ka", {1, 0}}}, 0);
    calc.SetPureRateFactors({{"26Ka", {2, 0}}}, 0, "Ni");
    calc.SetComptonFactors({{"13Ka", {1, 0}}}, 1);
    calc.SetLowPbSolderFactors({{"82La", {1, 0}}}, 0);
    calc.SetSurfaceCaliFactors({{"26Ka", {1, 0}}}, 2);  // the combining beam gets no tables
    auto texts = [](const std::vector<FactorTableEntry>& list) {
        std::vector<std::u16string> out;
        for (const FactorTableEntry& e : list) out.push_back(e.text);
        return out;
    };
    const std::vector<FactorTableEntry> plain = CTabFactors::BuildTableList(calc, 1, &Format);
    EXPECT_EQ(texts(plain), (std::vector<std::u16string>{u"P1", u"L1", u"C2"}))
        << "a beam without pure factors keeps its Compton table";
    const std::vector<FactorTableEntry> mode15 = CTabFactors::BuildTableList(calc, 15, &Format);
    // The three tables of the mode 1 list plus 15 per-base tables of beam 1 make 18. Beam 2 adds
    // no per-base tables, as it has no pure factors.
    ASSERT_EQ(mode15.size(), 16u + 2u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(mode15[i].kind, 0);
    EXPECT_EQ(mode15[1].text, u"P(Al)1");
    EXPECT_TRUE(mode15[1].factors.empty()) << "an empty per-base table is listed";
    EXPECT_EQ(mode15[3].base, "Ni");
    EXPECT_EQ(mode15[3].factors.at("26Ka").first, 2.0);
    EXPECT_EQ(mode15[8].text, u"P(Fe-NotStainless)1");
    // Modes 32 and 5 list the per-base tables too, which the count of 18 against the 3 of mode 1
    // shows.
    EXPECT_EQ(CTabFactors::BuildTableList(calc, 32, &Format).size(), 18u);
    EXPECT_EQ(CTabFactors::BuildTableList(calc, 5, &Format).size(), 18u);
}

TEST(FactorTabsTable, TheShermanColumnsComeFromBeams2And4InModes22_24_29) {
    using Beams = std::array<int, 3>;
    // The arguments are the mode and the number of beams, the result the zero-based beam behind
    // each of the three columns, with -1 for a column without one. In mode 22 the indexes 1 and 3
    // are beams 2 and 4; with three beams index 3 does not exist, so the second column stays
    // empty.
    EXPECT_EQ(CTabFactors::ShermanBeams(22, 4), (Beams{1, 3, -1}));
    EXPECT_EQ(CTabFactors::ShermanBeams(22, 3), (Beams{1, -1, -1}));
    EXPECT_EQ(CTabFactors::ShermanBeams(29, 1), (Beams{-1, -1, -1}));
    EXPECT_EQ(CTabFactors::ShermanBeams(24, 2), (Beams{1, -1, -1}));
    EXPECT_EQ(CTabFactors::ShermanBeams(15, 3), (Beams{0, 1, 2}));
    // A fourth beam changes nothing in an ordinary mode, as there are three columns and they take
    // the first three beams.
    EXPECT_EQ(CTabFactors::ShermanBeams(15, 4), (Beams{0, 1, 2}));
    EXPECT_EQ(CTabFactors::ShermanBeams(1, 1), (Beams{0, -1, -1}));
}

TEST(FactorTabsTable, TheLogLevelCombinesTheTwoBoxes) {
    // The second box decides the level when it is on: alone it gives 2, the same as both together.
    // The first box by itself gives 1.
    EXPECT_EQ(CTabFactors::LogLevel(false, false), 0);
    EXPECT_EQ(CTabFactors::LogLevel(true, false), 1);
    EXPECT_EQ(CTabFactors::LogLevel(true, true), 2);
    EXPECT_EQ(CTabFactors::LogLevel(false, true), 2);
}

TEST(FactorTabsTable, ALightOrUnknownAnodeIsWarnedAndReadAsSilver) {
    struct Case {
        const char16_t* text;
        int z;
        bool warned;
    };
    // Al is a real element and is still replaced by 47, just like texts that name no element. The
    // caller learns of the replacement through the flag, since the returned number alone looks
    // like a chosen Ag.
    for (const Case& c : {Case{u"Rh", 45, false}, Case{u"Ag", 47, false}, Case{u"W", 74, false},
                          Case{u"LE", 47, true}, Case{u"Al", 47, true}, Case{u"??", 47, true}}) {
        // Starts as false for each case, so a true left over from an earlier one cannot decide the
        // check.
        bool warned = false;
        EXPECT_EQ(CTabFactors::AnodeZ(c.text, warned), c.z) << plat::ToUtf8(c.text);
        EXPECT_EQ(warned, c.warned) << plat::ToUtf8(c.text);
    }
}

// ---- the tabs on the page ----

class FactorTabsTest : public FactoryPageFixture {
protected:
    // The mode file has to be named before the first test, because SetUp opens the main dialog
    // with whatever UseModes stored.
    static void SetUpTestSuite() { UseModes(kModes); }
    void BeforeMainDialog(const fs::path& root) override {
        // These files must exist before the dialog opens, for the TIS combos to list them. The
        // tests look at their names and not at their content; Rh40.kV.ts has two dots, and the
        // mode 22 test expects it to appear as Rh40.
        const fs::path sherman = root / "settings" / "FP" / "Sherman";
        fs::create_directories(sherman);
        for (const char* name : {"Rh40.kV.ts", "Ag50.ts", "W35.ts"}) std::ofstream(sherman / name) << "x";
    }

    // A fresh object loaded from the mode's file, as the page and the live calculation load it.
    std::unique_ptr<CCalculationModule> Fresh(int modeId) const {
        // Nothing is shared with the page's own object, so a value found here has come through the
        // file. That is how the tests prove an edit was saved and not just kept in memory. The
        // settings file is set before LoadMode, which loads from it.
        auto calc = std::make_unique<CCalculationModule>();
        calc->SetSettingsFile(SettingsFileOf(modeId));
        EXPECT_TRUE(calc->LoadMode(Mode(modeId).Get(), true, false, true));
        return calc;
    }
    // The file of a mode written first by a fresh object that the edit changes.
    void Prepare(int modeId, const std::function<void(CCalculationModule&)>& edit) {
        // Removing the file first drops what earlier edits left in it, so the method starts from
        // its defaults plus this edit. Call it before the page opens the mode, or the page will
        // have loaded the older state.
        fs::remove(SettingsFileOf(modeId));
        auto calc = Fresh(modeId);
        edit(*calc);
        ASSERT_TRUE(calc->SaveFile());
    }
    // A tap on a cell of a report list, answered on the keyboard with the text.
    static void Tap(QTreeWidget* list, int row, int column, const std::u16string& typed) {
        // The keyboard is replaced by a function that answers at once, so no window waits for
        // input. The text is captured by value because the function stays installed after this
        // call returns.
        SetCellKeyboard([typed](const std::u16string&, const std::u16string&) { return std::optional(typed); });
        const QRect rect = list->visualItemRect(list->topLevelItem(row));
        // The middle of the column in viewport coordinates: a column that starts at 100 and is 60
        // wide is tapped at 130. The header is asked for both numbers, so the tap still lands
        // after a change of widths or a horizontal scroll.
        const int x = list->header()->sectionViewportPosition(column) + list->header()->sectionSize(column) / 2;
        // The editor of the list is a child of the tab that holds it.
        ListCellEditor* editor = nullptr;
        // Climbs from the list's parent and looks at the direct children of each ancestor, so the
        // nearest editor wins. A recursive search from high up could return the editor of another
        // tab's list.
        for (QObject* owner = list->parent(); owner && !editor; owner = owner->parent())
            editor = owner->findChild<ListCellEditor*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->EditAt(QPoint(x, rect.center().y())));
    }
    // Rows are found by their label, so the tests do not depend on the order of the list. The
    // result is -1 when no row has it, and topLevelItem returns null for that.
    static int RowOf(QTreeWidget* list, const QString& label) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == label) return i;
        return -1;
    }

};

TEST_F(FactorTabsTest, TheElementListsFollowTheFileAndEveryMoveAndFlagIsWrittenThrough) {
    // Beam indexes start at 0 in these calls: the regions go to beam 2 and the background element
    // to beam 1.
    Prepare(15, [](CCalculationModule& c) {
        c.SetBeamNRegionsUsedInFP(1, {"26Ka"});
        c.SetBkSubElement(0, {"29Ka"});
    });
    // Taken after Prepare and before the page opens, so a write made while the tab is filled shows
    // up as a difference.
    const std::string before = Bytes(SettingsFileOf(15));
    CFactoryCalculation* page = OpenCalculation(15, 1);
    auto* tab = static_cast<CTabElements*>(page->Tab(1));
    EXPECT_EQ(Bytes(SettingsFileOf(15)), before) << "filling the tab writes nothing";
    QListWidget* used2 = FindControl<QListWidget>(tab, CTabElements::kBeam2Used);
    QListWidget* unused2 = FindControl<QListWidget>(tab, CTabElements::kBeam2Unused);
    ASSERT_EQ(used2->count(), 1);
    EXPECT_EQ(used2->item(0)->text(), QStringLiteral("26Ka"));
    ASSERT_GT(unused2->count(), 0);
    for (int i = 0; i < unused2->count(); ++i) EXPECT_NE(unused2->item(i)->text(), QStringLiteral("26Ka"));
    EXPECT_FALSE(FindControl<QListWidget>(tab, CTabElements::kSmartUnused)->isEnabled()) << "not mode 5";
    EXPECT_TRUE(FindControl<QListWidget>(tab, CTabElements::kBeam3Unused)->isEnabled());

    // The test selects no row, so the button is expected to take the first region of the unused
    // list. Its text is read before the click, as the click moves it away.
    const QString moved = unused2->item(0)->text();
    FindControl<QAbstractButton>(tab, CTabElements::kBeam2Use)->click();
    EXPECT_EQ(used2->item(used2->count() - 1)->text(), moved) << "a moved region goes last";
    EXPECT_EQ(Fresh(15)->GetBeamNRegionsUsedInFP(1), (CalcRegionSet{"26Ka", moved.toStdString()}));

    // The background table of beam 1: 29Ka on, the others off; typing a word turns a flag off.
    QListWidget* beams = FindControl<QListWidget>(tab, CTabElements::kBkBeams);
    ASSERT_EQ(beams->count(), 1) << "only beam 1 has the routine";
    EXPECT_EQ(beams->item(0)->text(), QStringLiteral("Beam1"));
    QTreeWidget* regions = tab->BkRegionList();
    const int cu = RowOf(regions, QStringLiteral("Cu"));
    const int fe = RowOf(regions, QStringLiteral("Fe"));
    ASSERT_GE(cu, 0);
    ASSERT_GE(fe, 0);
    EXPECT_EQ(regions->topLevelItem(cu)->text(1), QStringLiteral("1"));
    EXPECT_EQ(regions->topLevelItem(fe)->text(1), QStringLiteral("0"));
    // The two taps turn the routine's regions from 29Ka into 26Ka. The word typed for Cu raises no
    // refusal here as it would in a factor table; it is read as 0 by the rule of FlagOf.
    Tap(regions, fe, 1, u"1");
    Tap(regions, cu, 1, u"yes");
    EXPECT_EQ(regions->topLevelItem(cu)->text(1), QStringLiteral("0"));
    const auto fresh = Fresh(15);
    EXPECT_EQ(fresh->GetBeamConfig()[0].GetBkSubtractionRoutine()->GetRegion(), (CalcRegionSet{"26Ka"}));
    EXPECT_EQ(fresh->GetBeamNRegionsUsedInFP(1).size(), 2u) << "the other sections stay";
}

TEST_F(FactorTabsTest, TheSmartBeamListsNeedMode5WithItsBeam2On) {
    // One region is stored beforehand so that the stop button has something to take back; the
    // fresh load must then find the set empty.
    Prepare(5, [](CCalculationModule& c) { c.SetSmartBeamRegions({"29Ka"}); });
    CFactoryCalculation* page = OpenCalculation(5, 1);
    auto* tab = static_cast<CTabElements*>(page->Tab(1));
    QListWidget* used = FindControl<QListWidget>(tab, CTabElements::kSmartUsed);
    ASSERT_TRUE(used->isEnabled());
    ASSERT_EQ(used->count(), 1);
    FindControl<QAbstractButton>(tab, CTabElements::kSmartStop)->click();
    EXPECT_TRUE(Fresh(5)->GetSmartBeamRegions().empty());
    // Mode 5 measures with its second beam, yet the beam 2 lists stay locked here, as Beam2Enabled
    // answers no for mode 5.
    EXPECT_FALSE(FindControl<QListWidget>(tab, CTabElements::kBeam2Used)->isEnabled());
}

TEST_F(FactorTabsTest, PureTableCellsAreWrittenByRegionUnderTheTablesBase) {
    Prepare(15, [](CCalculationModule& c) {
        // Two iron lines and one nickel line give the rows FeKa, FeKb and Ni, so an edit that went
        // by element instead of region would hit the wrong iron row.
        c.SetPureRateFactors({{"26Ka", {100.0, 1.0}}, {"26Kb", {20.0, 1.0}}, {"28Ka", {50.0, 1.0}}}, 0);
        // Offsets and cut-offs for one region only: the others show 0.
        c.SetRelativeRateOffsets({{"28Ka", {0.01, 0.0}}}, 0);
        c.SetShermanCutoffs({{"28Ka", {0.5, 2.0}}}, 0);
        // Serves two checks: that edits in the pure table leave this one alone, and that its own
        // view rounds 1.23456 to 1.2346.
        c.SetLowPbSolderFactors({{"82La", {1.23456, 0.0}}}, 0);
    });
    const std::string before = Bytes(SettingsFileOf(15));
    CFactoryCalculation* page = OpenCalculation(15, 0);
    auto* tab = static_cast<CTabFactors*>(page->Tab(0));
    EXPECT_EQ(Bytes(SettingsFileOf(15)), before) << "filling the tab writes nothing";
    QTreeWidget* list = tab->TableList();
    ASSERT_EQ(tab->TableCombo()->currentIndex(), 0);
    EXPECT_EQ(tab->TableCombo()->currentText().toStdU16String(), u"Чистый луч1");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const int fe = RowOf(list, QStringLiteral("FeKa")), feKb = RowOf(list, QStringLiteral("FeKb"));
    const int ni = RowOf(list, QStringLiteral("Ni"));
    ASSERT_GE(fe, 0);
    ASSERT_GE(feKb, 0);
    ASSERT_GE(ni, 0);
    EXPECT_EQ(list->topLevelItem(fe)->text(1), QStringLiteral("100.000000"));
    EXPECT_EQ(list->topLevelItem(fe)->text(3), QStringLiteral("0")) << "no offset of its own";
    // Offsets are stored as fractions and shown as percent with four decimals: 0.01 reads 1.0000.
    // The cut-offs in columns 4 and 5 are shown as stored.
    EXPECT_EQ(list->topLevelItem(ni)->text(3), QStringLiteral("1.0000"));
    EXPECT_EQ(list->topLevelItem(ni)->text(4), QStringLiteral("0.5"));
    EXPECT_EQ(list->topLevelItem(ni)->text(5), QStringLiteral("2"));

    // FeKa has no offset yet, so this edit has to create its entry. The 2.5 percent typed must
    // arrive in the file as 0.025.
    Tap(list, fe, 3, u"2.5");
    // A cell that is no number is refused and keeps its value, in the list and in the file.
    for (const char16_t* bad : {u"40x", u"abc"}) {
        // The prompter keeps the boxes of earlier refusals, so the count is taken anew on each
        // pass and must grow by exactly one.
        const std::size_t boxes = prompter_->Boxes().size();
        Tap(list, feKb, 1, bad);
        ASSERT_EQ(prompter_->Boxes().size(), boxes + 1) << plat::ToUtf8(bad);
        // The message counts rows from 1, while feKb is an index from 0. The text 40x starts with
        // a number and is refused all the same, so the whole cell has to be one.
        EXPECT_EQ(prompter_->Boxes().back().text, u"ОШИБКА ВВОДА: строка " + plat::Format(u"%d", feKb + 1) + u", Фактор - не число");
        EXPECT_EQ(list->topLevelItem(feKb)->text(1), QStringLiteral("20.000000")) << plat::ToUtf8(bad);
        EXPECT_EQ(Fresh(15)->GetPureRateFactors(0).at("26Kb").first, 20.0) << plat::ToUtf8(bad);
    }
    Tap(list, feKb, 1, u"40");
    auto fresh = Fresh(15);
    EXPECT_DOUBLE_EQ(fresh->GetRelativeRateOffsets(0).at("26Ka").first, 0.025) << "the column shows percent";
    EXPECT_DOUBLE_EQ(fresh->GetRelativeRateOffsets(0).at("28Ka").first, 0.01);
    EXPECT_EQ(fresh->GetPureRateFactors(0).at("26Ka").first, 100.0) << "FeKb's edit leaves FeKa alone";
    EXPECT_EQ(fresh->GetPureRateFactors(0).at("26Kb").first, 40.0);
    EXPECT_EQ(fresh->GetLowPbSolderFactors(0).at("82La").first, 1.23456) << "other tables stay";
    // The refreshed cell must show the stored 0.025 as 2.5000 again. The row is looked up anew
    // rather than taken from fe, so the check also holds if the refresh changes the order.
    page->RefreshPage();
    EXPECT_EQ(list->topLevelItem(RowOf(list, QStringLiteral("FeKa")))->text(3), QStringLiteral("2.5000"));

    // A per-base table: its edit stays under its base.
    tab->TableCombo()->setCurrentIndex(5);  // Fe
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the signal
    // is sent by hand to make the tab show the chosen table.
    emit tab->TableCombo()->activated(5);
    EXPECT_EQ(tab->TableCombo()->currentText().toStdU16String(), u"Чистый(Fe)Луч1");
    EXPECT_EQ(list->topLevelItemCount(), 0) << "an empty per-base table";
    CCalculationModule* calc = page->Calculation();
    // The Fe table has no row to tap, so one factor is put straight into the page's own object.
    calc->SetPureRateFactors({{"29Ka", {7.0, 0.0}}}, 0, "Fe");
    // Leaving the mode and coming back makes the page build its tables again. The factor just set
    // is expected to survive that and to appear as the table's one row.
    page->OpenMode(20);
    page->OpenMode(15);
    tab->TableCombo()->setCurrentIndex(5);
    emit tab->TableCombo()->activated(5);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // Column 4 is a cut-off, so the edit has to end up in the cut-off table of base Fe, beside the
    // factor 7 that is already there for 29Ka.
    Tap(list, 0, 4, u"3");
    fresh = Fresh(15);
    EXPECT_EQ(fresh->GetShermanCutoffs(0, "Fe").at("29Ka").first, 3.0);
    EXPECT_EQ(fresh->GetPureRateFactors(0, "Fe").at("29Ka").first, 7.0);
    EXPECT_EQ(fresh->GetShermanCutoffs(0).count("29Ka"), 0u) << "never under the table without base";

    // The low-Pb table: the identifier itself and one value with four decimals.
    const int lowPb = tab->TableCombo()->findText(QString::fromStdU16String(plat::Format(Text(567).c_str(), 1)));
    // The entry is found by its text because its index depends on how many per-base tables stand
    // before it. A text that is not in the combo gives -1.
    ASSERT_GE(lowPb, 0);
    tab->TableCombo()->setCurrentIndex(lowPb);
    emit tab->TableCombo()->activated(lowPb);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The list changes its columns with the kind of table: the pure table had columns up to index
    // 5, this one has the label and a single value.
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("82La"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("1.2346"));
}

TEST_F(FactorTabsTest, InMode22TheShermanColumnsEditBeams2And4) {
    // Index 3 is beam 4, which mode 22 shows in the second column. Z 45 is Rh, so the anode combo
    // of that column has to show Rh once the page has loaded the file.
    Prepare(22, [](CCalculationModule& c) { c.GetBeamConfig()[3].GetShermanRoutine()->SetCoherentZ(45); });
    CFactoryCalculation* page = OpenCalculation(22, 0);
    auto* tab = static_cast<CTabFactors*>(page->Tab(0));
    EXPECT_EQ(static_cast<QLabel*>(tab->Control(CTabFactors::kTisCaption1))->text(), QStringLiteral("TIS B2"));
    EXPECT_EQ(static_cast<QLabel*>(tab->Control(CTabFactors::kTisCaption2))->text(), QStringLiteral("TIS B4"));
    auto* anode2 = static_cast<QComboBox*>(tab->Control(CTabFactors::kAnode2));
    EXPECT_EQ(anode2->currentText(), QStringLiteral("Rh")) << "an anode the combo lacks is added";
    auto* interval1 = static_cast<QLineEdit*>(tab->Control(CTabFactors::kInterval1));
    // A text that is no whole number keeps the routine's value and, once left, is refused with
    // the range message and shows that value again.
    const int shownInterval = interval1->text().toInt();
    const std::size_t boxes = prompter_->Boxes().size();
    // The first two are not whole numbers. The third is one but lies below the lower end of the
    // range, so both kinds of bad input take the same way: one message each, three in all.
    for (const char* bad : {"12abc", "abc", "0"}) {
        interval1->setText(QString::fromUtf8(bad));
        // setText does not emit textEdited, which Qt keeps for typing, and nothing moves the focus
        // here. Both signals are sent by hand, first the typing, then the leaving of the field.
        emit interval1->textEdited(interval1->text());
        emit interval1->editingFinished();
        EXPECT_EQ(interval1->text().toInt(), shownInterval) << bad;
    }
    ASSERT_EQ(prompter_->Boxes().size(), boxes + 3);
    EXPECT_EQ(prompter_->Boxes().back().text, u"Интервал: Введите целое число от 1 до 100000");
    EXPECT_EQ(Fresh(22)->GetBeamConfig()[1].GetShermanRoutine()->GetIntegrationInterval(), shownInterval);
    interval1->setText(QStringLiteral("12"));
    // No editingFinished follows this time, and the new interval is still expected in the file: a
    // valid number counts from the moment it is typed.
    emit interval1->textEdited(interval1->text());
    auto* tis = static_cast<QComboBox*>(tab->Control(CTabFactors::kTis2));
    // One entry for each file that BeforeMainDialog wrote, with no blank one among them.
    ASSERT_EQ(tis->count(), 3);
    const int w35 = tis->findText(QStringLiteral("W35"));
    EXPECT_GE(tis->findText(QStringLiteral("Rh40")), 0) << "names end at the first dot";
    ASSERT_GE(w35, 0);
    tis->setCurrentIndex(w35);
    emit tis->activated(w35);
    const auto fresh = Fresh(22);
    EXPECT_EQ(fresh->GetBeamConfig()[1].GetShermanRoutine()->GetIntegrationInterval(), 12);
    // Beam 1 has no column in mode 22 and must keep its default. The default is read from a newly
    // made routine, so a change of it does not break this check.
    EXPECT_EQ(fresh->GetBeamConfig()[0].GetShermanRoutine()->GetIntegrationInterval(), CCalcRCSherman().GetIntegrationInterval());
    EXPECT_EQ(fresh->GetBeamConfig()[3].GetShermanRoutine()->GetGenericTubeConditionFileName(), "W35");
    EXPECT_EQ(fresh->GetBeamConfig()[2].GetShermanRoutine()->GetGenericTubeConditionFileName(), "");
}

TEST_F(FactorTabsTest, AShermanCutThatIsNoNumberIsRefusedWhenLeftAndTheRoutinesCutShownAgain) {
    // The edit changes nothing, but the call still replaces the file with one written from a
    // freshly loaded method.
    Prepare(15, [](CCalculationModule&) {});
    CFactoryCalculation* page = OpenCalculation(15, 0);
    auto* tab = static_cast<CTabFactors*>(page->Tab(0));
    auto* cut = static_cast<QLineEdit*>(tab->Control(CTabFactors::kLECut1));
    // A valid cut comes first, so the refusal below has a value to return to that was typed here.
    // The field shows it with three decimals, hence 0.250.
    cut->setText(QStringLiteral("0.25"));
    emit cut->textEdited(cut->text());
    const std::size_t boxes = prompter_->Boxes().size();
    cut->setText(QStringLiteral("0.25x"));
    emit cut->textEdited(cut->text());
    EXPECT_EQ(prompter_->Boxes().size(), boxes) << "no message while typing";
    emit cut->editingFinished();
    ASSERT_EQ(prompter_->Boxes().size(), boxes + 1);
    EXPECT_EQ(prompter_->Boxes().back().text, u"LECut: " + Text(9105));
    EXPECT_EQ(cut->text(), QStringLiteral("0.250"));
    EXPECT_DOUBLE_EQ(Fresh(15)->GetBeamConfig()[0].GetShermanRoutine()->GetLECut(), 0.25);
}

TEST_F(FactorTabsTest, InAnOrdinaryModeColumn2SharesSomeSettingsWithBeam3) {
    Prepare(15, [](CCalculationModule& c) { c.GetBeamConfig()[0].GetShermanRoutine()->SetCoherentZ(13); });
    CFactoryCalculation* page = OpenCalculation(15, 0);
    auto* tab = static_cast<CTabFactors*>(page->Tab(0));
    EXPECT_EQ(static_cast<QLabel*>(tab->Control(CTabFactors::kTisCaption2))->text(), QStringLiteral("TIS B2"));
    // Does what typing would do: setText alone emits no textEdited, and the tab would not hear of
    // the new text.
    auto edit = [tab](int id, const char* text) {
        auto* field = static_cast<QLineEdit*>(tab->Control(id));
        field->setText(QString::fromUtf8(text));
        emit field->textEdited(field->text());
    };
    auto choose = [tab](int id, const QString& text) {
        auto* box = static_cast<QComboBox*>(tab->Control(id));
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    };
    // Column 2 belongs to beam 2. The interval, the Compton element and the anode chosen there are
    // expected in beam 3 as well, while the iterations, the cut and the LE choice stay with beam
    // 2.
    edit(CTabFactors::kInterval2, "7");
    edit(CTabFactors::kIterations2, "99");
    edit(CTabFactors::kLECut2, "0.25");
    // No editingFinished is sent for this text, so it raises no message. It comes before the boxes
    // are counted for the anode's warning.
    edit(CTabFactors::kLECut1, "abc");
    choose(CTabFactors::kCompton2, QStringLiteral("O"));
    choose(CTabFactors::kAnode2, QStringLiteral("W"));
    choose(CTabFactors::kUseLE2, QString::fromStdU16String(Text(550)));
    // Beam 1's anode reads LE (Z 13): choosing it warns and stores silver.
    auto* anode1 = static_cast<QComboBox*>(tab->Control(CTabFactors::kAnode1));
    EXPECT_EQ(anode1->currentText(), QStringLiteral("LE"));
    const std::size_t boxes = prompter_->Boxes().size();
    // The entry already shown is chosen again. Qt emits activated for that too, so opening the
    // combo and keeping LE is enough to turn the stored 13 into 47.
    emit anode1->activated(anode1->currentIndex());
    ASSERT_EQ(prompter_->Boxes().size(), boxes + 1);
    EXPECT_EQ(prompter_->Boxes().back().text, Text(532));
    const auto fresh = Fresh(15);
    const CCalcRCSherman& b1 = *fresh->GetBeamConfig()[0].GetShermanRoutine();
    const CCalcRCSherman& b2 = *fresh->GetBeamConfig()[1].GetShermanRoutine();
    const CCalcRCSherman& b3 = *fresh->GetBeamConfig()[2].GetShermanRoutine();
    EXPECT_EQ(b1.GetCoherentZ(), 47);
    EXPECT_EQ(b1.GetLECut(), CCalcRCSherman().GetLECut()) << "a cut that is no number keeps the value";
    // Symbols are stored as atomic numbers: O becomes 8 and W becomes 74, in both routines.
    for (const CCalcRCSherman* r : {&b2, &b3}) {
        EXPECT_EQ(r->GetIntegrationInterval(), 7);
        EXPECT_EQ(r->GetComptonZ(), 8);
        EXPECT_EQ(r->GetCoherentZ(), 74);
    }
    EXPECT_EQ(b2.GetMaxIterations(), 99);
    EXPECT_EQ(b2.GetLECut(), 0.25);
    EXPECT_EQ(b2.GetUseLE(), 2);
    EXPECT_EQ(b3.GetMaxIterations(), CCalcRCSherman().GetMaxIterations()) << "iterations are column 2's only";
    EXPECT_EQ(b3.GetLECut(), CCalcRCSherman().GetLECut());
    EXPECT_EQ(b3.GetUseLE(), 0);
}

TEST_F(FactorTabsTest, TheSwitchesAreSystemAndModeValuesAndValue59LocksCaching) {
    CFactoryCalculation* page = OpenCalculation(15, 0);
    auto* tab = static_cast<CTabFactors*>(page->Tab(0));
    auto* journal = static_cast<QCheckBox*>(tab->Control(CTabFactors::kJournal));
    auto* language = static_cast<QCheckBox*>(tab->Control(CTabFactors::kLanguage));
    // System value 1008 holds the level of LogLevel. Ticking the language box gives 2 and ticks
    // the journal with it. A click on the journal is then taken back, and unticking the language
    // box leaves the journal on, which is level 1.
    language->click();
    EXPECT_TRUE(journal->isChecked());
    EXPECT_EQ(context_.system->GetSystemValue(1008), 2);
    journal->click();
    EXPECT_TRUE(journal->isChecked()) << "the language box keeps the journal on";
    EXPECT_EQ(context_.system->GetSystemValue(1008), 2);
    language->click();
    EXPECT_EQ(context_.system->GetSystemValue(1008), 1);
    static_cast<QCheckBox*>(tab->Control(CTabFactors::kRemoveTis))->click();
    EXPECT_EQ(context_.system->GetSystemValue(2002), 1);
    auto* removeRf = static_cast<QCheckBox*>(tab->Control(CTabFactors::kRemoveRf));
    EXPECT_TRUE(removeRf->isChecked()) << "value 43 unread counts as 1";
    removeRf->click();
    // The fixture opens the dialog in mode 20, and opening mode 15 on this page does not change
    // the system's current mode. The switch is therefore looked up in mode 20.
    EXPECT_EQ(GetIndexedValueInt(Mode(20).Get(), 43, 1), 0) << "the system's current mode, not the page's";

    auto* caching = static_cast<QCheckBox*>(tab->Control(CTabFactors::kCaching));
    ASSERT_TRUE(caching->isEnabled());
    EXPECT_TRUE(caching->isChecked());
    caching->click();
    // Read from the third beam, because the one caching box of the tab has to reach further than
    // the first routine.
    EXPECT_FALSE(Fresh(15)->GetBeamConfig()[2].GetShermanRoutine()->GetUsePureRateCaching());
    // Mode 21 has value 59 set.
    page->OpenMode(21);
    EXPECT_FALSE(caching->isEnabled());
    EXPECT_FALSE(caching->isChecked());
    const std::string before = Bytes(SettingsFileOf(21));
    // Qt ignores click() on a disabled button, so the signal is sent by hand. The handler itself
    // has to respect the lock, even when it is called.
    emit caching->clicked(true);
    EXPECT_EQ(Bytes(SettingsFileOf(21)), before) << "a locked box changes and saves nothing";
    // The box looks unticked while it is locked, but the routine's own setting is still on. What
    // the box shows must not be copied back into the method.
    EXPECT_TRUE(page->Calculation()->GetBeamConfig()[0].GetShermanRoutine()->GetUsePureRateCaching());
}

// Doubling Fe's pure rate factor of beam 1 halves Fe in the next test.
TEST_F(FactorTabsTest, AnEditedPureRateFactorHalvesFesIntensityInTheNextTest) {
    QelSystemControl* control = StartSimulatedSystem(u"5");
    // StartSimulatedSystem reports its failures without ending the test, so the test stops here
    // before it uses a control that may be null.
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(5, 0)));
    // Without a file of its own the mode starts from the shipped factors, which the first
    // measurement needs as its reference. The removal at the end keeps the doubled factor from
    // staying behind.
    fs::remove(SettingsFileOf(5));
    auto fe = [](const QelPtr<QelAnalysisResult>& result) {
        QelPtr<QelElementList> elements;
        EXPECT_TRUE(result && plat::Succeeded(result->GetElementList(elements.Out())));
        for (int i = 0; elements && i < elements->GetRowCount(); ++i)
            if (std::u16string(elements->GetRows()[i].symbol) == u"Fe") return elements->GetRows()[i];
        return ElementResultRow{};
    };
    const ElementResultRow before = fe(RunOneTest(u"SS 316"));
    // The margin is twice the reported error plus 2 percent of the nominal value, about 1.3 points
    // of concentration.
    EXPECT_NEAR(before.concentration, 65.85, 2 * before.error + 0.02 * 65.85) << "the shipped factors change nothing";

    CFactoryCalculation* page = OpenCalculation(5, 0);
    auto* tab = static_cast<CTabFactors*>(page->Tab(0));
    ASSERT_EQ(tab->TableCombo()->currentText().toStdU16String(), u"Чистый луч1");
    QTreeWidget* list = tab->TableList();
    const int row = RowOf(list, QStringLiteral("Fe"));
    ASSERT_GE(row, 0);
    const double shipped = page->Calculation()->GetPureRateFactors(0).at("26Ka").first;
    ASSERT_GT(shipped, 0.0);
    // Nine significant digits keep the typed value close to twice the shipped one. The text shown
    // in the cell has six decimals and could lose more of a small factor.
    Tap(list, row, 1, plat::Format(u"%.9g", 2.0 * shipped));
    Show(CFactorySetup::kPageIndex);
    const ElementResultRow after = fe(RunOneTest(u"SS 316"));
    // Shut down before the calculation below, so an assertion that fails there does not leave the
    // system running.
    control->ShutdownSystem();
    // Twice the factor halves iron's intensity relative to pure iron. What the fundamental-
    // parameter calculation makes of that, normalised to 100 %: the steel's intensities from the
    // physics with iron's halved, solved for the concentrations again.
    const XrfComposition steel = {{26, 0.6585}, {24, 0.17}, {28, 0.12}, {42, 0.025}, {25, 0.018}, {14, 0.005}, {29, 0.0035}};
    const auto model = CXrfModel::For({40.0, {}});
    std::vector<XrfMeasuredElement> measured;
    for (const XrfComponent& e : steel) {
        // Each intensity is divided by that of the pure element under the same model, the form the
        // factors work in. Iron's share alone is then halved, as a doubled factor would do.
        const double relative = XrfAnalysisIntensity(*model, steel, e.z) / XrfAnalysisIntensity(*model, {{e.z, 1.0}}, e.z);
        measured.push_back({e.z, e.z == 26 ? relative / 2 : relative});
    }
    XrfFpResult solved;
    std::string error;
    ASSERT_TRUE(XrfQuantify(*model, measured, XrfFpSettings{}, solved, error)) << error;
    // Iron is first in the steel's list and so first in the measured values; front() relies on the
    // solver keeping that order.
    const double expected = 100.0 * solved.fractions.front().massFraction;
    // The bound is 52.68, far below the 65.85 of the unedited factors. It makes sure that the next
    // checks could not pass if the edit had no effect.
    EXPECT_LT(expected, 0.8 * 65.85) << "the matrix and the normalisation keep iron above half";
    EXPECT_NEAR(after.concentration, expected, 2 * after.error + 0.02 * expected);
    // The ratio of the two runs removes a deviation they have in common, which allows a narrower
    // margin than the absolute value.
    EXPECT_NEAR(after.concentration / before.concentration, expected / 65.85, 0.01);
    fs::remove(SettingsFileOf(5));
}

TEST_F(FactorTabsTest, TheTabsLayOutCleanly) {
    // Gives both tabs some content to lay out: two factor rows on the first and, on the second, a
    // used region for beam 3, which is index 2.
    Prepare(15, [](CCalculationModule& c) {
        c.SetPureRateFactors({{"26Ka", {100.0, 1.0}}, {"28Ka", {50.0, 1.0}}}, 0);
        c.SetBeamNRegionsUsedInFP(2, {"20Ka"});
    });
    // The page opens the system's mode whenever it is shown.
    ASSERT_TRUE(plat::Succeeded(context_.modeManager->SetCurrentMode(15, 0)));
    CFactoryCalculation* page = OpenCalculation(15, 0);
    for (int tab : {0, 1}) {
        // The page shows one tab at a time, so each is made current before it is measured, under a
        // name ending in its own index.
        page->TabBar()->setCurrentIndex(tab);
        pagelayout::ExpectPageFitsEverySize(*Settings(), QStringLiteral("factory-calculation-tab%1").arg(tab));
    }
}

} // namespace

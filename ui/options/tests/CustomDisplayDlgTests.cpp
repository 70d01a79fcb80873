// The display settings page over the stand-in: what it shows from the mode and the system, the
// N-sigma, font-size, date and element-list rules as tables, the mode's reset defaults, what Save
// stores (and, in a mode without the grade comparison, what it leaves alone), the two pages it
// opens, and its layout at both window sizes.
#include "DisplayPagesFixture.h"
#include "options/CustomDisplayDlg.h"
#include "pages/SettingWrappers.h"
#include <QComboBox>
#include <QRadioButton>

namespace options {
namespace {

using Page = CCustomDisplayDlg;

// Each test makes a mode current, enters the page over it, works the controls and saves, then
// reads the result from the stores instead of the widgets: the settings in system_, the properties
// of the mode, the messages in main_ and the pages asked for in container_.
class CustomDisplayTest : public DisplayPageTest {
protected:
    // The mode is selected first because entering fills the controls from the current mode. Each
    // call builds a new page, so a second Enter after a save shows what was stored and not what
    // the old controls still hold.
    std::unique_ptr<Page> Enter(int modeId) {
        SelectMode(modeId);
        auto page = MakePage<Page>();
        EXPECT_TRUE(page->EnterPage());
        return page;
    }
    // The events the save leaves queued are run here, so callers can check boxes, settings and
    // window messages straight away.
    void Save(Page& page) {
        Click(&page, CSetupPage::kSaveButton);
        QCoreApplication::processEvents();
    }
    static void Choose(Page& page, int comboEntry) {
        Control<QComboBox>(&page, Page::kFontSize)->setCurrentIndex(comboEntry);
    }
    // Reads the current mode, so a mode must have been selected before. The start value -1 is one
    // that no case expects.
    float NSigma() {
        double value = -1;
        GetDoubleProperty(Current().Get(), u"NSigmaLOD", value);
        return static_cast<float>(value);
    }
};

// Message 2120 only warns: 0 and 0.049 are stored all the same, and 0.05 is the smallest value
// here that passes silently. Message 720 refuses: a negative number, text, nothing, "nan" or a
// decimal comma leaves the old 4.5.
TEST_F(CustomDisplayTest, NSigmaIsStoredOrRefusedAndTheRestIsSavedEitherWay) {
    struct Case {
        const char* typed;
        int message;  // 0 none
        float stored;
    };
    const Case cases[] = {
        {"0", 2120, 0.0f}, {"0.05", 0, 0.05f}, {"0.049", 2120, 0.049f}, {"-1", 720, 4.5f}, {"x", 720, 4.5f},
        {"", 720, 4.5f}, {"nan", 720, 4.5f}, {"2,5", 720, 4.5f},
    };
    for (const Case& c : cases) {
        // Written anew for each case, since the case before may have stored its own number. No
        // case types 4.5, so finding it afterwards means the input was refused.
        SetFloatProperty(Mode(5).Get(), u"NSigmaLOD", 4.5f);
        Mode(5)->Save();
        // Back to "0" each time, so the "1" found after the save comes from this case, a refused
        // N-sigma included.
        system_->SetSetting(u"General", u"User1", u"BypassLogin", u"0", true);
        auto page = Enter(5);
        // A fresh prompter keeps the boxes of earlier cases out of the count. The context holds a
        // plain pointer to it, so that has to be set again whenever the prompter is replaced.
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        context_.prompter = prompter_.get();
        Type(page.get(), Page::kNSigma, c.typed);
        Control<QAbstractButton>(page.get(), Page::kBypassLogin)->setChecked(true);
        Save(*page);
        const auto boxes = BoxTexts();
        if (c.message) {
            // Fatal on purpose: boxes[0] below may be read only when there is a box.
            ASSERT_EQ(boxes.size(), 1u) << c.typed;
            EXPECT_EQ(boxes[0], S(c.message)) << c.typed;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.typed;
        }
        EXPECT_FLOAT_EQ(NSigma(), c.stored) << c.typed;
        EXPECT_EQ(Setting(u"BypassLogin"), u"1") << c.typed;
    }
}

TEST_F(CustomDisplayTest, AnNSigmaLeftAsShownKeepsItsStoredValue) {
    SetFloatProperty(Mode(5).Get(), u"NSigmaLOD", 2.96f);
    Mode(5)->Save();
    auto page = Enter(5);
    // The field shows one decimal, so 2.96 reads "3.0". Saving the shown text as it stands would
    // turn the stored value into 3.0, which the check after Save rules out.
    EXPECT_EQ(Shown(page.get(), Page::kNSigma), QStringLiteral("3.0"));
    Save(*page);
    EXPECT_FLOAT_EQ(NSigma(), 2.96f);
    EXPECT_TRUE(prompter_->Boxes().empty());
    // Without a stored value the mode's default (value 36) is shown.
    auto soil = Enter(7);
    EXPECT_EQ(Shown(soil.get(), Page::kNSigma), QStringLiteral("2.0"));
}

TEST_F(CustomDisplayTest, TheLodPolicyDecidesTheLodBox) {
    struct Case {
        int mode;          // value 38: 5 free, 7 off, 19 on
        bool property;
        bool checked, enabled;
    };
    const Case cases[] = {
        {5, true, true, true}, {5, false, false, true}, {7, true, false, false}, {19, false, true, false}};
    for (const Case& c : cases) {
        // For the two locked modes the property is the opposite of what the box must show: true in
        // mode 7, which stays unchecked, and false in mode 19, which is checked. A page that
        // followed the property would fail there.
        SetBoolProperty(Mode(c.mode).Get(), u"ShowLOD", c.property);
        auto page = Enter(c.mode);
        auto* box = Control<QAbstractButton>(page.get(), Page::kShowLod);
        EXPECT_EQ(box->isChecked(), c.checked) << c.mode << c.property;
        EXPECT_EQ(box->isEnabled(), c.enabled) << c.mode << c.property;
    }
}

// Entries 0, 1 and 2 are Small, Medium and Large. The stored name is compared without regard to
// case: "LARGE" with entry 2 posts nothing, yet is rewritten as "Large". An unknown name such as
// "Odd" does not count as Small, so choosing entry 0 posts.
TEST_F(CustomDisplayTest, AChangedFontSizePostsOneRepaintAndTheSameEntryNone) {
    struct Case {
        const char16_t* stored;  // before entry
        int entry;
        const char16_t* written;
        bool posts;
    };
    const Case cases[] = {
        {nullptr, 2, u"Large", true}, {u"Large", 2, u"Large", false}, {u"LARGE", 2, u"Large", false},
        {u"medium", 1, u"Medium", false}, {u"Medium", 0, u"Small", true}, {u"Odd", 0, u"Small", true},
    };
    for (const Case& c : cases) {
        // Every round sets its own starting point, because the save of the round before left a
        // size behind.
        if (c.stored) system_->SetSetting(u"General", u"User1", u"FontSize", c.stored, true);
        else system_->DeleteSetting(u"User1", u"General", u"FontSize");
        auto page = Enter(5);
        // Cleared after entry, so only what the save posts is counted.
        main_->window.messages.clear();
        Choose(*page, c.entry);
        Save(*page);
        EXPECT_EQ(Setting(u"FontSize"), c.written);
        EXPECT_EQ(main_->window.messages, c.posts ? std::vector<unsigned>{Page::kRepaintPagesMessage} : std::vector<unsigned>{})
            << plat::ToUtf8(c.stored ? c.stored : u"(none)") << " " << c.entry;
        // Saving again with the same entry posts nothing.
        main_->window.messages.clear();
        // This needs the first save to make its size the one that the next save compares with;
        // otherwise "Large" saved over no setting would post a second time.
        Save(*page);
        EXPECT_TRUE(main_->window.messages.empty());
    }
}

TEST_F(CustomDisplayTest, TheDateFormatIsStoredWithItsPattern) {
    struct Case {
        int radio;
        const char16_t* format;
        const char16_t* pattern;
    };
    // The second round starts from the European format saved by the first, so the US one has to
    // replace both settings, the number and the pattern.
    for (const Case& c : {Case{Page::kDateEurope, u"1", u"%d/%m/%y"}, Case{Page::kDateUs, u"0", u"%m/%d/%y"}}) {
        auto page = Enter(5);
        Control<QRadioButton>(page.get(), c.radio)->setChecked(true);
        Save(*page);
        EXPECT_EQ(Setting(u"DateFormat"), c.format);
        EXPECT_EQ(Setting(u"DateFormatString"), c.pattern);
        auto again = Enter(5);
        EXPECT_TRUE(Checked(again.get(), c.radio));
    }
}

// "Fe;Ni" gives Fe alone because Ni has no semicolon after it. An empty item in the middle is
// skipped, as in "Fe;;Ni;", but an empty first item ends the reading with nothing.
TEST(ModeElementText, EveryItemNeedsItsSemicolonAndALeadingOneGivesNothing) {
    const std::pair<const char16_t*, std::vector<std::u16string>> cases[] = {
        {u"Fe;Ni", {u"Fe"}},         {u";Fe;Ni;", {}},   {u"Fe;Ni;", {u"Fe", u"Ni"}},
        {u"Fe;;Ni;", {u"Fe", u"Ni"}}, {u"", {}},         {u"Cl+Br;", {u"Cl+Br"}},
    };
    for (const auto& [text, items] : cases)
        EXPECT_EQ(CCustomDisplayDlg::ModeTextElements(text), items) << plat::ToUtf8(text);
}

TEST_F(CustomDisplayTest, TheListsJoinTheThreeSourcesOnceEachWithTheHiddenOnesApart) {
    // The custom order names Ni and Fe (both also the engine's and the mode's) and Cl+Br.
    system_->BeginCustomElementOrder();
    system_->AddCustomElementOrderItem(u"Ni", 0);
    system_->AddCustomElementOrderItem(u"Cl+Br", 1);
    system_->AddCustomElementOrderItem(u"Fe", 2);
    system_->CommitCustomElementOrder();
    // Cl+Br is named in the custom order too, so this also checks that hiding wins over a place in
    // that order.
    Mode(5)->SetHiddenElements(u"Cl+Br;Cu;");
    Mode(5)->Save();
    auto page = Enter(5);
    std::vector<int> engine, group;
    engine_->GetElementList(0, engine);
    engine_->GetElementList(1, group);
    ASSERT_FALSE(engine.empty());
    // Without the light-element group the method measures aluminium: 13 is "Al", as its results name it.
    const bool aluminium = std::find(group.begin(), group.end(), 99) == group.end();
    // The custom order Ni, Cl+Br, Fe leads, and Cl+Br drops out as hidden. The engine's elements
    // follow in their own order, without Cu and without repeating Ni or Fe.
    QStringList expected{QStringLiteral("Ni"), QStringLiteral("Fe")};
    for (int z : engine) {
        const QString symbol = QString::fromStdU16String(ElementSymbol(z, aluminium));
        if (!expected.contains(symbol) && symbol != QStringLiteral("Cu")) expected << symbol;
    }
    EXPECT_EQ(Items(page.get(), Page::kShownList), expected);
    EXPECT_EQ(Items(page.get(), Page::kHiddenList), (QStringList{QStringLiteral("Cl+Br"), QStringLiteral("Cu")}));
    // Counted over both lists together, so an element that is shown and hidden at once fails as
    // well as one listed twice in the same list.
    for (const QString& symbol : Items(page.get(), Page::kShownList) + Items(page.get(), Page::kHiddenList))
        EXPECT_EQ((Items(page.get(), Page::kShownList) + Items(page.get(), Page::kHiddenList)).count(symbol), 1)
            << symbol.toStdString();
    // The soil mode's text starts with ";": it offers nothing, so Pb and Zn are the engine's or absent.
    auto soil = Enter(7);
    std::vector<int> soilEngine;
    engine_->GetElementList(0, soilEngine);
    const bool enginePb = std::find(soilEngine.begin(), soilEngine.end(), 82) != soilEngine.end();
    EXPECT_EQ(Items(soil.get(), Page::kShownList).contains(QStringLiteral("Pb")), enginePb);
}

TEST_F(CustomDisplayTest, ResetShowsTheModesDefaultElements) {
    // The defaults in atomic-number order; those the page does not list are left out.
    const QStringList sixElements{"Cl", "Cr", "Br", "Cd", "Hg", "Pb"};
    struct Case {
        int mode;
        QStringList defaults;  // empty: every element
    };
    const Case cases[] = {{22, sixElements}, {24, sixElements}, {29, sixElements}, {19, {"Cl", "Br", "Cl+Br"}}, {5, {}}};
    for (const Case& c : cases) {
        // Hidden beforehand so that Reset has something to bring back: Cl is a default in every
        // mode here that names its defaults.
        Mode(c.mode)->SetHiddenElements(u"Cl;Pb;");
        auto page = Enter(c.mode);
        // Taken before the reset, which may only move elements between the two lists; the size
        // check on the hidden list below relies on this total.
        const QStringList all = Items(page.get(), Page::kShownList) + Items(page.get(), Page::kHiddenList);
        Click(page.get(), Page::kReset);
        QStringList expected;
        if (c.defaults.isEmpty()) {
            std::vector<std::u16string> symbols;
            for (const QString& s : all) symbols.push_back(s.toStdU16String());
            for (const auto& s : CCustomDisplayDlg::SortedByAtomicNumber(symbols)) expected << QString::fromStdU16String(s);
        } else {
            // Keeps the order of the defaults while dropping those the page does not list, so a
            // mode need not know all of them.
            for (const QString& s : c.defaults)
                if (all.contains(s)) expected << s;
        }
        EXPECT_EQ(Items(page.get(), Page::kShownList), expected) << c.mode;
        EXPECT_EQ(Items(page.get(), Page::kHiddenList).size(), all.size() - expected.size()) << c.mode;
        // The RoHS modes know all six, as their results report them, and nothing moves besides them.
        if (c.mode == 22 || c.mode == 24) {
            // Without this the filter above could shorten the expectation unnoticed. The text of
            // mode 24 names only Pb, Cd and Sn, so the rest of the six must come from another
            // source.
            EXPECT_EQ(expected, sixElements);
        }
        Mode(c.mode)->SetHiddenElements(u"");
    }
}

// H, Al and Fe come out as 1, 13 and 26, the second Fe is dropped, and so is Xx, which is no
// element. LE goes before Cl+Br whatever their order in the input.
TEST(ElementOrderSort, AtomicNumbersWithTheTwoGroupsLastAndEachOnce) {
    const std::vector<std::u16string> symbols{u"Cl+Br", u"Fe", u"LE", u"Al", u"Fe", u"H", u"Xx"};
    EXPECT_EQ(CCustomDisplayDlg::SortedByAtomicNumber(symbols),
              (std::vector<std::u16string>{u"H", u"Al", u"Fe", u"LE", u"Cl+Br"}));
}

TEST_F(CustomDisplayTest, SaveStoresTheOrderTheHiddenElementsAndTheFlags) {
    auto page = Enter(5);
    // The text "Fe;Ni" of this mode yields only Fe, so Ni has to come from the engine's list.
    ASSERT_TRUE(Items(page.get(), Page::kShownList).contains(QStringLiteral("Ni")));
    // Up and down are there for the custom order only, at once.
    EXPECT_FALSE(Control(page.get(), Page::kUp)->isVisible());
    Control<QRadioButton>(page.get(), Page::kCustomOrder)->setChecked(true);
    EXPECT_TRUE(Control(page.get(), Page::kUp)->isVisible() && Control(page.get(), Page::kDown)->isVisible());
    // The move buttons follow the selections.
    Select(page.get(), Page::kShownList, {});
    EXPECT_FALSE(Control(page.get(), Page::kToHidden)->isEnabled());
    EXPECT_FALSE(Control(page.get(), Page::kToShown)->isEnabled());
    Select(page.get(), Page::kShownList, {QStringLiteral("Ni")});
    EXPECT_TRUE(Control(page.get(), Page::kToHidden)->isEnabled() && Control(page.get(), Page::kUp)->isEnabled());
    Click(page.get(), Page::kToHidden);
    EXPECT_TRUE(Control(page.get(), Page::kToShown)->isEnabled()) << "Ni stays selected in the hidden list";
    Select(page.get(), Page::kShownList, {QStringLiteral("Fe")});
    // The index of Fe is the number of steps to the top. The two extra clicks check that Up on the
    // first row changes nothing.
    const int steps = static_cast<int>(Items(page.get(), Page::kShownList).indexOf(QStringLiteral("Fe")));
    for (int i = 0; i < steps + 2; ++i) Control<QAbstractButton>(page.get(), Page::kUp)->click();
    const QStringList shown = Items(page.get(), Page::kShownList);
    ASSERT_EQ(shown.front(), QStringLiteral("Fe"));
    // Unchecked by code first so that the click ends in the checked state. A real click is needed
    // because setChecked does not emit clicked.
    Control<QAbstractButton>(page.get(), Page::kShowGradeComp)->setChecked(false);
    Control<QAbstractButton>(page.get(), Page::kShowGradeComp)->click();  // checked again, nominal enabled
    EXPECT_TRUE(Control(page.get(), Page::kShowNominal)->isEnabled());
    Save(*page);

    // 2 is the value stored for the custom order.
    EXPECT_EQ(system_->GetElementOrder(), 2);
    std::map<int, std::u16string> order;
    system_->GetCustomElementOrder(order);
    QStringList stored;
    // The map runs through its positions in ascending order, so the symbols come out as they were
    // arranged.
    for (const auto& [position, symbol] : order) stored << QString::fromStdU16String(symbol);
    EXPECT_EQ(stored, shown);
    auto mode = Mode(5);
    EXPECT_TRUE(mode->IsElementHidden(u"Ni"));
    EXPECT_FALSE(mode->IsElementHidden(u"Fe"));
    bool grade = false;
    ASSERT_TRUE(SUCCEEDED(GetBoolProperty(mode.Get(), u"ShowGradeComp", grade)));
    EXPECT_TRUE(grade);
    // On re-entry the stored order decides.
    auto again = Enter(5);
    EXPECT_TRUE(Checked(again.get(), Page::kCustomOrder));
    EXPECT_EQ(Items(again.get(), Page::kShownList), shown);
    // The stored order holds only the shown elements. Ni is still listed because it comes from the
    // other sources, and is placed here by the mode's hidden elements.
    EXPECT_EQ(Items(again.get(), Page::kHiddenList), QStringList{QStringLiteral("Ni")});
}

TEST_F(CustomDisplayTest, AModeWithoutGradeComparisonKeepsItsOwnGradeFlags) {
    auto soil = Mode(7);
    // False here and true in the alloy mode, so a save that wrote the leftover states of the boxes
    // would be noticed.
    soil->SetValue(u"ShowGradeComp", plat::Variant::FromBool(false));
    soil->Save();
    SetBoolProperty(Mode(5).Get(), u"ShowGradeComp", true);
    SetBoolProperty(Mode(5).Get(), u"ShowNominalChemistry", true);
    SelectMode(5);
    // One page is entered twice here, unlike with Enter, because the point is what its controls
    // carry over from one mode to the next.
    auto page = MakePage<Page>();
    page->EnterPage();
    EXPECT_TRUE(Checked(page.get(), Page::kShowGradeComp));
    SelectMode(7);
    page->EnterPage();
    // Not reloaded: the boxes still hold the alloy mode's states, and are disabled.
    EXPECT_TRUE(Checked(page.get(), Page::kShowGradeComp));
    EXPECT_FALSE(Control(page.get(), Page::kShowGradeComp)->isEnabled());
    EXPECT_FALSE(Control(page.get(), Page::kShowNominal)->isEnabled());
    Save(*page);
    EXPECT_EQ(NamedText(Mode(7).Get(), u"ShowGradeComp"), NamedText(soil.Get(), u"ShowGradeComp"));
    bool grade = true;
    GetBoolProperty(Mode(7).Get(), u"ShowGradeComp", grade);
    EXPECT_FALSE(grade);
    // Never set for this mode, so the save must not even add it with a false value.
    EXPECT_EQ(NamedText(Mode(7).Get(), u"ShowNominalChemistry"), u"(none)");
}

TEST_F(CustomDisplayTest, TheCompoundButtonIsForModesWithCompoundsAndOpensItsPage) {
    auto alloy = Enter(5);
    EXPECT_FALSE(Control(alloy.get(), Page::kCompound)->isVisible());
    auto soil = Enter(7);
    Click(soil.get(), Page::kCompound);
    Click(soil.get(), Page::kTrendSetup);
    // The container only records the requests, so this checks both targets and their order without
    // opening either page.
    EXPECT_EQ(container_.shown, (std::vector<int>{Page::kCompoundSetupPage, Page::kTrendingSetupPage}));
}

// Runs in the real main dialog, where the menu entry, the page index and the registered page
// creator have to agree. The other tests of this page use a recording container.
TEST_F(CustomDisplayTest, TheSettingsMenuOpensThePageAndItFitsBothWindowSizes) {
    SelectMode(7);
    Dialog().ShowPage(CMainDlg::kSettingsPage);
    QListWidget* menu = Settings()->MenuList();
    // Found by its exact text, and only one entry may carry it, or the test could launch another
    // page.
    const auto entries = menu->findItems(QString::fromStdU16String(S(436)), Qt::MatchExactly);
    ASSERT_EQ(entries.size(), 1);
    menu->setCurrentItem(entries.front());
    Settings()->LaunchSelectedMenuItem(true);
    QCoreApplication::processEvents();
    // The cast gives null when no page, or one of another type, sits at this index.
    auto* page = dynamic_cast<Page*>(Settings()->Page(Page::kPageIndex));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(Control(page, Page::kCompound)->isVisible());
    // The custom order is switched on for each layout, since only then are the Up and Down buttons
    // visible and part of what must fit.
    ExpectFitsInSettings<Page>(QStringLiteral("display-settings-page"), [](Page& shown) {
        Control<QRadioButton>(&shown, Page::kCustomOrder)->setChecked(true);
    });
}

} // namespace
} // namespace options

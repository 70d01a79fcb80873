// What the display settings and compound display pages rely on in the stand-in: the configured
// element order written whole or not at all, the engine's element lists, a mode's hidden elements
// leaving its result rows, and the compound registry and templates kept in the settings database.
#include "CompoundDisplayObject.h"
#include "CompoundTemplateObject.h"
#include "TestContext.h"
#include "common/Elements.h"
#include "interfaces/QelCompoundDisplay.h"
#include <algorithm>

// Exercises the display side of the services: settings go in through the system, mode, engine and
// compound display objects and are read back, often after Reopen, to tell stored state from state
// held only in memory. Objects are fetched again once the services have been reopened. The helpers
// turn lookups by mode, template name or identifier into plain strings, with an empty one for a
// failed lookup. Refused input is checked twice in several tests: by the returned code, and by the
// stored data staying as it was.
class DisplayStandInTest : public ServicesTest {
protected:
    QelPtr<QelMode> Mode(int modeId) {
        QelPtr<QelMode> mode;
        Get<QelModeManager>(kQelModeManagerId)->GetModeEx(mode.Out(), modeId, -1);
        return mode;
    }
    QelPtr<QelSystem> System() { return Get<QelSystem>(kQelSystemId); }
    QelPtr<QelCompoundDisplay> Display(int modeId) {
        QelPtr<QelCompoundDisplay> display;
        EXPECT_EQ(plat::S_OK, Mode(modeId)->GetCompoundDisplay(display.Out()));
        return display;
    }
    // A failed lookup yields an empty list, which the comparisons with the two default templates
    // would catch.
    static std::vector<std::u16string> Names(QelCompoundDisplay* display) {
        QelPtr<QelCompoundTemplateNames> names;
        std::vector<std::u16string> out;
        if (plat::Succeeded(display->GetTemplateNames(names.Out()))) names->GetNames(out);
        return out;
    }
    static std::u16string IdOf(QelCompoundDisplay* display, const char16_t* name) {
        QelPtr<QelCompoundTemplateNames> names;
        plat::Variant id;
        std::u16string text;
        if (plat::Succeeded(display->GetTemplateNames(names.Out())) && plat::Succeeded(names->GetTemplateId(name, &id)))
            id.ToString(text);
        return text;
    }
    // Opens the template by its identifier, not by its display name. An element without a formula
    // gives an empty text, and the check for element 20 below relies on that.
    static std::u16string Compound(QelCompoundDisplay* display, const std::u16string& id, int element) {
        QelPtr<QelCompoundTemplate> compounds;
        plat::Variant formula;
        std::u16string text;
        if (plat::Succeeded(display->OpenTemplate(id.c_str(), compounds.Out())) &&
            plat::Succeeded(compounds->GetElementCompound(element, &formula)))
            formula.ToString(text);
        return text;
    }
};

TEST_F(DisplayStandInTest, TheCustomOrderIsWrittenWholeAtTheCommitOnly) {
    auto system = System();
    std::map<int, std::u16string> order;
    ASSERT_EQ(plat::S_OK, system->SetElementOrder(2));
    EXPECT_EQ(2, system->GetElementOrder());
    ASSERT_EQ(plat::S_OK, system->SetElementOrder(7));
    EXPECT_EQ(0, system->GetElementOrder()) << "an unknown order is by atomic number";

    EXPECT_EQ(plat::E_UNEXPECTED, system->AddCustomElementOrderItem(u"Fe", 0)) << "no Begin";
    ASSERT_EQ(plat::S_OK, system->BeginCustomElementOrder());
    EXPECT_EQ(plat::S_OK, system->AddCustomElementOrderItem(u"Ni", 1));
    // Added out of turn and in lower case. The index passed in starts at 0 and the stored order at
    // 1, so fe at 0 becomes entry 1 as Fe, Ni at 1 becomes entry 2, and Cl+Br at 2 becomes entry 3
    // as one item.
    EXPECT_EQ(plat::S_OK, system->AddCustomElementOrderItem(u"fe", 0));
    EXPECT_EQ(plat::S_OK, system->AddCustomElementOrderItem(u"Cl+Br", 2));
    // An unknown symbol, an empty text and items holding a list separator are refused one by one.
    // The pending order survives them, as the commit below still stores three entries.
    for (const char16_t* bad : {u"Xx", u"Fe;Ni", u"", u"Fe,Cr"})
        EXPECT_EQ(plat::E_INVALIDARG, system->AddCustomElementOrderItem(bad, 3)) << plat::ToUtf8(bad);
    EXPECT_EQ(plat::S_FALSE, system->GetCustomElementOrder(order)) << "nothing stored before the commit";
    ASSERT_EQ(plat::S_OK, system->CommitCustomElementOrder());
    ASSERT_EQ(plat::S_OK, system->GetCustomElementOrder(order));
    EXPECT_EQ(order, (std::map<int, std::u16string>{{1, u"Fe"}, {2, u"Ni"}, {3, u"Cl+Br"}}));

    // A new order that is begun and never committed leaves the stored one.
    ASSERT_EQ(plat::S_OK, system->BeginCustomElementOrder());
    ASSERT_EQ(plat::S_OK, system->AddCustomElementOrderItem(u"Cr", 0));
    // The restart drops the order that was begun, so the three committed entries are still there
    // and a commit without a new Begin is out of sequence.
    Reopen();
    ASSERT_EQ(plat::S_OK, System()->GetCustomElementOrder(order));
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(plat::E_UNEXPECTED, System()->CommitCustomElementOrder());
}

TEST_F(DisplayStandInTest, TheEngineListsEveryElementItReportsAndTheLightElementGroup) {
    ASSERT_EQ(plat::S_OK, Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(kModeAlloy, -1));
    auto engine = Get<QelEngine>(kQelEngineId);
    auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule());
    std::set<std::string> names;
    calc->GetUniqueElementRegionFromAllBeam(names);
    // Starts with an entry so that appending would show: 42 left in front of the lower numbers
    // breaks the sorted check.
    std::vector<int> elements{42};
    ASSERT_EQ(plat::S_OK, engine->GetElementList(0, elements));
    EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end()));
    EXPECT_EQ(std::adjacent_find(elements.begin(), elements.end()), elements.end()) << "each element once";
    // Captures the vector by reference, so each call looks at the list fetched last, including
    // those read after the mode is switched below.
    const auto listed = [&elements](int z) { return std::find(elements.begin(), elements.end(), z) != elements.end(); };
    // Checked in one direction only: each element of the region tables must be listed, but the
    // list may hold more, as the next loop requires.
    for (const std::string& name : names) EXPECT_TRUE(listed(ElementNumberFromSymbol(plat::FromUtf8(name), true, false))) << name;
    // What a measurement reports beyond the region tables: sodium, the light elements the alloy
    // method measures below its filter's edge, gold.
    for (int z : {11, 12, 13, 14, 79}) EXPECT_TRUE(listed(z)) << z;

    // The shipped alloy method measures the light elements itself: no group.
    ASSERT_EQ(plat::S_OK, engine->GetElementList(1, elements));
    EXPECT_TRUE(elements.empty());
    // With this switched off, list 1 holds the single entry 99 and magnesium, element 12, drops
    // out of list 0. The two lists therefore change together.
    calc->SetAlMode(false);
    ASSERT_EQ(plat::S_OK, engine->GetElementList(1, elements));
    EXPECT_EQ(elements, std::vector<int>{99});
    // Without them the results leave Mg out, and so does the list; sodium stays.
    ASSERT_EQ(plat::S_OK, engine->GetElementList(0, elements));
    EXPECT_FALSE(listed(12));
    EXPECT_TRUE(listed(11));
    // An unknown list kind fails and also empties the caller's vector, so elements from the
    // previous call are not mistaken for an answer.
    EXPECT_EQ(plat::E_INVALIDARG, engine->GetElementList(2, elements));
    EXPECT_TRUE(elements.empty());
}

TEST_F(DisplayStandInTest, HiddenElementsAreWholeSymbolsAndLeaveTheirRows) {
    auto mode = Mode(kModeAlloy);
    ASSERT_EQ(plat::S_OK, mode->SetHiddenElements(u"Fe;Ni;"));
    // N and i are parts of Ni and must not match. Nor may the empty symbol, although the stored
    // text ends with a separator that leaves an empty piece behind it.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"Fe", true}, {u"Ni", true}, {u"N", false}, {u"i", false}, {u"Cr", false}, {u"", false}};
    for (const auto& [symbol, hidden] : cases) EXPECT_EQ(hidden, mode->IsElementHidden(symbol)) << plat::ToUtf8(symbol);

    ResultRowRecord ni;
    ni.name = u"Ni";
    // The row arrives by name only; PrepareRow looks the name up in the mode's hidden list and
    // sets both flags, which are opposites in these two rows.
    EXPECT_EQ(plat::S_OK, mode->PrepareRow(plat::S_OK, &ni));
    EXPECT_TRUE(ni.hidden);
    EXPECT_FALSE(ni.visible);
    ResultRowRecord cr;
    cr.name = u"Cr";
    mode->PrepareRow(plat::S_OK, &cr);
    EXPECT_TRUE(cr.visible && !cr.hidden);

    // Saved with the mode, per mode.
    ASSERT_EQ(plat::S_OK, mode->Save());
    Reopen();
    EXPECT_TRUE(Mode(kModeAlloy)->IsElementHidden(u"Ni"));
    EXPECT_FALSE(Mode(kModeSoil)->IsElementHidden(u"Ni"));
}

TEST_F(DisplayStandInTest, TheShippedModesCarryTheDisplayValues) {
    struct Case {
        int mode, grades, compounds, nsigma, lod;
        const char16_t* elementsStart;
    };
    const Case cases[] = {
        {kModeAlloy, 1, 0, 3, 2, u"Ti;V;Cr;"},   {kModeSoil, 0, 1, 3, 2, u"K;Ca;"},
        {kModeMining, 0, 1, 3, 2, u"Mg;Al;Si;"}, {kModeRohs, 0, 0, 3, 2, u"Cl;Cr;Br;Cd;Hg;Pb;"},
        {kModeLeadPaint, 0, 0, 3, 0, u"Pb;"},
    };
    for (const Case& c : cases) {
        auto mode = Mode(c.mode);
        EXPECT_EQ(c.grades, mode->GetModeValue(21)) << c.mode;
        EXPECT_EQ(c.compounds, mode->GetModeValue(33)) << c.mode;
        EXPECT_EQ(c.nsigma, mode->GetModeValue(36)) << c.mode;
        EXPECT_EQ(c.lod, mode->GetModeValue(38)) << c.mode;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the text begins with the expected elements.
        EXPECT_EQ(0u, mode->GetModeText(12).rfind(c.elementsStart, 0)) << c.mode;
    }
}

TEST_F(DisplayStandInTest, TheRegistryKeepsFormulasByLetterCaseWithTheirFactors) {
    auto system = System();
    // The stale entry shows that the map is cleared even when the element has no compounds.
    std::map<std::u16string, double> compounds{{u"stale", 1}};
    ASSERT_EQ(plat::S_OK, system->GetElementCompounds(26, compounds));
    EXPECT_TRUE(compounds.empty());
    // Letter case decides the element: CoO reads as Co and O, COO as C, O and O. The lookups below
    // find the first under 27 and the second under 6.
    for (const char16_t* formula : {u"Fe2O3", u"FeOFe2O3", u"CoO", u"COO"}) EXPECT_EQ(plat::S_OK, system->AddCompound(formula));
    // These are an empty text, one that opens with a bracket, an unknown symbol, a count of zero
    // and a formula followed by SQL. The count of two under iron below shows that neither Fe0 nor
    // the SQL text was registered.
    for (const char16_t* bad : {u"", u"(OH)2", u"Xx2", u"Fe0", u"Fe2O3'; DROP TABLE Compounds; --"})
        EXPECT_EQ(plat::E_INVALIDARG, system->AddCompound(bad));
    ASSERT_EQ(plat::S_OK, system->GetElementCompounds(26, compounds));
    ASSERT_EQ(compounds.size(), 2u);
    // The factor is the mass of the whole compound over the mass of the element in it: 159.6882 /
    // 111.69 is about 1.42974.
    EXPECT_NEAR(compounds[u"Fe2O3"], (2 * 55.845 + 3 * 15.9994) / (2 * 55.845), 1e-9);
    // Repeated symbols are added up: FeO and Fe2O3 together hold 3 Fe and 4 O, so 231.5326 /
    // 167.535 is about 1.3820.
    EXPECT_NEAR(compounds[u"FeOFe2O3"], 1.3820, 1e-4);
    ASSERT_EQ(plat::S_OK, system->GetElementCompounds(27, compounds));
    EXPECT_EQ(compounds.size(), 1u) << "CoO is cobalt's";
    ASSERT_EQ(plat::S_OK, system->GetElementCompounds(6, compounds));
    EXPECT_EQ(compounds.count(u"COO"), 1u) << "COO is carbon's";

    double factor = 0;
    EXPECT_EQ(plat::S_OK, system->GetCompoundFactor(u"Fe2O3", &factor, 0));
    EXPECT_NEAR(factor, 1.4297448, 5e-7);
    EXPECT_EQ(plat::S_FALSE, system->GetCompoundFactor(u"SiO2", &factor, 0)) << "not registered, still computed";
    EXPECT_NEAR(factor, 2.1393352, 5e-7);
    EXPECT_EQ(plat::E_INVALIDARG, system->GetCompoundFactor(u"Q2", &factor, 0));
    Reopen();
    ASSERT_EQ(plat::S_OK, System()->GetElementCompounds(26, compounds));
    EXPECT_EQ(compounds.size(), 2u);
}

TEST_F(DisplayStandInTest, TemplatesStartWithTheDefaultsAndKeepEveryNameAsGiven) {
    auto display = Display(kModeSoil);
    EXPECT_EQ(Names(display.Get()), (std::vector<std::u16string>{u"Элементы", u"Оксиды"}));
    std::u16string active;
    ASSERT_EQ(plat::S_OK, display->GetActiveTemplateName(active));
    EXPECT_EQ(active, u"Элементы");
    EXPECT_EQ(Compound(display.Get(), u"CDT2", 26), u"Fe2O3");

    // A name with quotes, separators and SQL reaches the database as a value.
    const std::u16string name = u"O'Brien; DROP TABLE Settings; --=\"x\"";
    std::u16string id;
    ASSERT_EQ(plat::S_OK, display->CreateTemplate(name.c_str(), id));
    EXPECT_EQ(id, u"CDT100");
    // The two refused creations use up no number, as the next template that succeeds gets CDT101,
    // straight after CDT100.
    EXPECT_EQ(plat::E_INVALIDARG, display->CreateTemplate(name.c_str(), id)) << "a name in use";
    EXPECT_EQ(plat::E_INVALIDARG, display->CreateTemplate(u"", id));
    ASSERT_EQ(plat::S_OK, display->CreateTemplate(u"Второй", id));
    EXPECT_EQ(id, u"CDT101");

    auto compounds = QelPtr<QelCompoundTemplate>::Adopt(new CompoundTemplateObject);
    compounds->SetElementCompound(14, plat::Variant::FromString(u"SiO2"));
    compounds->SetElementCompound(26, plat::Variant::FromString(u"FeOFe2O3"));
    ASSERT_EQ(plat::S_OK, display->SaveTemplate(u"CDT100", compounds.Get()));
    // A text that is no formula never reaches the stored list.
    auto bad = QelPtr<QelCompoundTemplate>::Adopt(new CompoundTemplateObject);
    // The text begins with a valid formula but goes on like a second entry, for element 26. Saving
    // must refuse the whole template: after the restart element 20 is still empty and 26 still has
    // FeOFe2O3.
    bad->SetElementCompound(20, plat::Variant::FromString(u"CaO;26=Xx"));
    EXPECT_EQ(plat::E_INVALIDARG, display->SaveTemplate(u"CDT100", bad.Get()));
    ASSERT_EQ(plat::S_OK, display->SetActiveTemplate(u"CDT100"));
    // The refusal leaves the active template as it was; the check after the restart still finds
    // the one set just above.
    EXPECT_EQ(plat::E_INVALIDARG, display->SetActiveTemplate(u"CDT7"));

    Reopen();
    // The display is fetched anew after the restart, so names, active template and formulas are
    // read back from what was stored.
    display = Display(kModeSoil);
    EXPECT_EQ(Names(display.Get()), (std::vector<std::u16string>{u"Элементы", u"Оксиды", name, u"Второй"}));
    EXPECT_EQ(IdOf(display.Get(), name.c_str()), u"CDT100");
    ASSERT_EQ(plat::S_OK, display->GetActiveTemplateName(active));
    EXPECT_EQ(active, name);
    EXPECT_EQ(Compound(display.Get(), u"CDT100", 14), u"SiO2");
    EXPECT_EQ(Compound(display.Get(), u"CDT100", 26), u"FeOFe2O3");
    EXPECT_EQ(Compound(display.Get(), u"CDT100", 20), u"");
    // Another mode has its own templates.
    EXPECT_EQ(Names(Display(kModeMining).Get()).size(), 2u);
}

TEST_F(DisplayStandInTest, DefaultTemplatesStayAndDeletingTheActiveOneFallsBackToTheFirst) {
    auto display = Display(kModeSoil);
    std::u16string id;
    ASSERT_EQ(plat::S_OK, display->CreateTemplate(u"Мой", id));
    ASSERT_EQ(plat::S_OK, display->SetActiveTemplate(id.c_str()));
    // CDT1 and CDT2 are the defaults. No template was created as CDT99 or CDT555, and XYZ100 has a
    // usable number behind the wrong prefix. All get the same answer, and the name list below
    // shows that nothing else was removed.
    for (const char16_t* kept : {u"CDT1", u"CDT2", u"CDT99", u"CDT555", u"XYZ100"})
        EXPECT_EQ(plat::E_INVALIDARG, display->DeleteTemplate(kept)) << plat::ToUtf8(kept);
    // The template deleted here is the active one, so the active name has to move to one that
    // still exists.
    ASSERT_EQ(plat::S_OK, display->DeleteTemplate(id.c_str()));
    EXPECT_EQ(Names(display.Get()), (std::vector<std::u16string>{u"Элементы", u"Оксиды"}));
    std::u16string active;
    ASSERT_EQ(plat::S_OK, display->GetActiveTemplateName(active));
    EXPECT_EQ(active, u"Элементы");
}

TEST_F(DisplayStandInTest, TheSumPromptFlagLivesUntilTheSystemRestarts) {
    auto display = Display(kModeSoil);
    EXPECT_FALSE(display->GetSuppressSumPrompt());
    ASSERT_EQ(plat::S_OK, display->SetSuppressSumPrompt(true));
    // Read through a new Display call rather than the variable that set it, so the flag must be
    // visible to later callers for the same mode.
    EXPECT_TRUE(Display(kModeSoil)->GetSuppressSumPrompt()) << "kept while the system runs";
    EXPECT_FALSE(Display(kModeMining)->GetSuppressSumPrompt()) << "per mode";
    // Unlike the templates and the hidden elements, this flag is not kept: after the restart it is
    // false again.
    Reopen();
    EXPECT_FALSE(Display(kModeSoil)->GetSuppressSumPrompt());
}

TEST(CompoundTemplateNumber, ReadsTheNumberOfACdtIdentifier) {
    // Only capital CDT followed by digits to the end gives a number. A missing number, lower case,
    // a trailing letter or another prefix gives -1, which no real identifier can produce.
    const std::pair<const char16_t*, int> cases[] = {
        {u"CDT1", 1}, {u"CDT99", 99}, {u"CDT100", 100}, {u"CDT", -1}, {u"cdt5", -1}, {u"CDT1x", -1}, {u"X1", -1}};
    for (const auto& [id, number] : cases) EXPECT_EQ(number, CompoundDisplayObject::TemplateNumber(id)) << plat::ToUtf8(id);
}

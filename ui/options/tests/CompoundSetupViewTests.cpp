// The compound display setup over the stand-in: rows from the calculation module's elements and
// the active template, the add-compound rules as a table with hand-checked factors, the save
// question of a template switch (Cancel keeps the edited template's name in the combo), default
// and user templates, Save and Back, and the layout at both window sizes.
#include "DisplayPagesFixture.h"
#include "pages/SettingWrappers.h"
#include <QComboBox>
#include <QTreeWidget>

namespace options {
namespace {

using Page = CCompoundSetupView;
// Drives the compound display setup of the soil mode, where a template assigns each element the
// formula and factor it is shown with. Enter opens a new page on the stored templates; tests edit
// the iron row, switch templates, save or leave. A second Enter, or the display object of the
// mode, then shows what was really stored rather than what the first page still holds. Prompt
// answers and typed texts must be queued before the click that raises the prompt.
constexpr int kFe = 26;

class CompoundSetupTest : public DisplayPageTest {
protected:
    std::unique_ptr<Page> Enter() {
        SelectMode(kModeSoil);
        auto page = MakePage<Page>();
        EXPECT_TRUE(page->EnterPage());
        return page;
    }
    static QTreeWidget* Rows(Page& page) { return Control<QTreeWidget>(&page, Page::kRows); }
    static QComboBox* Templates(Page& page) { return Control<QComboBox>(&page, Page::kTemplates); }
    // Rows are found by the atomic number in their user data, because the text of the iron row
    // changes from Fe to Fe2O3 and the like. The result is null when the element has no row.
    static QTreeWidgetItem* RowOf(Page& page, int z) {
        for (int i = 0; i < Rows(page)->topLevelItemCount(); ++i)
            if (Rows(page)->topLevelItem(i)->data(0, Qt::UserRole).toInt() == z) return Rows(page)->topLevelItem(i);
        return nullptr;
    }
    // A missing row gives an empty list, so a comparison fails with a message instead of reading
    // through a null pointer.
    static QStringList Row(Page& page, int z) {
        QTreeWidgetItem* row = RowOf(page, z);
        return row ? QStringList{row->text(0), row->text(1)} : QStringList{};
    }
    static void SelectRow(Page& page, int z) {
        // The old selection goes first, so that exactly this one row is selected; options and new
        // compounds depend on the selected elements.
        Rows(page)->clearSelection();
        QTreeWidgetItem* row = RowOf(page, z);
        ASSERT_NE(row, nullptr) << z;
        row->setSelected(true);
        QCoreApplication::processEvents();
    }
    static void ChooseTemplate(Page& page, const QString& name) {
        // An unknown name gives index -1, which clears the combo, so a misspelt template shows up
        // in the checks after the call. Choosing the name already shown is no change and raises no
        // index signal.
        Templates(page)->setCurrentIndex(Templates(page)->findText(name));
        QCoreApplication::processEvents();
    }
    // Adds a compound for Fe through the "+" prompt: the boxes it raised.
    std::vector<std::u16string> AddCompound(Page& page, const std::u16string& formula) {
        const std::size_t before = prompter_->Boxes().size();
        // The formula waits in this queue for the prompt that the click opens. With nothing queued
        // the prompt counts as cancelled.
        texts_.push_back(formula);
        Click(&page, Page::kAddCompound);
        std::vector<std::u16string> boxes = BoxTexts();
        // The prompter keeps the boxes of the whole test; only those raised since the count above
        // are returned.
        return {boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end()};
    }
    // Reads the stored display settings from the mode itself, past any page.
    QelPtr<QelCompoundDisplay> Display() {
        QelPtr<QelCompoundDisplay> display;
        Mode(kModeSoil)->GetCompoundDisplay(display.Out());
        return display;
    }
};

TEST(CompoundRowText, OneOrTwoLettersNamingAnElementAreTheElement) {
    // Upper and lower case count: "Fe" names an element, "FE" and "fe" do not. "Xx" and "Q" have
    // the right form but are no elements.
    const std::pair<const char16_t*, bool> cases[] = {{u"Fe", true}, {u"F", true},   {u"Fe2O3", false}, {u"FE", false},
                                                      {u"fe", false}, {u"Xx", false}, {u"Q", false},     {u"", false}};
    for (const auto& [text, element] : cases) EXPECT_EQ(CCompoundSetupView::IsElementText(text), element) << plat::ToUtf8(text);
}

TEST_F(CompoundSetupTest, RowsShowTheActiveTemplateAndOptionsTheSelectedElements) {
    auto page = Enter();
    EXPECT_EQ(Templates(*page)->currentText(), QStringLiteral("Элементы"));
    ASSERT_GT(Rows(*page)->topLevelItemCount(), 0);
    ASSERT_NE(RowOf(*page, kFe), nullptr) << "the soil method measures iron";
    for (int i = 0; i < Rows(*page)->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = Rows(*page)->topLevelItem(i);
        EXPECT_EQ(row->text(0).toStdU16String(), ElementSymbol(row->data(0, Qt::UserRole).toInt(), true));
        EXPECT_EQ(row->text(1), QStringLiteral("1.0000"));
    }
    // The first row is selected and its options are its own symbol only (no compounds yet).
    EXPECT_TRUE(Rows(*page)->topLevelItem(0)->isSelected());
    EXPECT_EQ(Items(page.get(), Page::kOptions), QStringList{Rows(*page)->topLevelItem(0)->text(0)});
    // The shipped oxides template, Fe2O3 with 2 × 55.845 + 3 × 15.9994 over 2 × 55.845.
    ChooseTemplate(*page, QStringLiteral("Оксиды"));
    // In numbers: 111.69 of iron and 47.9982 of oxygen make 159.6882, and divided by 111.69 that
    // is 1.4297.
    EXPECT_EQ(Row(*page, kFe), (QStringList{QStringLiteral("Fe2O3"), QStringLiteral("1.4297")}));
    // Looking at another template is not an edit, so the switch raises no save question either.
    EXPECT_FALSE(page->IsModified());
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(CompoundSetupTest, AddingACompoundChecksTheFormulaAgainstTheSelectedElement) {
    auto page = Enter();
    SelectRow(*page, kFe);
    ASSERT_EQ(Items(page.get(), Page::kOptions), QStringList{QStringLiteral("Fe")});
    struct Case {
        const char16_t* typed;
        int message;           // 0 accepted
        const char* row;       // the Fe row after it, name and factor
        const char* factor;
    };
    // The cases run in this order on one page and build on each other: the second Fe2O3 is refused
    // as a duplicate only because the first was accepted. Text that is no valid formula gives
    // 2063, a formula without the selected element 2064, and the bare element 2066.
    const Case cases[] = {
        {u"Xx2", 2063, "Fe", "1.0000"},   {u"(OH)2", 2063, "Fe", "1.0000"}, {u"Fe0", 2063, "Fe", "1.0000"},
        {u"SiO2", 2064, "Fe", "1.0000"},  {u"Fe", 2066, "Fe", "1.0000"},
        // 2 × 55.845 + 3 × 15.9994 over 2 × 55.845
        {u"Fe2O3", 0, "Fe2O3", "1.4297"}, {u"Fe2O3", 2065, "Fe2O3", "1.4297"},
        // Every iron counts: 3 × 55.845 + 4 × 15.9994 over 3 × 55.845
        {u"FeOFe2O3", 0, "FeOFe2O3", "1.3820"}, {u"Fe2", 0, "Fe2", "1.0000"},
    };
    for (const Case& c : cases) {
        const auto boxes = AddCompound(*page, c.typed);
        // This message has the element's symbol filled in, so it is compared as finished text and
        // not with the plain string resource.
        if (c.message == 2064) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], u"Должна содержать Fe");
        } else if (c.message) {
            EXPECT_EQ(boxes, std::vector<std::u16string>{S(c.message)}) << plat::ToUtf8(c.typed);
        } else {
            EXPECT_TRUE(boxes.empty()) << plat::ToUtf8(c.typed);
        }
        // A refused formula leaves the row as the last accepted one made it: after the duplicate
        // it still shows Fe2O3 and 1.4297.
        EXPECT_EQ(Row(*page, kFe), (QStringList{QString::fromUtf8(c.row), QString::fromUtf8(c.factor)}))
            << plat::ToUtf8(c.typed);
    }
    EXPECT_TRUE(page->IsModified());
    // The options come in sorted order, not in the order of adding: Fe2 was added last and stands
    // second.
    EXPECT_EQ(Items(page.get(), Page::kOptions),
              (QStringList{QStringLiteral("Fe"), QStringLiteral("Fe2"), QStringLiteral("Fe2O3"), QStringLiteral("FeOFe2O3")}));
    std::map<std::u16string, double> registry;
    system_->GetElementCompounds(kFe, registry);
    // Three compounds were accepted; the plain element is offered as an option but is not in the
    // registry.
    EXPECT_EQ(registry.size(), 3u);
    // A prompt left with Cancel changes nothing.
    Click(page.get(), Page::kAddCompound);
    EXPECT_EQ(Row(*page, kFe), (QStringList{QStringLiteral("Fe2"), QStringLiteral("1.0000")}));
}

TEST_F(CompoundSetupTest, ASwitchAsksToSaveAndCancelKeepsTheEditedTemplatesName) {
    struct Case {
        int answer;
        const char* combo;       // after the switch
        const char* feRow;       // the Fe row after it
        bool savedInElements;    // the first template kept the edit
    };
    const Case cases[] = {
        {plat::gui::IDCANCEL, "Элементы", "FeOFe2O3", false},
        {plat::gui::IDYES, "Оксиды", "Fe2O3", true},
        {plat::gui::IDNO, "Оксиды", "Fe2O3", false},
    };
    // The compound is registered with the system beforehand, so each round can pick it from the
    // options without going through the prompt.
    system_->AddCompound(u"FeOFe2O3");
    for (const Case& c : cases) {
        auto page = Enter();
        SelectRow(*page, kFe);
        Select(page.get(), Page::kOptions, {QStringLiteral("FeOFe2O3")});
        ASSERT_TRUE(page->IsModified());
        prompter_->Answer(c.answer);
        const std::size_t before = prompter_->Boxes().size();
        ChooseTemplate(*page, QStringLiteral("Оксиды"));
        ASSERT_EQ(prompter_->Boxes().size(), before + 1);
        EXPECT_EQ(prompter_->Boxes().back().text, S(2054));
        EXPECT_EQ(Templates(*page)->currentText(), QString::fromUtf8(c.combo)) << c.answer;
        EXPECT_EQ(Row(*page, kFe).value(0), QString::fromUtf8(c.feRow)) << c.answer;
        // Only Cancel leaves the edit pending; Yes has stored it and No has dropped it.
        EXPECT_EQ(page->IsModified(), c.answer == plat::gui::IDCANCEL);
        // The edit survives a Cancel: the next Save stores it under the template it was made in.
        if (c.answer == plat::gui::IDCANCEL) Click(page.get(), Page::kSave);
        // A new page reads the stored templates, so what it shows for the first template is what
        // was kept. After No that is not FeOFe2O3; after Yes, or after Cancel followed by Save, it
        // is.
        auto again = Enter();
        ChooseTemplate(*again, QStringLiteral("Элементы"));
        const bool kept = Row(*again, kFe).value(0) == QStringLiteral("FeOFe2O3");
        EXPECT_EQ(kept, c.savedInElements || c.answer == plat::gui::IDCANCEL) << c.answer;
        // Back to a plain template for the next case.
        auto display = Display();
        QelObject* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(QelCreateObjectClient(kQelCompoundTemplateClassId, &object)));
        auto empty = QelPtr<QelCompoundTemplate>::Adopt(static_cast<QelCompoundTemplate*>(object));
        // Overwriting the first template with an empty one removes the edit of this round.
        // Otherwise the No case would find FeOFe2O3 left by the rounds before it. The template is
        // also made active again, since the next Enter starts from the active one.
        display->SaveTemplate(u"CDT1", empty.Get());
        display->SetActiveTemplate(u"CDT1");
    }
}

TEST_F(CompoundSetupTest, DefaultTemplatesCannotBeDeletedAndUserTemplatesCan) {
    // This has to come first: the settings below extend the template list that entering the page
    // writes.
    auto first = Enter();  // the mode's defaults are written
    system_->SetSetting(u"CompoundDisplay", u"Mode7", u"Name.CDT99", u"Девяносто девять", false);
    // The page reads the list when it is entered, so the added entry appears only in the second
    // page.
    system_->SetSetting(u"CompoundDisplay", u"Mode7", u"Templates", u"CDT1;CDT2;CDT99;", true);
    auto page = Enter();
    // The same name is queued twice: the first click creates the template, the second is refused
    // because the name is taken.
    texts_ = {u"Мой", u"Мой"};
    Click(page.get(), Page::kAddTemplate);
    ASSERT_GE(Templates(*page)->findText(QStringLiteral("Мой")), 0);
    Click(page.get(), Page::kAddTemplate);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{S(2057)}) << "a name in use";

    ChooseTemplate(*page, QStringLiteral("Девяносто девять"));
    ASSERT_EQ(Templates(*page)->currentText(), QStringLiteral("Девяносто девять"));
    Click(page.get(), Page::kDeleteTemplate);
    // One box came from the name in use and one from the refused deletion.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts().back(), S(2058));
    EXPECT_GE(Templates(*page)->findText(QStringLiteral("Девяносто девять")), 0);

    ChooseTemplate(*page, QStringLiteral("Мой"));
    // Deleting a user template asks first, so the same click is made twice, once with Cancel and
    // once with OK.
    prompter_->Answer(plat::gui::IDCANCEL);
    Click(page.get(), Page::kDeleteTemplate);
    EXPECT_EQ(BoxTexts().back(), S(2059));
    EXPECT_GE(Templates(*page)->findText(QStringLiteral("Мой")), 0) << "Cancel keeps it";
    prompter_->Answer(plat::gui::IDOK);
    Click(page.get(), Page::kDeleteTemplate);
    EXPECT_LT(Templates(*page)->findText(QStringLiteral("Мой")), 0);
    // With the shown template gone, the combo falls back to the first one.
    EXPECT_EQ(Templates(*page)->currentText(), QStringLiteral("Элементы"));
}

TEST_F(CompoundSetupTest, SaveStoresTheFlagsAndMakesTheEditedTemplateActive) {
    auto page = Enter();
    ChooseTemplate(*page, QStringLiteral("Оксиды"));
    SelectRow(*page, kFe);
    AddCompound(*page, u"FeOFe2O3");
    Control<QAbstractButton>(page.get(), Page::kEnable)->setChecked(true);
    Control<QAbstractButton>(page.get(), Page::kSuppressPrompt)->setChecked(true);
    Click(page.get(), Page::kSave);
    EXPECT_FALSE(page->IsModified());
    int enabled = 0;
    // The enable flag is a property of the mode, while the prompt flag and the active template
    // belong to its compound display; Save has to reach both places.
    GetIntProperty(Mode(kModeSoil).Get(), u"CompoundDisplay", enabled);
    EXPECT_EQ(enabled, 1);
    auto display = Display();
    EXPECT_TRUE(display->GetSuppressSumPrompt());
    std::u16string active;
    display->GetActiveTemplateName(active);
    EXPECT_EQ(active, u"Оксиды");
    auto again = Enter();
    EXPECT_TRUE(Checked(again.get(), Page::kEnable));
    EXPECT_TRUE(Checked(again.get(), Page::kSuppressPrompt));
    // No template is chosen on this page, so the edited formula can appear only if its template
    // was stored and made active. The factor is 231.5326 / 167.535 = 1.3820.
    EXPECT_EQ(Row(*again, kFe), (QStringList{QStringLiteral("FeOFe2O3"), QStringLiteral("1.3820")}));
}

TEST_F(CompoundSetupTest, BackLeavesForTheDataPageAfterTheSaveQuestion) {
    auto page = Enter();
    Click(page.get(), Page::kBack);
    EXPECT_EQ(main_->DataButtons(), 1) << "no changes: at once";
    EXPECT_TRUE(prompter_->Boxes().empty());
    SelectRow(*page, kFe);
    AddCompound(*page, u"Fe2O3");
    prompter_->Answer(plat::gui::IDCANCEL);
    Click(page.get(), Page::kBack);
    EXPECT_EQ(main_->DataButtons(), 1) << "Cancel stays";
    // Leaving the page asks with message 739, not with the 2054 of a template switch.
    EXPECT_EQ(BoxTexts().back(), S(739));
    prompter_->Answer(plat::gui::IDYES);
    Click(page.get(), Page::kBack);
    EXPECT_EQ(main_->DataButtons(), 2);
    auto again = Enter();
    EXPECT_EQ(Row(*again, kFe).value(0), QStringLiteral("Fe2O3")) << "Yes saved the template";
    // The start value of -1 is neither on nor off, so a property that reads 1 fails the check,
    // while one never written or holding 0 passes.
    int enabled = -1;
    EXPECT_TRUE(FAILED(GetIntProperty(Mode(kModeSoil).Get(), u"CompoundDisplay", enabled)) || enabled == 0)
        << "Back does not store the check boxes";
}

TEST_F(CompoundSetupTest, ThePageFitsBothWindowSizes) {
    SelectMode(kModeSoil);
    // The oxides template is chosen on the shown page so that the layout is checked with compound
    // formulas, which are longer than element symbols.
    ExpectFitsInSettings<Page>(QStringLiteral("compound-setup-page"), [](Page& shown) {
        Templates(shown)->setCurrentIndex(Templates(shown)->findText(QStringLiteral("Оксиды")));
    });
}

} // namespace
} // namespace options

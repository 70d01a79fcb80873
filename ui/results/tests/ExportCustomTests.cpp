// The export template editor over the measuring system's stand-in: element and field moves with
// their enabling, the separator setting, template add, delete and switch, Save into the template,
// and its layout at both sizes.
#include "PageLayout.h"
#include "SetupFakes.h"
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "pages/K73Button.h"
#include "pages/TextPrompt.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/ExportCustom.h"
#include "results/ItemHelpers.h"
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <deque>

namespace {

using plat::gui::FindControl;

// Reads the lines from top to bottom, so a comparison with the result checks the order as well as
// the content.
QStringList Lines(QListWidget* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

QelPtr<QelExportTemplateSet> TemplateSet() {
    QelPtr<QelExportTemplateSet> set;
    standin::System()->GetExportTemplateSet(set.Out());
    return set;
}

// Takes the name from the template set and not from the page's combo box, so a test that compares
// it sees which template is really current.
std::u16string CurrentName() {
    QelPtr<QelExportTemplate> t;
    TemplateSet()->GetCurrentTemplate(t.Out());
    QelPtr<QelNamedItem> named = QueryNamedItem(t.Get());
    plat::BSTR b = nullptr;
    if (named) named->GetName(&b);
    // b stays null when the template gives no name, and a string can't be built from a null
    // pointer, hence the fallback to an empty one. The copy must be made before b is freed on the
    // next line.
    std::u16string s = b ? b : u"";
    plat::SysFreeString(b);
    return s;
}

class ExportCustomTest : public ::testing::Test {
protected:
    // Runs once before the first test. The string table has to be loaded by then, because SetUp
    // hands it to the context and the tests compare message texts with its entries.
    static void SetUpTestSuite() {
        standin::Load();
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        GetModeManager(true)->SetCurrentMode(5, 0);
        // The symbols are deliberately out of order, so the first test can tell that the page
        // sorts them. The setting is made before the page is built.
        standin::System()->SetSettingWString(u"General", u"User1", u"DetectableElements", u"Zn,Fe,Cu");
        context_ = ServiceContext();
        context_.strings = &plat::gui::StringTable::Instance();
        context_.prompter = &prompter_;
        context_.mainDialog = &link_;
        // Each request for a name takes the next one from names_, and an empty queue answers with
        // no name. The function captures this fixture, so TearDown has to remove it before the
        // fixture goes away.
        SetTextPrompter([this](QWidget*, const std::u16string&, const std::u16string&) -> std::optional<std::u16string> {
            if (names_.empty()) return std::nullopt;
            std::u16string name = names_.front();
            names_.pop_front();
            return name;
        });
        page_ = std::make_unique<CExportCustom>(context_);
        page_->resize(800, 480);
        page_->show();
        page_->ShowTemplateControls();
        QCoreApplication::processEvents();
    }
    void TearDown() override { SetTextPrompter(nullptr); }
    QListWidget* List(int id) { return FindControl<QListWidget>(page_.get(), id); }
    QWidget* Control(int id) { return FindControl<QWidget>(page_.get(), id); }
    // click() does nothing on a disabled button, so the assertion keeps a test from passing over a
    // click that had no effect. A failed assertion leaves just this helper; the test itself runs
    // on.
    void Click(int id) {
        auto* button = FindControl<QAbstractButton>(page_.get(), id);
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
        QCoreApplication::processEvents();
    }
    void Choose(int comboId, int index) {
        auto* combo = FindControl<QComboBox>(page_.get(), comboId);
        combo->setCurrentIndex(index);
        // Qt emits activated for a user's pick but not for setCurrentIndex, so the signal is sent
        // by hand. It also goes out when the index was already the current one.
        emit combo->activated(index);
        QCoreApplication::processEvents();
    }

    PageContext context_;
    plat::gui::ScriptedPrompter prompter_{plat::gui::IDYES};
    RecordingSetupDialog link_;
    std::deque<std::u16string> names_;
    // Declared last and therefore destroyed first, while the prompter, the dialog link and the
    // context that it was given still exist.
    std::unique_ptr<CExportCustom> page_;
};

} // namespace

TEST_F(ExportCustomTest, ElementsMoveFromTheLastSelectedLineUpAndEnableTheirButtons) {
    QListWidget* available = List(CExportCustom::kAvailableElements);
    QListWidget* order = List(CExportCustom::kExportedElements);
    EXPECT_EQ(Lines(available), (QStringList{"Fe", "Cu", "Zn"})) << "atomic-number order";
    EXPECT_TRUE(order->count() == 0);
    EXPECT_FALSE(page_->IsModified());
    EXPECT_FALSE(Control(CExportCustom::kElementLeft)->isEnabled());
    for (int i = 0; i < 3; ++i) available->item(i)->setSelected(true);
    Click(CExportCustom::kElementLeft);
    // The selected lines are taken from the bottom up and appended: Fe, Cu, Zn arrive as Zn, Cu,
    // Fe.
    EXPECT_EQ(Lines(order), (QStringList{"Zn", "Cu", "Fe"}));
    EXPECT_TRUE(available->count() == 0);
    EXPECT_TRUE(page_->IsModified()) << "a template switch must ask before dropping the moves";

    // With three lines in the list, up needs a line above and down a line below, so row 0 can't go
    // up and row 2 can't go down. Rows 0 and 1 together can't go down either, although row 2 lies
    // below them: moving is for a single line. Right needs just some selection.
    struct Case {
        std::vector<int> selected;
        bool up, down, right;
    } cases[] = {{{}, false, false, false}, {{0}, false, true, true}, {{1}, true, true, true},
                 {{2}, true, false, true},  {{0, 1}, false, false, true}};
    for (const Case& c : cases) {
        order->clearSelection();
        for (int row : c.selected) order->item(row)->setSelected(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(Control(CExportCustom::kElementUp)->isEnabled(), c.up) << c.selected.size();
        EXPECT_EQ(Control(CExportCustom::kElementDown)->isEnabled(), c.down);
        EXPECT_EQ(Control(CExportCustom::kElementRight)->isEnabled(), c.right);
        // The two buttons that move everything depend on what the lists hold, not on the
        // selection: three lines are exported and none is left to add.
        EXPECT_TRUE(Control(CExportCustom::kElementAllRight)->isEnabled());
        EXPECT_FALSE(Control(CExportCustom::kElementAllLeft)->isEnabled());
    }
    order->clearSelection();
    // Row 2 is Fe, which changes places with Cu above it.
    order->item(2)->setSelected(true);
    Click(CExportCustom::kElementUp);
    EXPECT_EQ(Lines(order), (QStringList{"Zn", "Fe", "Cu"}));
    Click(CExportCustom::kElementAllRight);
    // Moving everything back keeps the order of the exported list; the lines don't return to
    // atomic-number order.
    EXPECT_EQ(Lines(available), (QStringList{"Zn", "Fe", "Cu"}));

    // Show more: everything from H to LE but the exported ones.
    order->addItem(QStringLiteral("Fe"));
    // Fe now stands in both lists, since the previous step returned it. The expected 98 are the
    // full 99 lines less the exported Fe, so the available list has to be built anew and not
    // merely extended.
    FindControl<QCheckBox>(page_.get(), CExportCustom::kShowMore)->click();
    EXPECT_EQ(available->count(), 98);
}

TEST_F(ExportCustomTest, SaveStoresFieldsElementsAndOptionsIntoTheTemplate) {
    QListWidget* exported = List(CExportCustom::kExportedFields);
    QListWidget* unexported = List(CExportCustom::kUnexportedFields);
    const int before = exported->count();
    // At least two fields are needed, so that one still remains to be stored after the other is
    // moved out.
    ASSERT_GT(before, 1);
    exported->item(0)->setSelected(true);
    Click(CExportCustom::kFieldRight);
    EXPECT_EQ(exported->count(), before - 1);
    // The moved field lands at the end of the other list and stays selected there.
    EXPECT_TRUE(unexported->item(unexported->count() - 1)->isSelected());
    // Row 1 of Fe, Cu, Zn is Cu, the symbol looked for in the saved template below.
    List(CExportCustom::kAvailableElements)->item(1)->setSelected(true);
    Click(CExportCustom::kElementLeft);
    FindControl<QCheckBox>(page_.get(), CExportCustom::kErrorColumn)->click();
    Choose(CExportCustom::kUnits, 2);
    Click(CExportCustom::kSave);

    QelPtr<QelExportTemplate> t;
    TemplateSet()->GetCurrentTemplate(t.Out());
    QelPtr<QelCollection> fields, elements;
    t->GetExportedFields(fields.Out());
    t->GetElementList(elements.Out());
    int n = 0;
    fields->GetCount(&n);
    EXPECT_EQ(n, before - 1);
    elements->GetCount(&n);
    ASSERT_EQ(n, 1);
    std::u16string symbol;
    GetItemCString(elements.Get(), 0, symbol);
    EXPECT_EQ(symbol, u"Cu");
    bool error = false;
    t->GetErrorColumn(&error);
    EXPECT_TRUE(error);
    // The starting values differ from the expected 2 and 1, so a getter that writes nothing fails
    // the test.
    int units = -1, mark = 0;
    t->GetUnits(&units);
    t->GetEditorMark(&mark);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(mark, 1);
    EXPECT_FALSE(page_->IsModified());
}

TEST_F(ExportCustomTest, TheSeparatorChoiceIsStoredAtOnceInTheExportersCoding) {
    QelPtr<QelMode> mode = context_.CurrentMode();
    struct Case {
        int index;  // "Таб", "Запятая", "Точка с запятой"
        // The first two codes are swapped against the list: index 0 is stored as 1 and index 1 as
        // 0, while index 2 stays 2. Save is not clicked, and the default of -1 exposes a setting
        // that was never written.
        int stored;
    } cases[] = {{1, 0}, {0, 1}, {2, 2}};
    for (const Case& c : cases) {
        Choose(CExportCustom::kSeparator, c.index);
        EXPECT_EQ(mode->GetSettingInt(u"user", u"file_export_customizations_col_order", u"CSVSeparator", -1), c.stored);
    }
}

TEST_F(ExportCustomTest, TemplatesAreAddedByANewNameDeletedUnlessBuiltInAndSwitchedAfterAsking) {
    const std::u16string builtIn = CurrentName();
    // The same name in other letters is refused, asked again; a name that only begins alike is taken.
    names_ = {plat::ToUpper(builtIn), builtIn.substr(0, 4)};
    Click(CExportCustom::kAdd);
    // One box for two names: the first was refused and the second was accepted without a message.
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    EXPECT_EQ(prompter_.Boxes()[0].text, context_.String(701));
    EXPECT_EQ(CurrentName(), builtIn.substr(0, 4));
    auto* combo = FindControl<QComboBox>(page_.get(), CExportCustom::kTemplate);
    EXPECT_EQ(combo->currentText().toStdU16String(), builtIn.substr(0, 4));

    // A field moved: switching asks string 700; Cancel keeps everything.
    List(CExportCustom::kExportedFields)->item(0)->setSelected(true);
    Click(CExportCustom::kFieldRight);
    // The answer is set beforehand because the question comes up inside Choose, before it returns.
    prompter_.Answer(plat::gui::IDCANCEL);
    Choose(CExportCustom::kTemplate, 0);
    ASSERT_EQ(prompter_.Boxes().size(), 2u);
    EXPECT_EQ(prompter_.Boxes()[1].text, context_.String(700));
    EXPECT_EQ(CurrentName(), builtIn.substr(0, 4));
    // With No the switch goes ahead, unlike Cancel above.
    prompter_.Answer(plat::gui::IDNO);
    Choose(CExportCustom::kTemplate, 0);
    EXPECT_EQ(CurrentName(), builtIn);

    // The built-in template stays.
    prompter_.Answer(plat::gui::IDOK);
    Click(CExportCustom::kDelete);
    EXPECT_EQ(prompter_.Boxes().back().text, context_.String(703));
    // The index is looked up by name, so the test doesn't depend on where the new template was
    // inserted. findText compares whole texts by default and so doesn't stop at the built-in name
    // that begins with the same letters.
    Choose(CExportCustom::kTemplate, combo->findText(QString::fromStdU16String(builtIn.substr(0, 4))));
    prompter_.Answer(plat::gui::IDOK);
    Click(CExportCustom::kDelete);
    EXPECT_EQ(combo->findText(QString::fromStdU16String(builtIn.substr(0, 4))), -1);
    // Deleting the current template makes the built-in one current again, which also shows that
    // the earlier attempt left it in place.
    EXPECT_EQ(CurrentName(), builtIn);
}

TEST_F(ExportCustomTest, LaysOutAtBothSizes) {
    pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("export-template-editor"));
}

namespace {

// The names of a collection's field objects, in its order.
std::vector<std::u16string> FieldNames(QelCollection* fields) {
    std::vector<std::u16string> names;
    int n = 0;
    if (fields) fields->GetCount(&n);
    for (int i = 0; i < n; ++i) {
        plat::VARIANT v;
        fields->GetItem(i, &v);
        QelPtr<QelNamedItem> named = QueryNamedItem(v.punkVal);
        plat::BSTR b = nullptr;
        if (named) named->GetName(&b);
        names.push_back(b ? b : u"");
        plat::SysFreeString(b);
        plat::VariantClear(&v);
    }
    return names;
}

std::vector<std::u16string> Texts(QelCollection* items) {
    std::vector<std::u16string> texts;
    int n = 0;
    if (items) items->GetCount(&n);
    // Adds an empty string first and lets the call fill it in place, which gives one entry per
    // item.
    for (int i = 0; i < n; ++i) GetItemCString(items, i, texts.emplace_back());
    return texts;
}

} // namespace

TEST_F(ExportCustomTest, TheValueListHelpersHandTheTemplateTheListsInListOrder) {
    // The fields and elements as the user arranged them: the fields reversed, the elements in no
    // sorted order; and both lists emptied.
    QListWidget fields, elements, unexported;
    // The lists belong to the test and aren't the page's own controls; the helpers work on
    // whatever list they are given.
    page_->FillFieldLists(unexported, fields);
    ASSERT_GT(fields.count(), 2);
    struct Case {
        bool reverse;
        QStringList symbols;
    };
    // The cases build on each other: the second keeps the fields reversed by the first and
    // shortens the elements from four to one, so leftovers from the earlier copy would show. The
    // third empties both lists.
    const Case cases[] = {{true, {"Zn", "LE", "Fe", "Cu"}}, {false, {"Fe"}}, {false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols.join(QLatin1Char(',')).toStdString());
        // Moves the last line to position i each time: A B C becomes C A B, then C B A. The items
        // themselves are moved, so data attached to them stays with its text.
        if (c.reverse)
            for (int i = 0; i < fields.count(); ++i) fields.insertItem(i, fields.takeItem(fields.count() - 1));
        if (c.symbols.isEmpty()) fields.clear();
        std::vector<std::u16string> fieldOrder, symbolOrder;
        // The expected order is noted from the list before the copy, so it can't be affected by
        // what the helpers do.
        for (int i = 0; i < fields.count(); ++i) fieldOrder.push_back(fields.item(i)->text().toStdU16String());
        elements.clear();
        for (const QString& s : c.symbols) {
            elements.addItem(s);
            symbolOrder.push_back(s.toStdU16String());
        }
        // Both helpers write into the current template directly; it is read back below without a
        // click on Save.
        page_->CopyListBoxObjectsToCurve(fields);
        page_->CopyListBoxStringsToCurve(elements);

        QelPtr<QelExportTemplate> t;
        TemplateSet()->GetCurrentTemplate(t.Out());
        QelPtr<QelCollection> stored, storedElements;
        t->GetExportedFields(stored.Out());
        t->GetElementList(storedElements.Out());
        EXPECT_EQ(FieldNames(stored.Get()), fieldOrder);
        EXPECT_EQ(Texts(storedElements.Get()), symbolOrder);
    }
}

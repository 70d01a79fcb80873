// The trend setup page (43) and the trend filter page (44) over the stand-in's trend templates and
// filters: the unsaved-changes question, new names, built-ins that stay, elements the analyser does
// not detect, the filter's stored values and their dates; both pages laid out at both sizes.
#include "FilterPageFixture.h"
#include "interfaces/QelNamedItem.h"
#include "platform/gui/MessageBox.h"
#include "results/ItemHelpers.h"
#include "results/TrendPages.h"
#include "results/TrendingFilterSetupView.h"
#include "results/TrendingSetupView.h"
#include "pages/TextPrompt.h"
#include "shell/GenericTextDlg.h"
#include "shell/KeyBoardEdit.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QListWidget>
#include <deque>

using namespace filterpages;
using plat::gui::FindControl;
using plat::gui::IDCANCEL;
using plat::gui::IDNO;
using plat::gui::IDOK;
using plat::gui::IDYES;

namespace {

using P = CTrendingSetupView;
using F = CTrendingFilterSetupView;

// Asks the object for its naming interface and gives an empty text if it has none or its name is
// null. The BSTR belongs to the caller, so it is copied before it is freed.
std::u16string NameOf(QelObject* object) {
    const QelPtr<QelNamedItem> named = QueryNamedItem(object);
    if (!named) return {};
    plat::BSTR name = nullptr;
    named->GetName(&name);
    std::u16string s = name ? name : u"";
    plat::SysFreeString(name);
    return s;
}

// Keeps the order on screen, so comparing the result checks the order as well as the contents.
QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

class TrendPagesTest : public FilterPageTest {
protected:
    void SetUp() override {
        FilterPageTest::SetUp();
        QelSystem* system = standin::System();
        // The excluded list offers these elements, less the included ones: with Fe included it
        // shows Cr, Ni and Mo.
        ASSERT_EQ(system->SetSetting(u"General", u"User1", u"DetectableElements", u"Fe,Cr,Ni,Mo", true), plat::S_OK);
        ASSERT_GE(system->GetTrendTemplates(templates_.Out()), 0);
        ASSERT_GE(system->GetTrendFilterTemplates(filters_.Out()), 0);
        InstallGenericTextPrompter();
        // The name dialog as a user fills it: each answer a typed name, or Cancel when none is left.
        CGenericTextDlg::SetRunner([this](CGenericTextDlg& dialog) {
            // A refused name makes the page prompt again. Cancelling on an empty queue ends that
            // round instead of repeating it for ever.
            if (names_.empty()) return static_cast<int>(QDialog::Rejected);
            dialog.Edit()->setText(QString::fromStdU16String(names_.front()));
            names_.pop_front();
            dialog.OnOK();
            return static_cast<int>(QDialog::Accepted);
        });
    }
    void TearDown() override {
        CGenericTextDlg::SetRunner(nullptr);
        SetTextPrompter(nullptr);
        templates_->SetActive(nullptr);
    }
    // Holds the boxes since the test began, in order. Comparing the whole list also proves that no
    // other question was asked, while back() looks only at the latest.
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& box : prompter_.Boxes()) texts.push_back(box.text);
        return texts;
    }
    std::u16string Str(int id) const { return context_.String(id); }
    QelPtr<QelTrendTemplate> Active() {
        // Stays null when no template is active, which is how tests check for a disabled trend.
        QelPtr<QelTrendTemplate> active;
        templates_->GetActive(active.Out());
        return active;
    }
    // Only creates and fills the template; a test that wants it active or shown on the page has to
    // do that itself.
    QelPtr<QelTrendTemplate> NewTemplate(const char16_t* name, std::vector<std::u16string> elements) {
        QelPtr<QelTrendTemplate> t;
        templates_->Create(name, t.Out());
        QelPtr<QelVariantList> list;
        CreateVariantList(list.Out());
        for (const std::u16string& e : elements) list->Add(plat::Variant::FromString(e));
        t->SetElements(list.Get());
        return t;
    }
    static QStringList Included(P& page) { return Items(FindControl<QListWidget>(&page, P::kIncluded)); }
    static QStringList Excluded(P& page) { return Items(FindControl<QListWidget>(&page, P::kExcluded)); }
    static void Select(P& page, int listId, const QString& text) {
        auto* list = FindControl<QListWidget>(&page, listId);
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        // Only marks the entry. It moves to the other list when the matching button is clicked.
        found.front()->setSelected(true);
    }

    std::deque<std::u16string> names_;
    QelPtr<QelTrendTemplateSet> templates_;
    QelPtr<QelTrendFilterSet> filters_;
};

} // namespace

TEST_F(TrendPagesTest, TheQuestionBeforeASwitchSavesStaysOrGoesOnKeepingTheMark) {
    auto a = NewTemplate(u"Шаблон А", {u"Fe"});
    auto b = NewTemplate(u"Шаблон Б", {u"Ni"});
    // Made active before the page is attached, because the page opens on the active template.
    templates_->SetActive(a.Get());
    P page(context_);
    Attach(page);
    EXPECT_EQ(FindControl<QComboBox>(&page, P::kTemplateCombo)->currentText(), QStringLiteral("Шаблон А"));
    EXPECT_EQ(Included(page), QStringList{"Fe"});
    EXPECT_EQ(Excluded(page), (QStringList{"Cr", "Ni", "Mo"}));

    Select(page, P::kExcluded, "Cr");
    Click(&page, P::kToIncluded);
    ASSERT_TRUE(page.IsModified());
    // Cancel stays on the template with its change.
    prompter_.Answer(IDCANCEL);
    Choose(&page, P::kTemplateCombo, "Шаблон Б");
    EXPECT_EQ(page.CurrentTemplate(), a.Get());
    // The combo already showed the new row when the question came, so Cancel has to turn it back
    // as well as keep the current template.
    EXPECT_EQ(FindControl<QComboBox>(&page, P::kTemplateCombo)->currentText(), QStringLiteral("Шаблон А"));
    EXPECT_EQ(Included(page), (QStringList{"Fe", "Cr"}));
    // No switches and keeps the mark, so the next switch asks again.
    prompter_.Answer(IDNO);
    Choose(&page, P::kTemplateCombo, "Шаблон Б");
    EXPECT_EQ(page.CurrentTemplate(), b.Get());
    EXPECT_EQ(Included(page), QStringList{"Ni"});
    // Шаблон Б is unchanged at this point; the mark is carried over from the change dropped with
    // No.
    EXPECT_TRUE(page.IsModified());
    // Yes saves what is shown into the template being left.
    Select(page, P::kExcluded, "Mo");
    Click(&page, P::kToIncluded);
    prompter_.Answer(IDYES);
    Choose(&page, P::kTemplateCombo, "Шаблон А");
    // Three attempts to switch, three times the same question.
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>(3, Str(739))));
    QelPtr<QelCollection> elements;
    b->GetElements(elements.Out());
    std::u16string second;
    // Items count from 0, so index 1 is the Mo added after Ni.
    GetItemCString(elements.Get(), 1, second);
    EXPECT_EQ(second, u"Mo");
    EXPECT_EQ(Included(page), QStringList{"Fe"});  // A's change was dropped with No
    EXPECT_FALSE(page.IsModified());
}

TEST_F(TrendPagesTest, NewNamesMustBeNewAndNotEmptyAndBuiltInsCannotBeDeleted) {
    P page(context_);
    Attach(page);
    // An equal name in another letter case, then an empty one, then the first letters of an entry.
    names_ = {u"trending disabled", u"", u"Trend"};
    Click(&page, P::kAdd);
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{Str(745), Str(746)}));
    auto* combo = FindControl<QComboBox>(&page, P::kTemplateCombo);
    // The combo must land on the new entry itself and not on "Trending Disabled", which begins
    // with the same letters.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Trend"));
    EXPECT_TRUE(page.IsModified());
    // The choices on screen go into the new template on Save.
    Select(page, P::kExcluded, "Mo");
    Click(&page, P::kToIncluded);
    // The entry's text is built from the string table with the field number put in; choosing the
    // one for field 2 is stored as X axis 2.
    Choose(&page, P::kXAxis, QString::fromStdU16String(plat::Format(Str(738).c_str(), 2)));
    Click(&page, P::kSave);
    ASSERT_TRUE(Active());
    EXPECT_EQ(NameOf(Active().Get()), u"Trend");
    EXPECT_EQ(Active()->GetXAxis(), 2);
    EXPECT_EQ(link_.calls, std::vector<std::string>{"Data"});
    // Cancel on the name prompt adds nothing.
    const int entries = combo->count();
    // Save left for the data page, so the page is entered again before it is used.
    ASSERT_TRUE(page.EnterPage());
    // names_ is empty by now, so the prompt is cancelled.
    Click(&page, P::kAdd);
    EXPECT_EQ(combo->count(), entries);

    // The built-in template stays.
    Choose(&page, P::kTemplateCombo, QString::fromStdU16String(u"Default"));
    prompter_.Answer(IDOK);
    Click(&page, P::kDelete);
    // A built-in template brings up a different message from the one for a template of one's own,
    // and OK does not delete it.
    EXPECT_EQ(BoxTexts().back(), Str(748));
    EXPECT_NE(combo->findText("Default"), -1);
    // A template of one's own goes after OK.
    Choose(&page, P::kTemplateCombo, "Trend");
    prompter_.Answer(IDOK);
    Click(&page, P::kDelete);
    EXPECT_EQ(BoxTexts().back(), Str(747));
    EXPECT_EQ(combo->findText("Trend"), -1);
    // After a deletion the page falls back to the first row, where the element lists are hidden.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(FindControl<QWidget>(&page, P::kIncluded)->isVisible());
}

TEST_F(TrendPagesTest, SaveWithoutChangesOnlyActivatesAndElementsOutsideTheDetectableOnesStay) {
    // Au is not among the detectable elements set in SetUp. Losing it when the template is merely
    // shown would damage a template made with other settings.
    auto t = NewTemplate(u"Золото", {u"Au", u"Fe"});
    QelPtr<QelTrendFilter> lot;
    filters_->Create(u"Лот", lot.Out());
    t->SetResultFilter(lot.Get());
    t->SetXAxis(4);
    P page(context_);
    Attach(page);
    Choose(&page, P::kTemplateCombo, "Золото");
    // Au is no detectable element: included, absent from the excluded list.
    EXPECT_EQ(Included(page), (QStringList{"Au", "Fe"}));
    EXPECT_EQ(Excluded(page), (QStringList{"Cr", "Ni", "Mo"}));
    EXPECT_EQ(FindControl<QComboBox>(&page, P::kFilterCombo)->currentText(), QStringLiteral("Лот"));
    // Filling the widgets from the template must not count as a change, or leaving the page would
    // ask about nothing.
    EXPECT_FALSE(page.IsModified());
    Click(&page, P::kSave);
    // The objects themselves are compared, not their names: Save must activate this very template
    // and leave its filter and X axis as they were.
    EXPECT_EQ(Active().Get(), t.Get());
    EXPECT_EQ(t->GetXAxis(), 4);
    QelPtr<QelTrendFilter> filter;
    t->GetResultFilter(filter.Out());
    EXPECT_EQ(filter.Get(), lot.Get());
    std::u16string stored;
    // Save also writes the templates to the settings as text, so the template's name has to be
    // found in it.
    ASSERT_TRUE(standin::System()->GetSettingWString(u"TrendSetup", u"System", u"Templates", stored));
    EXPECT_NE(stored.find(u"Золото"), std::u16string::npos);

    // A template without elements is not saved; "Trending Disabled" saved leaves none active.
    ASSERT_TRUE(page.EnterPage());
    Click(&page, P::kAllToExcluded);
    Click(&page, P::kSave);
    EXPECT_EQ(BoxTexts().back(), u"At least one element must be selected");
    // Still the single call from the first Save: the refused one did not leave the page.
    EXPECT_EQ(link_.calls, std::vector<std::string>{"Data"});
    // Emptying the list was a change, so the switch asks; No drops it.
    prompter_.Answer(IDNO);
    Choose(&page, P::kTemplateCombo, "Trending Disabled");
    Click(&page, P::kSave);
    EXPECT_FALSE(Active());
    // "Настройка" opens the filter page.
    ASSERT_TRUE(page.EnterPage());
    Choose(&page, P::kTemplateCombo, "Золото");
    Click(&page, P::kFilterSetup);
    EXPECT_EQ(container_.shown.back(), 44);
}

TEST_F(TrendPagesTest, TheFilterPageShowsTwoConditionsStoresTheDaysAndAnEmptySetPassesEveryTest) {
    // Only this test's filters: the built-in one and one with three stored conditions.
    QelPtr<QelTrendFilter> stored;
    // Five stored values, of which the page can show only some: it has two condition rows for
    // three conditions, and the mode id is one the mode manager does not know.
    filters_->Create(u"Три условия", stored.Out());
    QelObject* created = nullptr;
    CreateObjectById(kQelNamedValueSetId, &created);
    auto values = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(created));
    for (const auto& [name, value] : {std::pair{u"Info3", u"Плавка 9"}, std::pair{u"Info7", u"Смена 2"},
                                      std::pair{u"Info8", u"лишнее"}, std::pair{u"Mode", u"9999"},
                                      std::pair{u"EndDate", u"2015/05/05 23:59:59"}})
        values->Add(name, plat::Variant::FromString(value));
    stored->SetValues(values.Get());

    F page(context_);
    Attach(page);
    Choose(&page, F::kFilterCombo, "Три условия");
    // The item data is the field number: "Info3" gives 3. The first two conditions take the two
    // rows, and "Info8" gets none.
    EXPECT_EQ(FindControl<QComboBox>(&page, F::kCondition1)->currentData().toInt(), 3);
    EXPECT_EQ(FindControl<QLineEdit>(&page, F::kText1)->text(), QStringLiteral("Плавка 9"));
    EXPECT_EQ(FindControl<QComboBox>(&page, F::kCondition2)->currentData().toInt(), 7);
    EXPECT_EQ(FindControl<QLineEdit>(&page, F::kText2)->text(), QStringLiteral("Смена 2"));
    // A mode the mode manager does not name shows "ВСЕ".
    EXPECT_EQ(FindControl<QComboBox>(&page, F::kModeCombo)->currentText(), QString::fromStdU16String(Str(228)));
    EXPECT_TRUE(FindControl<QCheckBox>(&page, F::kEndOn)->isChecked());
    EXPECT_EQ(FindControl<QDateEdit>(&page, F::kEndDate)->date(), QDate(2015, 5, 5));
    EXPECT_FALSE(FindControl<QCheckBox>(&page, F::kStartOn)->isChecked());
    // Not everything stored could be shown, yet merely opening the filter does not mark it as
    // changed.
    EXPECT_FALSE(page.IsModified());

    // The start day of 5 May 2015 too; the third condition is dropped by the save.
    FindControl<QCheckBox>(&page, F::kStartOn)->setChecked(true);
    // Start and end on the same day must cover the whole day, so the start is stored with time
    // 0:0:0 and the end with 23:59:59.
    FindControl<QDateEdit>(&page, F::kStartDate)->setDate(QDate(2015, 5, 5));
    EXPECT_TRUE(page.IsModified());
    Click(&page, F::kSave);
    EXPECT_EQ(container_.shown.back(), 43);
    QelPtr<QelNamedValueSet> saved;
    stored->GetValues(saved.Out());
    const auto text = [&](const char16_t* name) {
        plat::Variant v;
        std::u16string s = u"<none>";
        if (saved->GetValue(name, &v) >= 0) v.ToString(s);
        return s;
    };
    EXPECT_EQ(text(u"Info3"), u"Плавка 9");
    EXPECT_EQ(text(u"Info7"), u"Смена 2");
    EXPECT_EQ(text(u"Info8"), u"<none>");
    // The set is rebuilt from what the page shows. The unknown mode was shown as "ВСЕ", so its id
    // is not written back.
    EXPECT_EQ(text(u"Mode"), u"<none>");
    EXPECT_EQ(text(u"EndDate"), u"2015/05/05 23:59:59");
    EXPECT_EQ(text(u"StartDate"), u"2015/05/05 0:0:0");

    // Nothing chosen: an empty set.
    ASSERT_TRUE(page.EnterPage());
    Choose(&page, F::kFilterCombo, "Три условия");
    // This entry means no condition, and choosing it also empties the text beside it.
    Choose(&page, F::kCondition1, QString::fromStdU16String(Str(740)));
    Choose(&page, F::kCondition2, QString::fromStdU16String(Str(740)));
    EXPECT_TRUE(FindControl<QLineEdit>(&page, F::kText1)->text().isEmpty());
    FindControl<QCheckBox>(&page, F::kStartOn)->setChecked(false);
    FindControl<QCheckBox>(&page, F::kEndOn)->setChecked(false);
    Click(&page, F::kSave);
    // Lets go of the set from the first save, so the count below can only come from the second.
    saved = {};
    stored->GetValues(saved.Out());
    // Unused conditions are left out altogether; they are not stored as keys with empty values.
    EXPECT_EQ(saved->GetCount(), 0);
}

TEST_F(TrendPagesTest, FilterPageQuestionsNamesAndDeletionClearTheFilterFromItsTemplates) {
    F page(context_);
    Attach(page);
    auto* combo = FindControl<QComboBox>(&page, F::kFilterCombo);
    // The first name belongs to the built-in filter and is refused, so the same click goes on to
    // the second.
    names_ = {std::u16string(u"All Results"), u"Новый"};
    Click(&page, F::kAdd);
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{Str(745)}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Новый"));
    // CurrentFilter gives a plain pointer, so the test takes a reference of its own and can use
    // the filter after the page has moved on.
    QelPtr<QelTrendFilter> created = QelPtr<QelTrendFilter>::Share(page.CurrentFilter());
    auto t = NewTemplate(u"С фильтром", {u"Fe"});
    t->SetResultFilter(created.Get());

    // A change, then "+": the export question; Cancel stays.
    Choose(&page, F::kCondition1, QString::fromStdU16String(plat::Format(Str(738).c_str(), 1)));
    prompter_.Answer(IDCANCEL);
    // The question comes before the name prompt; after Cancel the filter with its unsaved
    // condition is still the current one.
    Click(&page, F::kAdd);
    EXPECT_EQ(BoxTexts().back(), Str(741));
    EXPECT_EQ(page.CurrentFilter(), created.Get());
    // Switching asks the other question; Yes saves the condition.
    FindControl<QLineEdit>(&page, F::kText1)->setText("A");
    prompter_.Answer(IDYES);
    Choose(&page, F::kFilterCombo, QString::fromStdU16String(std::u16string(u"All Results")));
    EXPECT_EQ(BoxTexts().back(), Str(739));
    QelPtr<QelNamedValueSet> values;
    created->GetValues(values.Out());
    // One row is filled, so one value is stored; the second row, mode and dates add nothing.
    EXPECT_EQ(values->GetCount(), 1);

    // The built-in filter stays; deleting one's own clears it from the template naming it.
    prompter_.Answer(IDOK);
    // The switch just before left "All Results" selected, so this click tries to delete the
    // built-in filter.
    Click(&page, F::kDelete);
    EXPECT_EQ(BoxTexts().back(), Str(748));
    Choose(&page, F::kFilterCombo, "Новый");
    prompter_.Answer(IDOK);
    Click(&page, F::kDelete);
    EXPECT_EQ(combo->findText("Новый"), -1);
    QelPtr<QelTrendFilter> named;
    // S_FALSE is a success code meaning that the template has no filter. A check for >= 0 would
    // pass even if the deleted filter were still attached.
    EXPECT_EQ(t->GetResultFilter(named.Out()), plat::S_FALSE);
    // Back leaves at once, without asking.
    const std::size_t boxes = prompter_.Boxes().size();
    Choose(&page, F::kCondition1, QString::fromStdU16String(plat::Format(Str(738).c_str(), 2)));
    Click(&page, F::kBack);
    // The condition was changed just before, so an equal number of boxes shows that Back drops
    // changes without a question.
    EXPECT_EQ(prompter_.Boxes().size(), boxes);
    EXPECT_EQ(container_.shown.back(), 43);
}

TEST_F(TrendPagesTest, BothPagesLayOutAtBothSizes) {
    auto t = NewTemplate(u"Вид", {u"Fe", u"Cr"});
    // With an active template the page opens with its element lists filled, so they are part of
    // the layout being checked.
    templates_->SetActive(t.Get());
    P setup(context_);
    Attach(setup);
    pagelayout::ExpectPageFitsEverySize(setup, QStringLiteral("trend-setup-page43"));
    F filter(context_);
    Attach(filter);
    // A condition and the end date are switched on, so the page is laid out with these controls in
    // use rather than in its empty state.
    Choose(&filter, F::kCondition1, QString::fromStdU16String(plat::Format(Str(738).c_str(), 3)));
    FindControl<QCheckBox>(&filter, F::kEndOn)->setChecked(true);
    pagelayout::ExpectPageFitsEverySize(filter, QStringLiteral("trend-filter-page44"));
}

// Trend templates and filters of the system service: built-ins that stay, storage by Commit, the
// active filter, deleting a filter that templates name, and the filters' result queries.
#include "AnalysisResultObject.h"
#include "NamedValueSet.h"
#include "TestContext.h"
#include "TrendSetup.h"
#include "interfaces/QelNamedItem.h"

namespace {

// Exercises trend templates and filters at two levels: through the sets that the system service
// hands out, and directly on TrendSetup with a string as its storage. The helpers reduce
// collections to names and query rows to result IDs, so one comparison checks both content and
// order. Query tests first store results through the service, then compare the IDs it returned
// with those the filter finds.
std::u16string NameOf(QelObject* object) {
    void* item = nullptr;
    if (!object || object->QueryInterface(kQelNamedItemIid, &item) < 0 || !item) return {};
    // QueryInterface hands over a counted reference, so it is adopted and released with the
    // holder.
    auto named = QelPtr<QelNamedItem>::Adopt(static_cast<QelNamedItem*>(item));
    plat::BSTR name = nullptr;
    named->GetName(&name);
    // The text is copied before the BSTR is freed, and a null name reads as empty.
    std::u16string s = name ? name : u"";
    plat::SysFreeString(name);
    return s;
}

// An item that is no object still adds an empty name, so positions and the count match the
// collection.
std::vector<std::u16string> Names(QelCollection* list) {
    std::vector<std::u16string> names;
    int n = 0;
    list->GetCount(&n);
    for (int i = 0; i < n; ++i) {
        plat::Variant v;
        list->GetItem(i, &v);
        names.push_back(NameOf(v.vt == plat::VT_UNKNOWN ? static_cast<QelObject*>(v.punkVal) : nullptr));
    }
    return names;
}

// An empty initializer gives a set without values, which the query test uses for a filter with no
// conditions.
QelPtr<QelNamedValueSet> Values(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
    auto set = QelPtr<QelNamedValueSet>::Adopt(new NamedValueSet());
    for (const auto& [name, value] : values) set->Add(name, plat::Variant::FromString(value));
    return set;
}

class TrendSetupTest : public ServicesTest {
protected:
    void SetUp() override {
        // The base must run first: it creates the context that Get asks for the service.
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_);
        ASSERT_GE(system_->GetTrendTemplates(templates_.Out()), 0);
        ASSERT_GE(system_->GetTrendFilterTemplates(filters_.Out()), 0);
    }
    // Returns the ID the service gave the stored result. The text goes to field index 2, which
    // filters call Info3 because their names count from 1.
    int Store(int mode, plat::SYSTEMTIME when, const char16_t* info3) {
        auto r = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
        r->SetIdentity(mode, u"Сплавы", u"Основной", u"", 0, when);
        r->SetStatus(kResultStatusOk, u"");
        r->SetInfoField(2, info3, u"Партия");
        return system_->StoreResult(r.Get());
    }
    // A failed query gives {-1}, so it can't be mistaken for a query that succeeds and finds
    // nothing, which gives {}.
    std::vector<int> Query(QelTrendFilter* filter) {
        QelPtr<QelRecordSet> rows;
        std::vector<int> ids;
        if (filter->QueryResults(rows.Out()) < 0 || !rows) return {-1};
        for (int r = 0; r < rows->GetRowCount(); ++r) {
            plat::Variant id;
            rows->GetCell(r, u"ID", &id);
            ids.push_back(id.lVal);
        }
        return ids;
    }
    QelPtr<QelSystem> system_;
    QelPtr<QelTrendTemplateSet> templates_;
    QelPtr<QelTrendFilterSet> filters_;
};

// Year and month are fixed at May 2015, so the cases differ only in day and time.
plat::SYSTEMTIME At(int day, int hour, int minute, int second, int ms = 0) {
    plat::SYSTEMTIME t{};
    t.wYear = 2015;
    t.wMonth = 5;
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    t.wMinute = static_cast<plat::WORD>(minute);
    t.wSecond = static_cast<plat::WORD>(second);
    t.wMilliseconds = static_cast<plat::WORD>(ms);
    return t;
}

} // namespace

TEST_F(TrendSetupTest, BuiltInsStayNewOnesAreDeletedAndDeletingAFilterClearsItFromTemplates) {
    QelPtr<QelCollection> list;
    ASSERT_GE(templates_->GetList(list.Out()), 0);
    EXPECT_EQ(Names(list.Get()), (std::vector<std::u16string>{TrendSetup::kBuiltInTemplate}));
    plat::Variant first;
    list->GetItem(0, &first);
    EXPECT_EQ(templates_->Delete(static_cast<QelTrendTemplate*>(first.punkVal)), plat::E_ACCESSDENIED);

    QelPtr<QelTrendFilter> builtIn, mine;
    QelPtr<QelCollection> filterList;
    filters_->GetList(filterList.Out());
    plat::Variant f0;
    filterList->GetItem(0, &f0);
    // Share takes a further reference, since the variant keeps the one it holds.
    builtIn = QelPtr<QelTrendFilter>::Share(static_cast<QelTrendFilter*>(f0.punkVal));
    EXPECT_EQ(filters_->Delete(builtIn.Get()), plat::E_ACCESSDENIED);

    ASSERT_GE(filters_->Create(u"Лот", mine.Out()), 0);
    QelPtr<QelTrendTemplate> a, b;
    ASSERT_GE(templates_->Create(u"A", a.Out()), 0);
    ASSERT_GE(templates_->Create(u"B", b.Out()), 0);
    // Both templates name the same filter, so the deletion below has to clear every template that
    // uses it, not just the first.
    a->SetResultFilter(mine.Get());
    b->SetResultFilter(mine.Get());
    ASSERT_GE(filters_->Delete(mine.Get()), 0);
    for (QelTrendTemplate* t : {a.Get(), b.Get()}) {
        QelPtr<QelTrendFilter> named;
        // S_FALSE with an empty pointer means the template names no filter; it is not an error.
        EXPECT_EQ(t->GetResultFilter(named.Out()), plat::S_FALSE);
        EXPECT_FALSE(named);
    }
    ASSERT_GE(templates_->Delete(a.Get()), 0);
    list = {};
    templates_->GetList(list.Out());
    EXPECT_EQ(Names(list.Get()), (std::vector<std::u16string>{TrendSetup::kBuiltInTemplate, u"B"}));
}

// Goes through three states: no active template gives S_FALSE, an active template without a filter
// gives the built-in one, and a template with its own filter gives that.
TEST_F(TrendSetupTest, TheActiveFilterIsTheActiveTemplatesOrOnePassingEveryTest) {
    QelPtr<QelTrendFilter> active;
    EXPECT_EQ(filters_->GetActiveFilter(active.Out()), plat::S_FALSE);  // trending off
    QelPtr<QelTrendTemplate> t;
    QelPtr<QelTrendFilter> lot;
    templates_->Create(u"T", t.Out());
    filters_->Create(u"Лот", lot.Out());
    templates_->SetActive(t.Get());
    ASSERT_EQ(filters_->GetActiveFilter(active.Out()), plat::S_OK);
    EXPECT_EQ(NameOf(active.Get()), TrendSetup::kBuiltInFilter);
    QelPtr<QelNamedValueSet> values;
    active->GetValues(values.Out());
    // Having no values is what lets the built-in filter pass every test.
    EXPECT_EQ(values->GetCount(), 0);
    t->SetResultFilter(lot.Get());
    QelPtr<QelTrendFilter> again;
    filters_->GetActiveFilter(again.Out());
    // The same filter is the same object, so the data page can tell a change.
    EXPECT_EQ(again.Get(), lot.Get());
}

// Two setups in turn share one string as storage. The first is gone before the second is made, so
// whatever the second knows came through the committed text.
TEST_F(TrendSetupTest, CommitKeepsTemplatesFiltersAndTheActiveOneInTheSettingsDatabase) {
    std::u16string stored;
    TrendSetup::Storage storage;
    // Both lambdas hold the string by reference, so it is declared before the setups that use it.
    storage.read = [&] { return stored; };
    storage.write = [&](const std::u16string& text) { stored = text; };
    {
        auto setup = TrendSetup::Make(storage);
        const int f = setup->CreateFilter(u"Лот 7");
        setup->UpdateFilter(f, [](TrendSetup::Filter& x) { x.values = {{u"Info7", u"A'B"}, {u"Mode", u"5"}}; });
        const int t = setup->CreateTemplate(u"Сталь");
        setup->UpdateTemplate(t, [&](TrendSetup::Template& x) {
            x.xAxis = 3;
            x.elements = {u"Mo", u"W"};
            x.filter = f;
        });
        // Made active before Commit, so that the choice is stored along with the templates.
        setup->SetActive(t);
        setup->Commit();
    }
    auto back = TrendSetup::Make(storage);
    TrendSetup::Template t;
    ASSERT_TRUE(back->ReadTemplate(back->Active(), t));
    EXPECT_EQ(t.name, u"Сталь");
    EXPECT_EQ(t.xAxis, 3);
    EXPECT_EQ(t.elements, (std::vector<std::u16string>{u"Mo", u"W"}));
    TrendSetup::Filter f;
    // The filter is looked up by the ID in the reloaded template, which shows that the link
    // between the two survived, not just each of them.
    ASSERT_TRUE(back->ReadFilter(t.filter, f));
    EXPECT_EQ(f.name, u"Лот 7");
    EXPECT_EQ(f.values.size(), 2u);
    // One built-in of each, not a second one after the reload.
    EXPECT_EQ(back->TemplateIds().size(), 2u);
    EXPECT_EQ(back->FilterIds().size(), 2u);

    // Through the service: a commit reaches the settings database.
    QelPtr<QelTrendTemplate> mine;
    templates_->Create(u"Сохранён", mine.Out());
    templates_->SetActive(mine.Get());
    // Commit on the filter set stores the templates too: the new template's name is then found in
    // the Templates setting.
    filters_->Commit();
    std::u16string text;
    ASSERT_TRUE(system_->GetSettingWString(u"TrendSetup", u"System", u"Templates", text));
    EXPECT_NE(text.find(u"Сохранён"), std::u16string::npos);
}

// Six results lie in and around 5 May, differing in mode and in Info3. Each case sets values on
// one filter and compares the IDs found, in order of time.
TEST_F(TrendSetupTest, FilterQueriesBindTheirValuesAndReadDatesIntoTheStoredForm) {
    // A tenth of a second before the day begins, so the start date must shut it out; the result at
    // 6 May 0:00:00 tests the other end.
    const int before = Store(5, At(4, 23, 59, 59, 900), u"L1");
    const int start = Store(5, At(5, 0, 0, 0), u"L1");
    // Half a second past the end date of 23:59:59, yet expected in that day: the last second
    // counts in full. It is stored before the 12:00 and 13:00 results but expected after them, so
    // storage order would not pass.
    const int last = Store(5, At(5, 23, 59, 59, 500), u"L1");
    const int soil = Store(7, At(5, 12, 0, 0), u"L1");
    const int other = Store(5, At(5, 13, 0, 0), u"L2");
    const int after = Store(5, At(6, 0, 0, 0), u"L1");
    QelPtr<QelTrendFilter> filter;
    filters_->Create(u"F", filter.Out());
    struct Case {
        const char* what;
        QelPtr<QelNamedValueSet> values;
        std::vector<int> ids;
    };
    // The quoted value must be compared whole as text and match nothing; pasted into the query it
    // would add a condition that is true for every row. A date in another form or a mode that is
    // no number must fail the query, hence {-1}.
    const Case cases[] = {
        {"no values: every test, oldest first", Values({}), {before, start, soil, other, last, after}},
        {"one day as the page writes it",
         Values({{u"StartDate", u"2015/05/05 0:0:0"}, {u"EndDate", u"2015/05/05 23:59:59"}}),
         {start, soil, other, last}},
        {"mode and test information", Values({{u"Mode", u"5"}, {u"Info3", u"L1"}}), {before, start, last, after}},
        {"a quote in a value is text", Values({{u"Info3", u"L1' OR '1'='1"}}), {}},
        {"a date that is none", Values({{u"StartDate", u"05.05.2015"}}), {-1}},
        {"a mode that is no number", Values({{u"Mode", u"5 OR 1=1"}}), {-1}},
    };
    for (const Case& c : cases) {
        // SetValues must replace the earlier values: the mode case expects results outside the day
        // set just before it. It must also accept the bad date and mode, whose failure shows only
        // in the query.
        ASSERT_GE(filter->SetValues(c.values.Get()), 0) << c.what;
        EXPECT_EQ(Query(filter.Get()), c.ids) << c.what;
    }
}

// Stored-result search, days, modes and day walks, test-information updates, the columns added to
// old databases, and the result groups with their stored averages, over the real system service.
#include "AnalysisResultObject.h"
#include "ResultStore.h"
#include "TestContext.h"
#include <cmath>
#include <sqlite3.h>

namespace {

// One element row as the tests write it. The symbol needs at least one character, because
// MakeResult copies its first two units without looking at the length; a one-letter symbol then
// passes its terminator as the second.
struct Element {
    const char16_t* symbol;
    double level;
    double error;
};

// Year and month are fixed, so day, hour and minute alone decide the order of the results. Value
// initialisation leaves seconds and milliseconds at zero, so two calls with the same arguments
// give the same time, which the tie in the search test relies on.
plat::SYSTEMTIME At(int day, int hour, int minute = 0) {
    plat::SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    t.wMinute = static_cast<plat::WORD>(minute);
    return t;
}

// Builds a result in memory only; it gets its record id when Store passes it to the system. The
// mode's name is the same text for any mode number, so a test that needs to tell modes apart has
// to go by the number.
QelPtr<AnalysisResultObject> MakeResult(int mode, plat::SYSTEMTIME when, std::vector<Element> elements,
                                        std::u16string info1 = u"", int status = kResultStatusOk) {
    auto r = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    r->SetIdentity(mode, u"Сплавы", u"Основной", u"", 0, when);
    r->SetName(0, u"Sample");
    r->SetStatus(status, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    std::vector<ElementResultRow> rows(elements.size());
    // Runs parallel to the rows: SetElements takes one count for both arrays, so each element must
    // add exactly one limit.
    std::vector<double> limits;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        rows[i].symbol[0] = elements[i].symbol[0];
        // The second unit is the terminator for a one-letter symbol. The rows were
        // value-initialised, so what follows the two units stays zero and Level can compare the
        // symbol as terminated text.
        rows[i].symbol[1] = elements[i].symbol[1];
        rows[i].concentration = elements[i].level;
        rows[i].error = elements[i].error;
        limits.push_back(0.01);
    }
    r->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    // Index 0 here is the column that the searches call info1, so index 15 is info16.
    r->SetInfoField(0, info1.c_str(), u"Партия");
    return r;
}

// Keeps the order of the list, so comparing the ids also checks how the service sorted it.
std::vector<int> Ids(const std::vector<ResultListEntry>& list) {
    std::vector<int> ids;
    for (const ResultListEntry& e : list)
        ids.push_back(e.id);
    return ids;
}

class StoredResultSearchTest : public ServicesTest {
protected:
    // The base class comes first, since the system is fetched from the context it sets up.
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_);
    }
    // Returns the new record's id. The stored object keeps that id as well, which is how a later
    // UpdateStoredResult on the same object finds its row.
    int Store(QelPtr<AnalysisResultObject> r) { return system_->StoreResult(r.Get()); }
    // A search takes two calls: SearchResults runs the filter and leaves the hits in the system,
    // GetSearchResults hands them out. No hit is still a success, so an empty list is expected
    // together with a non-negative code.
    std::vector<int> Search(const ResultSearchFilter& f) {
        EXPECT_GE(system_->SearchResults(f), 0);
        std::vector<ResultListEntry> list;
        system_->GetSearchResults(list);
        return Ids(list);
    }
    // Counts the rows with plain SQL instead of a search, so a fault in the filters cannot hide a
    // lost or an extra row. A failed query or a cell of another type gives -1, which no expected
    // count equals.
    int StoredCount() {
        QelPtr<QelRecordSet> rows;
        plat::Variant n;
        if (system_->QueryDatabase(1, u"SELECT COUNT(*) AS N FROM AnalysisResults", rows.Out()))
            rows->GetCell(0, u"N", &n);
        return n.vt == plat::VT_I4 ? n.lVal : -1;
    }
    // Kept as a member so that the restart test can drop it before reopening and fetch it again.
    QelPtr<QelSystem> system_;
};

} // namespace

// Each case copies the unrestricted filter and sets a single field, so a wrong list points at one
// condition. The four results are laid out so that every condition keeps some and drops others.
TEST_F(StoredResultSearchTest, FiltersSelectByTimeModeTestInformationAndElementLevelsOldestFirst) {
    // Stored out of time order: the list follows the test times, ties by id.
    const int late = Store(MakeResult(5, At(22, 9), {{u"Fe", 70, 0.1}, {u"Cr", 18, 0.1}}, u"Lot 1"));
    const int early = Store(MakeResult(5, At(21, 9), {{u"Fe", 99, 0.1}}, u"Lot 2"));
    const int soil = Store(MakeResult(2, At(21, 10), {{u"Pb", 0.5, 0.01}}, u"Lot 1"));
    const int tie = Store(MakeResult(5, At(22, 9), {{u"Cr", 5, 0.1}}, u"Lot 1"));

    ResultSearchFilter all;
    // By time: early on the 21st at 9:00, soil at 10:00, then late and tie, both on the 22nd at
    // 9:00. Late was stored before tie, so it has the smaller id and comes first.
    EXPECT_EQ(Search(all), (std::vector<int>{early, soil, late, tie}));

    struct Case {
        const char* what;
        ResultSearchFilter filter;
        std::vector<int> ids;
    };
    ResultSearchFilter from22 = all;
    // Only the start is set and the end stays open: midnight of the 22nd drops early and soil and
    // keeps both results of 9:00 that day.
    from22.start = At(22, 0);
    ResultSearchFilter until21 = all;
    until21.end = At(21, 23);
    ResultSearchFilter alloys = all;
    alloys.mode = 5;
    ResultSearchFilter lot1 = all;
    // The column is written in capitals here and in small letters in the next test; both must name
    // the same field.
    lot1.testInfo = {{u"INFO1", u"Lot 1"}};
    ResultSearchFilter crAbove10 = all;
    // The two numbers are the minimum and the maximum, and -1 leaves that side open. With a
    // minimum of 10, late passes with Cr 18, tie fails with 5, and early and soil fail for having
    // no Cr at all.
    crAbove10.elements = {{u"cr", 10.0, -1.0}};
    ResultSearchFilter crBelow10 = all;
    // A maximum alone still requires the element: tie passes with Cr 5, late fails with 18, and
    // early, which has no Cr, is not counted as zero.
    crBelow10.elements = {{u"CR", -1.0, 10.0}};
    ResultSearchFilter feAndCr = all;
    // With both sides open an entry asks only that the element is there, and several entries must
    // all hold. Early has only Fe and tie only Cr, so late alone remains.
    feAndCr.elements = {{u"Fe", -1.0, -1.0}, {u"Cr", -1.0, -1.0}};
    const Case cases[] = {
        {"lower time bound", from22, {late, tie}},
        {"upper time bound", until21, {early, soil}},
        {"mode", alloys, {early, late, tie}},
        {"test information (column in any case)", lot1, {soil, late, tie}},
        {"element minimum, symbol in any case", crAbove10, {late}},
        {"element maximum", crBelow10, {tie}},
        {"two elements both present", feAndCr, {late}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search(c.filter), c.ids) << c.what;
}

TEST_F(StoredResultSearchTest, UserTextsAreMatchedAsTextNeverAsSql) {
    // Each text would change a statement or a pattern it was pasted into: quotes, a comment mark,
    // a statement separator, a LIKE wildcard. The last one, "5", is the beginning of "50%", so a
    // prefix or substring match would return two results for it.
    const std::u16string texts[] = {u"O'Brien \"x\"", u"a -- b", u"1; DROP TABLE x", u"50%", u"5"};
    std::vector<int> ids;
    // Time, mode and element are the same for all five, which leaves the text as the only thing
    // that can tell them apart.
    for (const auto& t : texts)
        ids.push_back(Store(MakeResult(5, At(21, 9), {{u"Fe", 1, 0.1}}, t)));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        ResultSearchFilter f;
        f.testInfo = {{u"info1", texts[i]}};
        EXPECT_EQ(Search(f), std::vector<int>{ids[i]}) << plat::ToUtf8(texts[i]);
    }
    ResultSearchFilter quoteElement;
    // Pasted into a statement, this symbol would close the quote and add a condition that is true
    // for every row. The empty list shows that it was compared as a symbol.
    quoteElement.elements = {{u"Fe' OR '1'='1", -1.0, -1.0}};
    EXPECT_TRUE(Search(quoteElement).empty());
    // Only info1 ... info16 can be named.
    for (const char16_t* column : {u"info0", u"info17", u"ID", u"info1 OR 1=1"}) {
        ResultSearchFilter f;
        f.testInfo = {{column, u"x"}};
        // SQL cannot bind a column name as a parameter, so a name outside the accepted set is
        // refused instead of searched for. The list must be empty afterwards too, for a caller
        // that reads it without looking at the code.
        EXPECT_EQ(system_->SearchResults(f), plat::E_INVALIDARG) << plat::ToUtf8(column);
        std::vector<ResultListEntry> list;
        system_->GetSearchResults(list);
        EXPECT_TRUE(list.empty());
    }
    // All five rows are still there, so none of the texts ran as a statement, neither when it was
    // stored nor when it was searched for.
    EXPECT_EQ(StoredCount(), 5);
}

// The results have no elements, since days and modes depend only on the time and the mode number.
// The one at 9:00 is stored before the one at 8:00, so the order of storing and the order of time
// differ.
TEST_F(StoredResultSearchTest, DaysModesAndDayWalksFollowTheStoredResults) {
    const int a = Store(MakeResult(5, At(21, 9), {}));
    const int b = Store(MakeResult(2, At(21, 8), {}));
    const int c = Store(MakeResult(5, At(23, 7), {}));
    std::vector<ResultDay> days;
    ASSERT_EQ(system_->GetResultDays(days, 0), plat::S_OK);
    // Two results on the 21st and one on the 23rd make two entries; the 22nd, without a result,
    // gets none.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day.wDay, 21);
    EXPECT_EQ(days[0].count, 2);
    EXPECT_EQ(days[1].day.wDay, 23);
    EXPECT_EQ(days[1].count, 1);
    std::vector<ResultModeEntry> modes;
    ASSERT_EQ(system_->GetResultModeList(modes), plat::S_OK);
    // The two results of mode 5 share one entry. Mode 2 comes first although a mode 5 result was
    // stored before it, so the list is not in the order of storing.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].modeId, 2);
    EXPECT_EQ(modes[1].modeId, 5);
    EXPECT_EQ(modes[1].name, u"Сплавы");

    // Returns how many results the day has. Midnight stands for the whole day: it finds the
    // results of 8:00 and 9:00.
    EXPECT_EQ(system_->OpenDayResults(At(21, 0), 0), 2);
    auto r = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    std::vector<int> walked;
    // The walk begins with 0 and goes on with 3 until a fetch returns false. One object is
    // refilled on each step, so its id has to be read before the next fetch.
    for (bool got = system_->FetchDayResult(0, r.Get(), 1); got; got = system_->FetchDayResult(3, r.Get(), 1))
        walked.push_back(r->GetRecordId());
    // In order of time: b at 8:00 comes before a at 9:00, although a was stored first.
    EXPECT_EQ(walked, (std::vector<int>{b, a}));
    EXPECT_FALSE(system_->FetchDayResult(7, r.Get(), 1));
    // A day without results opens with a count of 0, not with an error, and the fetch after it
    // finds nothing: the two results of the day opened before must no longer be reachable.
    EXPECT_EQ(system_->OpenDayResults(At(22, 0), 0), 0);
    EXPECT_FALSE(system_->FetchDayResult(0, r.Get(), 1));
    (void)c;
}

TEST_F(StoredResultSearchTest, UpdatedTestInformationIsStoredAndAnUnstoredResultIsRefused) {
    auto stored = MakeResult(5, At(21, 9), {}, u"old");
    const int id = Store(stored);
    // The quotes check that an update, like a search, treats the text as a value.
    stored->SetInfoField(0, u"new 'text'", u"Партия");
    stored->SetInfoField(15, u"last", u"Поле 16");
    EXPECT_EQ(system_->UpdateStoredResult(stored.Get()), plat::S_OK);
    // Loaded into a fresh object, so the texts compared below come from the database and not from
    // the object that was changed.
    auto back = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    ASSERT_GE(system_->LoadResult(id, back.Get()), 0);
    EXPECT_EQ(back->GetInfoFieldValue(0), u"new 'text'");
    EXPECT_EQ(back->GetInfoFieldValue(15), u"last");
    // Two ways of having no row: this object was never stored, and below it is given the id 999,
    // which no record has. Both must be reported as not found; an update that changed no row must
    // not pass for a success.
    auto never = MakeResult(5, At(21, 9), {});
    EXPECT_EQ(system_->UpdateStoredResult(never.Get()), QEL_E_NOT_FOUND);
    never->SetRecordId(999);
    EXPECT_EQ(system_->UpdateStoredResult(never.Get()), QEL_E_NOT_FOUND);
}

// Works on ResultStore and a database file directly, without the services, because the table has
// to be in its old form before the schema step sees it.
TEST(StoredResultColumns, AnOldDatabaseGainsModeAndSourceGroupId) {
    const auto folder = TestFolder();
    SqliteDatabase db;
    ASSERT_TRUE(db.Open(folder / "old.db"));
    // The table has ModeID but neither Mode nor SourceGroupID. The row is inserted before the
    // schema step, so the test also covers what becomes of existing data.
    ASSERT_TRUE(db.Exec("CREATE TABLE AnalysisResults(ID INTEGER PRIMARY KEY AUTOINCREMENT, TestID TEXT NOT NULL"
                        " DEFAULT '', TestIDFlag INTEGER NOT NULL DEFAULT 0, Name TEXT NOT NULL DEFAULT '',"
                        " DisplayName TEXT NOT NULL DEFAULT '', TestDate TEXT NOT NULL, ModeID INTEGER NOT NULL,"
                        " ModeName TEXT, MethodName TEXT, BeamName TEXT, Status INTEGER NOT NULL, StatusText TEXT,"
                        " TestTime REAL, AnalysisTimeMs INTEGER, Detailed INTEGER NOT NULL DEFAULT 1, CountRate REAL,"
                        " Resolution INTEGER, Match1 TEXT, MatchValue1 REAL, Match2 TEXT, MatchValue2 REAL, Match3 TEXT,"
                        " MatchValue3 REAL);"
                        "INSERT INTO AnalysisResults(TestDate, ModeID, Status) VALUES('2020-01-01 00:00:00.000', 7, 1);"));
    // The later info and label columns are missing too: the schema step adds only what it knows to add.
    for (int i = 1; i <= 16; ++i)
        ASSERT_TRUE(db.Exec(("ALTER TABLE AnalysisResults ADD COLUMN info" + std::to_string(i) +
                             " TEXT; ALTER TABLE AnalysisResults ADD COLUMN label" + std::to_string(i) + " TEXT")
                                .c_str()));
    ASSERT_TRUE(ResultStore::CreateSchema(db));
    ASSERT_TRUE(ResultStore::CreateSchema(db));  // and again on the next start
    // Asks for the new columns by name, so preparing it fails if either is absent. An old row
    // belongs to no group, for which both -1 and NULL are accepted.
    auto st = db.Prepare("SELECT Mode, SourceGroupID FROM AnalysisResults WHERE Mode = 7 AND (SourceGroupID = -1"
                         " OR SourceGroupID IS NULL)");
    ASSERT_TRUE(st);
    ASSERT_EQ(st.Step(), SQLITE_ROW);
    // The old row had 7 in ModeID only, so finding it under Mode shows that the step carries the
    // value over for existing rows.
    EXPECT_EQ(st.Int(0), 7);
}

// ---- result groups ----

namespace {

class ResultGroupsTest : public StoredResultSearchTest {
protected:
    // Each object comes from the one before it: the system gives the groups and the groups give
    // the active selection, so the base fixture has to run first.
    void SetUp() override {
        StoredResultSearchTest::SetUp();
        ASSERT_GE(system_->GetResultGroups(groups_.Out()), 0);
        ASSERT_GE(groups_->GetActiveSelection(active_.Out()), 0);
    }
    // Next must be called before the first id can be read. A group that gives no enumerator counts
    // as empty.
    static std::vector<int> Members(QelResultGroup* g) {
        std::vector<int> ids;
        auto e = QelPtr<QelResultGroupMembers>::Adopt(g->EnumerateMembers());
        while (e && e->Next())
            ids.push_back(e->GetResultId());
        return ids;
    }
    QelPtr<QelResultGroups> groups_;
    QelPtr<QelResultGroup> active_;
};

// Gives -1 when the list or the element is missing, a value no level in these tests has. The error
// is written only when the element is found; otherwise the caller's variable keeps what it held.
double Level(QelAnalysisResult* r, std::u16string_view symbol, double* error = nullptr) {
    QelPtr<QelElementList> list;
    if (r->GetElementList(list.Out()) < 0 || !list) return -1;
    for (int i = 0; i < list->GetRowCount(); ++i)
        if (symbol == list->GetRows()[i].symbol) {
            if (error) *error = list->GetRows()[i].error;
            return list->GetRows()[i].concentration;
        }
    return -1;
}

} // namespace

TEST_F(ResultGroupsTest, TheAverageOfThreeResultsIsStoredAsANewResultOfItsGroup) {
    // Fe in all three, Ni only in two: each element's mean is over the members that have it.
    const int a = Store(MakeResult(5, At(21, 9), {{u"Fe", 70.0, 0.3}, {u"Ni", 9.0, 0.4}}));
    const int b = Store(MakeResult(5, At(21, 10), {{u"Fe", 71.0, 0.3}}));
    const int c = Store(MakeResult(5, At(21, 11), {{u"Fe", 72.5, 0.6}, {u"Ni", 10.0, 0.3}}));
    for (int id : {a, b, c})
        EXPECT_EQ(active_->AddMember(id, u"t"), plat::S_OK);
    QelPtr<QelAnalysisResult> average;
    // Does two things: it computes the means and stores them as a new result, so the object handed
    // out already has a record id.
    ASSERT_EQ(active_->ComputeAverage(1, average.Out()), plat::S_OK);
    double feError = 0, niError = 0;
    EXPECT_NEAR(Level(average.Get(), u"Fe", &feError), (70.0 + 71.0 + 72.5) / 3, 1e-12);  // 71.1666...
    EXPECT_NEAR(Level(average.Get(), u"Ni", &niError), 9.5, 1e-12);
    // The error of a mean: sqrt(0.09 + 0.09 + 0.36) / 3 and sqrt(0.16 + 0.09) / 2.
    EXPECT_NEAR(feError, std::sqrt(0.54) / 3, 1e-12);
    EXPECT_NEAR(niError, 0.25, 1e-12);
    EXPECT_NE(average->GetDisplayName().find(u"Avg"), std::u16string::npos);
    int groupId = -1;
    active_->GetId(&groupId);
    EXPECT_EQ(average->GetSourceGroupId(), groupId);

    // Stored: it loads back with its source group, and its group holds the three members.
    const int averageId = average->GetRecordId();
    // The average is stored after its members, so its id is larger than the last of them.
    ASSERT_GT(averageId, c);
    auto back = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    ASSERT_GE(system_->LoadResult(averageId, back.Get()), 0);
    EXPECT_EQ(back->GetSourceGroupId(), groupId);
    EXPECT_NEAR(Level(back.Get(), u"Fe"), 71.0 + 1.0 / 6, 1e-12);
    QelPtr<QelResultGroup> ofAverage;
    ASSERT_EQ(groups_->GetGroupOfResult(back.Get(), ofAverage.Out()), plat::S_OK);
    EXPECT_EQ(Members(ofAverage.Get()), (std::vector<int>{a, b, c}));
    QelPtr<QelResultGroup> byId;
    // The group can also be reached by the record id of its average, without loading the result
    // first.
    ASSERT_EQ(groups_->GetGroup(averageId, byId.Out()), plat::S_OK);
    EXPECT_EQ(Members(byId.Get()), (std::vector<int>{a, b, c}));
    // A plain result is no average.
    auto plain = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    system_->LoadResult(a, plain.Get());
    QelPtr<QelResultGroup> none;
    EXPECT_LT(groups_->GetGroupOfResult(plain.Get(), none.Out()), 0);
    EXPECT_FALSE(none);
}

TEST_F(ResultGroupsTest, AnEarlierGroupKeepsItsMembersAndTheActiveSelectionStaysEditable) {
    const int a = Store(MakeResult(5, At(21, 9), {{u"Fe", 1, 0.1}}));
    const int b = Store(MakeResult(5, At(21, 10), {{u"Fe", 3, 0.1}}));
    const int c = Store(MakeResult(5, At(21, 11), {{u"Fe", 5, 0.1}}));
    active_->AddMember(a, u"a");
    active_->AddMember(b, u"b");
    QelPtr<QelAnalysisResult> average;
    ASSERT_EQ(active_->ComputeAverage(1, average.Out()), plat::S_OK);
    QelPtr<QelResultGroup> earlier;
    // This group holds the members as they were when the average was computed. It is separate from
    // the active selection, which is changed further down.
    ASSERT_EQ(groups_->GetGroupOfResult(average.Get(), earlier.Out()), plat::S_OK);
    EXPECT_FALSE(earlier->IsEditable());
    EXPECT_EQ(earlier->AddMember(c, u"c"), plat::E_ACCESSDENIED);
    EXPECT_EQ(earlier->RemoveMember(a), plat::E_ACCESSDENIED);
    // The condition accepts every member, so if the call got past the refusal the group would be
    // empty in the next check.
    EXPECT_EQ(earlier->RemoveMembersIf([](void*, int) { return true; }, nullptr), plat::E_ACCESSDENIED);
    EXPECT_EQ(Members(earlier.Get()), (std::vector<int>{a, b}));

    // The active selection goes on; the earlier group does not follow it.
    EXPECT_TRUE(active_->IsEditable());
    EXPECT_EQ(active_->AddMember(c, u"c"), plat::S_OK);
    EXPECT_EQ(active_->AddMember(c, u"c"), plat::S_FALSE);  // once only
    EXPECT_EQ(active_->RemoveMember(a), plat::S_OK);
    EXPECT_EQ(Members(active_.Get()), (std::vector<int>{b, c}));
    EXPECT_EQ(Members(earlier.Get()), (std::vector<int>{a, b}));

    // Copied back into the active selection: members already there are kept once.
    EXPECT_EQ(groups_->AddToActiveSelection(earlier.Get()), plat::S_OK);
    // The active selection held b and c before, so a was added last and is still listed first:
    // members come in the order of their ids, not of their adding.
    EXPECT_EQ(Members(active_.Get()), (std::vector<int>{a, b, c}));

    // Closing ends it: its members are dropped and it takes no more; a new one starts empty.
    EXPECT_EQ(groups_->CloseActiveSelection(4), plat::S_OK);
    EXPECT_FALSE(active_->IsEditable());
    EXPECT_EQ(active_->AddMember(a, u"a"), plat::E_ACCESSDENIED);
    EXPECT_EQ(groups_->NewActiveSelection(), plat::S_OK);
    QelPtr<QelResultGroup> fresh;
    // The pointer active_ still refers to the closed selection, so the new one has to be fetched;
    // -1 names the active selection here.
    ASSERT_EQ(groups_->GetGroup(-1, fresh.Out()), plat::S_OK);
    EXPECT_TRUE(Members(fresh.Get()).empty());
    EXPECT_TRUE(fresh->IsEditable());
    // The earlier group outlives the selection it came from.
    EXPECT_EQ(Members(earlier.Get()), (std::vector<int>{a, b}));
}

TEST_F(ResultGroupsTest, NoAverageBelowTwoMembersWithResults) {
    const int a = Store(MakeResult(5, At(21, 9), {{u"Fe", 1, 0.1}}));
    QelPtr<QelAnalysisResult> average;
    // Three steps towards the limit: no member, one member, and then two of which only one has a
    // stored result. Each must fail, since an average of one result would only repeat it.
    EXPECT_LT(active_->ComputeAverage(1, average.Out()), 0);
    active_->AddMember(a, u"a");
    EXPECT_LT(active_->ComputeAverage(1, average.Out()), 0);
    // A member whose result is gone does not count.
    active_->AddMember(4711, u"gone");
    EXPECT_LT(active_->ComputeAverage(1, average.Out()), 0);
    EXPECT_FALSE(average);
    // The single row is the result stored above: a refused average leaves no record behind.
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(ResultGroupsTest, TheActiveSelectionSurvivesARestart) {
    const int a = Store(MakeResult(5, At(21, 9), {}));
    active_->AddMember(a, u"a");
    // These pointers refer to services of the context that Reopen replaces, so they are let go
    // first, from the selection back to the system, and fetched again afterwards.
    active_.Reset();
    groups_.Reset();
    system_.Reset();
    Reopen();
    system_ = Get<QelSystem>(kQelSystemId);
    ASSERT_GE(system_->GetResultGroups(groups_.Out()), 0);
    ASSERT_GE(groups_->GetActiveSelection(active_.Out()), 0);
    EXPECT_EQ(Members(active_.Get()), std::vector<int>{a});
}

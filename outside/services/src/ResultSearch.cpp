// Stored-result searches and lists.
#include "ResultSearch.h"
#include "ResultStore.h"
#include "SqliteTransaction.h"
#include "interfaces/QelResults.h"
#include "platform/Text.h"
#include <sqlite3.h>
#include <cstdio>

namespace {

// The number of info columns and of label columns. The filter's column names and the parameter
// numbers of UpdateTestInfo both follow from it.
constexpr int kInfoFields = 16;

// An all-zero time stands for an open bound in the filter. The day of the week is not looked at.
bool IsZero(const plat::SYSTEMTIME& t) {
    return t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 &&
           t.wMilliseconds == 0;
}

// "info1" ... "info16" in any letter case gives its field number; 0 for anything else.
int InfoFieldNumber(const std::u16string& column) {
    // The column is compared with the whole generated name, so "info01" and "info17" both give 0.
    // Only the number found goes into the SQL, not the caller's text.
    for (int n = 1; n <= kInfoFields; ++n)
        if (plat::EqualsNoCase(column, plat::FromUtf8("info" + std::to_string(n)))) return n;
    return 0;
}

std::u16string NumberText(double value) {
    char buf[40];
    // Seventeen significant digits are enough for a double to come back unchanged when BindAll
    // parses the text again.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return plat::FromUtf8(buf);
}

std::u16string DayText(const plat::SYSTEMTIME& t) {
    char buf[16];
    // The remainders hold the fields to 4, 2 and 2 digits, so the text is ten characters long and
    // fits the buffer. It has the form of the first ten characters of TestDate, which DayResultIds
    // compares it with.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.wYear % 10000u, t.wMonth % 100u, t.wDay % 100u);
    return plat::FromUtf8(buf);
}

// A row of a count by day: the day (column 0, its date) and the count (column 1).
ResultDay DayOf(SqliteDatabase::Statement& st) {
    ResultDay day;
    // The column holds only the date, so midnight is added to give ParseTime a full time.
    day.day = ResultStore::ParseTime(st.Text(0) + u" 00:00:00.000");
    day.count = static_cast<std::int32_t>(st.Int(1));
    return day;
}

} // namespace

namespace {

// The filter's condition after WHERE, its values as parameters ?1 ... in order.
plat::HRESULT Condition(const ResultSearchFilter& filter, std::string& sql,
                        std::vector<ResultSearch::Parameter>& parameters) {
    parameters.clear();
    // Starting from a true condition lets each part be added with AND, and an empty filter matches
    // every result. It also means a kept condition is not empty, which is how Summary, Window and
    // Position tell a kept search from a blank one.
    sql = "1";
    // The number is one more than the parameters stored so far, so next() must be called before
    // the matching push_back.
    auto next = [&]() { return "?" + std::to_string(parameters.size() + 1); };
    if (!IsZero(filter.start)) {
        sql += " AND TestDate >= " + next();
        parameters.push_back({ResultStore::FormatTime(filter.start)});
    }
    if (!IsZero(filter.end)) {
        sql += " AND TestDate <= " + next();
        parameters.push_back({ResultStore::FormatTime(filter.end)});
    }
    // Mode 0 means any mode.
    if (filter.mode != 0) {
        sql += " AND ModeID = " + next();
        parameters.push_back({plat::FromUtf8(std::to_string(filter.mode)), true});
    }
    for (const TestInfoCondition& c : filter.testInfo) {
        const int field = InfoFieldNumber(c.column);
        // An unknown column refuses the whole filter. The SQL and parameters built up to here stay
        // behind, so a caller must not use them after a failure.
        if (field == 0) return plat::E_INVALIDARG;
        sql += " AND info" + std::to_string(field) + " = " + next();
        parameters.push_back({c.text});
    }
    // An IN over the element index: a correlated EXISTS walks every result.
    for (const ElementCondition& c : filter.elements) {
        // Each element condition adds its own subquery, so a result must meet all of them. As the
        // first condition, Pb with minimum 100 and maximum -1 gives Name = ?1 and Level >= ?2
        // inside the parentheses closed below.
        sql += " AND ID IN (SELECT AnalysisID FROM ElementResults WHERE Name = " + next() + " COLLATE NOCASE";
        parameters.push_back({c.symbol});
        // Exactly -1 leaves this side open, while 0 is a real bound. Both bounds are inclusive.
        if (c.minimum != -1.0) {
            sql += " AND Level >= " + next();
            parameters.push_back({NumberText(c.minimum), true});
        }
        if (c.maximum != -1.0) {
            sql += " AND Level <= " + next();
            parameters.push_back({NumberText(c.maximum), true});
        }
        sql += ")";
    }
    return plat::S_OK;
}

// The ID settles equal dates, so the order is complete and windows neither repeat nor skip a row.
// Position compares the same pair, so the two must change together.
constexpr const char* kOrder = " ORDER BY TestDate, ID";

// Numbers are bound as numbers so that the comparisons stay numeric.
void BindAll(SqliteDatabase::Statement& st, const std::vector<ResultSearch::Parameter>& parameters) {
    // SQLite counts parameters from 1, so entry i is bound as i + 1. A number whose text cannot be
    // parsed is bound as text.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        double value = 0.0;
        if (parameters[i].number && plat::ParseDouble(parameters[i].text, value))
            st.BindDouble(static_cast<int>(i + 1), value);
        else
            st.Bind(static_cast<int>(i + 1), parameters[i].text);
    }
}

// The kept search's statement: its condition, no result newer than the search, then what follows
// (whose parameters start at the returned number).
SqliteDatabase::Statement Prepare(SqliteDatabase& db, const ResultSearch::Kept& search, const std::string& select,
                        const std::string& rest, int& nextParameter) {
    // With three search parameters the newest ID is ?4 and the caller's own start at ?5. Callers
    // write their numbers into the text before this returns, as the parameter count plus 2, and
    // both must agree.
    const int newest = static_cast<int>(search.parameters.size()) + 1;
    auto st = db.Prepare(select + " FROM AnalysisResults WHERE " + search.condition + " AND ID <= ?" +
                         std::to_string(newest) + rest);
    if (st) {
        BindAll(st, search.parameters);
        st.Bind(newest, search.newestId);
    }
    nextParameter = newest + 1;
    return st;
}

bool ReadEntries(SqliteDatabase::Statement& st, std::vector<ResultListEntry>& out) {
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
        out.push_back({static_cast<int>(st.Int(0)), ResultStore::ParseTime(st.Text(1))});
    // Any end other than SQLITE_DONE is an error, and the entries read so far are dropped so that
    // a partial list is not taken for a whole one.
    if (rc == SQLITE_DONE) return true;
    out.clear();
    return false;
}

} // namespace

plat::HRESULT ResultSearch::SearchSql(const ResultSearchFilter& filter, std::string& sql,
                                      std::vector<Parameter>& parameters) {
    std::string condition;
    if (const plat::HRESULT hr = Condition(filter, condition, parameters); hr < 0) return hr;
    sql = "SELECT ID, TestDate FROM AnalysisResults WHERE " + condition + kOrder;
    return plat::S_OK;
}

plat::HRESULT ResultSearch::Search(SqliteDatabase& db, const ResultSearchFilter& filter,
                                   std::vector<ResultListEntry>& out) {
    out.clear();
    std::string sql;
    std::vector<Parameter> parameters;
    if (const plat::HRESULT hr = SearchSql(filter, sql, parameters); hr < 0) return hr;
    auto st = db.Prepare(sql);
    if (!st) return plat::E_FAIL;
    BindAll(st, parameters);
    return ReadEntries(st, out) ? plat::S_OK : plat::E_FAIL;
}

// Keeps the condition, its values and the highest ID, not the rows. Summary, Window and Position
// run the query again each time, so results stored later with higher IDs stay out, while deleted
// ones disappear from the list.
plat::HRESULT ResultSearch::Keep(SqliteDatabase& db, const ResultSearchFilter& filter, Kept& out) {
    out = {};
    if (const plat::HRESULT hr = Condition(filter, out.condition, out.parameters); hr < 0) {
        out = {};
        return hr;
    }
    // MAX gives NULL on an empty table. COALESCE turns it into 0, so the kept search then lists no
    // result with a positive ID.
    auto st = db.Prepare("SELECT COALESCE(MAX(ID), 0) FROM AnalysisResults");
    if (!st || st.Step() != SQLITE_ROW) {
        out = {};
        return plat::E_FAIL;
    }
    out.newestId = st.Int(0);
    return plat::S_OK;
}

bool ResultSearch::Summary(SqliteDatabase& db, const Kept& search, ResultSearchSummary& out) {
    out = {};
    // A blank search is an empty list, not an error.
    if (search.condition.empty()) return true;
    int next = 0;
    // DayOf reads columns 0 and 1, so the ID sum has to stay in column 2.
    auto st = Prepare(db, search, "SELECT substr(TestDate, 1, 10) AS Day, COUNT(*), SUM(ID)", " GROUP BY Day ORDER BY Day",
                      next);
    if (!st) return false;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
        out.days.push_back(DayOf(st));
        out.count += out.days.back().count;
        out.idSum += st.Int(2);
    }
    if (rc == SQLITE_DONE) return true;
    out = {};
    return false;
}

bool ResultSearch::Window(SqliteDatabase& db, const Kept& search, int first, int count,
                          std::vector<ResultListEntry>& out) {
    out.clear();
    // A negative start or a count of zero succeeds with an empty window.
    if (search.condition.empty() || first < 0 || count == 0) return true;
    int next = 0;
    auto st = Prepare(db, search, "SELECT ID, TestDate",
                      std::string(kOrder) + " LIMIT ?" + std::to_string(search.parameters.size() + 2) + " OFFSET ?" +
                          std::to_string(search.parameters.size() + 3),
                      next);
    if (!st) return false;
    // A negative count becomes LIMIT -1, which SQLite takes as no limit. next is the LIMIT
    // parameter and next + 1 the OFFSET.
    st.Bind(next, static_cast<long long>(count < 0 ? -1 : count));
    st.Bind(next + 1, static_cast<long long>(first));
    return ReadEntries(st, out);
}

// Gives the zero-based place of a result in the kept list, the same number Window takes as first,
// or -1 when it is not listed or a query fails.
int ResultSearch::Position(SqliteDatabase& db, const Kept& search, int id) {
    if (search.condition.empty() || id < 1) return -1;
    int next = 0;
    const std::string listed = " AND ID = ?" + std::to_string(search.parameters.size() + 2);
    {
        // Membership is checked first, because the count below would give a place even for a
        // result the search does not list.
        auto st = Prepare(db, search, "SELECT COUNT(*)", listed, next);
        if (!st) return -1;
        st.Bind(next, static_cast<long long>(id));
        if (st.Step() != SQLITE_ROW || st.Int(0) == 0) return -1;
    }
    // Those before it in the list's order.
    auto st = Prepare(db, search, "SELECT COUNT(*)",
                      " AND (TestDate, ID) < (SELECT TestDate, ID FROM AnalysisResults WHERE ID = ?" +
                          std::to_string(search.parameters.size() + 2) + ")",
                      next);
    if (!st) return -1;
    // The pair comparison counts earlier dates, and lower IDs on the same date. If results 4, 7
    // and 9 share the first date, 7 is at place 1.
    st.Bind(next, static_cast<long long>(id));
    return st.Step() == SQLITE_ROW ? static_cast<int>(st.Int(0)) : -1;
}

bool ResultSearch::Days(SqliteDatabase& db, std::vector<ResultDay>& out) {
    out.clear();
    auto st = db.Prepare("SELECT substr(TestDate, 1, 10) AS Day, COUNT(*) FROM AnalysisResults GROUP BY Day"
                         " ORDER BY Day");
    if (!st) return false;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) out.push_back(DayOf(st));
    // After a failed step the days already read stay in out, so only the return value tells that
    // the list is incomplete.
    return rc == SQLITE_DONE;
}

bool ResultSearch::Modes(SqliteDatabase& db, std::vector<ResultModeEntry>& out) {
    out.clear();
    // A mode's name is taken from its result with the highest ID, so a mode stored under several
    // names appears once, under the latest stored.
    auto st = db.Prepare("SELECT ModeID, (SELECT b.ModeName FROM AnalysisResults b WHERE b.ModeID = a.ModeID"
                         " ORDER BY b.ID DESC LIMIT 1) FROM AnalysisResults a GROUP BY ModeID ORDER BY ModeID");
    if (!st) return false;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
        out.push_back({static_cast<int>(st.Int(0)), st.Text(1)});
    return rc == SQLITE_DONE;
}

bool ResultSearch::DayResultIds(SqliteDatabase& db, const plat::SYSTEMTIME& day, std::vector<int>& out) {
    out.clear();
    auto st = db.Prepare("SELECT ID FROM AnalysisResults WHERE substr(TestDate, 1, 10) = ?1 ORDER BY TestDate, ID");
    if (!st) return false;
    st.Bind(1, DayText(day));
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
        out.push_back(static_cast<int>(st.Int(0)));
    return rc == SQLITE_DONE;
}

// Writes the info values and labels of a stored result back to its row. A result with a record ID
// below 1 has no row to update and is reported as not found.
plat::HRESULT ResultSearch::UpdateTestInfo(SqliteDatabase& db, QelAnalysisResult* result) {
    if (!result) return plat::E_POINTER;
    const int id = result->GetRecordId();
    if (id < 1) return QEL_E_NOT_FOUND;
    std::string sql = "UPDATE AnalysisResults SET ";
    // Values take ?1 to ?16, labels ?17 to ?32 and the ID ?33. Field 3, for example, sets info3 =
    // ?3 and label3 = ?19.
    for (int i = 1; i <= kInfoFields; ++i)
        sql += (i > 1 ? ", info" : "info") + std::to_string(i) + " = ?" + std::to_string(i) + ", label" +
               std::to_string(i) + " = ?" + std::to_string(kInfoFields + i);
    sql += " WHERE ID = ?" + std::to_string(2 * kInfoFields + 1);
    SqliteTransaction tx(db);
    if (!tx.IsOpen()) return plat::E_FAIL;
    {
        auto st = db.Prepare(sql);
        if (!st) return plat::E_FAIL;
        for (int i = 0; i < kInfoFields; ++i) {
            plat::BSTR name = nullptr;
            result->GetInfoFieldName(i, &name);
            // Fields count from 0 here but columns and parameters from 1, hence the added 1. A
            // null name is bound as an empty label, and the name is freed only after binding.
            st.Bind(i + 1, result->GetInfoFieldValue(i)).Bind(kInfoFields + i + 1, name ? name : u"");
            plat::SysFreeString(name);
        }
        st.Bind(2 * kInfoFields + 1, static_cast<long long>(id));
        if (!st.Run()) return plat::E_FAIL;
    }
    // An UPDATE that matches no row still runs without error, so the change count tells whether
    // the ID exists. It must be read before another statement changes rows, and the commit follows
    // only when exactly one row was changed.
    if (sqlite3_changes(db.Handle()) != 1) return QEL_E_NOT_FOUND;
    return tx.Commit() ? plat::S_OK : plat::E_FAIL;
}

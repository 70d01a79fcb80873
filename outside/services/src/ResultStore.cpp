// The results database: schema, storing and loading.
#include "ResultStore.h"
#include "AnalysisResultObject.h"
#include "ResultRowItem.h"
#include "SpectrumObject.h"
#include "SqliteTransaction.h"
#include "platform/Text.h"
#include <sqlite3.h>
#include <cstdio>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

// Number of info and label column pairs. The schema, the insert's parameter numbers and the
// loader's column positions are all computed from it. Raising it alone does not widen an existing
// table, since CREATE TABLE IF NOT EXISTS leaves that as it is; the new columns would also have to
// be added in AddLaterColumns.
constexpr int kInfoFields = 16;

// Every name is preceded by a comma, so the result must follow at least one other column. With
// "info" and "TEXT" it gives ", info1 TEXT, info2 TEXT" and so on up to info16; a null type gives
// the bare names that INSERT and SELECT need.
std::string InfoColumns(const char* prefix, const char* type) {
    std::string s;
    for (int i = 1; i <= kInfoFields; ++i)
        s += std::string(", ") + prefix + std::to_string(i) + (type ? std::string(" ") + type : "");
    return s;
}

// Can be run again on an existing database: tables and indexes are created only if absent, and the
// settings row is ignored when its key exists. SQLite keeps foreign_keys per connection, so the ON
// DELETE CASCADE rules work only on connections that have switched it on.
std::string Schema() {
    return "PRAGMA foreign_keys = ON;"
           "CREATE TABLE IF NOT EXISTS AnalysisResults(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
           " TestID TEXT NOT NULL DEFAULT '', TestIDFlag INTEGER NOT NULL DEFAULT 0, Name TEXT NOT NULL DEFAULT '',"
           " DisplayName TEXT NOT NULL DEFAULT '', TestDate TEXT NOT NULL, ModeID INTEGER NOT NULL,"
           " ModeName TEXT, MethodName TEXT, BeamName TEXT, Status INTEGER NOT NULL, StatusText TEXT,"
           " TestTime REAL, AnalysisTimeMs INTEGER, Detailed INTEGER NOT NULL DEFAULT 1,"
           " CountRate REAL, Resolution INTEGER,"
           " Match1 TEXT, MatchValue1 REAL, Match2 TEXT, MatchValue2 REAL, Match3 TEXT, MatchValue3 REAL" +
           InfoColumns("info", "TEXT") + InfoColumns("label", "TEXT") +
           ");"
           "CREATE INDEX IF NOT EXISTS AnalysisResultsByDate ON AnalysisResults(TestDate);"
           "CREATE INDEX IF NOT EXISTS AnalysisResultsByMode ON AnalysisResults(ModeID, TestDate);"
           "CREATE INDEX IF NOT EXISTS AnalysisResultsByName ON AnalysisResults(DisplayName);"
           "CREATE TABLE IF NOT EXISTS ElementResults(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
           " AnalysisID INTEGER NOT NULL REFERENCES AnalysisResults(ID) ON DELETE CASCADE, TestID TEXT,"
           " Position INTEGER NOT NULL, Name TEXT NOT NULL, AtomicNumber INTEGER, Level REAL, Error REAL,"
           " LOD REAL, BelowLOD INTEGER, Flag INTEGER);"
           "CREATE INDEX IF NOT EXISTS ElementResultsByAnalysis ON ElementResults(AnalysisID, Position);"
           "CREATE INDEX IF NOT EXISTS ElementResultsByElement ON ElementResults(Name COLLATE NOCASE, Level);"
           "CREATE TABLE IF NOT EXISTS ResultSpectra(ID INTEGER PRIMARY KEY,"
           " AnalysisID INTEGER NOT NULL REFERENCES AnalysisResults(ID) ON DELETE CASCADE,"
           " BeamIndex INTEGER NOT NULL, LastBeamIndex INTEGER NOT NULL, Label TEXT, ChannelCount INTEGER NOT NULL,"
           " EnergyOffset REAL, EnergyGain REAL, LiveTime REAL, RealTime REAL, AcquisitionTime TEXT, Counts BLOB,"
           " UNIQUE(AnalysisID, BeamIndex));"
           "CREATE TABLE IF NOT EXISTS ResultImages(AnalysisID INTEGER PRIMARY KEY"
           " REFERENCES AnalysisResults(ID) ON DELETE CASCADE, Width INTEGER, Height INTEGER, Image BLOB);"
           "CREATE TABLE IF NOT EXISTS GeneralSettings(NAME TEXT PRIMARY KEY, TempMin TEXT, TempMax TEXT,"
           " SetRate TEXT, FirstDataDelay TEXT, DPPAcquisitionDelay TEXT, CountsDebug TEXT);"
           "INSERT OR IGNORE INTO GeneralSettings VALUES('HH', '5', '50', '100', '0', '0', 'False');";
}

// Copies the string a getter hands out and frees the original, so callers have nothing to release.
// A failed call and a null string both come back as empty text, which callers therefore cannot
// tell apart.
std::u16string Bstr(plat::HRESULT (QelAnalysisResult::*get)(plat::BSTR*), QelAnalysisResult* r) {
    plat::BSTR b = nullptr;
    std::u16string s;
    if ((r->*get)(&b) >= 0 && b) s = b;
    plat::SysFreeString(b);
    return s;
}

// Writes one row per spectrum and stops at the first failure; Store then returns without
// committing. The table allows one row per result and BeamIndex, so two spectra with the same beam
// index make the whole store fail.
bool StoreSpectra(SqliteDatabase& db, long long id, QelAnalysisResult* result) {
    for (int i = 0; i < result->GetSpectrumCount(); ++i) {
        QelSpectrumData* s = nullptr;
        // A spectrum that cannot be fetched fails the store instead of being skipped, so a stored
        // result does not silently lack one.
        if (result->GetSpectrum(i, &s) < 0 || !s) return false;
        auto st = db.Prepare("INSERT INTO ResultSpectra(AnalysisID, BeamIndex, LastBeamIndex, Label, ChannelCount,"
                             " EnergyOffset, EnergyGain, LiveTime, RealTime, AcquisitionTime, Counts)"
                             " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        bool ok = static_cast<bool>(st);
        if (ok) {
            const int n = s->GetChannelCount();
            // Four bytes per channel, zero-filled. If the spectrum has no counts pointer the zeros
            // are stored, which keeps the blob length at ChannelCount * 4, the relation
            // LoadSpectrum insists on.
            std::vector<unsigned char> blob(static_cast<std::size_t>(n) * 4);
            // Each count is split by shifting, so the stored bytes do not depend on the machine's
            // byte order. A count of 300 (0x12C) becomes 2C 01 00 00.
            const std::uint32_t* counts = s->GetCounts();
            for (int c = 0; c < n && counts; ++c)
                for (int b = 0; b < 4; ++b)
                    blob[c * 4 + b] = static_cast<unsigned char>(counts[c] >> (8 * b));  // little-endian
            st.Bind(1, id).Bind(2, static_cast<long long>(s->GetBeamIndex()))
                .Bind(3, static_cast<long long>(s->GetLastBeamIndex())).Bind(4, s->GetLabel())
                .Bind(5, static_cast<long long>(n)).BindDouble(6, s->GetEnergyOffset())
                .BindDouble(7, s->GetEnergyGain()).BindDouble(8, s->GetLiveTime()).BindDouble(9, s->GetRealTime())
                .Bind(10, ResultStore::FormatTime(s->GetAcquisitionTime()));
            // An empty vector may have a null data pointer, and binding a null pointer as a blob
            // stores NULL. The zero-length blob keeps "no channels" distinct from "no data".
            if (blob.empty())
                sqlite3_bind_zeroblob(st.Handle(), 11, 0);
            else
                sqlite3_bind_blob(st.Handle(), 11, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            ok = st.Run();
        }
        // Released before the result is checked, so a failed insert gives the reference back too.
        s->Release();
        if (!ok) return false;
    }
    return true;
}

// The result's screening and lead-paint reading (left empty when it has none).
bool StoreOwnVerdicts(SqliteDatabase& db, long long id, AnalysisResultObject& result) {
    // The row must already exist, as this only updates it. Absent values are recognised by their
    // markers: kNoScreening for the kind, -1 for a sum, 0 for the surface state and a negative
    // area.
    const int kind = result.GetScreeningKind();
    const bool lead = result.HasLeadPaintResult();
    int sums[4] = {-1, -1, -1, -1};
    result.GetSummedValues(&sums[0], &sums[1], &sums[2], &sums[3]);
    // One set sum is enough to store all four, so the text may still contain -1, as in
    // "3,-1,-1,-1".
    const bool summed = std::any_of(std::begin(sums), std::end(sums), [](int v) { return v != -1; });
    const int surface = result.GetSurfaceBulkState();
    const bool plating = result.IsPossibleGoldPlating();
    const float area = result.GetArea();
    const bool hasArea = area >= 0.0f;
    // With nothing to record the update is skipped and the columns keep the NULL they got from the
    // insert, which LoadOwnVerdicts reads as absent.
    if (kind == AnalysisResultObject::kNoScreening && !lead && !summed && surface == 0 && !plating && !hasArea)
        return true;
    // Values are tied to the columns by parameter number, not by position in the text: ?7 is the
    // record id although it stands last, and ?8 comes after ?6.
    auto st = db.Prepare("UPDATE AnalysisResults SET ScreeningKind = ?1, MaterialClass = ?2, ScreeningStatus = ?3,"
                         " LeadPaintClass = ?4, LeadPaintValue = ?5, LeadPaintError = ?6, PackagingSums = ?8,"
                         " SurfaceBulkState = ?9, GoldPlating = ?10, Area = ?11 WHERE ID = ?7");
    if (!st) return false;
    // ScreeningKind is the column the loader tests for NULL, so the kind, class and status are
    // written together or not at all.
    if (kind != AnalysisResultObject::kNoScreening)
        st.Bind(1, static_cast<long long>(kind)).Bind(2, static_cast<long long>(result.GetMaterialClass()))
            .Bind(3, static_cast<long long>(result.GetClassificationStatus()));
    else
        st.BindNull(1).BindNull(2).BindNull(3);
    // A surface reading uses the same three columns as a lead-paint reading. SurfaceBulkState
    // tells them apart on loading: non-zero means the class, value and error belong to a surface
    // reading.
    if (lead || surface != 0)
        st.Bind(4, static_cast<long long>(result.GetLeadPaintClass())).BindDouble(5, result.GetLeadPaintValue())
            .BindDouble(6, result.GetLeadPaintError());
    else
        st.BindNull(4).BindNull(5).BindNull(6);
    if (surface != 0) st.Bind(9, static_cast<long long>(surface));
    else st.BindNull(9);
    // Once this update runs, the flag is written as 0 or 1, not NULL. The loader takes both NULL
    // and 0 as no plating.
    st.Bind(10, plating ? 1LL : 0LL);
    if (hasArea) st.BindDouble(11, area);
    else st.BindNull(11);
    if (summed)
        st.Bind(8, plat::FromUtf8(plat::FormatA("%d,%d,%d,%d", sums[0], sums[1], sums[2], sums[3])));
    else
        st.BindNull(8);
    return st.Bind(7, id).Run();
}

// Must run after the element rows are inserted, because it finds them by atomic number. Rows of
// one result that share an atomic number all get the same verdict, and a verdict whose element has
// no row changes nothing, which SQLite does not treat as an error.
bool StoreElementVerdicts(SqliteDatabase& db, long long id, AnalysisResultObject& result) {
    for (const auto& [z, verdict] : result.GetElementVerdicts()) {
        auto st = db.Prepare("UPDATE ElementResults SET Verdict = ?1 WHERE AnalysisID = ?2 AND AtomicNumber = ?3");
        if (!st || !st.Bind(1, static_cast<long long>(verdict)).Bind(2, id).Bind(3, static_cast<long long>(z)).Run())
            return false;
    }
    return true;
}

// Calls every setter even when the row or a value is missing, so an object that is loaded
// repeatedly does not keep verdicts from the previous result. A query that fails looks the same as
// values that were not stored.
void LoadOwnVerdicts(SqliteDatabase& db, int id, AnalysisResultObject& into) {
    // Collected first because SetScreening takes the map together with the kind. If the result has
    // no screening kind the map is dropped and an empty one is set.
    std::map<int, int> verdicts;
    auto el = db.Prepare("SELECT AtomicNumber, Verdict FROM ElementResults WHERE AnalysisID = ?1 AND Verdict IS NOT NULL");
    if (el && el.Bind(1, static_cast<long long>(id)))
        while (el.Step() == SQLITE_ROW) verdicts[static_cast<int>(el.Int(0))] = static_cast<int>(el.Int(1));
    auto st = db.Prepare("SELECT ScreeningKind, MaterialClass, ScreeningStatus, LeadPaintClass, LeadPaintValue,"
                         " LeadPaintError, PackagingSums, SurfaceBulkState, GoldPlating, Area FROM AnalysisResults WHERE ID = ?1");
    // Every later column read is guarded by this flag, so without a row the defaults are used and
    // the statement is not read.
    const bool row = st && st.Bind(1, static_cast<long long>(id)).Step() == SQLITE_ROW;
    if (row && !st.IsNull(0))
        into.SetScreening(static_cast<int>(st.Int(0)), static_cast<int>(st.Int(1)), static_cast<int>(st.Int(2)),
                          std::move(verdicts));
    else
        into.SetScreening(AnalysisResultObject::kNoScreening, 0, -1, {});
    // All four numbers must be read. A text such as "1,2" would fill two and leave the others at
    // -1, so a partial read is reset to four times -1.
    std::array<int, 4> sums{-1, -1, -1, -1};
    if (row && !st.IsNull(6) &&
        std::sscanf(plat::ToUtf8(st.Text(6)).c_str(), "%d,%d,%d,%d", &sums[0], &sums[1], &sums[2], &sums[3]) != 4)
        sums = {-1, -1, -1, -1};
    into.SetSummedValues(sums);
    const int surface = row && !st.IsNull(7) ? static_cast<int>(st.Int(7)) : 0;
    // The reading counts as lead paint only if a class is stored and the surface state is 0. With
    // class 1 and surface state 2, the lead-paint flag is false and SetSurfaceReading below
    // receives 2 and 1.
    into.SetLeadPaint(row && !st.IsNull(3) && surface == 0, row ? static_cast<int>(st.Int(3)) : 0,
                      row ? static_cast<float>(st.Double(4)) : 0.0f, row ? static_cast<float>(st.Double(5)) : 0.0f);
    into.SetPossibleGoldPlating(row && !st.IsNull(8) && st.Int(8) != 0);
    // -1 stands for no area, matching StoreOwnVerdicts, which stores an area only when it is zero
    // or more.
    into.SetArea(row && !st.IsNull(9) ? static_cast<float>(st.Double(9)) : -1.0f);
    into.SetSurfaceReading(surface, row ? static_cast<int>(st.Int(3)) : 0, row ? static_cast<float>(st.Double(4)) : 0.0f,
                           row ? static_cast<float>(st.Double(5)) : 0.0f);
}

}  // namespace

// The fields run from year to millisecond and are zero-padded to a fixed width, so comparing the
// texts compares the times. The TestDate index, the range test in ListSpectra and the day taken
// from the first ten characters all rely on this; 9:05:02 and 40 ms ends as "09:05:02.040".
std::u16string ResultStore::FormatTime(const plat::SYSTEMTIME& t) {
    char buf[32];
    // The remainders hold each field to its width even for out-of-range input, so the text is 23
    // characters and fits the buffer with its terminator.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear % 10000u, t.wMonth % 100u,
                  t.wDay % 100u, t.wHour % 100u, t.wMinute % 100u, t.wSecond % 100u, t.wMilliseconds % 1000u);
    return plat::FromUtf8(buf);
}

// Reads what FormatTime writes. Text with fewer than six leading numbers gives an all-zero time,
// which is the only sign of a parse failure.
plat::SYSTEMTIME ResultStore::ParseTime(const std::u16string& text) {
    plat::SYSTEMTIME t{};
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // Six fields suffice, so the milliseconds may be missing and then stay 0. They are read as a
    // whole number, not a fraction: ".040" is 40 ms, but ".5" would be 5 ms, so writers must keep
    // the three digits.
    if (std::sscanf(plat::ToUtf8(text).c_str(), "%u-%u-%u %u:%u:%u.%u", &y, &mo, &d, &h, &mi, &s, &ms) >= 6) {
        t.wYear = static_cast<plat::WORD>(y);
        t.wMonth = static_cast<plat::WORD>(mo);
        t.wDay = static_cast<plat::WORD>(d);
        t.wHour = static_cast<plat::WORD>(h);
        t.wMinute = static_cast<plat::WORD>(mi);
        t.wSecond = static_cast<plat::WORD>(s);
        t.wMilliseconds = static_cast<plat::WORD>(ms);
    }
    return t;
}

namespace {

bool HasColumn(SqliteDatabase& db, const char* table, std::u16string_view column) {
    // table_info does not list generated columns; table_xinfo does.
    auto st = db.Prepare(std::string("PRAGMA table_xinfo(") + table + ")");
    // Field 1 of each row is the column name. Case is ignored because SQLite ignores it in column
    // names too, and adding one that differs only in case would fail.
    while (st && st.Step() == SQLITE_ROW)
        if (plat::EqualsNoCase(st.Text(1), column)) return true;
    return false;
}

// Columns that came after the first databases were written, added to those in place.
bool AddLaterColumns(SqliteDatabase& db) {
    // The default gives rows that already exist -1, the value Load also uses for a result without
    // a source group.
    if (!HasColumn(db, "AnalysisResults", u"SourceGroupID") &&
        !db.Exec("ALTER TABLE AnalysisResults ADD COLUMN SourceGroupID INTEGER DEFAULT -1"))
        return false;
    // The pass/fail verdict as the test was judged, so a stored result shows it as measured; so
    // are the screening verdicts and the lead-paint reading.
    for (const char* column : {"PassFailGrade TEXT", "PassFailPassed INTEGER", "PassFailValue REAL", "MatchLimit REAL",
                               "ScreeningKind INTEGER", "MaterialClass INTEGER", "ScreeningStatus INTEGER",
                               "LeadPaintClass INTEGER", "LeadPaintValue REAL", "LeadPaintError REAL", "PackagingSums TEXT",
                               "SurfaceBulkState INTEGER", "GoldPlating INTEGER", "Area REAL"}) {
        // Takes the name up to the first space: "PassFailGrade TEXT" gives the first 13
        // characters, "PassFailGrade". Each entry needs that space, since without it the length
        // would be npos and the string constructor would throw.
        const std::string name(column, std::string_view(column).find(' '));
        if (!HasColumn(db, "AnalysisResults", plat::FromUtf8(name)) &&
            !db.Exec(("ALTER TABLE AnalysisResults ADD COLUMN " + std::string(column)).c_str()))
            return false;
    }
    // A row in a compound's form keeps its formula; its element stays in Name for the filters.
    for (const char* column : {"Verdict INTEGER", "Compound TEXT"}) {
        // Neither column has a default, so existing rows read NULL: no verdict, and a shown name
        // equal to the symbol.
        const std::string name(column, std::string_view(column).find(' '));
        if (!HasColumn(db, "ElementResults", plat::FromUtf8(name)) &&
            !db.Exec(("ALTER TABLE ElementResults ADD COLUMN " + std::string(column)).c_str()))
            return false;
    }
    // Filters name the mode as "Mode".
    if (!HasColumn(db, "AnalysisResults", u"Mode") &&
        !db.Exec("ALTER TABLE AnalysisResults ADD COLUMN Mode INTEGER GENERATED ALWAYS AS (ModeID) VIRTUAL"))
        return false;
    return true;
}

// The result groups behind the averages; members are kept by record id (a deleted result simply
// no longer loads).
constexpr const char* kGroupSchema =
    "CREATE TABLE IF NOT EXISTS ResultGroups(ID INTEGER PRIMARY KEY AUTOINCREMENT, Active INTEGER NOT NULL,"
    " CloseCode INTEGER);"
    "CREATE TABLE IF NOT EXISTS ResultGroupMembers(GroupID INTEGER NOT NULL REFERENCES ResultGroups(ID)"
    " ON DELETE CASCADE, ResultID INTEGER NOT NULL, TestID TEXT NOT NULL DEFAULT '', PRIMARY KEY(GroupID, ResultID));"
    "CREATE TABLE IF NOT EXISTS ResultAverages(AverageID INTEGER PRIMARY KEY, GroupID INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ResultAverageMembers(AverageID INTEGER NOT NULL REFERENCES"
    " ResultAverages(AverageID) ON DELETE CASCADE, ResultID INTEGER NOT NULL, TestID TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(AverageID, ResultID));";

} // namespace

// The order matters: the ALTER statements need the base tables. The first failing step stops the
// rest, and calling it again carries on, because each step passes over what already exists.
bool ResultStore::CreateSchema(SqliteDatabase& db) {
    return db.Exec(Schema().c_str()) && AddLaterColumns(db) && db.Exec(kGroupSchema);
}

// Returns the new record id, or -1 on failure. The main row goes in first because the verdict,
// element and spectrum rows all need its id, and everything is written within one transaction. The
// result object is changed only after the commit, so a failed store leaves its identity as it was.
int ResultStore::Store(SqliteDatabase& db, QelAnalysisResult* result) {
    if (!result) return -1;
    SqliteTransaction tx(db);
    if (!tx.IsOpen()) return -1;
    std::u16string testId = Bstr(&QelAnalysisResult::GetTestId, result);
    std::string sql =
        "INSERT INTO AnalysisResults(TestID, TestIDFlag, Name, DisplayName, TestDate, ModeID, ModeName, MethodName,"
        " BeamName, Status, StatusText, TestTime, AnalysisTimeMs, Detailed,"
        " Match1, MatchValue1, Match2, MatchValue2, Match3, MatchValue3" +
        InfoColumns("info", nullptr) + InfoColumns("label", nullptr) + ", SourceGroupID) VALUES(";
    // 20 fixed values, 16 info values, 16 label names and the source group make 53 parameters: ?1
    // to ?20, ?21 to ?36, ?37 to ?52 and ?53. A column added to the fixed list must raise this 20
    // and keep its place in the order.
    const int fixed = 20, total = fixed + 2 * kInfoFields + 1;
    for (int i = 1; i <= total; ++i)
        sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
    sql += ")";
    {
        auto st = db.Prepare(sql);
        if (!st) return -1;
        // DisplayName goes in empty, because it is built from the test id, which may itself come
        // from the record id that exists only after this insert.
        st.Bind(1, testId).Bind(2, static_cast<long long>(result->GetTestIdFlag())).Bind(3, result->GetName())
            .Bind(4, u"").Bind(5, FormatTime(result->GetTestDate())).Bind(6, static_cast<long long>(result->GetModeId()))
            .Bind(7, result->GetModeName()).Bind(8, Bstr(&QelAnalysisResult::GetMethodName, result))
            .Bind(9, result->GetBeamName()).Bind(10, static_cast<long long>(result->GetStatus()))
            .Bind(11, result->GetStatusText()).BindDouble(12, result->GetTestTime())
            .Bind(13, static_cast<long long>(result->GetAnalysisTimeMs())).Bind(14, 1LL);
        // Grade and value alternate from ?15: m = 0 binds 15 and 16, m = 2 binds 19 and 20, the
        // last of the fixed ones.
        for (int m = 0; m < 3; ++m)
            st.Bind(15 + 2 * m, result->GetMatchGradeName(m)).BindDouble(16 + 2 * m, result->GetMatchValue(m));
        for (int i = 0; i < kInfoFields; ++i) {
            plat::BSTR name = nullptr;
            result->GetInfoFieldName(i, &name);
            // The value and its label lie 16 parameters apart: field 0 binds ?21 and ?37, field 15
            // binds ?36 and ?52.
            st.Bind(fixed + 1 + i, result->GetInfoFieldValue(i)).Bind(fixed + 1 + kInfoFields + i, name ? name : u"");
            plat::SysFreeString(name);
        }
        st.Bind(total, static_cast<long long>(result->GetSourceGroupId()));
        if (!st.Run()) return -1;
    }
    // Must be read before the element and spectrum inserts, since each insert on this connection
    // replaces the last row id.
    const long long id = sqlite3_last_insert_rowid(db.Handle());
    // Without a verdict the four columns stay NULL. Load takes a NULL PassFailPassed as no
    // verdict, so a failed test has to be written as 0.
    if (result->HasPassFailResult()) {
        auto st = db.Prepare("UPDATE AnalysisResults SET PassFailGrade = ?1, PassFailPassed = ?2, PassFailValue = ?3,"
                             " MatchLimit = ?4 WHERE ID = ?5");
        if (!st || !st.Bind(1, result->GetPassFailGradeName())
                        .Bind(2, result->IsPassFailPassed() ? 1LL : 0LL)
                        .BindDouble(3, result->GetPassFailValue())
                        .BindDouble(4, result->GetMatchLimit())
                        .Bind(5, id)
                        .Run())
            return -1;
    }
    // The screening, lead-paint and similar values are available only on AnalysisResultObject; any
    // other implementation of the interface is stored without them.
    if (auto* own = dynamic_cast<AnalysisResultObject*>(result); own && !StoreOwnVerdicts(db, id, *own)) return -1;
    // A result without a test id takes its record id. For record 42 named "Steel" the test id
    // becomes "42" and the display name "42 Steel"; without a name the display name is just the
    // test id.
    if (testId.empty()) testId = plat::FromUtf8(std::to_string(id));
    const std::u16string name = result->GetName();
    const std::u16string display = name.empty() ? testId : testId + u" " + name;
    {
        auto st = db.Prepare("UPDATE AnalysisResults SET TestID = ?1, DisplayName = ?2 WHERE ID = ?3");
        if (!st || !st.Bind(1, testId).Bind(2, display).Bind(3, id).Run()) return -1;
    }
    QelElementList* list = nullptr;
    // A list that cannot be fetched, or is null, counts as no elements and the store goes on,
    // unlike a spectrum that cannot be fetched.
    if (result->GetElementList(&list) >= 0 && list) {
        bool ok = true;
        const ElementResultRow* rows = list->GetRows();
        // The loop ends at the first failed insert instead of returning, so the list is still
        // released below.
        for (int i = 0; ok && rows && i < list->GetRowCount(); ++i) {
            auto st = db.Prepare("INSERT INTO ElementResults(AnalysisID, TestID, Position, Name, AtomicNumber, Level,"
                                 " Error, LOD, BelowLOD, Flag, Compound) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                                 " ?11)");
            // The shown name is stored only when it differs from the symbol. Load falls back to
            // the symbol when it finds NULL here.
            const std::u16string symbol = ResultRowItem::SymbolOf(rows[i]), shown = ResultRowItem::NameOf(rows[i]);
            if (st && shown != symbol) st.Bind(11, shown);
            else if (st) st.BindNull(11);
            // Position keeps the list order that Load sorts by. The row's value field is kept in
            // BelowLOD, and Load puts it back into the same field.
            ok = st && st.Bind(1, id).Bind(2, testId).Bind(3, static_cast<long long>(i))
                           .Bind(4, std::u16string_view(rows[i].symbol))
                           .Bind(5, static_cast<long long>(rows[i].atomicNumber)).BindDouble(6, rows[i].concentration)
                           .BindDouble(7, rows[i].error).BindDouble(8, list->GetDetectionLimit(i))
                           .Bind(9, static_cast<long long>(rows[i].value)).Bind(10, static_cast<long long>(rows[i].flag))
                           .Run();
        }
        list->Release();
        if (!ok) return -1;
    }
    // Comes after the element inserts, as the verdicts are updates to those rows.
    if (auto* own = dynamic_cast<AnalysisResultObject*>(result); own && !StoreElementVerdicts(db, id, *own)) return -1;
    if (!StoreSpectra(db, id, result)) return -1;
    if (!tx.Commit()) return -1;
    result->SetRecordId(static_cast<int>(id));
    // Hands the final test id back to the object, which matters when it was empty and has been
    // taken from the record id.
    result->SetIdentity(result->GetModeId(), result->GetModeName().c_str(),
                        Bstr(&QelAnalysisResult::GetMethodName, result).c_str(), testId.c_str(), result->GetTestIdFlag(),
                        result->GetTestDate());
    return static_cast<int>(id);
}

// A calibration check shares the AnalysisResults table, set apart by its mode, and has no element
// or spectrum rows. Returns the record id or -1, and changes the object only after the commit.
int ResultStore::StoreCalCheck(SqliteDatabase& db, QelCalCheckResult* result) {
    if (!result) return -1;
    SqliteTransaction tx(db);
    if (!tx.IsOpen()) return -1;
    plat::BSTR b = nullptr;
    result->GetTestId(&b);
    std::u16string testId = b ? b : u"";
    plat::SysFreeString(b);
    auto st = db.Prepare("INSERT INTO AnalysisResults(TestID, TestIDFlag, Name, DisplayName, TestDate, ModeID,"
                         " ModeName, Status, CountRate, Resolution, Detailed) VALUES(?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
                         " ?9, 1)");
    // The name is bound to both Name and DisplayName, so unlike in Store the display name does not
    // contain the test id. LoadCalCheck therefore searches both columns.
    if (!st || !st.Bind(1, testId).Bind(2, result->GetName()).Bind(3, result->GetName())
                    .Bind(4, FormatTime(result->GetTestDate())).Bind(5, static_cast<long long>(kModeCalCheck))
                    .Bind(6, u"Cal Check").Bind(7, static_cast<long long>(result->GetStatus()))
                    .BindDouble(8, result->GetCountRate()).Bind(9, static_cast<long long>(result->GetResolution()))
                    .Run())
        return -1;
    const long long id = sqlite3_last_insert_rowid(db.Handle());
    // A check without a test id is numbered by its record, marked as a calibration check's id.
    if (testId.empty()) {
        testId = plat::FromUtf8(std::to_string(id));
        auto up = db.Prepare("UPDATE AnalysisResults SET TestID = ?1 WHERE ID = ?2");
        if (!up || !up.Bind(1, testId).Bind(2, id).Run()) return -1;
    }
    if (!tx.Commit()) return -1;
    result->SetValues(result->GetStatus(), result->GetCountRate(), result->GetResolution(), testId.c_str(),
                      result->GetName().c_str(), result->GetTestDate());
    return static_cast<int>(id);
}

// False means no such record or a failed query. The main fields are set before the elements are
// read, so after a false the object may already be partly filled and should not be used.
bool ResultStore::Load(SqliteDatabase& db, int id, QelAnalysisResult* into) {
    if (!into) return false;
    // Positions count from 0 here, not from 1 as the bound parameters do: 0 to 18 fixed, 19 to 34
    // info, 35 to 50 label, 51 the source group and 52 to 55 the pass/fail verdict. Inserting a
    // column shifts all positions after it.
    std::string sql = "SELECT TestID, TestIDFlag, Name, TestDate, ModeID, ModeName, MethodName, BeamName, Status,"
                      " StatusText, TestTime, AnalysisTimeMs, Detailed, Match1, MatchValue1, Match2, MatchValue2,"
                      " Match3, MatchValue3" +
                      InfoColumns("info", nullptr) + InfoColumns("label", nullptr) +
                      ", SourceGroupID, PassFailGrade, PassFailPassed, PassFailValue, MatchLimit FROM AnalysisResults"
                      " WHERE ID = ?1";
    auto st = db.Prepare(sql);
    if (!st || st.Bind(1, static_cast<long long>(id)).Step() != SQLITE_ROW) return false;
    into->SetRecordId(id);
    into->SetName(0, st.Text(2).c_str());
    into->SetIdentity(static_cast<int>(st.Int(4)), st.Text(5).c_str(), st.Text(6).c_str(), st.Text(0).c_str(),
                      static_cast<int>(st.Int(1)), ParseTime(st.Text(3)));
    into->SetStatus(static_cast<int>(st.Int(8)), st.Text(9).c_str());
    into->SetMeasurement(st.Text(7).c_str(), static_cast<float>(st.Double(10)), static_cast<int>(st.Int(11)),
                         st.Int(12) != 0);
    for (int m = 0; m < 3; ++m) {
        into->SetMatchGradeName(m, st.Text(13 + 2 * m).c_str());
        into->SetMatchValue(m, st.Double(14 + 2 * m));
    }
    for (int i = 0; i < kInfoFields; ++i)
        into->SetInfoField(i, st.Text(19 + i).c_str(), st.Text(19 + kInfoFields + i).c_str());
    // NULL is tested separately because SQLite reads it as the integer 0, which would look like a
    // group number.
    into->SetSourceGroupId(st.IsNull(19 + 2 * kInfoFields) ? -1 : static_cast<int>(st.Int(19 + 2 * kInfoFields)));
    // A result object loaded again (a day's results one after another) loses the last one's verdict.
    if (auto* object = dynamic_cast<AnalysisResultObject*>(into)) {
        const int verdict = 20 + 2 * kInfoFields;
        // PassFailPassed, at position 53, decides whether there is a verdict at all; the grade
        // text is not consulted for that.
        object->SetPassFail(!st.IsNull(verdict + 1), st.Text(verdict), st.Int(verdict + 1) != 0,
                            st.Double(verdict + 2), static_cast<float>(st.Double(verdict + 3)));
    }

    // The two lists run in parallel: limits[i] is the detection limit of rows[i], so both must
    // grow together.
    std::vector<ElementResultRow> rows;
    std::vector<double> limits;
    auto el = db.Prepare("SELECT Name, AtomicNumber, Level, Error, LOD, BelowLOD, Flag, Compound FROM ElementResults"
                         " WHERE AnalysisID = ?1 ORDER BY Position");
    if (!el) return false;
    el.Bind(1, static_cast<long long>(id));
    while (el.Step() == SQLITE_ROW) {
        // The row starts zeroed, so the characters after a copied text are already zero. At most
        // two characters of the symbol and 255 of the shown name are taken; longer text is cut.
        ElementResultRow r{};
        std::u16string symbol = el.Text(0);
        for (std::size_t k = 0; k < 2 && k < symbol.size(); ++k)
            r.symbol[k] = symbol[k];
        const std::u16string shown = el.IsNull(7) ? symbol : el.Text(7);
        for (std::size_t k = 0; k < 255 && k < shown.size(); ++k)
            r.name[k] = shown[k];
        r.atomicNumber = static_cast<std::int16_t>(el.Int(1));
        r.concentration = el.Double(2);
        r.error = el.Double(3);
        r.value = static_cast<std::int32_t>(el.Int(5));
        r.flag = static_cast<std::uint16_t>(el.Int(6));
        rows.push_back(r);
        limits.push_back(el.Double(4));
    }
    // The call is made even when no element rows were found, then with a count of 0.
    into->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    if (auto* object = dynamic_cast<AnalysisResultObject*>(into)) LoadOwnVerdicts(db, id, *object);
    return true;
}

// Display names may repeat. The newest record that has a spectrum for this beam is taken, so a
// newer result of the same name without that beam does not hide an older one.
bool ResultStore::LoadSpectrum(SqliteDatabase& db, const std::u16string& displayName, int beamIndex,
                               QelSpectrumData* into) {
    if (!into) return false;
    auto st = db.Prepare("SELECT s.BeamIndex, s.LastBeamIndex, s.Label, s.ChannelCount, s.EnergyOffset, s.EnergyGain,"
                         " s.LiveTime, s.RealTime, s.AcquisitionTime, s.Counts FROM ResultSpectra s"
                         " JOIN AnalysisResults a ON a.ID = s.AnalysisID WHERE a.DisplayName = ?1 AND s.BeamIndex = ?2"
                         " ORDER BY a.ID DESC LIMIT 1");
    if (!st || st.Bind(1, displayName).Bind(2, static_cast<long long>(beamIndex)).Step() != SQLITE_ROW) return false;
    const int n = static_cast<int>(st.Int(3));
    // The pointer belongs to the statement and holds only until it is stepped, reset or finalised,
    // so the counts are built while it is open. For an empty blob it may be null, but then n must
    // be 0 and nothing is read.
    const unsigned char* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.Handle(), 9));
    const int bytes = sqlite3_column_bytes(st.Handle(), 9);
    // A damaged row (count and data disagree) is not loaded.
    if (n < 0 || n > kMaxSpectrumChannels || bytes != n * 4) return false;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(n));
    // The inverse of the split in StoreSpectra: 2C 01 00 00 gives 44 + 256 = 300. The casts come
    // before the shifts because a byte of 128 or more shifted by 24 would not fit a signed int.
    for (int c = 0; c < n; ++c)
        counts[c] = static_cast<std::uint32_t>(blob[c * 4]) | static_cast<std::uint32_t>(blob[c * 4 + 1]) << 8 |
                    static_cast<std::uint32_t>(blob[c * 4 + 2]) << 16 | static_cast<std::uint32_t>(blob[c * 4 + 3]) << 24;
    // If the counts are refused, the times, names and beam are left untouched.
    if (into->SetCounts(counts.data(), n, st.Double(4), st.Double(5)) < 0) return false;
    into->SetTimes(st.Double(6), st.Double(7), ParseTime(st.Text(8)));
    into->SetNames(displayName.c_str(), st.Text(2).c_str());
    into->SetBeam(static_cast<int>(st.Int(0)), static_cast<int>(st.Int(1)));
    return true;
}

// Finds a check by its name or by its test id, with one bound value serving both comparisons. The
// mode condition keeps ordinary results of the same name out, and the highest record id wins when
// several match.
bool ResultStore::LoadCalCheck(SqliteDatabase& db, const std::u16string& name, QelCalCheckResult* into) {
    if (!into) return false;
    auto st = db.Prepare("SELECT TestID, Name, TestDate, Status, CountRate, Resolution FROM AnalysisResults"
                         " WHERE ModeID = ?1 AND (DisplayName = ?2 OR TestID = ?2) ORDER BY ID DESC LIMIT 1");
    if (!st || st.Bind(1, static_cast<long long>(kModeCalCheck)).Bind(2, name).Step() != SQLITE_ROW) return false;
    into->SetValues(static_cast<int>(st.Int(3)), st.Double(4), static_cast<std::int16_t>(st.Int(5)),
                    st.Text(0).c_str(), st.Text(1).c_str(), ParseTime(st.Text(2)));
    return true;
}

// Only the newest record with this display name is checked for a stored image; one belonging to an
// older record of the same name does not count. The camera's table is asked only if that finds
// nothing.
bool ResultStore::HasImage(SqliteDatabase& db, const std::u16string& displayName) {
    auto st = db.Prepare("SELECT EXISTS(SELECT 1 FROM ResultImages WHERE AnalysisID ="
                         " (SELECT ID FROM AnalysisResults WHERE DisplayName = ?1 ORDER BY ID DESC LIMIT 1))");
    // EXISTS returns a row either way, so the answer lies in its value, not in whether a row came.
    if (st && st.Bind(1, displayName).Step() == SQLITE_ROW && st.Int(0) != 0) return true;
    // The camera's pictures are kept under the result's display name (the table comes with the first one).
    auto camera = db.Prepare("SELECT EXISTS(SELECT 1 FROM CameraImages WHERE Name = ?1)");
    // While the camera table does not exist the statement cannot be prepared, and that is answered
    // as no image rather than as an error.
    return camera && camera.Bind(1, displayName).Step() == SQLITE_ROW && camera.Int(0) != 0;
}

// Counts spectra, not results: a day with one result of three beams counts 3. Days whose results
// have no spectra do not appear, because of the inner join.
bool ResultStore::ListSpectrumDays(SqliteDatabase& db, std::vector<StoredSpectrumDay>& out) {
    out.clear();
    auto st = db.Prepare("SELECT substr(a.TestDate, 1, 10) AS Day, COUNT(*) FROM ResultSpectra s"
                         " JOIN AnalysisResults a ON a.ID = s.AnalysisID GROUP BY Day ORDER BY Day");
    if (!st) return false;
    while (st.Step() == SQLITE_ROW) {
        StoredSpectrumDay day;
        // The query yields only the date part, and ParseTime needs at least six fields, so
        // midnight is added.
        day.date = ParseTime(st.Text(0) + u" 00:00:00.000");
        day.spectrumCount = static_cast<int>(st.Int(1));
        out.push_back(day);
    }
    return true;
}

// Both ends are included, and the times are compared as FormatTime text. Each entry carries the
// stored beam index plus one, so index 0 is listed as 1, while LoadSpectrum expects the stored
// index.
bool ResultStore::ListSpectra(SqliteDatabase& db, const plat::SYSTEMTIME& first, const plat::SYSTEMTIME& last,
                              std::vector<StoredSpectrumEntry>& out) {
    out.clear();
    auto st = db.Prepare("SELECT a.DisplayName, s.BeamIndex FROM ResultSpectra s JOIN AnalysisResults a"
                         " ON a.ID = s.AnalysisID WHERE a.TestDate >= ?1 AND a.TestDate <= ?2"
                         " ORDER BY a.TestDate, a.ID, s.BeamIndex");
    if (!st) return false;
    // Extends the end to the last millisecond of its second: with an end of 12:00:00.000, a result
    // at 12:00:00.500 is still listed. Hours, minutes and seconds are left alone, so a caller
    // wanting the whole day must pass its last second.
    plat::SYSTEMTIME end = last;
    end.wMilliseconds = 999;
    st.Bind(1, FormatTime(first)).Bind(2, FormatTime(end));
    while (st.Step() == SQLITE_ROW) out.push_back(StoredSpectrumEntry{st.Text(0), static_cast<int>(st.Int(1)) + 1});
    return true;
}

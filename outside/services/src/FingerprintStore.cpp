// The fingerprint tables.
#include "FingerprintStore.h"
#include "SqliteTransaction.h"
#include "platform/Text.h"
#include <cstdio>
#include <sqlite3.h>

namespace {

// Both sides of a name lookup pass through this: the stored NameKey column and the name a caller
// asks for. " Steel A " and "steel a" both give "steel a", so they meet as one entry, while the
// Name column keeps the spelling for display. Changing the rule here would leave the keys already
// stored unmatched.
std::u16string Key(const std::u16string& name) { return plat::ToLower(plat::Trim(name)); }

// The inverse of SplitValues: {1.5, 2} becomes "1.5;2", and an empty vector becomes an empty text.
std::u16string JoinValues(const std::vector<double>& values) {
    std::u16string text;
    char buffer[40];
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Seventeen significant digits are enough for a double to read back as exactly the same
        // value. The longest such text has 24 characters, which fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", values[i]);
        if (i) text += u';';
        text += plat::FromUtf8(buffer);
    }
    return text;
}

std::vector<double> SplitValues(const std::u16string& text) {
    std::vector<double> values;
    for (const std::u16string& item : FingerprintStore::Split(text)) {
        double v = 0.0;
        // An item that doesn't parse counts as 0 instead of being dropped, so the values after it
        // keep their positions.
        values.push_back(plat::ParseDouble(item, v) ? v : 0.0);
    }
    return values;
}

// The order is a contract: RecordOf reads these columns by position, and AddToLibrary numbers its
// placeholders to match. A column added or moved here has to change in both.
constexpr const char* kRecordColumns = "Name, Beam, GroupIndex, RegionTable, LiveTime, Regions, Elements, Special";

// Expects a statement that stands on a row and whose select list is kRecordColumns from its first
// column on. Column positions count from 0, unlike the bound parameters, which count from 1.
CFingerprint RecordOf(SqliteDatabase::Statement& st) {
    CFingerprint record;
    record.SetName(st.Text(0));
    record.SetBeamIndex(static_cast<int>(st.Int(1)));
    record.SetGroupIndex(static_cast<int>(st.Int(2)));
    record.SetRegionTableIndex(static_cast<int>(st.Int(3)));
    record.SetLiveTime(st.Double(4));
    record.SetRegionValues(SplitValues(st.Text(5)));
    record.SetElements(FingerprintStore::Split(st.Text(6)));
    record.SetSpecialElements(FingerprintStore::Split(st.Text(7)));
    return record;
}

} // namespace

// Items are written without escaping, so an item must not hold a semicolon itself: Split would
// return it as two.
std::u16string FingerprintStore::Join(const std::vector<std::u16string>& items) {
    std::u16string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += u';';
        text += items[i];
    }
    return text;
}

// Empty items are skipped, so "Fe;;Cr;" gives just "Fe" and "Cr". Empty entries passed to Join are
// therefore lost on the way back.
std::vector<std::u16string> FingerprintStore::Split(const std::u16string& text) {
    std::vector<std::u16string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u';', start);
        if (end == std::u16string::npos) end = text.size();
        if (end > start) items.push_back(text.substr(start, end - start));
        // When no separator was left, end is the text's size, so start lands one past it and the
        // loop ends.
        start = end + 1;
    }
    return items;
}

// Called at the start of the operations instead of once at startup; IF NOT EXISTS makes repeating
// it harmless to existing tables. The unique keys allow one library per NameKey, and one
// fingerprint per NameKey within a library, while two libraries may each hold a fingerprint of the
// same name.
bool FingerprintStore::CreateSchema(SqliteDatabase& db) {
    return db.Exec("CREATE TABLE IF NOT EXISTS FingerprintLibraries(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " Name TEXT NOT NULL, NameKey TEXT NOT NULL UNIQUE, Selected INTEGER NOT NULL DEFAULT 0,"
                   " Flag INTEGER NOT NULL DEFAULT 1, MatchCutoff REAL NOT NULL DEFAULT 3.0,"
                   " SigmaCutoff REAL NOT NULL DEFAULT 2.0, Value3 REAL NOT NULL DEFAULT 0.5,"
                   " Value4 REAL NOT NULL DEFAULT 0, Value5 REAL NOT NULL DEFAULT 1.0,"
                   " Value6 REAL NOT NULL DEFAULT 2.0, Value7 REAL NOT NULL DEFAULT 0.5);"
                   "CREATE TABLE IF NOT EXISTS Fingerprints(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " LibraryID INTEGER NOT NULL REFERENCES FingerprintLibraries(ID) ON DELETE CASCADE,"
                   " Name TEXT NOT NULL, NameKey TEXT NOT NULL, Beam INTEGER, GroupIndex INTEGER,"
                   " RegionTable INTEGER, LiveTime REAL, Regions TEXT, Elements TEXT, Special TEXT,"
                   " UNIQUE(LibraryID, NameKey))");
}

std::vector<FingerprintStore::Library> FingerprintStore::Libraries(SqliteDatabase& db) {
    std::vector<Library> out;
    if (!CreateSchema(db)) return out;
    auto st = db.Prepare("SELECT ID, Name, Selected FROM FingerprintLibraries ORDER BY ID");
    while (st && st.Step() == SQLITE_ROW) out.push_back({st.Int(0), st.Text(1), st.Int(2) != 0});
    return out;
}

// Gives -1 both when no library has the name and when the query could not be prepared; callers
// test for a negative id.
long long FingerprintStore::FindLibrary(SqliteDatabase& db, const std::u16string& name) {
    if (!CreateSchema(db)) return -1;
    auto st = db.Prepare("SELECT ID FROM FingerprintLibraries WHERE NameKey = ?1");
    if (!st) return -1;
    st.Bind(1, Key(name));
    return st.Step() == SQLITE_ROW ? st.Int(0) : -1;
}

// Doubles as the way to create a library: an unknown name is inserted with the given selection,
// and its cutoffs take the defaults of the schema. For a known name only the Selected flag
// changes; the stored spelling stays. Returns the library's id, or -1 for a blank name or a
// failure.
long long FingerprintStore::SetSelected(SqliteDatabase& db, const std::u16string& name, bool selected) {
    const std::u16string trimmed = plat::Trim(name);
    if (trimmed.empty() || !CreateSchema(db)) return -1;
    long long id = FindLibrary(db, trimmed);
    if (id < 0) {
        auto insert = db.Prepare("INSERT INTO FingerprintLibraries(Name, NameKey, Selected) VALUES(?1, ?2, ?3)");
        if (!insert) return -1;
        insert.Bind(1, trimmed).Bind(2, Key(trimmed)).Bind(3, selected ? 1LL : 0LL);
        if (!insert.Run()) return -1;
        // SQLite keeps this value per connection, so it has to be read before another insert runs
        // on the same one.
        return sqlite3_last_insert_rowid(db.Handle());
    }
    auto update = db.Prepare("UPDATE FingerprintLibraries SET Selected = ?1 WHERE ID = ?2");
    if (!update) return -1;
    update.Bind(1, selected ? 1LL : 0LL).Bind(2, id);
    return update.Run() ? id : -1;
}

bool FingerprintStore::RenameLibrary(SqliteDatabase& db, const std::u16string& newName, const std::u16string& oldName) {
    const std::u16string trimmed = plat::Trim(newName);
    const long long id = FindLibrary(db, oldName);
    if (trimmed.empty() || id < 0) return false;
    const long long other = FindLibrary(db, trimmed);
    // Finding the library itself is allowed, so a rename that only changes case, such as "steels"
    // to "Steels", goes through. Another library with that key refuses it.
    if (other >= 0 && other != id) return false;
    auto st = db.Prepare("UPDATE FingerprintLibraries SET Name = ?1, NameKey = ?2 WHERE ID = ?3");
    if (!st) return false;
    st.Bind(1, trimmed).Bind(2, Key(trimmed)).Bind(3, id);
    return st.Run();
}

bool FingerprintStore::DeleteLibrary(SqliteDatabase& db, const std::u16string& name) {
    const long long id = FindLibrary(db, name);
    if (id < 0) return false;
    // The two deletes belong together, and Commit is reached only when both have run. The
    // fingerprints are deleted explicitly because SQLite acts on ON DELETE CASCADE only while
    // foreign keys are switched on for the connection.
    SqliteTransaction transaction(db);
    auto records = db.Prepare("DELETE FROM Fingerprints WHERE LibraryID = ?1");
    auto library = db.Prepare("DELETE FROM FingerprintLibraries WHERE ID = ?1");
    if (!records || !library) return false;
    records.Bind(1, id);
    library.Bind(1, id);
    return records.Run() && library.Run() && transaction.Commit();
}

// The library is chosen by params.libraryName, which the caller fills in beforehand. On failure
// the other fields keep what they held.
bool FingerprintStore::GetParams(SqliteDatabase& db, FingerprintLibraryParams& params) {
    const long long id = FindLibrary(db, params.libraryName);
    if (id < 0) return false;
    auto st = db.Prepare("SELECT Flag, MatchCutoff, SigmaCutoff, Value3, Value4, Value5, Value6, Value7"
                         " FROM FingerprintLibraries WHERE ID = ?1");
    if (!st) return false;
    st.Bind(1, id);
    if (st.Step() != SQLITE_ROW) return false;
    params.flag = static_cast<int>(st.Int(0));
    // The order must follow the select list: column 0 is the flag, so values[0] reads column 1
    // (MatchCutoff) and values[6] reads column 7 (Value7).
    double* values[] = {&params.matchCutoff, &params.sigmaCutoff, &params.value3, &params.value4,
                        &params.value5,      &params.value6,      &params.value7};
    for (int i = 0; i < 7; ++i) *values[i] = st.Double(1 + i);
    return true;
}

// Updates an existing library only; an unknown name returns false and creates nothing.
bool FingerprintStore::SetParams(SqliteDatabase& db, const FingerprintLibraryParams& params) {
    const long long id = FindLibrary(db, params.libraryName);
    if (id < 0) return false;
    auto st = db.Prepare("UPDATE FingerprintLibraries SET Flag = ?1, MatchCutoff = ?2, SigmaCutoff = ?3,"
                         " Value3 = ?4, Value4 = ?5, Value5 = ?6, Value6 = ?7, Value7 = ?8 WHERE ID = ?9");
    if (!st) return false;
    st.Bind(1, static_cast<long long>(params.flag));
    const double values[] = {params.matchCutoff, params.sigmaCutoff, params.value3, params.value4,
                             params.value5,      params.value6,      params.value7};
    // ?1 is the flag, so the seven values fill ?2 to ?8 and the id comes last as ?9.
    for (int i = 0; i < 7; ++i) st.BindDouble(2 + i, values[i]);
    st.Bind(9, id);
    return st.Run();
}

// Records come library by library in the order given, and within each in the order of their ids.
// An unknown library stops the run with false, and out then still holds the records of the
// libraries before it. An empty list gives true and no records.
bool FingerprintStore::Records(SqliteDatabase& db, const std::vector<std::u16string>& libraries,
                               std::vector<CFingerprint>& out) {
    out.clear();
    for (const std::u16string& library : libraries) {
        const long long id = FindLibrary(db, library);
        if (id < 0) return false;
        auto st = db.Prepare(std::string("SELECT ") + kRecordColumns + " FROM Fingerprints WHERE LibraryID = ?1 ORDER BY ID");
        if (!st) return false;
        st.Bind(1, id);
        while (st.Step() == SQLITE_ROW) out.push_back(RecordOf(st));
    }
    return true;
}

std::vector<CFingerprint> FingerprintStore::SelectedRecords(SqliteDatabase& db) {
    std::vector<std::u16string> names;
    for (const Library& library : Libraries(db))
        if (library.selected) names.push_back(library.name);
    std::vector<CFingerprint> out;
    Records(db, names, out);
    return out;
}

// A missing library is created unselected, so adding a fingerprint doesn't change which libraries
// SelectedRecords draws from. The name is tested first, since otherwise a record with a blank name
// would leave a new empty library behind.
bool FingerprintStore::Add(SqliteDatabase& db, const CFingerprint& record, const std::u16string& library) {
    if (plat::Trim(record.GetName()).empty()) return false;
    long long id = FindLibrary(db, library);
    if (id < 0) id = SetSelected(db, library, false);
    return id >= 0 && AddToLibrary(db, record, id);
}

// A name the library already holds, compared by key, makes the insert fail on the unique
// constraint and returns false; the existing record isn't replaced.
bool FingerprintStore::AddToLibrary(SqliteDatabase& db, const CFingerprint& record, long long id) {
    const std::u16string name = plat::Trim(record.GetName());
    if (name.empty() || !CreateSchema(db)) return false;
    // The id comes straight from the caller, and SQLite checks REFERENCES only with foreign keys
    // enabled, so the library's existence is tested here.
    auto known = db.Prepare("SELECT 1 FROM FingerprintLibraries WHERE ID = ?1");
    if (!known || known.Bind(1, id).Step() != SQLITE_ROW) return false;
    // Two columns precede the shared list, so its eight columns take ?3 (Name) to ?10 (Special).
    auto st = db.Prepare(std::string("INSERT INTO Fingerprints(LibraryID, NameKey, ") + kRecordColumns +
                         ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!st) return false;
    st.Bind(1, id).Bind(2, Key(name)).Bind(3, name);
    st.Bind(4, static_cast<long long>(record.GetBeamIndex())).Bind(5, static_cast<long long>(record.GetGroupIndex()));
    st.Bind(6, static_cast<long long>(record.GetRegionTableIndex())).BindDouble(7, record.GetLiveTime());
    st.Bind(8, JoinValues(record.GetRegionValues())).Bind(9, Join(record.GetElements()));
    st.Bind(10, Join(record.GetSpecialElements()));
    return st.Run();
}

bool FingerprintStore::Rename(SqliteDatabase& db, const std::u16string& newName, const std::u16string& oldName,
                              const std::u16string& library) {
    const std::u16string trimmed = plat::Trim(newName);
    const long long id = FindLibrary(db, library);
    if (trimmed.empty() || id < 0) return false;
    // With equal keys the only row that could clash is the one being renamed, so the test is
    // skipped and a change of case alone is possible.
    if (Key(trimmed) != Key(oldName)) {
        auto clash = db.Prepare("SELECT 1 FROM Fingerprints WHERE LibraryID = ?1 AND NameKey = ?2");
        if (!clash) return false;
        clash.Bind(1, id).Bind(2, Key(trimmed));
        if (clash.Step() == SQLITE_ROW) return false;
    }
    auto st = db.Prepare("UPDATE Fingerprints SET Name = ?1, NameKey = ?2 WHERE LibraryID = ?3 AND NameKey = ?4");
    if (!st) return false;
    st.Bind(1, trimmed).Bind(2, Key(trimmed)).Bind(3, id).Bind(4, Key(oldName));
    // An UPDATE that matches no row still succeeds in SQLite, so the count of changed rows is what
    // shows that the old name existed.
    return st.Run() && sqlite3_changes(db.Handle()) == 1;
}

bool FingerprintStore::Delete(SqliteDatabase& db, const std::u16string& name, const std::u16string& library) {
    const long long id = FindLibrary(db, library);
    if (id < 0) return false;
    auto st = db.Prepare("DELETE FROM Fingerprints WHERE LibraryID = ?1 AND NameKey = ?2");
    if (!st) return false;
    st.Bind(1, id).Bind(2, Key(name));
    return st.Run() && sqlite3_changes(db.Handle()) == 1;
}

// Searches all libraries, selected or not. When several hold the name, the lowest id wins; out is
// left alone when nothing is found.
bool FingerprintStore::Find(SqliteDatabase& db, const std::u16string& name, CFingerprint& out) {
    if (!CreateSchema(db)) return false;
    auto st = db.Prepare(std::string("SELECT ") + kRecordColumns + " FROM Fingerprints WHERE NameKey = ?1 ORDER BY ID LIMIT 1");
    if (!st) return false;
    st.Bind(1, Key(name));
    if (st.Step() != SQLITE_ROW) return false;
    out = RecordOf(st);
    return true;
}

// Replaces the whole stored list, either the elements or the special ones; nothing is merged with
// the old entries.
bool FingerprintStore::SetElements(SqliteDatabase& db, const std::vector<std::u16string>& elements,
                                   const std::u16string& name, const std::u16string& library, bool special) {
    if (!CreateSchema(db)) return false;
    // Without a library: the fingerprint of that name wherever it is (the first one).
    const long long id = library.empty() ? -1 : FindLibrary(db, library);
    if (!library.empty() && id < 0) return false;
    // A column name can't be bound as a parameter, so it is picked from two fixed words and put
    // into the statement's text.
    const std::string column = special ? "Special" : "Elements";
    // The same name may exist in several libraries; the subquery narrows the update to one row,
    // the same one Find would return.
    const std::string where = library.empty()
                                  ? " WHERE ID = (SELECT ID FROM Fingerprints WHERE NameKey = ?2 ORDER BY ID LIMIT 1)"
                                  : " WHERE NameKey = ?2 AND LibraryID = ?3";
    auto st = db.Prepare("UPDATE Fingerprints SET " + column + " = ?1" + where);
    if (!st) return false;
    st.Bind(1, Join(elements)).Bind(2, Key(name));
    // ?3 exists only in the variant with a library.
    if (!library.empty()) st.Bind(3, id);
    return st.Run() && sqlite3_changes(db.Handle()) == 1;
}

// Gives each file name a lasting number: the first request inserts it, and later ones that differ
// only in case or outer blanks get the same id. The table is created here, apart from
// CreateSchema. Returns -1 for a blank name or a failure.
long long FingerprintStore::RegionTableIndex(SqliteDatabase& db, const std::u16string& fileName) {
    const std::u16string trimmed = plat::Trim(fileName);
    if (trimmed.empty() ||
        !db.Exec("CREATE TABLE IF NOT EXISTS RegionTables(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " Name TEXT NOT NULL, NameKey TEXT NOT NULL UNIQUE)"))
        return -1;
    auto find = db.Prepare("SELECT ID FROM RegionTables WHERE NameKey = ?1");
    if (!find) return -1;
    find.Bind(1, Key(trimmed));
    if (find.Step() == SQLITE_ROW) return find.Int(0);
    auto insert = db.Prepare("INSERT INTO RegionTables(Name, NameKey) VALUES(?1, ?2)");
    if (!insert || !insert.Bind(1, trimmed).Bind(2, Key(trimmed)).Run()) return -1;
    return sqlite3_last_insert_rowid(db.Handle());
}

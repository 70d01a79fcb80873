// Settings, system values, users and queries over the two SQLite databases.
#include "SystemService.h"
#include "ShermanTubeFile.h"
#include "simulator/SpectrumSynthesizer.h"
#include "TrendSetup.h"
#include "ExportEngine.h"
#include "ResultStore.h"
#include "ResultGroupsService.h"
#include "ResultSearch.h"
#include "PasswordHash.h"
#include "ProfileFiles.h"
#include "RecordSet.h"
#include "SimulationStatusObject.h"
#include "StandInClock.h"
#include "EngineService.h"
#include "ModeObject.h"
#include "calc/ElementLines.h"
#include "common/Folders.h"
#include "interfaces/QelInstrument.h"
#include "interfaces/QelModeManager.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <cmath>
#include <filesystem>
#include <new>
#include <cstdint>
#include <sqlite3.h>

namespace {
// Lets a null pointer stand for empty text, so an optional section, profile or value can be bound,
// or made into a string, without a check at each call.
const char16_t* OrEmpty(const char16_t* text) {
    return text ? text : u"";
}

// Passwords of the prompts and built-in accounts live in this section of a store; the setting
// operations route it to the hashed table.
bool IsPasswordSection(const char16_t* section) {
    // Compares without regard to case, as the NOCASE columns do, so "Password" and "password" both
    // reach the hashed table. A null section is an ordinary one.
    return section && plat::EqualsNoCase(section, u"password");
}

// Built-in passwords of the UI, with the values they always had as defaults; stored hashed.
struct BuiltInPassword {
    const char16_t* key;
    const char16_t* value;
};
// Seeding skips a key that already has a row, so a value changed here reaches only databases that
// do not hold that key yet.
constexpr BuiltInPassword kBuiltInPasswords[] = {
    {u"BuiltInServicePassword", u"7pq3tr"},
    {u"BuiltInFactoryPassword", u"5968"},
    {u"BuiltInUserPassword", u"3092"},
    {u"EngineerPassword", u"2481"},
    {u"AdminFallbackPassword", u"a"},
    {u"OperatorFallbackPassword", u"o"},
};
// Bound as the Store of each seeded row. A check of one of these passwords has to name this same
// store, in whatever letter case, since the column is NOCASE.
constexpr const char16_t* kBuiltInPasswordStore = u"UI";

// System values an instrument ships with until the settings store one: 5013 offers the
// base-specific user factors of the precious-metal modes; 3008 opens the camera view live; 4002
// is the lead-paint action level, 1.0 mg/cm2.
constexpr std::pair<int, double> kShippedSystemValues[] = {{5013, 1.0}, {3008, 1.0}, {4002, 1.0}};

// Run on each opening, which IF NOT EXISTS allows. The primary key of Settings is what the upsert
// in WriteSettingLocked conflicts on, and its NOCASE columns make "PassFail" and "passfail" one
// row. Users.Name has no such collation, so there the case counts. AccountHash may be null,
// because rows older than the column have nothing to put in it.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS Settings(Section TEXT NOT NULL COLLATE NOCASE, Profile TEXT NOT NULL COLLATE "
    "NOCASE,"
    " Key TEXT NOT NULL COLLATE NOCASE, Value TEXT NOT NULL, PRIMARY KEY(Section, Profile, Key));"
    "CREATE TABLE IF NOT EXISTS SystemValues(Id INTEGER PRIMARY KEY, Value REAL NOT NULL);"
    "CREATE TABLE IF NOT EXISTS Users(Id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL UNIQUE,"
    " PasswordHash TEXT NOT NULL, Description TEXT NOT NULL, Level INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS Secrets(Store TEXT NOT NULL COLLATE NOCASE, Key TEXT NOT NULL COLLATE NOCASE,"
    " Hash TEXT NOT NULL, AccountHash TEXT, PRIMARY KEY(Store, Key));"
    "CREATE TABLE IF NOT EXISTS SystemInfo(Key TEXT PRIMARY KEY, Value TEXT NOT NULL);";

// These two ids share the SystemValues table with the ordinary system values, so no other value
// may be given either number.
constexpr int kForwardedValueId = 9001;
constexpr int kForwardedCodeId = 9002;
} // namespace

// Opens nothing: each database is opened by the first call that needs it, through EnsureOpenLocked
// or EnsureResultsLocked.
SystemService::SystemService(ServiceContextPtr context)
    : ServiceObject(kQelSystemId), context_(std::move(context)) {}

SystemService::~SystemService() {
    if (exportSet_) exportSet_->Detach();
    CloseDatabases();
}

// The waiting group is committed before the close, since SQLite rolls back a transaction that is
// still open when its connection goes. With ready_ cleared, a later call opens the settings again
// and refills the value cache.
void SystemService::CloseDatabases() {
    std::lock_guard lock(mutex_);
    CommitPendingLocked();
    settings_.Close();
    results_.Close();
    ready_ = false;
    systemValues_.clear();
}

// The caller holds mutex_. Opens the settings on first use and returns at once afterwards. A
// failure leaves ready_ false, so the next call tries again; without a data folder it answers
// false and notes no problem, as there is no file to name yet.
bool SystemService::EnsureOpenLocked() {
    if (ready_) return true;
    if (context_->DataFolder().empty()) return false;
    const std::filesystem::path file = profile::SettingsDatabase(*context_);
    if (!settings_.Open(file) || !CreateSchemaLocked()) {
        // Noted before the close, because after a failed schema the reason is read from the
        // connection that is still open.
        NoteProblemLocked(file, settings_);
        settings_.Close();
        return false;
    }
    // Only a problem with this file is cleared here; one noted for the results database stays
    // until that database opens.
    if (problemFile_ == file) problemFile_.clear(), problem_.clear();
    systemValues_.clear();
    // The whole table is read into a map, so the getters answer from memory and
    // SetSystemValueLocked has to keep both in step.
    if (auto st = settings_.Prepare("SELECT Id, Value FROM SystemValues")) {
        while (st.Step() == SQLITE_ROW)
            systemValues_[static_cast<int>(st.Int(0))] = st.Double(1);
    }
    // emplace leaves an id that is already in the map alone, so a stored value wins: 3008 stored
    // as 0 stays 0, and without a row it reads 1. These defaults live only in the map and are not
    // written to the table.
    for (const auto& [id, value] : kShippedSystemValues) systemValues_.emplace(id, value);
    // Runs while ready_ is still false, so nothing called from here may go through
    // EnsureOpenLocked, which would start the opening again.
    SeedBuiltInPasswordsLocked();
    // The settings folder holds the simulated tube's tube-condition file from the start, so the
    // Sherman page lists it whenever it is first built.
    XrfTube tube;
    tube.anodeZ = sim::SpectrumSynthesizer().TubeAnode();
    std::string tubeFileError;
    // The outcome is not looked at: the settings count as open even when the tube file could not
    // be put in place.
    ShermanTubeFile::InstallIfMissing(context_->SettingsFolder(), tube, tubeFileError);
    ready_ = true;
    return true;
}

bool SystemService::CreateSchemaLocked() {
    if (!settings_.Exec(kSchema)) return false;
    // A database made before secrets could become account passwords gets the column.
    bool hasAccountHash = false;
    if (auto st = settings_.Prepare("SELECT 1 FROM pragma_table_info('Secrets') WHERE name = 'AccountHash'"))
        hasAccountHash = st.Step() == SQLITE_ROW;
    // Adding a column that exists is an error in SQLite, hence the check first. Rows from before
    // get a null AccountHash, which AddUserWithPasswordSetting turns down.
    return hasAccountHash || settings_.Exec("ALTER TABLE Secrets ADD COLUMN AccountHash TEXT");
}

// The results database is apart from the settings: settings and users stay usable without it.
bool SystemService::EnsureResultsLocked() {
    if (results_.IsOpen()) return true;
    // The dependence runs one way: the results open only after the settings have opened, and when
    // those fail the noted problem is that of the settings file.
    if (!EnsureOpenLocked()) return false;
    const std::filesystem::path file = profile::ResultsDatabase(*context_);
    if (!results_.Open(file)) {
        NoteProblemLocked(file, results_);
        return false;
    }
    // An installation's data folder has its re-run folder; re-runs write their logs there.
    std::error_code ec;
    // With the error code passed in, a folder that cannot be made neither throws nor keeps the
    // results from opening.
    std::filesystem::create_directories(context_->DataFolder() / plat::FromU16(kReRunFolderName), ec);
    if (ResultStore::CreateSchema(results_)) {
        if (problemFile_ == file) problemFile_.clear(), problem_.clear();
        return true;
    }
    NoteProblemLocked(file, results_);
    // Closed again so that IsOpen answers false. Left open, the next call would return true at its
    // first line for a database without its tables.
    results_.Close();
    return false;
}

// Holds one problem at a time, the latest replacing the one before. The reason comes from the
// connection when it is open, as after a failed schema, and from the failed opening otherwise.
void SystemService::NoteProblemLocked(const std::filesystem::path& file, const SqliteDatabase& database) {
    problemFile_ = file;
    std::string why = database.IsOpen() ? database.LastError() : database.OpenError();
    problem_ = plat::FromUtf8(why.empty() ? "it cannot be opened" : why);
}

bool SystemService::GetDatabaseProblem(std::u16string& file, std::u16string& reason) {
    std::lock_guard lock(mutex_);
    // Tries the opening again before it answers, so a problem that has gone is not reported. The
    // results are tried only once the settings are open. When there is no problem, file and reason
    // are left as they were.
    if (!ready_ || !results_.IsOpen()) {
        if (EnsureOpenLocked()) EnsureResultsLocked();
    }
    if (problemFile_.empty()) return false;
    file = plat::ToU16(problemFile_);
    reason = problem_;
    return true;
}

// Works on the file last noted as the problem, and answers S_FALSE when there is none. After
// success the old path is free, and the next call that needs the database opens that path afresh.
plat::HRESULT SystemService::SetDamagedDatabaseAside(std::u16string& asideName) {
    std::lock_guard lock(mutex_);
    if (problemFile_.empty()) return plat::S_FALSE;
    // Decides which connection to close; a problem file other than the settings database is the
    // results database.
    const bool settings = problemFile_ == profile::SettingsDatabase(*context_);
    // The connection has to be closed before the rename, or SQLite would go on working on the
    // moved file. The settings also need ready_ cleared, as EnsureOpenLocked looks at that flag
    // and not at the connection.
    CommitPendingLocked();
    (settings ? settings_ : results_).Close();
    if (settings) ready_ = false;
    // Kept beside itself with the date and time, with its journal files, never deleted.
    const std::filesystem::path file = problemFile_;
    std::filesystem::path aside;
    // Looks for a free name. The suffix has the date and time in fixed width, so the names sort by
    // time; if that name is taken, the next rounds add _1, _2 and so on. An error from exists
    // reads as "not there" and ends the loop, leaving the rename to fail if something is wrong.
    for (int n = 0;; ++n) {
        aside = file;
        plat::SYSTEMTIME now{};
        plat::GetLocalTime(&now);
        aside += plat::ToUtf8(plat::Format(u"_damaged_%04u%02u%02u_%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
                                           now.wHour, now.wMinute, now.wSecond)) +
                 (n ? "_" + std::to_string(n) : std::string());
        std::error_code ec;
        if (!std::filesystem::exists(aside, ec)) break;
    }
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    // The problem stays noted, so the call can be made again.
    if (ec) return plat::E_FAIL;
    // SQLite finds these two by the name of the database, so they have to follow it. A -wal left
    // under the old name would lie beside the new database made there. Either may be absent, and a
    // failure to move one does not undo the rename.
    for (const char* part : {"-wal", "-shm"}) {
        std::filesystem::path from = file, to = aside;
        from += part;
        to += part;
        std::error_code ignored;
        if (std::filesystem::exists(from, ignored)) std::filesystem::rename(from, to, ignored);
    }
    asideName = plat::ToU16(aside);
    problemFile_.clear();
    problem_.clear();
    return plat::S_OK;
}

// Adds the built-in passwords that have no row yet. It runs on each opening, so the look before
// the write is what keeps a password that was changed later.
void SystemService::SeedBuiltInPasswordsLocked() {
    for (const BuiltInPassword& p : kBuiltInPasswords) {
        auto st = settings_.Prepare("SELECT 1 FROM Secrets WHERE Store = ?1 AND Key = ?2");
        if (!st) return;
        st.Bind(1, kBuiltInPasswordStore).Bind(2, p.key);
        if (st.Step() == SQLITE_ROW) continue;
        SetPasswordLocked(kBuiltInPasswordStore, p.key, p.value);
    }
}

// Ends the transaction that WriteSettingLocked began for grouped settings, and does nothing when
// there is none. A row written while a group is open joins that transaction, so the writers of
// values, passwords, users and the serial number call this after their statement to have it kept
// at once.
void SystemService::CommitPendingLocked() {
    if (inGroup_) {
        settings_.Exec("COMMIT");
        inGroup_ = false;
    }
}

// ---- system values ----

int SystemService::GetSystemValue(int id) {
    std::lock_guard lock(mutex_);
    // The result is not checked: an id that is not in the map reads as 0 whether or not the
    // settings could be opened.
    EnsureOpenLocked();
    auto it = systemValues_.find(id);
    // The cast drops the fraction: a value stored as 1.9 reads as 1 here and as 1.9 from
    // GetSystemValueFloat.
    return it == systemValues_.end() ? 0 : static_cast<int>(it->second);
}

float SystemService::GetSystemValueFloat(int id) {
    std::lock_guard lock(mutex_);
    EnsureOpenLocked();
    auto it = systemValues_.find(id);
    return it == systemValues_.end() ? 0.0f : static_cast<float>(it->second);
}

// Serves both setters, as the table and the map hold doubles; a value set as an int can be read as
// a float and the other way round. The caller holds mutex_.
plat::HRESULT SystemService::SetSystemValueLocked(int id, double value) {
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    auto st = settings_.Prepare("INSERT OR REPLACE INTO SystemValues(Id, Value) VALUES(?1, ?2)");
    if (!st) return plat::E_FAIL;
    st.Bind(1, static_cast<long long>(id)).BindDouble(2, value);
    if (!st.Run()) return plat::E_FAIL;
    // Also commits any settings group still waiting, since the row became part of its transaction.
    CommitPendingLocked();
    // The map changes only after the row has been written, so the getters do not report a value
    // that the table refused.
    systemValues_[id] = value;
    return plat::S_OK;
}

plat::HRESULT SystemService::SetSystemValue(int id, int value) {
    std::lock_guard lock(mutex_);
    return SetSystemValueLocked(id, value);
}

plat::HRESULT SystemService::SetSystemValueFloat(int id, float value) {
    std::lock_guard lock(mutex_);
    return SetSystemValueLocked(id, value);
}

// ---- named settings ----

std::optional<std::u16string> SystemService::ReadSettingLocked(const char16_t* section,
                                                               const char16_t* profile, const char16_t* key) {
    // No value comes back for a null key, for settings that cannot be opened and for a missing row
    // alike; the callers cannot tell these apart and take their default or fallback.
    if (!key || !EnsureOpenLocked()) return std::nullopt;
    if (IsPasswordSection(section)) {
        auto secret = settings_.Prepare("SELECT 1 FROM Secrets WHERE Store = ?1 AND Key = ?2");
        if (!secret) return std::nullopt;
        secret.Bind(1, OrEmpty(profile)).Bind(2, key);
        if (secret.Step() != SQLITE_ROW) return std::nullopt;
        // A password setting answers with a fixed marker that shows only that one is set. Neither
        // its text nor its hash leaves through the setting getters.
        return std::u16string(kHashedPasswordMarker);
    }
    auto st =
        settings_.Prepare("SELECT Value FROM Settings WHERE Section = ?1 AND Profile = ?2 AND Key = ?3");
    if (!st) return std::nullopt;
    st.Bind(1, OrEmpty(section)).Bind(2, OrEmpty(profile)).Bind(3, key);
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    return st.Text(0);
}

// The one place where named settings are written. With grouped true the row waits in an open
// transaction; with false it is committed at once, along with rows that were waiting.
plat::HRESULT SystemService::WriteSettingLocked(const char16_t* section, const char16_t* profile,
                                                const char16_t* key, const char16_t* value, bool grouped) {
    if (!key || !*key) return plat::E_INVALIDARG;
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    // Passwords take no part in grouping: SetPasswordLocked commits at once, and with it the rows
    // of a group already begun.
    if (IsPasswordSection(section)) return SetPasswordLocked(profile, key, value);
    // The first grouped write begins the transaction and the following ones join it. Three writes
    // with last given as false, false and true thus become one commit of three rows. If BEGIN
    // fails, inGroup_ stays false and each row is committed by itself.
    if (grouped && !inGroup_) inGroup_ = settings_.Exec("BEGIN");
    // The upsert changes the value of an existing row in place, matched by the three NOCASE key
    // columns; the spelling of the first write stays.
    auto st = settings_.Prepare("INSERT INTO Settings(Section, Profile, Key, Value) VALUES(?1, ?2, ?3, ?4)"
                                " ON CONFLICT(Section, Profile, Key) DO UPDATE SET Value = excluded.Value");
    if (!st) return plat::E_FAIL;
    st.Bind(1, OrEmpty(section)).Bind(2, OrEmpty(profile)).Bind(3, key).Bind(4, OrEmpty(value));
    const bool ok = st.Run();
    if (!grouped) CommitPendingLocked();
    return ok ? plat::S_OK : plat::E_FAIL;
}

// The fallback is called after the scope of the lock has ended, so it runs without mutex_ held by
// this method. Until then a missing value leaves out untouched, whereas GetSettingWString empties
// it first.
bool SystemService::GetSettingText(const char16_t* section, const char16_t* profile, const char16_t* key,
                                   std::u16string& out) {
    {
        std::lock_guard lock(mutex_);
        auto value = ReadSettingLocked(section, profile, key);
        if (value) {
            out = std::move(*value);
            return true;
        }
    }
    return DetectableElementsFallback(section, profile, key, out);
}

// Answers from the stored row only, with no fallback for detectable elements.
bool SystemService::GetSetting(const char16_t* section, const char16_t* profile, const char16_t* key,
                               plat::VARIANT* out) {
    if (!out) return false;
    std::lock_guard lock(mutex_);
    auto value = ReadSettingLocked(section, profile, key);
    if (!value) return false;
    // Frees what the variant held, so the caller must pass an initialised one. It is not touched
    // when the setting is missing. The new BSTR belongs to the caller.
    plat::VariantClear(out);
    out->vt = plat::VT_BSTR;
    out->bstrVal = plat::SysAllocStringLen(value->data(), static_cast<std::uint32_t>(value->size()));
    return true;
}

// Writes one setting of a group. Until a call with last true, or another settings write that
// commits, the rows sit in an open transaction and would be lost if the connection closed without
// a commit.
plat::HRESULT SystemService::SetSetting(const char16_t* section, const char16_t* profile, const char16_t* key,
                                        const char16_t* value, bool last) {
    std::lock_guard lock(mutex_);
    const plat::HRESULT hr = WriteSettingLocked(section, profile, key, value, !last);
    // WriteSettingLocked commits an ungrouped write itself but returns early on a bad key or a
    // failed prepare. This call ends the group in those cases too, so the earlier rows do not stay
    // waiting.
    if (last) CommitPendingLocked();
    return hr;
}

bool SystemService::GetSettingWString(const char16_t* section, const char16_t* profile, const char16_t* key,
                                      std::u16string& out) {
    {
        std::lock_guard lock(mutex_);
        auto value = ReadSettingLocked(section, profile, key);
        // Emptied when there is no value, so the fallback does not start from the caller's old
        // text.
        out = value ? std::move(*value) : std::u16string();
        if (value) return true;
    }
    return DetectableElementsFallback(section, profile, key, out);
}

plat::HRESULT SystemService::SetSettingWString(const char16_t* section, const char16_t* profile,
                                               const char16_t* key, const char16_t* value) {
    std::lock_guard lock(mutex_);
    return WriteSettingLocked(section, profile, key, value, false);
}

std::u16string& SystemService::GetSettingString(std::u16string& out, const char16_t* store,
                                                const char16_t* section, const char16_t* key,
                                                const char16_t* defaultValue) {
    std::lock_guard lock(mutex_);
    // The parameters come as store then section, while the read takes section first; the store is
    // the profile. Swapping them finds no row and quietly gives the default.
    auto value = ReadSettingLocked(section, store, key);
    out = value ? std::move(*value) : std::u16string(OrEmpty(defaultValue));
    return out;
}

// Falls back to the default for a missing setting, for text that is no number and for one outside
// 32 bits. "3000000000" parses into the long long but is above INT32_MAX, so it gives the default
// and not a wrapped number.
int SystemService::GetSettingInt(const char16_t* store, const char16_t* section, const char16_t* key,
                                 int defaultValue) {
    std::lock_guard lock(mutex_);
    auto value = ReadSettingLocked(section, store, key);
    long long number = 0;
    if (!value || !plat::ParseInt(*value, number) || number < INT32_MIN || number > INT32_MAX)
        return defaultValue;
    return static_cast<int>(number);
}

plat::HRESULT SystemService::SetSettingInt(const char16_t* store, const char16_t* section,
                                           const char16_t* key, int value) {
    // Settings are kept as text, so the number is stored in its decimal form, which GetSettingInt
    // parses back and the text getters can read.
    const std::u16string text = plat::FromUtf8(std::to_string(value));
    std::lock_guard lock(mutex_);
    return WriteSettingLocked(section, store, key, text.c_str(), false);
}

// The order of the arguments is profile, section, key, unlike SetSetting, which takes the section
// first. Answers S_FALSE when there was no such row.
plat::HRESULT SystemService::DeleteSetting(const char16_t* profile, const char16_t* section,
                                           const char16_t* key) {
    if (!key) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    // In the password form, ?2 IS NOT NULL does not narrow the rows. It keeps the section as
    // second parameter, so the same three binds serve both statements.
    auto st =
        IsPasswordSection(section)
            ? settings_.Prepare("DELETE FROM Secrets WHERE Store = ?1 AND Key = ?3 AND ?2 IS NOT NULL")
            : settings_.Prepare("DELETE FROM Settings WHERE Profile = ?1 AND Section = ?2 AND Key = ?3");
    if (!st) return plat::E_FAIL;
    st.Bind(1, OrEmpty(profile)).Bind(2, OrEmpty(section)).Bind(3, key);
    if (!st.Run()) return plat::E_FAIL;
    // sqlite3_changes tells of the latest insert, update or delete on the connection, so it is
    // read while mutex_ still keeps other writers of this service out.
    const int changed = sqlite3_changes(settings_.Handle());
    CommitPendingLocked();
    return changed > 0 ? plat::S_OK : plat::S_FALSE;
}

plat::HRESULT SystemService::Flush() {
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    // Comes before the checkpoint, because SQLite cannot checkpoint on a connection that is in the
    // middle of its own write transaction.
    CommitPendingLocked();
    // PASSIVE moves what it can from the write-ahead log into the database file without waiting
    // for other readers or writers. The results are included only if they are open already; a
    // flush does not open them.
    settings_.Exec("PRAGMA wal_checkpoint(PASSIVE)");
    if (results_.IsOpen()) results_.Exec("PRAGMA wal_checkpoint(PASSIVE)");
    return plat::S_OK;
}

// ---- password settings ----

plat::HRESULT SystemService::SetPasswordLocked(const char16_t* store, const char16_t* key,
                                               const char16_t* password) {
    if (!key || !*key) return plat::E_INVALIDARG;
    // Checks the connection and does not call EnsureOpenLocked, because the seeding calls this
    // during the opening, before ready_ is set. Other callers make sure the settings are open
    // first.
    if (!settings_.IsOpen()) return plat::E_FAIL;
    // Two hashes are kept because the two checks differ: CheckPasswordSetting verifies the text as
    // typed against this one, while VerifyUserPassword folds the text first and so needs a hash of
    // the folded form.
    const std::string hash = PasswordHash::Make(OrEmpty(password));
    // Also hashed as an account password is, so an account can be given it without its text.
    const std::string accountHash = PasswordHash::Make(PasswordHash::Fold(OrEmpty(password)));
    // The whole row is replaced, so the two hashes change together and cannot come from different
    // passwords.
    auto st = settings_.Prepare(
        "INSERT OR REPLACE INTO Secrets(Store, Key, Hash, AccountHash) VALUES(?1, ?2, ?3, ?4)");
    if (!st) return plat::E_FAIL;
    st.Bind(1, OrEmpty(store)).Bind(2, key).Bind(3, plat::FromUtf8(hash)).Bind(4, plat::FromUtf8(accountHash));
    const bool ok = st.Run();
    CommitPendingLocked();
    return ok ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT SystemService::SetPasswordSetting(const char16_t* store, const char16_t* key,
                                                const char16_t* password) {
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    return SetPasswordLocked(store, key, password);
}

// Answers 1 for a match, 0 for a wrong password and -1 when the password is not set or cannot be
// read, so a caller must not treat the result as a plain true or false.
int SystemService::CheckPasswordSetting(const char16_t* store, const char16_t* key, const char16_t* typed) {
    std::string hash;
    {
        std::lock_guard lock(mutex_);
        if (!key || !EnsureOpenLocked()) return -1;
        auto st = settings_.Prepare("SELECT Hash FROM Secrets WHERE Store = ?1 AND Key = ?2");
        if (!st) return -1;
        st.Bind(1, OrEmpty(store)).Bind(2, key);
        if (st.Step() != SQLITE_ROW) return -1;
        hash = plat::ToUtf8(st.Text(0));
    }
    // Verified after the lock is released, on a copy of the hash, so the hashing does not hold up
    // other calls. A null typed text is checked as empty text.
    return PasswordHash::Verify(OrEmpty(typed), hash) ? 1 : 0;
}

// ---- users ----

plat::HRESULT SystemService::EnumerateUsers(int* count, std::vector<std::u16string>* names, int, int*, int*) {
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) {
        if (count) *count = 0;
        return plat::E_FAIL;
    }
    // Gathered here first because either output may be null; the count is taken before the list is
    // moved out. The order by Id is the order in which the accounts were added.
    std::vector<std::u16string> found;
    auto st = settings_.Prepare("SELECT Name FROM Users ORDER BY Id");
    if (!st) return plat::E_FAIL;
    while (st.Step() == SQLITE_ROW)
        found.push_back(st.Text(0));
    if (count) *count = static_cast<int>(found.size());
    if (names) *names = std::move(found);
    return plat::S_OK;
}

bool SystemService::FindUser(std::u16string name, UserAccount& out) {
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return false;
    // The name has to match in case as well: "Operator" and "operator" are two accounts.
    auto st = settings_.Prepare("SELECT Name, Description, Level FROM Users WHERE Name = ?1");
    if (!st) return false;
    st.Bind(1, name);
    if (st.Step() != SQLITE_ROW) return false;
    out.name = st.Text(0);
    // Only a hash is stored, so there is no password to give back. The empty text also suits
    // UpdateUser, which takes it to mean that the password is kept, so an account can be found,
    // edited and written back.
    out.password.clear();
    out.description = st.Text(1);
    out.level = static_cast<int>(st.Int(2));
    return true;
}

plat::HRESULT SystemService::AddUser(UserAccount account) {
    if (account.name.empty() || account.password.empty()) return plat::E_INVALIDARG;
    // Folded before hashing, as VerifyUserPassword folds the typed text. The work is done before
    // the lock is taken, so other calls do not wait for it.
    const std::string hash = PasswordHash::Make(PasswordHash::Fold(account.password));
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    return InsertUserLocked(account, hash);
}

// Makes an account with the password of a stored password setting, by copying its AccountHash. The
// password in the account argument is not looked at.
plat::HRESULT SystemService::AddUserWithPasswordSetting(UserAccount account, const char16_t* store,
                                                        const char16_t* key) {
    if (account.name.empty() || !key) return plat::E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    std::string hash;
    if (auto st = settings_.Prepare("SELECT AccountHash FROM Secrets WHERE Store = ?1 AND Key = ?2")) {
        st.Bind(1, OrEmpty(store)).Bind(2, key);
        // The hash stays empty when there is no such setting or when its row dates from before the
        // column. Both end in E_FAIL, so no account is made without a usable hash.
        if (st.Step() == SQLITE_ROW && !st.IsNull(0)) hash = plat::ToUtf8(st.Text(0));
    }
    if (hash.empty()) return plat::E_FAIL;
    return InsertUserLocked(account, hash);
}

plat::HRESULT SystemService::InsertUserLocked(const UserAccount& account, const std::string& hash) {
    auto st =
        settings_.Prepare("INSERT INTO Users(Name, PasswordHash, Description, Level) VALUES(?1, ?2, ?3, ?4)");
    if (!st) return plat::E_FAIL;
    st.Bind(1, account.name)
        .Bind(2, plat::FromUtf8(hash))
        .Bind(3, account.description)
        .Bind(4, static_cast<long long>(account.level));
    // Step is used here because the result code is needed to tell a name that is taken from other
    // failures.
    const int rc = st.Step();
    CommitPendingLocked();
    if (rc == SQLITE_DONE) return plat::S_OK;
    // SQLite can return an extended code with the basic one in its low byte: a unique violation is
    // 2067, and 2067 & 0xFF is 19, SQLITE_CONSTRAINT. The UNIQUE name makes this the answer for an
    // existing account.
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? QEL_E_ALREADY_EXISTS : plat::E_FAIL;
}

// Changes the account with the given name; the name itself cannot be changed here. An empty
// password keeps the old one.
plat::HRESULT SystemService::UpdateUser(UserAccount account) {
    const bool newPassword = !account.password.empty();
    const std::string hash =
        newPassword ? PasswordHash::Make(PasswordHash::Fold(account.password)) : std::string();
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    // The second statement leaves PasswordHash out altogether, so there is no empty hash to
    // overwrite the stored one with. Its ?4 does not exist, which is why the fourth bind below is
    // conditional.
    auto st = newPassword
                  ? settings_.Prepare(
                        "UPDATE Users SET Description = ?2, Level = ?3, PasswordHash = ?4 WHERE Name = ?1")
                  : settings_.Prepare("UPDATE Users SET Description = ?2, Level = ?3 WHERE Name = ?1");
    if (!st) return plat::E_FAIL;
    st.Bind(1, account.name).Bind(2, account.description).Bind(3, static_cast<long long>(account.level));
    if (newPassword) st.Bind(4, plat::FromUtf8(hash));
    if (!st.Run()) return plat::E_FAIL;
    const int changed = sqlite3_changes(settings_.Handle());
    CommitPendingLocked();
    // SQLite counts a matched row even when its values stay the same, so 0 means that no account
    // has this name.
    return changed > 0 ? plat::S_OK : QEL_E_NOT_FOUND;
}

// False covers both a missing account and a failed statement.
bool SystemService::DeleteUser(std::u16string name) {
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return false;
    auto st = settings_.Prepare("DELETE FROM Users WHERE Name = ?1");
    if (!st) return false;
    st.Bind(1, name);
    if (!st.Run()) return false;
    const int changed = sqlite3_changes(settings_.Handle());
    CommitPendingLocked();
    return changed > 0;
}

// An unknown name answers false just as a wrong password does. The hash is copied out under the
// lock and verified after its release.
bool SystemService::VerifyUserPassword(std::u16string name, std::u16string password) {
    std::string hash;
    {
        std::lock_guard lock(mutex_);
        if (!EnsureOpenLocked()) return false;
        auto st = settings_.Prepare("SELECT PasswordHash FROM Users WHERE Name = ?1");
        if (!st) return false;
        st.Bind(1, name);
        if (st.Step() != SQLITE_ROW) return false;
        hash = plat::ToUtf8(st.Text(0));
    }
    return PasswordHash::Verify(PasswordHash::Fold(password), hash);
}

// ---- system information ----

bool SystemService::IsDatabaseReady() {
    std::lock_guard lock(mutex_);
    // Opens both databases if need be, so the question itself can create files and note a problem.
    return EnsureOpenLocked() && EnsureResultsLocked();
}

std::optional<std::u16string> SystemService::ReadInfoLocked(const char* key) {
    if (!EnsureOpenLocked()) return std::nullopt;
    auto st = settings_.Prepare("SELECT Value FROM SystemInfo WHERE Key = ?1");
    if (!st) return std::nullopt;
    // The Key column of SystemInfo has no NOCASE, so the key must be spelled exactly as
    // SetAnalyzerSerialNumber writes it.
    st.Bind(1, plat::FromUtf8(key));
    if (st.Step() != SQLITE_ROW) return std::nullopt;
    return st.Text(0);
}

plat::HRESULT SystemService::GetAnalyzerSerialNumber(std::u16string& out) {
    std::lock_guard lock(mutex_);
    auto value = ReadInfoLocked("AnalyzerSerialNumber");
    out = value ? *value : std::u16string();
    // A serial number stored as empty text counts as none: both give S_FALSE and an empty out.
    return value && !value->empty() ? plat::S_OK : plat::S_FALSE;
}

// Answers 0 when the serials agree, 1 when none is stored and 2 when they differ. Blanks at the
// ends and letter case do not count, so a stored "ab12" agrees with "AB12 ".
int SystemService::CompareAnalyzerSerialNumber(const char16_t* instrumentSerial) {
    std::lock_guard lock(mutex_);
    auto value = ReadInfoLocked("AnalyzerSerialNumber");
    if (!value || plat::Trim(*value).empty()) return 1;
    return plat::EqualsNoCase(plat::Trim(*value), plat::Trim(OrEmpty(instrumentSerial))) ? 0 : 2;
}

plat::HRESULT SystemService::SetAnalyzerSerialNumber(const char16_t* instrumentSerial) {
    // Trimmed before it is stored. A null or blank serial is stored as empty text, after which the
    // comparison answers 1, as if none had been set.
    const std::u16string serial = plat::Trim(OrEmpty(instrumentSerial));
    std::lock_guard lock(mutex_);
    if (!EnsureOpenLocked()) return plat::E_FAIL;
    auto st =
        settings_.Prepare("INSERT OR REPLACE INTO SystemInfo(Key, Value) VALUES('AnalyzerSerialNumber', ?1)");
    if (!st) return plat::E_FAIL;
    st.Bind(1, serial);
    const bool ok = st.Run();
    CommitPendingLocked();
    return ok ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT SystemService::GetSerialNumberText(std::u16string& out, int) {
    return GetAnalyzerSerialNumber(out);
}

bool SystemService::NeedsTimeUpdate() {
    // Judged by the year alone: 2019 answers true and 2020 false.
    return standin::LocalTime().wYear < 2020;
}

plat::HRESULT SystemService::ForwardValue(unsigned value) {
    std::lock_guard lock(mutex_);
    // A double holds each 32-bit unsigned value exactly, so nothing is rounded on the way into the
    // table.
    return SetSystemValueLocked(kForwardedValueId, static_cast<double>(value));
}

plat::HRESULT SystemService::ForwardCode(int code) {
    std::lock_guard lock(mutex_);
    return SetSystemValueLocked(kForwardedCodeId, code);
}

// Reads the state once and gives it to a new object. The || binds tighter than the ?:, so the
// value is 1 with no instrument or a simulated one, and 0 only with a real one.
plat::HRESULT SystemService::GetSimulationStatus(QelSimulationStatus** out) {
    if (!out) return plat::E_POINTER;
    // Without an instrument component the system counts as simulated, as the UI does.
    auto instrument = context_->Get<QelInstrument>(kQelInstrumentId);
    *out = new SimulationStatusObject(!instrument || instrument->IsSimulated() ? 1 : 0);
    return plat::S_OK;
}

// ---- queries ----

long long SystemService::RecordIdQuery(const char16_t* function, int database, const char16_t* table,
                                       const char16_t* condition) {
    // The table name is pasted into the SQL, so it must be a plain name.
    if (!table || !*table) return -1;
    for (const char16_t* p = table; *p; ++p)
        if (!((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z') || (*p >= u'0' && *p <= u'9') ||
              *p == u'_'))
            return -1;
    // The aggregate column gets the alias ID, so the cell can be fetched by one name for both MAX
    // and MIN.
    std::u16string sql = u"SELECT " + std::u16string(function) + u"(ID) AS ID FROM " + table;
    if (condition && *condition) sql += u" WHERE " + std::u16string(condition);
    QelRecordSet* rows = nullptr;
    if (!QueryDatabase(database, sql.c_str(), &rows)) return -1;
    plat::Variant cell;
    const bool read = rows->GetRowCount() == 1 && plat::Succeeded(rows->GetCell(0, u"ID", &cell));
    // Released before the check, so the record set is freed on the failing path too. The cell is
    // the caller's own variant and can still be used.
    rows->Release();
    if (!read) return -1;
    // CellValue gives VT_I4 when the number fits 32 bits and VT_I8 otherwise, so both have to be
    // accepted: 3000000000 arrives as VT_I8.
    if (cell.vt == plat::VT_I4) return cell.lVal;
    if (cell.vt == plat::VT_I8) return cell.llVal;
    // MAX or MIN over no rows still gives one row, holding a null. It arrives as VT_NULL and ends
    // here, so an empty table answers -1 like a failed query.
    return -1;
}

long long SystemService::GetMaxRecordId(int database, const char16_t* table, const char16_t* condition) {
    return RecordIdQuery(u"MAX", database, table, condition);
}

long long SystemService::GetMinRecordId(int database, const char16_t* table, const char16_t* condition) {
    return RecordIdQuery(u"MIN", database, table, condition);
}

bool SystemService::QueryDatabase(int database, const char16_t* sql, QelRecordSet** out) {
    return QueryDatabaseWithParameters(database, sql, {}, out);
}

namespace {
plat::Variant CellValue(sqlite3_stmt* stmt, int column) {
    // The type is asked for before the value is read, since SQLite leaves it undefined after a
    // column access has converted the value.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const long long v = sqlite3_column_int64(stmt, column);
        // Small integers become VT_I4 and only wider ones VT_I8: 2147483647 is still a VT_I4,
        // 2147483648 is not.
        if (v >= INT32_MIN && v <= INT32_MAX) return plat::Variant::FromInt(static_cast<std::int32_t>(v));
        plat::Variant wide;
        wide.vt = plat::VT_I8;
        wide.llVal = v;
        return wide;
    }
    case SQLITE_FLOAT:
        return plat::Variant::FromDouble(sqlite3_column_double(stmt, column));
    case SQLITE_NULL: {
        plat::Variant null;
        null.vt = plat::VT_NULL;
        return null;
    }
    default: {
        const void* text = sqlite3_column_text16(stmt, column);
        // Asked for after the text, because that call does the conversion to UTF-16 whose size is
        // wanted. The size is in bytes, so "Fe" gives 4 and is halved to 2 characters. Blobs also
        // come through this branch and are read as text.
        const int bytes = sqlite3_column_bytes16(stmt, column);
        return plat::Variant::FromString(std::u16string_view(static_cast<const char16_t*>(text ? text : u""),
                                                             static_cast<std::size_t>(bytes) / 2));
    }
    }
}
} // namespace

bool SystemService::QueryDatabaseWithParameters(int database, const char16_t* sql,
                                                const std::vector<std::u16string>& parameters,
                                                QelRecordSet** out) {
    // Set to null before any check, so a caller whose query fails does not hold an old pointer.
    if (out) *out = nullptr;
    // 1 stands for the results database, the only one that can be queried here; the settings and
    // users cannot be reached this way.
    if (!sql || !out || database != 1) return false;
    std::vector<std::u16string> columns;
    std::vector<std::vector<plat::Variant>> rows;
    {
        std::lock_guard lock(mutex_);
        if (!EnsureResultsLocked()) return false;
        // Every statement of the text runs in turn; the rows are those of the last one that has columns.
        const char16_t* rest = sql;
        while (rest && *rest) {
            sqlite3_stmt* stmt = nullptr;
            const void* tail = nullptr;
            // Compiles the first statement of the remaining text and points tail at what follows
            // it, which becomes the text of the next round. When a later statement does not
            // compile, the ones before it have already run.
            if (sqlite3_prepare16_v2(results_.Handle(), rest, -1, &stmt, &tail) != SQLITE_OK) {
                sqlite3_finalize(stmt);
                return false;
            }
            rest = static_cast<const char16_t*>(tail);
            if (!stmt) continue; // only blanks or a comment
            // Each statement binds from the first parameter again, so ?1 means parameters[0] in
            // each of them. Parameters without a value stay null and surplus values are ignored.
            // SQLite wants the length in bytes, and SQLITE_TRANSIENT makes it copy the text.
            const int bindable = sqlite3_bind_parameter_count(stmt);
            for (int i = 0; i < bindable && i < static_cast<int>(parameters.size()); ++i)
                sqlite3_bind_text16(stmt, i + 1, parameters[i].data(),
                                    static_cast<int>(parameters[i].size() * sizeof(char16_t)),
                                    SQLITE_TRANSIENT);
            const int columnCount = sqlite3_column_count(stmt);
            if (columnCount > 0) {
                // Drops the columns and rows of an earlier statement. One without columns, such as
                // an UPDATE, does not come here and leaves them standing.
                columns.clear();
                rows.clear();
                for (int c = 0; c < columnCount; ++c) {
                    const void* name = sqlite3_column_name16(stmt, c);
                    columns.emplace_back(name ? static_cast<const char16_t*>(name) : u"");
                }
            }
            int rc;
            // Also runs statements that return nothing: their first step does the work and gives
            // SQLITE_DONE. Any other end of the loop is an error, checked after the finalize so
            // that the statement is freed either way.
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                std::vector<plat::Variant> row;
                for (int c = 0; c < columnCount; ++c)
                    row.push_back(CellValue(stmt, c));
                rows.push_back(std::move(row));
            }
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) return false;
        }
    }
    *out = new RecordSet(std::move(columns), std::move(rows));
    return true;
}

int SystemService::StoreResult(QelAnalysisResult* result) {
    // Kept outside the locked block because the export that follows needs the id after the lock
    // has been released.
    int id = -1;
    {
        std::lock_guard lock(mutex_);
        if (!result || !EnsureResultsLocked()) return -1;
        id = ResultStore::Store(results_, result);
    }
    // Exports only a result that was stored, and does so without mutex_ held by this method.
    if (id >= 0) AutoExport(id);
    return id;
}

// Unlike StoreResult, this starts no export. A null result or a database that cannot be opened
// gives -1.
int SystemService::StoreCalCheckResult(QelCalCheckResult* result) {
    std::lock_guard lock(mutex_);
    if (!result || !EnsureResultsLocked()) return -1;
    return ResultStore::StoreCalCheck(results_, result);
}

plat::HRESULT SystemService::LoadResult(int id, QelAnalysisResult* into) {
    if (!into) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    // Keeps two failures apart: QEL_E_NOT_RUNNING when the results cannot be opened,
    // QEL_E_NOT_FOUND when the load of this id fails.
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultStore::Load(results_, id, into) ? plat::S_OK : QEL_E_NOT_FOUND;
}

bool SystemService::LoadResultSpectrum(const char16_t* displayName, int beamIndex, QelSpectrumData* into) {
    if (!displayName || !into) return false;
    std::lock_guard lock(mutex_);
    return EnsureResultsLocked() && ResultStore::LoadSpectrum(results_, displayName, beamIndex, into);
}

bool SystemService::HasResultImage(const char16_t* displayName) {
    if (!displayName) return false;
    std::lock_guard lock(mutex_);
    return EnsureResultsLocked() && ResultStore::HasImage(results_, displayName);
}

bool SystemService::ListSpectrumDays(std::vector<StoredSpectrumDay>& out, int) {
    // Cleared before anything can fail, so entries of an earlier call do not pass for an answer.
    out.clear();
    std::lock_guard lock(mutex_);
    return EnsureResultsLocked() && ResultStore::ListSpectrumDays(results_, out);
}

bool SystemService::ListSpectraOfDay(std::vector<StoredSpectrumEntry>& out, const plat::SYSTEMTIME& first,
                                     const plat::SYSTEMTIME& last) {
    out.clear();
    std::lock_guard lock(mutex_);
    return EnsureResultsLocked() && ResultStore::ListSpectra(results_, first, last, out);
}

bool SystemService::LoadReferenceResult(const char16_t* name, int, QelCalCheckResult* into) {
    if (!name || !into) return false;
    std::lock_guard lock(mutex_);
    return EnsureResultsLocked() && ResultStore::LoadCalCheck(results_, name, into);
}

// ---- stored-result search and groups ----

bool SystemService::WithResults(const std::function<void(SqliteDatabase&)>& work) {
    // The work runs with mutex_ held, so other calls wait until it is done. It should not keep the
    // reference, as CloseDatabases can close the database once the lock is free.
    std::lock_guard lock(mutex_);
    if (!EnsureResultsLocked()) return false;
    work(results_);
    return true;
}

plat::HRESULT SystemService::SearchResults(ResultSearchFilter filter) {
    std::lock_guard lock(mutex_);
    // The kept search is dropped before the new one is tried, so after a failure the methods below
    // see an empty condition and not the previous search.
    search_ = {};
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultSearch::Keep(results_, filter, search_);
}

plat::HRESULT SystemService::GetSearchResults(std::vector<ResultListEntry>& out) {
    std::lock_guard lock(mutex_);
    out.clear();
    // An empty condition means that no search is kept; the answer is then an empty list and S_OK,
    // without opening the database.
    if (search_.condition.empty()) return plat::S_OK;
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    // A start of 0 with a count of -1 asks for the whole list. GetSearchWindow refuses negative
    // counts, so its callers cannot ask for that by accident.
    return ResultSearch::Window(results_, search_, 0, -1, out) ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT SystemService::GetSearchSummary(ResultSearchSummary& out) {
    std::lock_guard lock(mutex_);
    out = {};
    if (search_.condition.empty()) return plat::S_OK;
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultSearch::Summary(results_, search_, out) ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT SystemService::GetSearchWindow(int first, int count, std::vector<ResultListEntry>& out) {
    std::lock_guard lock(mutex_);
    out.clear();
    if (first < 0 || count < 0) return plat::E_INVALIDARG;
    if (search_.condition.empty()) return plat::S_OK;
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultSearch::Window(results_, search_, first, count, out) ? plat::S_OK : plat::E_FAIL;
}

// Answers -1 when no search is kept or the results cannot be opened.
int SystemService::FindSearchPosition(int id) {
    std::lock_guard lock(mutex_);
    if (search_.condition.empty() || !EnsureResultsLocked()) return -1;
    return ResultSearch::Position(results_, search_, id);
}

plat::HRESULT SystemService::GetResultDays(std::vector<ResultDay>& out, int) {
    std::lock_guard lock(mutex_);
    out.clear();
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultSearch::Days(results_, out) ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT SystemService::GetResultModeList(std::vector<ResultModeEntry>& out) {
    std::lock_guard lock(mutex_);
    out.clear();
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultSearch::Modes(results_, out) ? plat::S_OK : plat::E_FAIL;
}

// Keeps the ids of the day's results and sets the reading position to the first; the results
// themselves are loaded one at a time by FetchDayResult. A failed listing leaves no ids, so the
// count is 0.
int SystemService::OpenDayResults(const plat::SYSTEMTIME& day, int) {
    std::lock_guard lock(mutex_);
    dayResults_.clear();
    nextDayResult_ = 0;
    if (!EnsureResultsLocked() || !ResultSearch::DayResultIds(results_, day, dayResults_)) dayResults_.clear();
    return static_cast<int>(dayResults_.size());
}

// Mode 0 goes back to the first result and loads it, mode 3 loads the next one, and other modes
// are refused. Over three stored results, the modes 0, 3, 3 give them in order and a further 3
// answers false. The position moves on before each load, so an id that fails is not tried again,
// and fewer results may come than OpenDayResults counted.
bool SystemService::FetchDayResult(int mode, QelAnalysisResult* into, int) {
    if (!into) return false;
    std::lock_guard lock(mutex_);
    if (mode == 0)
        nextDayResult_ = 0;
    else if (mode != 3)
        return false;
    if (!EnsureResultsLocked()) return false;
    // A result deleted since the day was opened is passed over.
    while (nextDayResult_ < dayResults_.size())
        if (ResultStore::Load(results_, dayResults_[nextDayResult_++], into)) return true;
    return false;
}

plat::HRESULT SystemService::UpdateStoredResult(QelAnalysisResult* result) {
    if (!result) return plat::E_POINTER;
    std::lock_guard lock(mutex_);
    if (!EnsureResultsLocked()) return QEL_E_NOT_RUNNING;
    return ResultSearch::UpdateTestInfo(results_, result);
}

plat::HRESULT SystemService::GetResultGroups(QelResultGroups** out) {
    if (!out) return plat::E_POINTER;
    *out = new (std::nothrow) ResultGroupsService(QelPtr<SystemService>::Share(this));
    // The nothrow form of new gives null when memory runs out, which is turned into an error code
    // here and not thrown through the interface.
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

// ---- trend templates and filters ----

std::shared_ptr<TrendSetup> SystemService::Trend() {
    // A mutex of its own guards the making of the setup, which happens once, on first use. The
    // storage functions given to the setup lock mutex_ when they run.
    std::lock_guard lock(trendMutex_);
    if (!trend_) {
        // The setup calls back into this service only while the service holds it.
        TrendSetup::Storage storage;
        // The result of the read is not needed: without stored templates the text comes back
        // empty.
        storage.read = [this] {
            std::u16string text;
            GetSettingWString(u"TrendSetup", u"System", u"Templates", text);
            return text;
        };
        // Written ungrouped, so the templates are committed at once.
        storage.write = [this](const std::u16string& text) {
            SetSettingWString(u"TrendSetup", u"System", u"Templates", text.c_str());
        };
        // The 1 is the results database, the one QueryDatabaseWithParameters accepts.
        storage.query = [this](const char16_t* sql, const std::vector<std::u16string>& parameters, QelRecordSet** out) {
            return QueryDatabaseWithParameters(1, sql, parameters, out);
        };
        trend_ = TrendSetup::Make(std::move(storage));
    }
    return trend_;
}

plat::HRESULT SystemService::GetTrendTemplates(QelTrendTemplateSet** out) {
    if (!out) return plat::E_POINTER;
    *out = Trend()->TemplateSet();
    return plat::S_OK;
}

plat::HRESULT SystemService::GetTrendFilterTemplates(QelTrendFilterSet** out) {
    if (!out) return plat::E_POINTER;
    *out = Trend()->FilterSet();
    return plat::S_OK;
}

// ---- result display settings ----

namespace {
// Used as the store, or profile, of the display settings. The int and string helpers take it
// first, while SetSetting takes it second.
constexpr const char16_t* kUserStore = u"user";
constexpr const char16_t* kPassFailSection = u"PassFail";
constexpr const char16_t* kMiscSection = u"MiscSettings";
constexpr int kInfoFieldCount = 16;

// The plus sign is not a separator, so the entry "Cl+Br" reaches OrderSymbol in one piece.
bool IsOrderSeparator(char16_t c) {
    return c == u',' || c == u';' || c == u' ' || c == u'\t';
}

// The element a configured-order entry names, in its usual spelling; empty when it names none.
std::u16string OrderSymbol(std::u16string_view entry) {
    // The table's pseudo-elements: light elements and the merged chlorine and bromine row.
    for (const char16_t* pseudo : {u"LE", u"Cl+Br"})
        if (plat::EqualsNoCase(entry, pseudo)) return pseudo;
    // Going from the name to the atomic number and back gives the table's own spelling, whatever
    // the entry looked like.
    const int z = CElementLines::AtomicNumber(plat::ToUtf8(entry));
    return z > 0 ? plat::FromUtf8(CElementLines::Symbol(z)) : std::u16string();
}
} // namespace

bool SystemService::IsPassFailEnabled() {
    return GetSettingInt(kUserStore, kPassFailSection, u"Enabled", 0) != 0;
}

plat::HRESULT SystemService::SetPassFailEnabled(bool enabled) {
    return SetSettingInt(kUserStore, kPassFailSection, u"Enabled", enabled ? 1 : 0);
}

plat::HRESULT SystemService::GetSelectedGrade(std::u16string& library, std::u16string& grade) {
    // The grade decides: without one the library is emptied too, even if a library name is stored,
    // so the caller does not get half a selection.
    GetSettingString(grade, kUserStore, kPassFailSection, u"Grade", u"");
    if (grade.empty()) {
        library.clear();
        return plat::S_FALSE;
    }
    GetSettingString(library, kUserStore, kPassFailSection, u"Library", u"");
    return plat::S_OK;
}

plat::HRESULT SystemService::SetSelectedGrade(const char16_t* library, const char16_t* grade) {
    // One group, so a reader never sees the grade of one library with the name of another.
    const plat::HRESULT first = SetSetting(kPassFailSection, kUserStore, u"Library", library, false);
    // Tried even when the first write failed, because its last flag ends the group; left out, the
    // transaction would stay open. The first error is the one reported.
    const plat::HRESULT second = SetSetting(kPassFailSection, kUserStore, u"Grade", grade, true);
    return plat::Failed(first) ? first : second;
}

int SystemService::GetElementOrder() {
    return GetSettingInt(kUserStore, kMiscSection, u"ElementOrderMode", 0);
}

// Turns the configured text into positions counted from 1. "Fe, Cu;; Ni" gives 1 Fe, 2 Cu, 3 Ni: a
// run of separators counts as one, and entries that name no element are left out without leaving a
// gap. An element named twice keeps both places.
std::map<int, std::u16string> SystemService::ParseElementOrder(std::u16string_view text) {
    std::map<int, std::u16string> order;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsOrderSeparator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsOrderSeparator(text[i]))
            ++i;
        // Reached when only separators were left at the end of the text; without it an empty entry
        // would be looked up.
        if (i == start) break;
        std::u16string symbol = OrderSymbol(text.substr(start, i - start));
        // The position is worked out before the insertion, so the first symbol finds an empty map
        // and gets 1.
        if (!symbol.empty()) order.emplace(static_cast<int>(order.size()) + 1, std::move(symbol));
    }
    return order;
}

// S_FALSE tells that no usable order is configured, either because the setting is missing or
// because none of its entries names an element.
plat::HRESULT SystemService::GetCustomElementOrder(std::map<int, std::u16string>& out) {
    std::u16string text;
    GetSettingString(text, kUserStore, kMiscSection, u"ElementOrder", u"");
    out = ParseElementOrder(text);
    return out.empty() ? plat::S_FALSE : plat::S_OK;
}

std::u16string SystemService::GetInfoFieldLabel(int field) {
    // The labels are part of the current mode's test-information definitions.
    if (field < 1 || field > kInfoFieldCount) return {};
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!modes) return {};
    QelPtr<QelMode> mode;
    // Only S_OK will do; another success code, such as S_FALSE, counts as having no current mode.
    if (modes->GetCurrentMode(mode.Out()) != plat::S_OK || !mode) return {};
    // The fields are counted from 1, so the keys run from Name1 to Name16.
    const std::u16string key = u"Name" + plat::FromUtf8(std::to_string(field));
    plat::Variant label;
    if (plat::Failed(mode->GetSectionValue(u"res_test_info", key.c_str(), &label)) || label.vt != plat::VT_BSTR)
        return {};
    // Copied out by its stored length, as the variant that holds the text ends with this method.
    return std::u16string(label.bstrVal, plat::SysStringLen(label.bstrVal));
}

// A missing mode manager, an unknown mode and a beam without a record all count as not enabled.
bool SystemService::IsBeamEnabled(int modeId, int beam) {
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!modes) return false;
    QelPtr<QelMode> mode;
    if (modes->GetMode(mode.Out(), modeId) != plat::S_OK || !mode) return false;
    const QelBeamRecord* record = mode->GetBeam(beam);
    return record && record->enabled != 0;
}

// Sets the method first and the model second, and saves only if both were accepted. After a
// failure the stored mode is unchanged by this call, though the mode object may already hold the
// new method.
plat::HRESULT SystemService::SetModeCalibration(int modeId, const std::u16string& method, const std::u16string& model,
                                                int) {
    auto modes = context_->Get<QelModeManager>(kQelModeManagerId);
    if (!modes) return QEL_E_NOT_RUNNING;
    QelPtr<QelMode> mode;
    if (modes->GetMode(mode.Out(), modeId) != plat::S_OK || !mode) return plat::E_INVALIDARG;
    plat::HRESULT hr = mode->SetValue(ModeObject::kCalibrationMethodValue, plat::Variant::FromString(method));
    if (plat::Succeeded(hr)) hr = mode->SetValue(EngineService::kEmpiricalCalNameValue, plat::Variant::FromString(model));
    return plat::Failed(hr) ? hr : mode->Save();
}

namespace {
// The procedure names and regions tables share this section. The caller's key serves as the
// profile, so each key has its own set of entries.
constexpr const char16_t* kFactoryCalibrationSection = u"FactoryCalibration";

// Kind 2, for example, is kept under "Procedure2". Reader and writer both build the name here, so
// they cannot drift apart; RegionsKey does the same for a beam.
std::u16string ProcedureKey(int kind) { return plat::Format(u"Procedure%d", kind); }
std::u16string RegionsKey(int beam) { return plat::Format(u"RegionsTable%d", beam); }
} // namespace

std::u16string SystemService::GetCalibrationProcedureName(int, const std::u16string& key, int kind) {
    std::u16string name;
    if (key.empty() || !GetSettingWString(kFactoryCalibrationSection, key.c_str(), ProcedureKey(kind).c_str(), name)) return {};
    return name;
}

plat::HRESULT SystemService::SetCalibrationProcedureName(int, const std::u16string& key, const std::u16string& name,
                                                         int kind) {
    // Refused because the getter answers an empty key with an empty name, so a name stored under
    // one could not be read back.
    if (key.empty()) return plat::E_INVALIDARG;
    return SetSettingWString(kFactoryCalibrationSection, key.c_str(), ProcedureKey(kind).c_str(), name.c_str());
}

std::u16string SystemService::GetSelectedRegionsTable(int, const std::u16string& key, int beam) {
    std::u16string name;
    if (key.empty() || !GetSettingWString(kFactoryCalibrationSection, key.c_str(), RegionsKey(beam).c_str(), name)) return {};
    return name;
}

plat::HRESULT SystemService::SetSelectedRegionsTable(int, const std::u16string& key, const std::u16string& table,
                                                     int beam) {
    // Beams are counted from 1, so the first table is stored as "RegionsTable1".
    if (key.empty() || beam < 1) return plat::E_INVALIDARG;
    return SetSettingWString(kFactoryCalibrationSection, key.c_str(), RegionsKey(beam).c_str(), table.c_str());
}

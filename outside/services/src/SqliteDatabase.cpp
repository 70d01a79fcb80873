// The SQLite connection and its statement cache.
#include "SqliteDatabase.h"
#include <sqlite3.h>
#include <system_error>

SqliteDatabase::Statement::~Statement() {
    if (stmt_) {
        // The handle belongs to the cache, so it is made ready for reuse and not finalised. The
        // reset also ends a read left half way; the bindings need their own call because a reset
        // keeps them.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

SqliteDatabase::Statement& SqliteDatabase::Statement::Bind(int index, std::u16string_view text) {
    // SQLite wants the length in bytes, so three UTF-16 units give 6. SQLITE_TRANSIENT makes it
    // copy the text, so the view need not outlive this call.
    sqlite3_bind_text16(stmt_, index, text.data(), static_cast<int>(text.size() * sizeof(char16_t)),
                        SQLITE_TRANSIENT);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::Bind(int index, long long value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::BindDouble(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::BindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

int SqliteDatabase::Statement::Step() {
    return sqlite3_step(stmt_);
}

bool SqliteDatabase::Statement::Run() {
    int rc;
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

std::u16string SqliteDatabase::Statement::Text(int column) {
    const void* text = sqlite3_column_text16(stmt_, column);
    if (!text) return {};
    // Asked after the text call, which may convert the value to UTF-16 and so change its length.
    // The text is copied because SQLite's pointer lasts only until the next step, reset or
    // conversion.
    const int bytes = sqlite3_column_bytes16(stmt_, column);
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(bytes) / sizeof(char16_t));
}

long long SqliteDatabase::Statement::Int(int column) {
    return sqlite3_column_int64(stmt_, column);
}
double SqliteDatabase::Statement::Double(int column) {
    return sqlite3_column_double(stmt_, column);
}
bool SqliteDatabase::Statement::IsNull(int column) {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

SqliteDatabase::~SqliteDatabase() {
    Close();
}

bool SqliteDatabase::Open(const std::filesystem::path& file) {
    Close();
    std::error_code ec;
    // A failure here is not reported by itself; the open below then fails and supplies the reason.
    std::filesystem::create_directories(file.parent_path(), ec);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    openError_.clear();
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails: it carries the message
        // and must still be closed. Without one, only the code's general text is left.
        openError_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    sqlite3_busy_timeout(db_, 5000);
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL")) {
        // Read before Close, which clears db_ and with it the connection's message.
        openError_ = LastError();
        Close();
        return false;
    }
    return true;
}

void SqliteDatabase::Close() {
    // Everything into the database file itself, even when a statement someone still holds keeps
    // the connection: a copy of the file alone (a profile transfer) then has every commit.
    if (db_) Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // Statement objects from Prepare must be gone by now, since their destructor still uses the
    // handle finalised here.
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    cache_.clear();
    // A statement a caller still holds keeps the connection until it is finalised.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDatabase::Exec(const char* sql) {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteDatabase::Statement SqliteDatabase::Prepare(const std::string& sql) {
    if (!db_) return Statement(nullptr);
    auto it = cache_.find(sql);
    // Equal SQL text shares one handle, so a Statement must go out of scope before the same text
    // is prepared again; two at once would share bindings and position.
    if (it != cache_.end()) return Statement(it->second);
    sqlite3_stmt* stmt = nullptr;
    // Blank or comment-only SQL compiles to no statement without an error; it counts as a failure
    // here and is not cached.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK ||
        !stmt) {
        sqlite3_finalize(stmt);
        return Statement(nullptr);
    }
    cache_.emplace(sql, stmt);
    return Statement(stmt);
}

sqlite3_stmt* SqliteDatabase::PrepareOnce(std::u16string_view sql) {
    if (!db_) return nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare16_v2(db_, sql.data(), static_cast<int>(sql.size() * sizeof(char16_t)), &stmt,
                             nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

std::string SqliteDatabase::LastError() const {
    return db_ ? sqlite3_errmsg(db_) : "database not open";
}

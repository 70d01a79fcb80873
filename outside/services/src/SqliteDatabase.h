// One SQLite connection in WAL mode with a cache of prepared statements. Not locked: its owner
// serialises the calls.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteDatabase {
public:
    // A prepared statement from the cache; reset and unbound again when it goes out of scope.
    class Statement {
    public:
        explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
        Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();

        explicit operator bool() const { return stmt_ != nullptr; }
        Statement& Bind(int index, std::u16string_view text);
        Statement& Bind(int index, long long value);
        Statement& BindDouble(int index, double value);
        Statement& BindNull(int index);
        // SQLITE_ROW, SQLITE_DONE or an error code.
        int Step();
        // True when the statement ran to its end without error.
        bool Run();
        std::u16string Text(int column);
        long long Int(int column);
        double Double(int column);
        bool IsNull(int column);
        sqlite3_stmt* Handle() const { return stmt_; }

    private:
        sqlite3_stmt* stmt_;
    };

    SqliteDatabase() = default;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Creates the file when missing; WAL journal, normal sync, a busy wait for other processes.
    bool Open(const std::filesystem::path& file);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // Statements without parameters (schema, transactions).
    bool Exec(const char* sql);
    // A cached statement; empty (false) when the SQL does not compile.
    Statement Prepare(const std::string& sql);
    // A statement of its own, not cached (SQL handed over by callers); finalised by the caller.
    sqlite3_stmt* PrepareOnce(std::u16string_view sql);
    // The last error text of the connection.
    std::string LastError() const;
    // Why the last Open failed, as SQLite put it.
    const std::string& OpenError() const { return openError_; }
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string openError_;
    std::map<std::string, sqlite3_stmt*> cache_;
};

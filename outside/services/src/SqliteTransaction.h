// One write transaction on a results connection: rolled back unless committed.
#pragma once
#include "SqliteDatabase.h"

class SqliteTransaction {
public:
    // IMMEDIATE takes the write lock at once, so a competing writer shows up as IsOpen() false,
    // not at a later write.
    explicit SqliteTransaction(SqliteDatabase& db) : db_(db), open_(db.Exec("BEGIN IMMEDIATE")) {}
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction() {
        if (open_) db_.Exec("ROLLBACK");
    }
    bool IsOpen() const { return open_; }
    bool Commit() {
        if (!open_) return false;
        // Cleared first so the destructor does not roll back again; a failed COMMIT can leave the
        // transaction open.
        open_ = false;
        if (db_.Exec("COMMIT")) return true;
        db_.Exec("ROLLBACK");
        return false;
    }

private:
    SqliteDatabase& db_;
    bool open_;
};

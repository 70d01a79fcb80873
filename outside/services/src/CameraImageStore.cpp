// The camera image table.
#include "CameraImageStore.h"
#include <sqlite3.h>

namespace {

// Finalises the one statement that binds the image.
struct OwnStatement {
    sqlite3_stmt* stmt = nullptr;
    ~OwnStatement() { sqlite3_finalize(stmt); }
};

// Store and Load both paste in this list, so its order fixes the meaning of placeholders ?3 to ?12
// and of result columns 1 to 10.
constexpr const char* kColumns = "CursorKind, SizeX, SizeY, OffsetX, OffsetY, CropLeft, CropTop, CropRight, CropBottom, Flags";

// Gives the geometry member for column i of kColumns, so that writing and reading share one
// mapping. The array must keep the order of that list, and i must lie in 0 to kFieldCount - 1.
int* Field(CameraImageGeometry& g, int i) {
    int* const fields[] = {&g.cursorKind, &g.cursorSize[0], &g.cursorSize[1], &g.cursorOffset[0], &g.cursorOffset[1],
                           &g.crop[0],     &g.crop[1],       &g.crop[2],       &g.crop[3],         &g.flags};
    return fields[i];
}
constexpr int kFieldCount = 10;

} // namespace

bool CameraImageStore::CreateSchema(SqliteDatabase& db) {
    return db.Exec("CREATE TABLE IF NOT EXISTS CameraImages(Name TEXT PRIMARY KEY, AnalysisID INTEGER,"
                   " Image BLOB NOT NULL, CursorKind INTEGER, SizeX INTEGER, SizeY INTEGER, OffsetX INTEGER,"
                   " OffsetY INTEGER, CropLeft INTEGER, CropTop INTEGER, CropRight INTEGER, CropBottom INTEGER,"
                   " Flags INTEGER)");
}

bool CameraImageStore::Store(SqliteDatabase& db, const std::u16string& name, const std::vector<std::uint8_t>& jpeg,
                             const CameraImageGeometry& geometry) {
    // An empty name or picture is refused before the table is touched.
    if (name.empty() || jpeg.empty() || !CreateSchema(db)) {
        return false;
    }
    OwnStatement st;
    // ?1 serves twice, as the key of the row and to look up the result it belongs to. The highest
    // ID wins when several results share the name, and AnalysisID becomes NULL when none has it.
    // REPLACE drops an earlier row of the same name.
    const std::string sql = std::string("INSERT OR REPLACE INTO CameraImages(Name, AnalysisID, Image, ") + kColumns +
                            ") VALUES(?1, (SELECT ID FROM AnalysisResults WHERE DisplayName = ?1 ORDER BY ID DESC"
                            " LIMIT 1), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st.stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    // The length is in bytes, two for each UTF-16 unit: a name of 5 units binds 10 bytes.
    sqlite3_bind_text16(st.stmt, 1, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st.stmt, 2, jpeg.data(), static_cast<int>(jpeg.size()), SQLITE_TRANSIENT);
    // Field needs a geometry it may change, so the constant one is copied first.
    CameraImageGeometry g = geometry;
    for (int i = 0; i < kFieldCount; ++i) {
        sqlite3_bind_int(st.stmt, 3 + i, *Field(g, i));
    }
    return sqlite3_step(st.stmt) == SQLITE_DONE;
}

bool CameraImageStore::Load(SqliteDatabase& db, const std::u16string& name, std::vector<std::uint8_t>& jpeg,
                            CameraImageGeometry& geometry) {
    if (!CreateSchema(db)) {
        return false;
    }
    OwnStatement st;
    const std::string sql = std::string("SELECT Image, ") + kColumns + " FROM CameraImages WHERE Name = ?1";
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st.stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text16(st.stmt, 1, name.data(), static_cast<int>(name.size() * 2), SQLITE_TRANSIENT);
    // The name is the primary key, so one step is enough. A missing row and a failed step both
    // return false with the caller's picture and geometry unchanged.
    if (sqlite3_step(st.stmt) != SQLITE_ROW) {
        return false;
    }
    // SQLite owns this memory only until the statement steps again or is finalised, hence the copy
    // into jpeg.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.stmt, 0));
    jpeg.assign(bytes, bytes + sqlite3_column_bytes(st.stmt, 0));
    for (int i = 0; i < kFieldCount; ++i) {
        *Field(geometry, i) = sqlite3_column_int(st.stmt, 1 + i);
    }
    return true;
}

// What the stored-result benchmarks share: a results database made once per folder, and a service
// context over that folder for the system service that searches it.
#pragma once
#include "ResultStore.h"
#include "ServiceContext.h"
#include "SqliteTransaction.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace bench {

// The element rows the benchmarks store with each result, by position.
constexpr int kResultElements = 20;
inline const char* const kResultSymbols[kResultElements] = {"Fe", "Cr", "Ni", "Mo", "Mn", "Cu", "Co",
                                                            "Ti", "V",  "W",  "Nb", "Al", "Si", "Zn",
                                                            "Pb", "Sn", "Bi", "Zr", "Ag", "Au"};

// Gives the folder and no services: all the system service needs to read its database.
class FolderContext final : public ServiceContext {
public:
    explicit FolderContext(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path DataFolder() override { return folder_; }
    std::filesystem::path SettingsFolder() override { return folder_; }
    QelObject* GetService(const char16_t*) override { return nullptr; }

private:
    std::filesystem::path folder_;
};

// The database `file` of the folder with the result schema, its rows written by `fill` in one
// transaction. Made once: a folder marked complete by an earlier run is kept as it is, one that is
// not is made again from empty.
inline void MakeResultDatabase(const std::filesystem::path& folder, const std::filesystem::path& file,
                               const std::function<void(SqliteDatabase&)>& fill) {
    if (std::filesystem::exists(folder / "complete")) return;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SqliteDatabase db;
    if (!db.Open(file) || !ResultStore::CreateSchema(db)) std::abort();
    {
        SqliteTransaction tx(db);
        fill(db);
        if (!tx.Commit()) std::abort();
    }
    db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    db.Close();
    std::ofstream(folder / "complete") << "1";
}

} // namespace bench

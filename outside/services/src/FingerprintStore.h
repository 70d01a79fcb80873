// The fingerprint libraries and fingerprints of the results database: tables of their own, made
// on first use. Names compare ignoring letter case (Cyrillic included) through a folded key.
#pragma once
#include "SqliteDatabase.h"
#include "interfaces/QelFingerprint.h"
#include <string>
#include <utility>
#include <vector>

class FingerprintStore {
public:
    static bool CreateSchema(SqliteDatabase& db);

    struct Library {
        long long id = -1;
        std::u16string name;
        bool selected = false;
    };
    static std::vector<Library> Libraries(SqliteDatabase& db);
    // The library's id; -1 when there is none of that name.
    static long long FindLibrary(SqliteDatabase& db, const std::u16string& name);
    // Sets the flag, making the library first when needed; its id, or -1 when not stored.
    static long long SetSelected(SqliteDatabase& db, const std::u16string& name, bool selected);
    static bool RenameLibrary(SqliteDatabase& db, const std::u16string& newName, const std::u16string& oldName);
    static bool DeleteLibrary(SqliteDatabase& db, const std::u16string& name);
    static bool GetParams(SqliteDatabase& db, FingerprintLibraryParams& params);
    static bool SetParams(SqliteDatabase& db, const FingerprintLibraryParams& params);

    static bool Records(SqliteDatabase& db, const std::vector<std::u16string>& libraries, std::vector<CFingerprint>& out);
    // The fingerprints of the selected libraries.
    static std::vector<CFingerprint> SelectedRecords(SqliteDatabase& db);
    static bool Add(SqliteDatabase& db, const CFingerprint& record, const std::u16string& library);
    // Into the library of that id (a record's group index); false when there is none.
    static bool AddToLibrary(SqliteDatabase& db, const CFingerprint& record, long long libraryId);
    // The index of a region-table file, by its file name (letter case ignored), given on first use.
    static long long RegionTableIndex(SqliteDatabase& db, const std::u16string& fileName);
    static bool Rename(SqliteDatabase& db, const std::u16string& newName, const std::u16string& oldName,
                       const std::u16string& library);
    static bool Delete(SqliteDatabase& db, const std::u16string& name, const std::u16string& library);
    // The first fingerprint of that name in any library; false when there is none.
    static bool Find(SqliteDatabase& db, const std::u16string& name, CFingerprint& out);
    static bool SetElements(SqliteDatabase& db, const std::vector<std::u16string>& elements, const std::u16string& name,
                            const std::u16string& library, bool special);

    // Lists as stored: texts separated by ";".
    static std::u16string Join(const std::vector<std::u16string>& items);
    static std::vector<std::u16string> Split(const std::u16string& text);
};

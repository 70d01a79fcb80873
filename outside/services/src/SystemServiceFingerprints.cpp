// The system's fingerprint libraries and fingerprints, kept in the results database.
#include "FingerprintStore.h"
#include "SystemService.h"
#include "platform/Text.h"

// Passes each fingerprint request to FingerprintStore with the results database that WithResults
// lends to a callback. The outcome starts as a failure and only the callback changes it, so a
// database that cannot be used reads as a failed request. Listing the libraries differs: it
// returns the answer of WithResults itself and fills two parallel lists, where the flag "1" or "0"
// at an index belongs to the name at the same index.
bool SystemService::GetFingerprintLibraryList(std::vector<std::u16string>& names, std::vector<std::u16string>& flags) {
    names.clear();
    flags.clear();
    return WithResults([&](SqliteDatabase& db) {
        for (const FingerprintStore::Library& library : FingerprintStore::Libraries(db)) {
            names.push_back(library.name);
            flags.push_back(library.selected ? u"1" : u"0");
        }
    });
}

bool SystemService::SetFingerprintLibrarySelected(const std::u16string& name, bool selected, int& index) {
    // Stays at -1 unless the store supplies an id, so index is -1 whenever the callback did not
    // run.
    long long id = -1;
    WithResults([&](SqliteDatabase& db) { id = FingerprintStore::SetSelected(db, name, selected); });
    index = static_cast<int>(id);
    // The caller should use index only when this is true; id 0 counts as a success.
    return id >= 0;
}

// The new name comes before the old one, here, in RenameFingerprint and in the store. Both have
// the same type, so swapped arguments would still compile.
bool SystemService::RenameFingerprintLibrary(const std::u16string& newName, const std::u16string& oldName) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::RenameLibrary(db, newName, oldName); });
    return ok;
}

bool SystemService::DeleteFingerprintLibrary(const std::u16string& name) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::DeleteLibrary(db, name); });
    return ok;
}

bool SystemService::GetFingerprintLibraryParams(FingerprintLibraryParams& params) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::GetParams(db, params); });
    return ok;
}

bool SystemService::SetFingerprintLibraryParams(const FingerprintLibraryParams& params) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::SetParams(db, params); });
    return ok;
}

bool SystemService::GetFingerprintRecords(const std::vector<std::u16string>& libraries, std::vector<CFingerprint>& out) {
    bool ok = false;
    // Cleared outside the callback, so records from an earlier call are gone even if the database
    // is not available.
    out.clear();
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::Records(db, libraries, out); });
    return ok;
}

bool SystemService::AddFingerprint(const CFingerprint& record, const std::u16string& library) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::Add(db, record, library); });
    return ok;
}

bool SystemService::RenameFingerprint(const std::u16string& newName, const std::u16string& oldName,
                                      const std::u16string& library) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::Rename(db, newName, oldName, library); });
    return ok;
}

bool SystemService::DeleteFingerprint(const std::u16string& name, const std::u16string& library) {
    bool ok = false;
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::Delete(db, name, library); });
    return ok;
}

// Finds the fingerprint by name alone, without a library. The amounts are all 0.0: elements Ti and
// V come back as (Ti, 0.0) and (V, 0.0), so only the names carry information.
bool SystemService::GetFingerprintComposition(const std::u16string& name,
                                              std::vector<std::pair<std::u16string, double>>& out) {
    out.clear();
    bool ok = false;
    WithResults([&](SqliteDatabase& db) {
        CFingerprint record;
        ok = FingerprintStore::Find(db, name, record);
        // Only the elements are kept.
        for (const std::u16string& element : record.GetElements()) out.emplace_back(element, 0.0);
    });
    return ok;
}

bool SystemService::SetFingerprintElements(const std::vector<std::u16string>& elements, const std::u16string& name) {
    bool ok = false;
    // The closing false selects the ordinary elements; SetSpecialElements makes the same call with
    // true and a library.
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::SetElements(db, elements, name, u"", false); });
    return ok;
}

bool SystemService::GetSpecialElements(const std::u16string& name, const std::u16string& library,
                                       std::vector<std::u16string>& out) {
    out.clear();
    bool ok = false;
    WithResults([&](SqliteDatabase& db) {
        std::vector<CFingerprint> records;
        // Leaves only the callback; ok is still false, so the method reports the failure.
        if (!FingerprintStore::Records(db, {library}, records)) return;
        for (const CFingerprint& record : records)
            if (plat::EqualsNoCase(record.GetName(), name)) {
                // The first name that matches without regard to case wins, and later ones are not
                // looked at. A fingerprint without special elements gives true and an empty list,
                // while an unknown name gives false.
                out = record.GetSpecialElements();
                ok = true;
                return;
            }
    });
    return ok;
}

bool SystemService::SetSpecialElements(const std::vector<std::u16string>& elements, const std::u16string& name,
                                       const std::u16string& library) {
    bool ok = false;
    // The library is passed on because GetSpecialElements also searches within a single library.
    WithResults([&](SqliteDatabase& db) { ok = FingerprintStore::SetElements(db, elements, name, library, true); });
    return ok;
}

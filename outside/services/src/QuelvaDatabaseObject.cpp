// The empirical factors and the calibration shots' fingerprints in the results database.
#include "QuelvaDatabaseObject.h"
#include "FingerprintStore.h"
#include "SqliteTransaction.h"
#include "interfaces/QelSpectrumData.h"
#include "platform/Text.h"
#include <cmath>
#include <sqlite3.h>
#include <sstream>

namespace {

// Stores each model's empirical factors as numbered rows of one table in the results database, and
// hands fingerprint and region table requests on to FingerprintStore or the system. The factor
// methods reach the database through WithResults and create the table if needed before they use
// it. Changes run inside InTransaction, so a delete and the inserts after it are committed
// together or not at all. A database that cannot be had gives QEL_E_NOT_RUNNING there, and failed
// work gives E_FAIL.
bool EnsureTable(SqliteDatabase& db) {
    return db.Exec("CREATE TABLE IF NOT EXISTS EmpiricalFactors (Model TEXT NOT NULL, Position INTEGER NOT NULL, "
                   "Curve TEXT NOT NULL, RateType INTEGER NOT NULL, NormaliseToTotal INTEGER NOT NULL, "
                   "Compton INTEGER NOT NULL, ZeroOffset INTEGER NOT NULL, Linear INTEGER NOT NULL, "
                   "Dirty INTEGER NOT NULL, Coefficients TEXT NOT NULL, Unit TEXT NOT NULL, "
                   "PRIMARY KEY (Model, Position))");
}

bool DeleteModel(SqliteDatabase& db, const std::u16string& model) {
    auto st = db.Prepare("DELETE FROM EmpiricalFactors WHERE Model = ?1");
    return st && st.Bind(1, model).Run();
}

} // namespace

std::u16string QuelvaDatabaseObject::CoefficientsText(const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += (text.empty() ? "" : " ") + plat::FormatA("%.17g", v);
    return plat::FromUtf8(text);
}

// Splits at white space and refuses the whole text at the first word that is no finite number. The
// output then still holds the values before that word, so a caller must discard it.
bool QuelvaDatabaseObject::ParseCoefficients(const std::u16string& text, std::vector<double>& out) {
    out.clear();
    std::istringstream in(plat::ToUtf8(text));
    in.imbue(std::locale::classic());
    std::string word;
    while (in >> word) {
        double v = 0.0;
        if (!plat::ParseDouble(plat::FromUtf8(word), v) || !std::isfinite(v)) return false;
        out.push_back(v);
    }
    return true;
}

// The work reports failure by returning false, which skips the Commit. A table that cannot be
// created or a transaction that does not open also leaves done false and ends as E_FAIL.
plat::HRESULT QuelvaDatabaseObject::InTransaction(const std::function<bool(SqliteDatabase&)>& work) {
    bool done = false;
    const bool opened = system_->WithResults([&](SqliteDatabase& db) {
        if (!EnsureTable(db)) return;
        SqliteTransaction transaction(db);
        done = transaction.IsOpen() && work(db) && transaction.Commit();
    });
    return !opened ? QEL_E_NOT_RUNNING : done ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT QuelvaDatabaseObject::GetEmpiricalFactors(const std::u16string& model,
                                                        std::vector<EmpiricalFactorRow>& out) {
    out.clear();
    bool ok = false;
    // Rows are gathered here and moved out only after a complete read, so on failure the caller
    // gets an empty list, never part of one.
    std::vector<EmpiricalFactorRow> rows;
    const bool opened = system_->WithResults([&](SqliteDatabase& db) {
        if (!EnsureTable(db)) return;
        auto st = db.Prepare("SELECT Curve, RateType, NormaliseToTotal, Compton, ZeroOffset, Linear, Dirty, "
                             "Coefficients, Unit FROM EmpiricalFactors WHERE Model = ?1 ORDER BY Position");
        if (!st) return;
        st.Bind(1, model);
        int step;
        // The loop ends on anything but a row, and only SQLITE_DONE means the end was reached; an
        // error halfway must not pass for a short list. A model without rows succeeds with an
        // empty list.
        while ((step = st.Step()) == SQLITE_ROW) {
            EmpiricalFactorRow row;
            row.curve = st.Text(0);
            row.rateType = static_cast<std::int32_t>(st.Int(1));
            row.normaliseToTotal = st.Int(2) != 0;
            row.compton = st.Int(3) != 0;
            row.zeroOffset = st.Int(4) != 0;
            row.linear = st.Int(5) != 0;
            row.dirty = st.Int(6) != 0;
            if (!ParseCoefficients(st.Text(7), row.coefficients)) return;
            row.unit = st.Text(8);
            rows.push_back(std::move(row));
        }
        ok = step == SQLITE_DONE;
    });
    if (!opened) return QEL_E_NOT_RUNNING;
    if (!ok) return plat::E_FAIL;
    out = std::move(rows);
    return plat::S_OK;
}

// Deletes the model's rows and inserts the new ones numbered from 0, the order GetEmpiricalFactors
// reads them in. An empty list therefore just clears the model.
plat::HRESULT QuelvaDatabaseObject::ReplaceEmpiricalFactors(const std::u16string& model,
                                                            const std::vector<EmpiricalFactorRow>& rows) {
    return InTransaction([&](SqliteDatabase& db) {
        if (!DeleteModel(db, model)) return false;
        long long position = 0;
        for (const EmpiricalFactorRow& row : rows) {
            // ParseCoefficients refuses such values, so one stored infinity would make the whole
            // model unreadable. Returning false also gives up the delete made above.
            for (double c : row.coefficients)
                if (!std::isfinite(c)) return false;
            auto st = db.Prepare("INSERT INTO EmpiricalFactors (Model, Position, Curve, RateType, NormaliseToTotal, "
                                 "Compton, ZeroOffset, Linear, Dirty, Coefficients, Unit) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
            if (!st || !st.Bind(1, model)
                            .Bind(2, position++)
                            .Bind(3, row.curve)
                            .Bind(4, row.rateType)
                            .Bind(5, row.normaliseToTotal ? 1 : 0)
                            .Bind(6, row.compton ? 1 : 0)
                            .Bind(7, row.zeroOffset ? 1 : 0)
                            .Bind(8, row.linear ? 1 : 0)
                            .Bind(9, row.dirty ? 1 : 0)
                            .Bind(10, CoefficientsText(row.coefficients))
                            .Bind(11, row.unit)
                            .Run())
                return false;
        }
        return true;
    });
}

plat::HRESULT QuelvaDatabaseObject::RenameEmpiricalFactors(const std::u16string& oldName,
                                                           const std::u16string& newName) {
    // Must come before the delete below, which would otherwise remove the very rows to be kept.
    if (oldName == newName) return plat::S_OK;
    bool moved = false;
    const plat::HRESULT hr = InTransaction([&](SqliteDatabase& db) {
        // Without rows of its own the old name takes nothing from the new one.
        auto count = db.Prepare("SELECT COUNT(*) FROM EmpiricalFactors WHERE Model = ?1");
        if (!count || count.Bind(1, oldName).Step() != SQLITE_ROW) return false;
        if (count.Int(0) == 0) return true;
        auto st = db.Prepare("UPDATE EmpiricalFactors SET Model = ?2 WHERE Model = ?1");
        // The new name's rows have to go first: Model and Position form the primary key, so
        // position 0 of both models would collide in the update.
        if (!DeleteModel(db, newName) || !st || !st.Bind(1, oldName).Bind(2, newName).Run()) return false;
        moved = true;
        return true;
    });
    // S_FALSE tells the caller that the work succeeded but the old name had no rows.
    return plat::Failed(hr) ? hr : moved ? plat::S_OK : plat::S_FALSE;
}

plat::HRESULT QuelvaDatabaseObject::DeleteEmpiricalFactors(const std::u16string& model) {
    bool deleted = false;
    const plat::HRESULT hr = InTransaction([&](SqliteDatabase& db) {
        if (!DeleteModel(db, model)) return false;
        // SQLite reports the row count of the latest change on this connection, so it has to be
        // read before another statement changes rows.
        deleted = sqlite3_changes(db.Handle()) > 0;
        return true;
    });
    return plat::Failed(hr) ? hr : deleted ? plat::S_OK : plat::S_FALSE;
}

// The index is left alone if the database cannot be had; otherwise it is written even when the
// lookup gives a negative number and the call fails.
plat::HRESULT QuelvaDatabaseObject::GetRegionTableIndex(const std::u16string& fileName, int& index) {
    long long id = -1;
    if (!system_->WithResults([&](SqliteDatabase& db) { id = FingerprintStore::RegionTableIndex(db, fileName); }))
        return plat::E_FAIL;
    index = static_cast<int>(id);
    return id >= 0 ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT QuelvaDatabaseObject::SetFingerprintLibrarySelected(const std::u16string& name, bool selected,
                                                                  int& index) {
    return system_->SetFingerprintLibrarySelected(name, selected, index) ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT QuelvaDatabaseObject::PrepareFingerprintSpectrum(QelSpectrumData* spectrum, int&) {
    // The region values are count rates: a spectrum without counts or live time gives none.
    if (!spectrum || spectrum->GetChannelCount() == 0 || !spectrum->GetCounts() || !(spectrum->GetLiveTime() > 0.0))
        return plat::E_INVALIDARG;
    return plat::S_OK;
}

// A name of white space only is refused. The flag stays false as well when WithResults never runs
// the work, so both cases end in E_FAIL.
plat::HRESULT QuelvaDatabaseObject::AddFingerprintRecord(const CFingerprint& record) {
    if (plat::Trim(record.GetName()).empty()) return plat::E_INVALIDARG;
    bool added = false;
    system_->WithResults(
        [&](SqliteDatabase& db) { added = FingerprintStore::AddToLibrary(db, record, record.GetGroupIndex()); });
    return added ? plat::S_OK : plat::E_FAIL;
}

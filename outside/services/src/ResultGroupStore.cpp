// Result groups and their averages.
#include "ResultGroupStore.h"
#include "AnalysisResultObject.h"
#include "ResultStore.h"
#include "SqliteTransaction.h"
#include "interfaces/QelPtr.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <sqlite3.h>
#include <cmath>
#include <cstring>

namespace {

// Keeps groups, their members and the origin of averages in the results database, and computes the
// averages. A group is the active selection while its Active column is 1; members of such a group
// live in ResultGroupMembers. An average gets its own copy of the member list in
// ResultAverageMembers, which survives the closing of the selection it came from. ReadMembers
// serves both lists and gives an empty one when the query cannot be prepared.
std::vector<GroupMember> ReadMembers(SqliteDatabase& db, const char* sql, int key) {
    std::vector<GroupMember> out;
    auto st = db.Prepare(sql);
    if (!st) return out;
    st.Bind(1, static_cast<long long>(key));
    while (st.Step() == SQLITE_ROW)
        out.push_back({static_cast<int>(st.Int(0)), st.Text(1)});
    return out;
}

// One element's sums over the members that have it.
struct ElementSum {
    // Copied from the first member that has the element; it supplies the symbol and the other
    // descriptive fields, while the averaged numbers are overwritten at the end.
    ElementResultRow row{};
    int count = 0;
    // Counts the members in which this element's value field was 1.
    int below = 0;
    double level = 0.0, errorSquares = 0.0, limit = 0.0;
};

} // namespace

// Should several groups be marked active, the one with the highest id is taken. A failed insert
// gives -1, the same as finding none without create.
int ResultGroupStore::ActiveGroup(SqliteDatabase& db, bool create) {
    if (auto st = db.Prepare("SELECT ID FROM ResultGroups WHERE Active = 1 ORDER BY ID DESC LIMIT 1");
        st && st.Step() == SQLITE_ROW)
        return static_cast<int>(st.Int(0));
    if (!create) return -1;
    auto st = db.Prepare("INSERT INTO ResultGroups(Active) VALUES(1)");
    if (!st || !st.Run()) return -1;
    return static_cast<int>(sqlite3_last_insert_rowid(db.Handle()));
}

// The row starts with Active 0, so neither ActiveGroup nor CloseActive ever picks it up.
int ResultGroupStore::NewClosedGroup(SqliteDatabase& db) {
    auto st = db.Prepare("INSERT INTO ResultGroups(Active) VALUES(0)");
    if (!st || !st.Run()) return -1;
    return static_cast<int>(sqlite3_last_insert_rowid(db.Handle()));
}

bool ResultGroupStore::IsActive(SqliteDatabase& db, int groupId) {
    auto st = db.Prepare("SELECT Active FROM ResultGroups WHERE ID = ?1");
    // An unknown group id yields no row and so counts as inactive.
    return st && st.Bind(1, static_cast<long long>(groupId)).Step() == SQLITE_ROW && st.Int(0) == 1;
}

bool ResultGroupStore::CloseActive(SqliteDatabase& db, int code) {
    SqliteTransaction tx(db);
    if (!tx.IsOpen()) return false;
    {
        // The members must go first: this delete finds its groups by Active = 1, and after the
        // update below no group would match.
        auto members = db.Prepare("DELETE FROM ResultGroupMembers WHERE GroupID IN"
                                  " (SELECT ID FROM ResultGroups WHERE Active = 1)");
        auto close = db.Prepare("UPDATE ResultGroups SET Active = 0, CloseCode = ?1 WHERE Active = 1");
        if (!members || !members.Run() || !close || !close.Bind(1, static_cast<long long>(code)).Run()) return false;
    }
    return tx.Commit();
}

plat::HRESULT ResultGroupStore::AddMember(SqliteDatabase& db, int groupId, int resultId, const std::u16string& testId) {
    // A repeated result is ignored instead of failing the insert. The change count then tells the
    // two apart: 1 row is S_OK, 0 rows is S_FALSE.
    auto st = db.Prepare("INSERT OR IGNORE INTO ResultGroupMembers(GroupID, ResultID, TestID) VALUES(?1, ?2, ?3)");
    if (!st || !st.Bind(1, static_cast<long long>(groupId)).Bind(2, static_cast<long long>(resultId)).Bind(3, testId).Run())
        return plat::E_FAIL;
    return sqlite3_changes(db.Handle()) == 1 ? plat::S_OK : plat::S_FALSE;
}

bool ResultGroupStore::RemoveMember(SqliteDatabase& db, int groupId, int resultId) {
    auto st = db.Prepare("DELETE FROM ResultGroupMembers WHERE GroupID = ?1 AND ResultID = ?2");
    return st && st.Bind(1, static_cast<long long>(groupId)).Bind(2, static_cast<long long>(resultId)).Run();
}

std::vector<GroupMember> ResultGroupStore::Members(SqliteDatabase& db, int groupId) {
    return ReadMembers(db, "SELECT ResultID, TestID FROM ResultGroupMembers WHERE GroupID = ?1 ORDER BY ResultID",
                       groupId);
}

std::vector<GroupMember> ResultGroupStore::AverageMembers(SqliteDatabase& db, int averageId) {
    return ReadMembers(db,
                       "SELECT ResultID, TestID FROM ResultAverageMembers WHERE AverageID = ?1 ORDER BY ResultID",
                       averageId);
}

int ResultGroupStore::GroupOfAverage(SqliteDatabase& db, int averageId) {
    auto st = db.Prepare("SELECT GroupID FROM ResultAverages WHERE AverageID = ?1");
    if (!st || st.Bind(1, static_cast<long long>(averageId)).Step() != SQLITE_ROW) return -1;
    return static_cast<int>(st.Int(0));
}

// Sums each element over the members that load, divides by the number of members that had it, and
// builds a new result from the means. With store set, the result is saved and linked to groupId
// and to the members used. Out stays null on every failure.
plat::HRESULT ResultGroupStore::ComputeAverage(SqliteDatabase& db, const ServiceContextPtr& context, int groupId,
                                               const std::vector<GroupMember>& members, bool store,
                                               QelAnalysisResult** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    std::vector<ElementSum> sums;
    std::vector<GroupMember> averaged;
    QelPtr<AnalysisResultObject> first;
    float seconds = 0.0f;
    for (const GroupMember& m : members) {
        auto member = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject(context));
        // A member whose result does not load is left out of averaged too, so the count in the
        // name and the stored member list cover just the tests that were used.
        if (!ResultStore::Load(db, m.resultId, member.Get())) continue;
        averaged.push_back(m);
        seconds += member->GetTestTime();
        QelPtr<QelElementList> list;
        if (member->GetElementList(list.Out()) >= 0 && list) {
            const ElementResultRow* rows = list->GetRows();
            for (int i = 0; rows && i < list->GetRowCount(); ++i) {
                auto it = sums.begin();
                // Elements are matched by symbol without regard to case, and a new entry is added
                // in the order the elements first appear.
                while (it != sums.end() && !plat::EqualsNoCase(it->row.symbol, rows[i].symbol))
                    ++it;
                if (it == sums.end()) {
                    sums.push_back({});
                    it = sums.end() - 1;
                    it->row = rows[i];
                }
                // A new entry is counted here at once, so count is at least 1 when the means are
                // divided by it.
                ++it->count;
                it->level += rows[i].concentration;
                // Errors add as squares. Two tests with errors 0.3 and 0.4 sum to 0.25, and the
                // mean's error becomes 0.5 / 2 = 0.25.
                it->errorSquares += rows[i].error * rows[i].error;
                it->limit += list->GetDetectionLimit(i);
                if (rows[i].value == 1) ++it->below;
            }
        }
        // Held for the mode, method, status, beam and area, which the average takes over from the
        // first member that loaded.
        if (!first) first = member;
    }
    // From here on first is set, because at least two members loaded.
    if (averaged.size() < 2) return plat::E_FAIL;

    std::vector<ElementResultRow> rows;
    std::vector<double> limits;
    for (const ElementSum& s : sums) {
        ElementResultRow r = s.row;
        // With levels 1.0 and 3.0 the mean is 2.0. A third member without the element does not
        // pull it down, since count is then still 2.
        r.concentration = s.level / s.count;
        // The error of a mean of independent tests.
        r.error = std::sqrt(s.errorSquares) / s.count;
        // The mean is marked 1 only when every member that had the element was marked so; one
        // other reading is enough for 0.
        r.value = s.below == s.count ? 1 : 0;
        rows.push_back(r);
        limits.push_back(s.limit / s.count);
    }
    auto average = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject(context));
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    plat::BSTR method = nullptr;
    first->GetMethodName(&method);
    average->SetIdentity(first->GetModeId(), first->GetModeName().c_str(), method ? method : u"", u"", 0, now);
    plat::SysFreeString(method);
    average->SetName(0, plat::Format(u"Avg (%d)", static_cast<int>(averaged.size())).c_str());
    average->SetStatus(kResultStatusOk, first->GetStatusText().c_str());
    // The time is the sum of the members' test times, not their mean.
    average->SetMeasurement(first->GetBeamName().c_str(), seconds, 0, true);
    average->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    average->SetSourceGroupId(groupId);
    // A series of one sampled area (a dust wipe) keeps its area.
    average->SetArea(first->GetArea());
    if (store) {
        // The result is stored first because its record id is the key of the link rows written
        // below.
        const int id = ResultStore::Store(db, average.Get());
        if (id < 0) return plat::E_FAIL;
        SqliteTransaction tx(db);
        bool ok = tx.IsOpen();
        if (ok) {
            auto link = db.Prepare("INSERT INTO ResultAverages(AverageID, GroupID) VALUES(?1, ?2)");
            ok = link && link.Bind(1, static_cast<long long>(id)).Bind(2, static_cast<long long>(groupId)).Run();
            for (const GroupMember& m : averaged) {
                if (!ok) break;
                auto member = db.Prepare("INSERT INTO ResultAverageMembers(AverageID, ResultID, TestID) VALUES(?1, ?2, ?3)");
                ok = member && member.Bind(1, static_cast<long long>(id)).Bind(2, static_cast<long long>(m.resultId))
                                   .Bind(3, m.testId).Run();
            }
            ok = ok && tx.Commit();
        }
        // An average without its group is not kept.
        if (!ok) {
            if (auto drop = db.Prepare("DELETE FROM AnalysisResults WHERE ID = ?1")) drop.Bind(1, static_cast<long long>(id)).Run();
            return plat::E_FAIL;
        }
    }
    *out = average.Detach();
    return plat::S_OK;
}

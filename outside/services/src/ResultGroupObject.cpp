// One result group over the results database.
#include "ResultGroupObject.h"
#include "ResultGroupMembersObject.h"
#include "interfaces/QelResults.h"
#include <new>

// Answers for one group by running each request through SystemService::WithResults and handing the
// SQL to ResultGroupStore. An averageId of 0 or more switches the member list to the one recorded
// with that average and makes the group read-only. Calls that change members test editability
// inside the same callback as the change. Result variables start at a failing or empty value,
// which stands if the callback does not run.
ResultGroupObject::ResultGroupObject(QelPtr<SystemService> system, int groupId, int averageId)
    : ServiceObject(kQelResultGroupId), system_(std::move(system)), groupId_(groupId), averageId_(averageId) {}

std::vector<GroupMember> ResultGroupObject::MembersLocked(SqliteDatabase& db) const {
    return averageId_ >= 0 ? ResultGroupStore::AverageMembers(db, averageId_) : ResultGroupStore::Members(db, groupId_);
}

bool ResultGroupObject::EditableLocked(SqliteDatabase& db) const {
    // Asked of the database each time, because the selection can be closed while this object is
    // still held.
    return averageId_ < 0 && ResultGroupStore::IsActive(db, groupId_);
}

plat::HRESULT ResultGroupObject::AddMember(int resultId, const char16_t* testId) {
    plat::HRESULT hr = plat::E_FAIL;
    system_->WithResults([&](SqliteDatabase& db) {
        // A null test id is stored as an empty text. S_FALSE from the store passes through for a
        // result that is already a member.
        hr = EditableLocked(db) ? ResultGroupStore::AddMember(db, groupId_, resultId, testId ? testId : u"")
                                : plat::E_ACCESSDENIED;
    });
    return hr;
}

plat::HRESULT ResultGroupObject::ComputeAverage(int flag, QelAnalysisResult** out) {
    if (out) *out = nullptr;
    if (!out) return plat::E_POINTER;
    plat::HRESULT hr = plat::E_FAIL;
    system_->WithResults([&](SqliteDatabase& db) {
        // Needs no editable group, so an earlier average can be computed again from its recorded
        // members. A nonzero flag stores the new result.
        hr = ResultGroupStore::ComputeAverage(db, system_->Context(), groupId_, MembersLocked(db), flag != 0, out);
    });
    return hr;
}

plat::HRESULT ResultGroupObject::GetId(int* out) {
    if (!out) return plat::E_POINTER;
    *out = groupId_;
    return plat::S_OK;
}

plat::HRESULT ResultGroupObject::RemoveMember(int resultId) {
    plat::HRESULT hr = plat::E_FAIL;
    system_->WithResults([&](SqliteDatabase& db) {
        if (!EditableLocked(db))
            hr = plat::E_ACCESSDENIED;
        else
            hr = ResultGroupStore::RemoveMember(db, groupId_, resultId) ? plat::S_OK : plat::E_FAIL;
    });
    return hr;
}

QelResultGroupMembers* ResultGroupObject::EnumerateMembers() {
    // The rows are copied within the callback, so the walk itself needs no database. Null comes
    // back when the walker cannot be allocated.
    std::vector<GroupMember> members;
    system_->WithResults([&](SqliteDatabase& db) { members = MembersLocked(db); });
    return new (std::nothrow) ResultGroupMembersObject(std::move(members));
}

plat::HRESULT ResultGroupObject::RemoveMembersIf(bool (*predicate)(void* context, int resultId), void* context) {
    if (!predicate) return plat::E_POINTER;
    plat::HRESULT hr = plat::E_FAIL;
    system_->WithResults([&](SqliteDatabase& db) {
        if (!EditableLocked(db)) {
            hr = plat::E_ACCESSDENIED;
            return;
        }
        hr = plat::S_OK;
        // Members returns a copy, so deleting rows does not disturb the loop. One failed removal
        // turns the result to E_FAIL, but the remaining members are still tried.
        for (const GroupMember& m : ResultGroupStore::Members(db, groupId_))
            if (predicate(context, m.resultId) && !ResultGroupStore::RemoveMember(db, groupId_, m.resultId))
                hr = plat::E_FAIL;
    });
    return hr;
}

int ResultGroupObject::GetMemberCount() {
    int count = 0;
    system_->WithResults([&](SqliteDatabase& db) { count = static_cast<int>(MembersLocked(db).size()); });
    return count;
}

bool ResultGroupObject::IsEditable() {
    bool editable = false;
    system_->WithResults([&](SqliteDatabase& db) { editable = EditableLocked(db); });
    return editable;
}

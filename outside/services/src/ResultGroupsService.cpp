// The active selection and the groups behind the averages.
#include "ResultGroupsService.h"
#include "ResultGroupObject.h"
#include "interfaces/QelResults.h"
#include <new>

// Hands out groups: the single active selection, or the group behind an average found by the
// average's record id. It stores nothing itself; ResultGroupStore does the work inside
// WithResults, and ResultGroupObject wraps the ids found. Objects for the active selection carry
// averageId -1, which makes them editable while that selection is active.
ResultGroupsService::ResultGroupsService(QelPtr<SystemService> system)
    : ServiceObject(kQelResultGroupsId), system_(std::move(system)) {}

plat::HRESULT ResultGroupsService::NewActiveSelection() {
    bool ok = false;
    system_->WithResults([&](SqliteDatabase& db) {
        // Closing comes first, since ActiveGroup would otherwise return the old selection instead
        // of starting an empty one. Closing when none is active changes no rows.
        ok = ResultGroupStore::CloseActive(db, 0) && ResultGroupStore::ActiveGroup(db, true) >= 0;
    });
    return ok ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT ResultGroupsService::CloseActiveSelection(int code) {
    bool ok = false;
    system_->WithResults([&](SqliteDatabase& db) { ok = ResultGroupStore::CloseActive(db, code); });
    return ok ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT ResultGroupsService::GetActiveSelection(QelResultGroup** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    int id = -1;
    // Asking for the selection starts an empty one when none is active, so the caller gets a group
    // to add to.
    system_->WithResults([&](SqliteDatabase& db) { id = ResultGroupStore::ActiveGroup(db, true); });
    if (id < 0) return plat::E_FAIL;
    *out = new (std::nothrow) ResultGroupObject(system_, id, -1);
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

// The callers check and clear out before coming here. A result that is no average gives
// QEL_E_NOT_FOUND.
plat::HRESULT ResultGroupsService::AverageGroup(int averageId, QelResultGroup** out) {
    int group = -1;
    system_->WithResults([&](SqliteDatabase& db) { group = ResultGroupStore::GroupOfAverage(db, averageId); });
    if (group < 0) return QEL_E_NOT_FOUND;
    *out = new (std::nothrow) ResultGroupObject(system_, group, averageId);
    return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

plat::HRESULT ResultGroupsService::GetGroup(int id, QelResultGroup** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    // Any id but -1 is an average's record id, not a group id: 57 means the group behind the
    // average stored as record 57.
    return id == -1 ? GetActiveSelection(out) : AverageGroup(id, out);
}

plat::HRESULT ResultGroupsService::AddToActiveSelection(QelResultGroup* group) {
    if (!group) return plat::E_POINTER;
    QelPtr<QelResultGroup> active;
    if (const plat::HRESULT hr = GetActiveSelection(active.Out()); hr < 0) return hr;
    // The walker holds a copy of the members, so the group passed in may even be the active
    // selection.
    auto members = QelPtr<QelResultGroupMembers>::Adopt(group->EnumerateMembers());
    if (!members) return plat::E_OUTOFMEMORY;
    plat::HRESULT hr = plat::S_OK;
    while (members->Next())
        if (active->AddMember(members->GetResultId(), members->GetTestId().c_str()) < 0) hr = plat::E_FAIL;
    return hr;
}

plat::HRESULT ResultGroupsService::GetGroupOfResult(QelAnalysisResult* result, QelResultGroup** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!result) return plat::E_POINTER;
    return AverageGroup(result->GetRecordId(), out);
}

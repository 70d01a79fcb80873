// One result group as the result-groups service hands it out: the active selection (members can be
// added and removed while it is active) or the group behind an earlier average (read-only, the
// members it was averaged from).
#pragma once
#include "ResultGroupStore.h"
#include "ServiceObject.h"
#include "SystemService.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelResultGroup.h"

class ResultGroupObject final : public ServiceObject<QelResultGroup> {
public:
    // averageId -1: the active selection with that group id.
    ResultGroupObject(QelPtr<SystemService> system, int groupId, int averageId);

    plat::HRESULT AddMember(int resultId, const char16_t* testId) override;
    plat::HRESULT ComputeAverage(int flag, QelAnalysisResult** out) override;
    plat::HRESULT GetId(int* out) override;
    plat::HRESULT RemoveMember(int resultId) override;
    QelResultGroupMembers* EnumerateMembers() override;
    plat::HRESULT RemoveMembersIf(bool (*predicate)(void* context, int resultId), void* context) override;
    int GetMemberCount() override;
    bool IsEditable() override;

private:
    std::vector<GroupMember> MembersLocked(SqliteDatabase& db) const;
    bool EditableLocked(SqliteDatabase& db) const;

    QelPtr<SystemService> system_;
    int groupId_;
    int averageId_;
};

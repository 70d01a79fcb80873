// The result groups in the results database's side tables: the active selection and its members,
// and for every average the group it came from with the members it was computed from.
#pragma once
#include "ServiceContext.h"
#include "SqliteDatabase.h"
#include "interfaces/QelAnalysisResult.h"
#include <string>
#include <vector>

struct GroupMember {
    int resultId = -1;
    std::u16string testId;
};

class ResultGroupStore {
public:
    // The active selection's id; with create, an empty one is started when none is active. -1: none.
    static int ActiveGroup(SqliteDatabase& db, bool create);
    // A group that is never the active selection (a repeat series' tests); -1 when it cannot be made.
    static int NewClosedGroup(SqliteDatabase& db);
    static bool IsActive(SqliteDatabase& db, int groupId);
    // Ends the active selection (its members are dropped); code kept with it.
    static bool CloseActive(SqliteDatabase& db, int code);
    // S_FALSE when the result was already a member.
    static plat::HRESULT AddMember(SqliteDatabase& db, int groupId, int resultId, const std::u16string& testId);
    static bool RemoveMember(SqliteDatabase& db, int groupId, int resultId);
    // In record-id order.
    static std::vector<GroupMember> Members(SqliteDatabase& db, int groupId);
    static std::vector<GroupMember> AverageMembers(SqliteDatabase& db, int averageId);
    // The group an average came from; -1 when the result is no average.
    static int GroupOfAverage(SqliteDatabase& db, int averageId);

    // The mean of the members' results, element by element over the members that have it; stored
    // (with store) as a new result whose source group is groupId. Fewer than two loadable members:
    // a negative result and nothing stored.
    static plat::HRESULT ComputeAverage(SqliteDatabase& db, const ServiceContextPtr& context, int groupId,
                                        const std::vector<GroupMember>& members, bool store,
                                        QelAnalysisResult** out);
};

// One result group: the members (stored results by record id and test id) of the active selection
// or of the group behind an earlier average.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelAnalysisResult.h"

inline constexpr const char16_t* kQelResultGroupId = u"{4C1B7E52-0D9A-4F63-B8E1-7A52C93D0F14}";
inline constexpr const char16_t* kQelResultGroupMembersId = u"{9E3A5D21-6B47-4C0E-A1F8-3D29E6B70C55}";

// Walks the members in record-id order (oldest first).
class QelResultGroupMembers : public QelObject {
public:
    // True when a further member was reached.
    virtual bool Next() = 0;
    virtual int GetResultId() = 0;
    virtual std::u16string GetTestId() = 0;

protected:
    ~QelResultGroupMembers() = default;
};

class QelResultGroup : public QelObject {
public:
    // A result already in the group is not added again (S_FALSE). E_ACCESSDENIED on the group of an
    // earlier average, which keeps the members it was averaged from.
    virtual plat::HRESULT AddMember(int resultId, const char16_t* testId) = 0;
    // The mean of the members as a new stored result (flag: store it; the pages pass 1). A negative
    // result below two members with results.
    virtual plat::HRESULT ComputeAverage(int flag, QelAnalysisResult** out) = 0;
    virtual plat::HRESULT GetId(int* out) = 0;
    virtual plat::HRESULT RemoveMember(int resultId) = 0;
    // Add-referenced; the caller releases it.
    virtual QelResultGroupMembers* EnumerateMembers() = 0;
    // Removes every member for which predicate(context, member's result id) is true.
    virtual plat::HRESULT RemoveMembersIf(bool (*predicate)(void* context, int resultId), void* context) = 0;
    virtual int GetMemberCount() = 0;
    // False for the group behind an earlier average.
    virtual bool IsEditable() = 0;

protected:
    ~QelResultGroup() = default;
};

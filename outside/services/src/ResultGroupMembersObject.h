// The members of a result group as they were when the walk began.
#pragma once
#include "ResultGroupStore.h"
#include "ServiceObject.h"
#include "interfaces/QelResultGroup.h"

// Walks a fixed copy of a group's members, so later database changes do not alter it. Next must
// succeed once before the getters mean anything; until then they give -1 and an empty text.
class ResultGroupMembersObject final : public ServiceObject<QelResultGroupMembers> {
public:
    explicit ResultGroupMembersObject(std::vector<GroupMember> members)
        : ServiceObject(kQelResultGroupMembersId), members_(std::move(members)) {}

    bool Next() override {
        if (next_ >= members_.size()) return false;
        // After the last member current_ stays put, so the getters keep returning it.
        current_ = next_++;
        return true;
    }
    int GetResultId() override { return current_ < members_.size() ? members_[current_].resultId : -1; }
    std::u16string GetTestId() override { return current_ < members_.size() ? members_[current_].testId : u""; }

private:
    std::vector<GroupMember> members_;
    std::size_t next_ = 0;
    std::size_t current_ = static_cast<std::size_t>(-1);
};

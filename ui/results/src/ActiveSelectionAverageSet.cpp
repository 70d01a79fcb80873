// The main dialog's averaging set as the result-groups service's active selection.
#include "results/ActiveSelectionAverageSet.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"

namespace {

// A stored result's record id and test id; -1 for anything else.
int RecordIdOf(QelObject* object, std::u16string* testId = nullptr) {
    if (!object) return -1;
    const char16_t* id = object->GetID();
    if (id && plat::EqualsNoCase(id, kQelAnalysisResultId)) {
        auto* result = static_cast<QelAnalysisResult*>(object);
        if (testId) {
            plat::BSTR text = nullptr;
            result->GetTestId(&text);
            *testId = text ? text : u"";
            // The test id is copied into the string first, because the BSTR belongs to this
            // function and is released here.
            plat::SysFreeString(text);
        }
        return result->GetRecordId();
    }
    // testId is left untouched on this path, so Add passes an empty test id for such an object.
    return result_values::GetRecordId(object);
}

} // namespace

ActiveSelectionAverageSet::ActiveSelectionAverageSet(QelPtr<QelResultGroups> groups) : groups_(std::move(groups)) {}

// Asks the service again at each call instead of caching the group, so a selection started in
// between is picked up. Empty when there is no service or it hands out no group.
QelPtr<QelResultGroup> ActiveSelectionAverageSet::Active() {
    QelPtr<QelResultGroup> group;
    if (groups_) groups_->GetActiveSelection(group.Out());
    return group;
}

plat::HRESULT ActiveSelectionAverageSet::StartLiveAverage() {
    return groups_ ? groups_->NewActiveSelection() : plat::E_FAIL;
}

// Nothing is left to finish: AddLiveResult has already put each result into the active group.
plat::HRESULT ActiveSelectionAverageSet::EndLiveAverage(int) {
    return plat::S_OK;
}

plat::HRESULT ActiveSelectionAverageSet::AddLiveResult(QelObject* result) {
    return Add(result);
}

int ActiveSelectionAverageSet::GetCount() {
    QelPtr<QelResultGroup> active = Active();
    return active ? active->GetMemberCount() : 0;
}

bool ActiveSelectionAverageSet::Contains(QelObject* result) {
    const int id = RecordIdOf(result);
    QelPtr<QelResultGroup> active = Active();
    // Valid record ids start at 1, so -1 and 0 can never match a member.
    if (id < 1 || !active) return false;
    // EnumerateMembers returns a raw pointer; Adopt takes it over, so the early return in the loop
    // needs no release.
    auto members = QelPtr<QelResultGroupMembers>::Adopt(active->EnumerateMembers());
    while (members && members->Next())
        if (members->GetResultId() == id) return true;
    return false;
}

// E_INVALIDARG means the object has no usable record id, E_FAIL that there is no active group.
// Remove answers E_INVALIDARG for both.
plat::HRESULT ActiveSelectionAverageSet::Add(QelObject* result) {
    std::u16string testId;
    const int id = RecordIdOf(result, &testId);
    if (id < 1) return plat::E_INVALIDARG;
    QelPtr<QelResultGroup> active = Active();
    return active ? active->AddMember(id, testId.c_str()) : plat::E_FAIL;
}

plat::HRESULT ActiveSelectionAverageSet::Remove(QelObject* result) {
    const int id = RecordIdOf(result);
    QelPtr<QelResultGroup> active = Active();
    if (id < 1 || !active) return plat::E_INVALIDARG;
    return active->RemoveMember(id);
}

plat::HRESULT ActiveSelectionAverageSet::CreateAverage(int kind, QelObject** out) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    QelPtr<QelResultGroup> active = Active();
    if (!active) return plat::E_FAIL;
    QelAnalysisResult* average = nullptr;
    const plat::HRESULT hr = active->ComputeAverage(kind, &average);
    // A success code without an average becomes E_FAIL, so a caller that sees S_OK can rely on a
    // non-null out.
    if (hr < 0 || !average) return hr < 0 ? hr : plat::E_FAIL;
    // Stored only on success: GetAverageId keeps naming the last average made through this object.
    averageId_ = average->GetRecordId();
    *out = average;
    return plat::S_OK;
}

plat::HRESULT ActiveSelectionAverageSet::GetAverageId(int* id) {
    if (!id) return plat::E_POINTER;
    *id = averageId_;
    return plat::S_OK;
}

// systemOf is called at each request, so the system may appear or change after installation. Each
// request also gets a fresh adapter, so averageId_ does not carry over from one to the next.
// Without a system or its groups the provider returns null.
void InstallActiveSelectionProvider(std::function<QelSystem*()> systemOf) {
    SetResultGroupsProvider([systemOf = std::move(systemOf)]() -> std::shared_ptr<ResultGroups> {
        QelSystem* system = systemOf ? systemOf() : nullptr;
        QelPtr<QelResultGroups> groups;
        if (!system || system->GetResultGroups(groups.Out()) < 0 || !groups) return nullptr;
        return std::make_shared<ActiveSelectionAverageSet>(std::move(groups));
    });
}

// The result-group dialog's list logic over the result-groups service.
#include "results/ResultGroupEditor.h"
#include "results/DBResultIteratorImpl.h"
#include "results/ResultGroupsHolder.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"

// Fills the member list and the view combo from the result-groups service and edits the active
// selection. current_ holds that selection, while editable_ tells whether the list is showing it
// or a stored group. Viewing a stored group leaves current_ alone, so the way back stays open.
// Adding, removing and averaging work on current_ and do nothing useful until Open or
// ShowActiveSelection has fetched it. In the combo, id -1 marks the active selection.
ResultGroupEditor::ResultGroupEditor(QelSystem* system, QelModeManager* modes, QelEventHub* hub)
    : EventSubscription(hub), system_(QelPtr<QelSystem>::Share(system)), modes_(QelPtr<QelModeManager>::Share(modes)) {}

ResultGroupEditor::~ResultGroupEditor() {
    current_.Reset();
    UnsubscribeAll();
}

// A single static choice is shared by all editors, so the last answer outlives the dialog that
// gave it.
AddResultsChoice& ResultGroupEditor::LastAddChoice() {
    static AddResultsChoice choice;
    return choice;
}

// May answer null, so callers check it before use.
QelResultGroups* ResultGroupEditor::Groups() {
    return GetResultGroups(object_, system_.Get());
}

// A null group leaves the list empty. Redrawing is off while the lines are replaced.
void ResultGroupEditor::ShowGroup(ItemListView& list, QelResultGroup* group) {
    list.SetRedraw(false);
    list.Clear();
    if (group) {
        auto members = QelPtr<QelResultGroupMembers>::Adopt(group->EnumerateMembers());
        while (members && members->Next())
            list.Add(members->GetTestId(), members->GetResultId());
    }
    list.SetRedraw(true);
}

// On false neither the list nor editable_ has been touched, which lets Open fall back to the
// active selection.
bool ResultGroupEditor::ShowGroupOfResult(ItemListView& list, QelAnalysisResult* result) {
    QelResultGroups* groups = Groups();
    QelPtr<QelResultGroup> group;
    if (!result || !groups || groups->GetGroupOfResult(result, group.Out()) < 0 || !group) return false;
    ShowGroup(list, group.Get());
    editable_ = false;
    return true;
}

// The list is cleared and marked editable before the service is asked, so a failure leaves an
// empty list, not the previous group's members.
bool ResultGroupEditor::ShowActiveSelection(ItemListView& list) {
    editable_ = true;
    list.Clear();
    QelResultGroups* groups = Groups();
    if (!groups || groups->GetActiveSelection(current_.Out()) < 0 || !current_) return false;
    ShowGroup(list, current_.Get());
    return true;
}

void ResultGroupEditor::ShowGroupById(ItemListView& list, int id) {
    editable_ = id == -1;
    QelResultGroups* groups = Groups();
    QelPtr<QelResultGroup> group;
    if (groups) groups->GetGroup(id, group.Out());
    ShowGroup(list, group.Get());
}

// The id must be read before the line goes, as RemoveAt shifts the lines below it.
void ResultGroupEditor::RemoveSelectedMember(ItemListView& list) {
    const int line = list.Selected();
    if (!editable_ || !current_ || line < 0) return;
    current_->RemoveMember(list.Id(line));
    list.RemoveAt(line);
}

// Extends the selection outward from its ends. With ids 5 to 9 listed, older walks down from 4 and
// newer walks up from 10. An empty list starts at the outermost stored record and walks inward:
// older from the lowest id upward, newer from the highest downward.
void ResultGroupEditor::AddResults(ItemListView& list, int count, bool older) {
    if (!system_ || !current_) return;
    // The list shows the members in id order: its first line is the oldest, its last the newest.
    const bool empty = list.Count() == 0;
    int start = 0, begin = 0, direction = 0;
    if (older) {
        start = empty ? static_cast<int>(system_->GetMinRecordId(1, u"AnalysisResults", nullptr)) : list.Id(0);
        begin = empty ? start : start - 1;
        direction = empty ? 1 : -1;
    } else {
        start = empty ? static_cast<int>(system_->GetMaxRecordId(1, u"AnalysisResults", nullptr))
                      : list.Id(list.Count() - 1);
        begin = empty ? start : start + 1;
        direction = empty ? -1 : 1;
    }
    QelPtr<QelMode> mode;
    // The current mode counts just for an empty list. Otherwise, or when there is no current mode,
    // the result at the start id decides, so additions match what is already listed.
    if (empty && modes_) modes_->GetCurrentMode(mode.Out());
    if (!mode) {
        QelObject* created = nullptr;
        if (CreateObjectById(kQelAnalysisResultId, &created) < 0 || !created) return;
        auto result = QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(static_cast<QelEvent*>(created)));
        // Without a stored result at the start, or one whose mode is unknown, there is nothing to match.
        if (system_->LoadResult(start, result.Get()) < 0 || result->GetMode(mode.Out()) < 0 || !mode) return;
    }
    // Same mode, status 1, and not itself a group average.
    const std::u16string filter = plat::Format(
        u"(Mode=%d AND Status=1 AND (SourceGroupID =-1 OR sourcegroupid is NULL))", mode->GetModeId());
    auto walk = QelPtr<DBResultIteratorImpl>::Adopt(new DBResultIteratorImpl(system_.Get(), begin, count, direction, filter));
    while (walk->Next())
        current_->AddMember(walk->GetCurrentId(), walk->GetCurrentTestId().c_str());
    // Reloaded from the group instead of appended, because a downward walk adds ids in reverse.
    ShowGroup(list, current_.Get());
}

plat::HRESULT ResultGroupEditor::ComputeAverage(ItemListView& list, ItemListView& combo, QelAnalysisResult** out) {
    if (out) *out = nullptr;
    if (!current_) return plat::E_FAIL;
    // Members with an id below 1 are dropped from the selection itself, and stay dropped even if
    // the average then fails.
    current_->RemoveMembersIf([](void*, int resultId) { return resultId < 1; }, nullptr);
    QelPtr<QelAnalysisResult> average;
    if (const plat::HRESULT hr = current_->ComputeAverage(1, average.Out()); hr < 0) return hr;
    if (!average) return plat::E_FAIL;
    int id = -1;
    current_->GetId(&id);
    // The source group id marks the result as an average; with an id other than -1, the filter in
    // AddResults skips it later.
    average->SetSourceGroupId(id);
    const std::u16string name = average->GetDisplayName();
    average->SetNameField(0, name.c_str());
    combo.Select(combo.Add(name, average->GetId()));
    // Once its group is found the list becomes read-only, showing the members behind the average.
    ShowGroupOfResult(list, average.Get());
    // Detach passes the reference to the caller, who must release it.
    if (out) *out = average.Detach();
    return plat::S_OK;
}

void ResultGroupEditor::Open(ItemListView& list, ItemListView& combo, QelAnalysisResult* shown,
                             const std::u16string& activeText) {
    combo.Clear();
    combo.Add(activeText, -1);
    // Needed even if a stored group is shown next, because this call loads current_.
    ShowActiveSelection(list);
    if (shown && ShowGroupOfResult(list, shown)) {
        combo.Select(combo.Add(shown->GetDisplayName(), shown->GetId()));
        return;
    }
    ShowActiveSelection(list);
    combo.Select(0);
}

void ResultGroupEditor::ClearActiveSelection(ItemListView& list) {
    QelResultGroups* groups = Groups();
    if (!groups) return;
    // The order matters: the old selection is closed, a new one opened, and current_ fetched again
    // so that later edits do not go to the closed group.
    groups->CloseActiveSelection(4);
    groups->NewActiveSelection();
    groups->GetActiveSelection(current_.Out());
    editable_ = true;
    list.Clear();
}

void ResultGroupEditor::CopyToActiveSelection(ItemListView& list, ItemListView& combo, QelAnalysisResult* shown) {
    QelResultGroups* groups = Groups();
    QelPtr<QelResultGroup> group;
    if (groups && shown && groups->GetGroupOfResult(shown, group.Out()) >= 0 && group)
        groups->AddToActiveSelection(group.Get());
    // The view returns to the active selection even when there was no group to copy.
    ShowActiveSelection(list);
    combo.Select(0);
}

void ResultGroupEditor::ShowComboEntry(ItemListView& list, const ItemListView& combo) {
    // With no entry selected the list stays as it is.
    if (combo.Selected() >= 0) ShowGroupById(list, combo.Id(combo.Selected()));
}

// Copying is offered exactly when editing is not.
GroupButtons ResultGroupEditor::Buttons(const ItemListView& list) const {
    GroupButtons b;
    b.add = b.remove = b.clear = b.average = editable_;
    b.removeEnabled = editable_ && list.Selected() >= 0;
    b.copyToSelection = !editable_;
    return b;
}

// The list logic of the result-group dialog: shows a group's members, adds earlier or later stored
// results of one mode to the active selection, removes members, clears the selection, computes the
// average and copies an earlier average's group back. The dialog only forwards its controls.
#pragma once
#include "interfaces/QelModeManager.h"
#include "interfaces/QelPtr.h"
#include "interfaces/QelSystem.h"
#include "results/EventSubscription.h"
#include "results/ItemListView.h"

// Which of the dialog's buttons a user can reach for the shown group.
struct GroupButtons {
    bool add = false, remove = false, removeEnabled = false, clear = false, average = false, copyToSelection = false;
    friend bool operator==(const GroupButtons&, const GroupButtons&) = default;
};

// The add dialog's choice, kept for the program run (not stored).
struct AddResultsChoice {
    bool older = true;
    int count = 5;
};

class ResultGroupEditor : public EventSubscription {
public:
    ResultGroupEditor(QelSystem* system, QelModeManager* modes, QelEventHub* hub = nullptr);
    ~ResultGroupEditor() override;

    void ShowGroup(ItemListView& list, QelResultGroup* group);
    bool ShowGroupOfResult(ItemListView& list, QelAnalysisResult* result);
    bool ShowActiveSelection(ItemListView& list);
    void ShowGroupById(ItemListView& list, int id);
    void RemoveSelectedMember(ItemListView& list);
    void AddResults(ItemListView& list, int count, bool older);
    plat::HRESULT ComputeAverage(ItemListView& list, ItemListView& combo, QelAnalysisResult** out);

    // The dialog's opening: combo entry 0 for the active selection, then the shown result's group
    // when it is an average (selected), else the active selection.
    void Open(ItemListView& list, ItemListView& combo, QelAnalysisResult* shown, const std::u16string& activeText);
    // "Очистить": a new, empty active selection.
    void ClearActiveSelection(ItemListView& list);
    // "Доб. к выбору": the group of the shown average into the active selection, which is then shown.
    void CopyToActiveSelection(ItemListView& list, ItemListView& combo, QelAnalysisResult* shown);
    // Combo selection: the group of that entry.
    void ShowComboEntry(ItemListView& list, const ItemListView& combo);

    GroupButtons Buttons(const ItemListView& list) const;
    bool IsEditable() const { return editable_; }
    QelResultGroup* CurrentGroup() const { return current_.Get(); }

    static AddResultsChoice& LastAddChoice();

private:
    QelResultGroups* Groups();

    QelPtr<QelSystem> system_;
    QelPtr<QelModeManager> modes_;
    QelPtr<QelResultGroup> current_;
    bool editable_ = false;
};

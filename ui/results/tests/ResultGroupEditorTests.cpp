// The result-group editor over the real result-groups service: adding older and newer results of
// one mode, removing, averaging, earlier groups and the dialog's button rules.
#include "StandIn.h"
#include "results/ResultGroupEditor.h"

namespace {

// Drives a ResultGroupEditor the way its dialog would, with line lists in place of the controls
// and stored rows as the source of results. SetUp empties the store, makes one mode current and
// shows the active selection, and each test then fills the store and clicks its way through the
// editor. The outcome is read from the ids left in the list, from the editable state, from the
// combo entries and from the button set. The editor works on one current group at a time, so the
// tests that compute an average have to switch back before they can change the selection again.
constexpr int kMode = 5;

class ResultGroupEditing : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected lists name each id that can be picked, so rows left by an earlier test
        // would shift them.
        standin::EmptyResults();
        ASSERT_TRUE(GetModeManager(true));
        // The editor is given the mode manager and no mode number, so the mode must be current
        // before the editor looks for matching results.
        GetModeManager(true)->SetCurrentMode(kMode, 0);
        editor_ = std::make_unique<ResultGroupEditor>(standin::System(), GetModeManager(true));
        // A fatal failure in SetUp keeps the test body from running on an editor that shows no
        // group.
        ASSERT_TRUE(editor_->ShowActiveSelection(list_));
    }
    // Ids 1 ... 12 of the current mode with status 1, and rows that the filter must pass over.
    void StoreFixture() {
        // The matching ids form two runs, 1 to 12 and 16 to 20, so a walk in either direction has
        // to cross the failing rows 13 to 15.
        for (int id = 1; id <= 12; ++id)
            standin::InsertRow(id, kMode, 1);
        standin::InsertRow(13, 15, 1);                             // another mode
        standin::InsertRow(14, kMode, 2);                          // stopped
        standin::InsertRow(15, kMode, 1, "2026-12-21 09:00:00.000", 3);  // an average
        for (int id = 16; id <= 20; ++id)
            standin::InsertRow(id, kMode, 1);
    }
    // The test owns both controls and passes them into each call. combo_ starts empty, so a test
    // that needs the active-selection entry adds it first.
    ItemLines list_, combo_;
    std::unique_ptr<ResultGroupEditor> editor_;
};

} // namespace

TEST_F(ResultGroupEditing, AddsTheMatchingOlderOrNewerResults) {
    StoreFixture();
    // members is the whole list after the step, not only what the step added.
    struct Step {
        const char* what;
        int count;
        bool older;
        std::vector<int> members;
    };
    // One walk of clicks on the same selection; every list is in id order.
    const Step steps[] = {
        {"empty list, older: the oldest, forwards", 5, true, {1, 2, 3, 4, 5}},
        {"count 0 adds nothing", 0, true, {1, 2, 3, 4, 5}},
        {"newer after the newest member", 3, false, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"newer passes over other modes, stopped tests and averages", 6, false,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17}},
        {"newer up to the newest", 10, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20}},
        {"newer on a full list adds nothing", 3, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20}},
        {"older on a full list adds nothing", 3, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 20}},
    };
    for (const Step& s : steps) {
        // The count means matching results, not a width in ids: after 8, six newer ones are 9 to
        // 12 and then 16 and 17. A count beyond the supply adds what is left, as 10 adds just 18,
        // 19 and 20.
        editor_->AddResults(list_, s.count, s.older);
        EXPECT_EQ(list_.Ids(), s.members) << s.what;
    }
}

TEST_F(ResultGroupEditing, TwoOlderClicksAddTwoDifferentBlocks) {
    StoreFixture();
    // Newest five first, then older ones twice: each click reaches further back.
    editor_->AddResults(list_, 5, false);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{16, 17, 18, 19, 20}));
    // The oldest member is 16, so two older ones are 12 and 11. The next click starts from 11 and
    // finds 10 and 9.
    editor_->AddResults(list_, 2, true);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{11, 12, 16, 17, 18, 19, 20}));
    editor_->AddResults(list_, 2, true);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{9, 10, 11, 12, 16, 17, 18, 19, 20}));
}

TEST_F(ResultGroupEditing, WithoutAResultAtTheStartNothingIsAdded) {
    StoreFixture();
    // 4711 has no stored row, yet as the only member it is the starting point for both directions.
    // Rows 1 to 20 lie below it, so an older search going by the number alone would have found
    // some.
    editor_->CurrentGroup()->AddMember(4711, u"gone");
    // AddMember changes the group directly, so the list has to be filled again from it.
    editor_->ShowGroup(list_, editor_->CurrentGroup());
    editor_->AddResults(list_, 3, true);
    editor_->AddResults(list_, 3, false);
    EXPECT_EQ(list_.Ids(), std::vector<int>{4711});
}

TEST_F(ResultGroupEditing, TheAverageDropsIdsBelowOneAndShowsItsReadOnlyGroup) {
    const int a = standin::Store(kMode, standin::At(21, 9), {{u"Fe", 70.0}, {u"Cr", 18.0}});
    const int b = standin::Store(kMode, standin::At(21, 10), {{u"Fe", 72.0}, {u"Cr", 17.0}});
    const int c = standin::Store(kMode, standin::At(21, 11), {{u"Fe", 71.0}});
    editor_->AddResults(list_, 3, true);
    editor_->CurrentGroup()->AddMember(0, u"zero");
    editor_->CurrentGroup()->AddMember(-3, u"negative");
    editor_->ShowGroup(list_, editor_->CurrentGroup());
    // Ids below 1 are shown like other members and sort first; they go only when the average is
    // computed.
    ASSERT_EQ(list_.Ids(), (std::vector<int>{-3, 0, a, b, c}));

    // With the active selection as entry 0, the average's group becomes entry 1.
    combo_.Add(u"Актив. выбор", -1);
    QelPtr<QelAnalysisResult> average;
    ASSERT_EQ(editor_->ComputeAverage(list_, combo_, average.Out()), plat::S_OK);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{a, b, c}));
    EXPECT_FALSE(editor_->IsEditable());
    ASSERT_EQ(combo_.Count(), 2);
    EXPECT_EQ(combo_.Selected(), 1);
    // The entry carries the id of the average result, not that of its group.
    EXPECT_EQ(combo_.Id(1), average->GetId());
    EXPECT_NE(combo_.Text(1).find(u"Avg"), std::u16string::npos);
    // Fe over three: (70 + 72 + 71) / 3 = 71; Cr over the two that have it: 17.5.
    auto back = standin::NewResult();
    // Loading into a fresh result checks the stored values rather than the object that
    // ComputeAverage handed out.
    ASSERT_GE(standin::System()->LoadResult(average->GetId(), back.Get()), 0);
    QelPtr<QelElementList> elements;
    ASSERT_GE(back->GetElementList(elements.Out()), 0);
    ASSERT_EQ(elements->GetRowCount(), 2);
    EXPECT_EQ(std::u16string(elements->GetRows()[0].symbol), u"Fe");
    EXPECT_DOUBLE_EQ(elements->GetRows()[0].concentration, 71.0);
    EXPECT_DOUBLE_EQ(elements->GetRows()[1].concentration, 17.5);
    int group = -1;
    // The current group is now the one made for the average, and the stored result must refer back
    // to it.
    editor_->CurrentGroup()->GetId(&group);
    EXPECT_EQ(back->GetSourceGroupId(), group);

    // Shown read-only: only "Доб. к выбору" acts, and no member goes.
    GroupButtons readOnly;
    readOnly.copyToSelection = true;
    // A member is selected on purpose, so the refused removal comes from the read-only state and
    // not from a missing selection.
    list_.Select(0);
    EXPECT_EQ(editor_->Buttons(list_), readOnly);
    editor_->RemoveSelectedMember(list_);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{a, b, c}));

    // Back on the active selection, which kept its members and stays editable.
    combo_.Select(0);
    // Selecting in the combo is followed by this call, which makes the editor switch to the chosen
    // entry's group.
    editor_->ShowComboEntry(list_, combo_);
    EXPECT_TRUE(editor_->IsEditable());
    EXPECT_EQ(list_.Ids(), (std::vector<int>{a, b, c}));
    list_.Select(1);
    GroupButtons editable;
    editable.add = editable.remove = editable.removeEnabled = editable.clear = editable.average = true;
    EXPECT_EQ(editor_->Buttons(list_), editable);
    editor_->RemoveSelectedMember(list_);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{a, c}));
    list_.Select(-1);
    // Without a selected line only removeEnabled changes; remove stays set.
    editable.removeEnabled = false;
    EXPECT_EQ(editor_->Buttons(list_), editable);
}

TEST_F(ResultGroupEditing, NoAverageBelowTwoMembers) {
    standin::Store(kMode, standin::At(21, 9), {{u"Fe", 70.0}});
    // Five are asked for but one is stored, so the group ends up with a single member.
    editor_->AddResults(list_, 5, true);
    QelPtr<QelAnalysisResult> average;
    // A failed average must leave no trace: no result, no combo entry and no switch to a read-only
    // group.
    EXPECT_LT(editor_->ComputeAverage(list_, combo_, average.Out()), 0);
    EXPECT_FALSE(average);
    EXPECT_EQ(combo_.Count(), 0);
    EXPECT_TRUE(editor_->IsEditable());
}

TEST_F(ResultGroupEditing, OpeningOnAnAverageShowsItsGroupAndCopiesItBack) {
    const int a = standin::Store(kMode, standin::At(21, 9), {{u"Fe", 1.0}});
    const int b = standin::Store(kMode, standin::At(21, 10), {{u"Fe", 2.0}});
    editor_->AddResults(list_, 2, true);
    QelPtr<QelAnalysisResult> average;
    ASSERT_EQ(editor_->ComputeAverage(list_, combo_, average.Out()), plat::S_OK);
    // This empties the active selection only. The average's own group keeps a and b, which the
    // second editor shows below.
    editor_->ClearActiveSelection(list_);
    EXPECT_EQ(list_.Count(), 0);

    // A second editor has nothing remembered from the first, so what it shows must come from the
    // services.
    ResultGroupEditor reopened(standin::System(), GetModeManager(true));
    ItemLines list, combo;
    reopened.Open(list, combo, average.Get(), u"Актив. выбор");
    ASSERT_EQ(combo.Count(), 2);
    EXPECT_EQ(combo.Id(0), -1);
    EXPECT_EQ(combo.Selected(), 1);
    EXPECT_FALSE(reopened.IsEditable());
    EXPECT_EQ(list.Ids(), (std::vector<int>{a, b}));
    // The cleared selection is empty until the earlier group is copied into it.
    combo.Select(0);
    reopened.ShowComboEntry(list, combo);
    EXPECT_TRUE(list.Ids().empty());
    // The combo stands on the active selection here, so the group to copy is found through the
    // average passed in.
    reopened.CopyToActiveSelection(list, combo, average.Get());
    EXPECT_EQ(combo.Selected(), 0);
    EXPECT_TRUE(reopened.IsEditable());
    EXPECT_EQ(list.Ids(), (std::vector<int>{a, b}));

    // Opened without an average: the active selection, editable, entry 0.
    ResultGroupEditor plain(standin::System(), GetModeManager(true));
    // The combo still holds two entries from before, so a count of 1 shows that Open refills it.
    plain.Open(list, combo, nullptr, u"Актив. выбор");
    EXPECT_EQ(combo.Count(), 1);
    EXPECT_EQ(combo.Selected(), 0);
    EXPECT_TRUE(plain.IsEditable());
}

TEST_F(ResultGroupEditing, NewerOnAnEmptyListTakesTheNewestBackwards) {
    StoreFixture();
    // The search starts at 20 and goes down to 18, but the list still shows the ids in rising
    // order.
    editor_->AddResults(list_, 3, false);
    EXPECT_EQ(list_.Ids(), (std::vector<int>{18, 19, 20}));
}

// Live averaging: collecting results up to the required count, the operator's stop with its
// question, auto-warn, the end by a mode change, and the history selection toggle.
#include "shell/LiveAverageHelper.h"
#include "ShellFakes.h"
#include "pages/SystemAccess.h"
#include "interfaces/QelAnalysisResult.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <set>

namespace {

using shellfakes::NamedEvent;

// Runs CLiveAverageHelper against a result service that only counts and remembers. A start empties
// the live list, AddResult fills it, and the required count, the operator's stop or a mode change
// ends the averaging, either with an average posted on the hub or with nothing. FakeGroups holds
// plain pointers in two separate sets, live for averaging and selected for the history choice; the
// references stay with the fixture, which releases them in TearDown. Setting failAdd makes both
// ways of adding refuse.
class FakeGroups : public ResultGroups {
public:
    plat::HRESULT StartLiveAverage() override {
        ++starts;
        live.clear();
        return 0;
    }
    // The live list is left as it is; the next start clears it.
    plat::HRESULT EndLiveAverage(int) override {
        ++ends;
        return 0;
    }
    plat::HRESULT AddLiveResult(QelObject* r) override {
        if (failAdd) return plat::E_FAIL;
        live.push_back(r);
        return 0;
    }
    // Both sets count together: three live results and one selected give 4.
    int GetCount() override { return static_cast<int>(live.size() + selected.size()); }
    bool Contains(QelObject* r) override { return selected.count(r) != 0; }
    plat::HRESULT Add(QelObject* r) override {
        if (failAdd) return plat::E_FAIL;
        selected.insert(r);
        return 0;
    }
    plat::HRESULT Remove(QelObject* r) override {
        selected.erase(r);
        return 0;
    }
    // The new average goes out with the reference made by CreateObjectById. Its name and the id 77
    // below are what Published() checks for.
    plat::HRESULT CreateAverage(int, QelObject** out) override {
        ++averages;
        const plat::HRESULT hr = CreateObjectById(kQelAnalysisResultId, out);
        if (SUCCEEDED(hr) && *out) static_cast<QelAnalysisResult*>(*out)->SetName(0, u"Среднее");
        return hr;
    }
    plat::HRESULT GetAverageId(int* id) override {
        *id = 77;
        return 0;
    }
    int starts = 0;
    int ends = 0;
    int averages = 0;
    bool failAdd = false;
    std::vector<QelObject*> live;
    std::set<QelObject*> selected;
};

class LiveAverageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        shellfakes::RegisterShellFakes();
        plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE));
    }
    void SetUp() override {
        groups_ = std::make_shared<FakeGroups>();
        helper_.SetResultGroups(groups_);
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>(plat::gui::IDYES);
        old_ = plat::gui::SetPrompter(prompter_);
        // Objects left on the hub by an earlier test would be counted as this test's averages.
        // Taking them hands over their references, so they are released here.
        for (QelObject* o : shellfakes::Hub().TakePosted()) o->Release();
    }
    void TearDown() override {
        plat::gui::SetPrompter(old_);
        for (auto* r : results_) r->Release();
    }
    // The measuring system's own result object.
    QelObject* Result(bool detailed = true, int status = kResultStatusOk, int recordId = 5) {
        QelObject* object = nullptr;
        // A fatal assertion needs a function returning void, so this one only records the failure
        // and the null check below leaves.
        EXPECT_TRUE(SUCCEEDED(CreateObjectById(kQelAnalysisResultId, &object)) && object);
        if (!object) return nullptr;
        auto* r = static_cast<QelAnalysisResult*>(object);
        r->SetMeasurement(u"", 10.0f, 10000, detailed);
        r->SetStatus(status, u"");
        r->SetRecordId(recordId);
        results_.push_back(r);
        return r;
    }
    // The averages published on the hub since the last call.
    std::size_t Published() {
        // Taking empties the hub's list, so a second call counts only what was posted in between.
        auto posted = shellfakes::Hub().TakePosted();
        for (QelObject* o : posted) {
            EXPECT_EQ(result_values::GetRecordId(o), 77);
            EXPECT_EQ(result_values::GetName(o), u"Среднее");
            o->Release();
        }
        return posted.size();
    }
    CLiveAverageHelper helper_;
    std::shared_ptr<FakeGroups> groups_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    std::shared_ptr<plat::gui::Prompter> old_;
    std::vector<QelObject*> results_;
};

TEST_F(LiveAverageTest, OnlyDetailedGoodResultsAreCollectedWhileOn) {
    EXPECT_FALSE(helper_.AddResult(Result()));  // off
    helper_.StartLiveAverage(0);
    helper_.StartLiveAverage(0);  // already on: nothing
    EXPECT_EQ(groups_->starts, 1);
    EXPECT_FALSE(helper_.AddResult(Result(false)));
    EXPECT_FALSE(helper_.AddResult(Result(true, kResultStatusStopped)));
    EXPECT_FALSE(helper_.AddResult(nullptr));
    EXPECT_TRUE(helper_.AddResult(Result()));
    groups_->failAdd = true;
    EXPECT_FALSE(helper_.AddResult(Result()));
    // Of all the results offered, only the detailed one with good status, added while averaging
    // was on and the service accepted it, is in the list.
    EXPECT_EQ(groups_->live.size(), 1u);
}

// Neither zero nor one result is enough for an average, so no question is asked even though 3 were
// required. The second round also shows that the same helper can be started again after a stop.
TEST_F(LiveAverageTest, StoppingWithFewResultsEndsAtTheServiceWithoutAnAverage) {
    for (int collected : {0, 1}) {
        helper_.StartLiveAverage(3);
        for (int i = 0; i < collected; ++i) helper_.AddResult(Result());
        const int endsBefore = groups_->ends;
        EXPECT_EQ(helper_.StopLiveAverage(762), 1);
        EXPECT_FALSE(helper_.IsLiveAverageOn());
        EXPECT_EQ(groups_->ends, endsBefore + 1) << collected;
        EXPECT_EQ(groups_->averages, 0);
        EXPECT_TRUE(prompter_->Boxes().empty());
    }
}

// With 3 of 5 results each answer has its own outcome: Cancel goes on, No ends without an average,
// Yes makes one. The return value is 0 only for Yes and 1 for the other two.
TEST_F(LiveAverageTest, StoppingShortOfTheCountAsksAndFollowsTheAnswer) {
    helper_.StartLiveAverage(5);
    for (int i = 0; i < 3; ++i) helper_.AddResult(Result());

    prompter_->Answer(plat::gui::IDCANCEL);
    EXPECT_EQ(helper_.StopLiveAverage(762), 1);
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    const std::u16string asked = prompter_->Boxes()[0].text;
    EXPECT_NE(asked.find(u"5 Необх. Рез-ты. У вас 3."), std::u16string::npos);
    EXPECT_EQ(prompter_->Boxes()[0].type, plat::gui::MB_YESNOCANCEL);
    EXPECT_TRUE(helper_.IsLiveAverageOn());  // Cancel: averaging goes on
    EXPECT_EQ(groups_->ends, 0);

    prompter_->Answer(plat::gui::IDNO);
    EXPECT_EQ(helper_.StopLiveAverage(762), 1);
    EXPECT_FALSE(helper_.IsLiveAverageOn());
    EXPECT_EQ(groups_->ends, 1);  // No: ended at the service too
    EXPECT_EQ(groups_->averages, 0);

    helper_.StartLiveAverage(5);
    for (int i = 0; i < 3; ++i) helper_.AddResult(Result());
    prompter_->Answer(plat::gui::IDYES);
    EXPECT_EQ(helper_.StopLiveAverage(762), 0);
    EXPECT_EQ(groups_->averages, 1);
    EXPECT_EQ(Published(), 1u);
    // One end came from No and one from Yes, so publishing an average ends the averaging at the
    // service as well.
    EXPECT_EQ(groups_->ends, 2);
}

TEST_F(LiveAverageTest, AutoStopPublishesAtTheCountAndAutoWarnAsksAgainAfterNo) {
    helper_.StartLiveAverage(2);
    helper_.AddResult(Result());
    EXPECT_EQ(Published(), 0u);
    // The second of two required results ends the averaging from inside AddResult, with no call to
    // StopLiveAverage and no question.
    helper_.AddResult(Result());
    EXPECT_FALSE(helper_.IsLiveAverageOn());
    EXPECT_EQ(Published(), 1u);
    EXPECT_TRUE(prompter_->Boxes().empty());

    SetUp();
    helper_.SubscribeResultEvents(759, 760);
    helper_.SetAutoWarn(true);
    helper_.StartLiveAverage(2);
    helper_.AddResult(Result());
    prompter_->Answer(plat::gui::IDNO);
    // Reaching the count with auto-warn on asks instead of ending. No means go on collecting here,
    // while No to the operator's stop further down ends the averaging.
    helper_.AddResult(Result());
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, plat::gui::LoadStringById(759));
    EXPECT_TRUE(helper_.IsLiveAverageOn());
    EXPECT_EQ(groups_->ends, 0);
    EXPECT_TRUE(helper_.IsAsked());
    // The next result clears the answer: the operator's stop asks again; No ends averaging at
    // the service without an average.
    helper_.AddResult(Result());
    EXPECT_FALSE(helper_.IsAsked());
    prompter_->Answer(plat::gui::IDNO);
    // The stop passes 0 as its text, and the question is still 759 from the subscription.
    EXPECT_EQ(helper_.StopLiveAverage(0), 1);
    ASSERT_EQ(prompter_->Boxes().size(), 2u);
    EXPECT_EQ(prompter_->Boxes()[1].text, plat::gui::LoadStringById(759));
    EXPECT_FALSE(helper_.IsLiveAverageOn());
    EXPECT_EQ(groups_->ends, 1);
    EXPECT_EQ(Published(), 0u);
    helper_.UnsubscribeResultEvents();
}

TEST_F(LiveAverageTest, AModeChangePublishesWhatWasCollected) {
    helper_.SubscribeResultEvents(759, 760);
    // With a required count of 0 the two results below do not end the averaging, so only the mode
    // change can.
    helper_.StartLiveAverage(0);
    helper_.AddResult(Result());
    helper_.AddResult(Result());
    NamedEvent<> modeChanged(kModeChangedEventId);
    shellfakes::Hub().Deliver(&modeChanged);
    // Events are run before the checks, so handling that was queued is done by then.
    QCoreApplication::processEvents();
    EXPECT_FALSE(helper_.IsLiveAverageOn());
    EXPECT_EQ(Published(), 1u);
    EXPECT_EQ(groups_->ends, 1);
    helper_.UnsubscribeResultEvents();
    EXPECT_EQ(shellfakes::Hub().SubscriptionsTo(CLiveAverageHelper::kLiveAverageEventId), 0u);
}

TEST_F(LiveAverageTest, TheSelectionToggleNeedsAStoredResult) {
    CK73ButtonAdapter button;
    button.UpdateFromButton();
    // A record id of -1 marks a result that is not stored. The toggle leaves both the set and the
    // button alone for it.
    QelObject* unstored = Result(true, kResultStatusOk, -1);
    helper_.ToggleResultSelection(button, unstored);
    EXPECT_FALSE(groups_->Contains(unstored));
    EXPECT_FALSE(button.IsChecked());

    QelObject* stored = Result(true, kResultStatusOk, 12);
    helper_.ToggleResultSelection(button, stored);
    EXPECT_TRUE(groups_->Contains(stored));
    EXPECT_TRUE(button.IsChecked());
    helper_.ToggleResultSelection(button, stored);
    EXPECT_FALSE(groups_->Contains(stored));
    EXPECT_FALSE(button.IsChecked());
    groups_->failAdd = true;
    helper_.ToggleResultSelection(button, stored);
    // When the service refuses the result the button must not stay checked, or it would show a
    // selection that does not exist.
    EXPECT_FALSE(button.IsChecked());

    // The select button shows only for a detailed result, checked when it is in the set.
    groups_->failAdd = false;
    // The result goes into the set behind the helper's back, so the checked state can come only
    // from asking the service.
    groups_->Add(stored);
    helper_.UpdateSelectionButton(button, stored);
    EXPECT_TRUE(button.IsChecked());
    EXPECT_FALSE(button.isHidden());
    helper_.UpdateSelectionButton(button, Result(false));
    EXPECT_TRUE(button.isHidden());
}

} // namespace

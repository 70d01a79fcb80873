// The stored-result search read in windows: windows put together give the whole list in its order,
// the summary counts it by day, positions find listed results, and results stored after the search
// stay out of it until the next one.
#include "AnalysisResultObject.h"
#include "TestContext.h"

namespace {

// Stores results with fixed December 2026 times, runs a search, and reads the outcome back as a
// whole list, as windows, as a summary by day and as positions. SearchResults has to come first,
// because the other calls answer from the list it left in the system object, and a later store
// does not change that list. The tests compare ids: stored_ keeps them in the order of storing,
// while the search returns them in the order of time.
plat::SYSTEMTIME At(int day, int hour) {
    plat::SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    return t;
}

std::vector<int> Ids(const std::vector<ResultListEntry>& list) {
    std::vector<int> ids;
    for (const ResultListEntry& e : list) ids.push_back(e.id);
    return ids;
}

class PagedSearchTest : public ServicesTest {
protected:
    // The base set-up runs before the system object is requested. A failed assertion here keeps
    // the test body from running with a null pointer.
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_);
    }
    // Adopt takes over the reference the new object starts with, so the pointer releases it on
    // return. The value returned is the id by which the tests later look the result up.
    int Store(int mode, plat::SYSTEMTIME when) {
        auto r = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
        r->SetIdentity(mode, u"Сплавы", u"Основной", u"", 0, when);
        r->SetName(0, u"Sample");
        r->SetStatus(kResultStatusOk, u"");
        return system_->StoreResult(r.Get());
    }
    // Stored out of time order, two at one time (the id then orders them), one of another mode.
    void StoreFixture() {
        // A braced list is evaluated from left to right, so the ids follow this order. For mode 5
        // the search has to give indices 3, 1, 0, 2, 5, 6: 2 and 5 share the 23rd at 7:00, and
        // index 4 belongs to mode 7.
        stored_ = {Store(5, At(22, 9)), Store(5, At(21, 10)), Store(5, At(23, 7)), Store(5, At(21, 8)),
                   Store(7, At(22, 1)), Store(5, At(23, 7)),  Store(5, At(23, 12))};
    }
    ResultSearchFilter ModeFive() {
        ResultSearchFilter f;
        f.mode = 5;
        return f;
    }
    std::vector<int> Whole() {
        std::vector<ResultListEntry> list;
        EXPECT_GE(system_->GetSearchResults(list), 0);
        return Ids(list);
    }

    QelPtr<QelSystem> system_;
    std::vector<int> stored_;
};

} // namespace

TEST_F(PagedSearchTest, WindowsPutTogetherAreTheWholeListInItsOrder) {
    StoreFixture();
    ASSERT_EQ(system_->SearchResults(ModeFive()), plat::S_OK);
    const std::vector<int> whole = Whole();
    ASSERT_EQ(whole, (std::vector<int>{stored_[3], stored_[1], stored_[0], stored_[2], stored_[5], stored_[6]}));
    // With six results, 1, 2 and 6 divide the list evenly, 4 leaves a last window of two, and 100
    // asks for more than there is.
    for (int rows : {1, 2, 4, 6, 100}) {
        std::vector<int> joined;
        for (int first = 0; first < static_cast<int>(whole.size()); first += rows) {
            std::vector<ResultListEntry> window;
            ASSERT_EQ(system_->GetSearchWindow(first, rows, window), plat::S_OK);
            ASSERT_FALSE(window.empty()) << rows << " from " << first;
            for (const ResultListEntry& e : window) joined.push_back(e.id);
        }
        EXPECT_EQ(joined, whole) << "windows of " << rows;
    }
    std::vector<ResultListEntry> window;
    // The last position is 5, so a window from 6 succeeds and is empty, while a negative start is
    // refused.
    EXPECT_EQ(system_->GetSearchWindow(6, 3, window), plat::S_OK);
    EXPECT_TRUE(window.empty()) << "past the end";
    EXPECT_EQ(system_->GetSearchWindow(-1, 3, window), plat::E_INVALIDARG);
    ASSERT_EQ(system_->GetSearchWindow(3, 1, window), plat::S_OK);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0].time.wDay, 23);
    EXPECT_EQ(window[0].time.wHour, 7);

    ResultSearchSummary summary;
    ASSERT_EQ(system_->GetSearchSummary(summary), plat::S_OK);
    EXPECT_EQ(summary.count, 6);
    long long sum = 0;
    for (int id : whole) sum += id;
    EXPECT_EQ(summary.idSum, sum);
    ASSERT_EQ(summary.days.size(), 3u);
    // The 21st has 8:00 and 10:00, the 22nd has 9:00, and the 23rd has 7:00 twice and 12:00. The
    // mode 7 result on the 22nd would make its count 2 if it were let in.
    const int perDay[] = {2, 1, 3};
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(summary.days[d].day.wDay, 21 + d);
        EXPECT_EQ(summary.days[d].count, perDay[d]);
    }

    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(system_->FindSearchPosition(whole[i]), static_cast<int>(i));
    EXPECT_EQ(system_->FindSearchPosition(stored_[4]), -1) << "another mode";
    EXPECT_EQ(system_->FindSearchPosition(stored_[6] + 100), -1) << "no such result";
}

TEST_F(PagedSearchTest, ResultsStoredAfterTheSearchWaitForTheNextOne) {
    StoreFixture();
    ASSERT_EQ(system_->SearchResults(ModeFive()), plat::S_OK);
    const std::vector<int> before = Whole();
    // Stored later but dated first: it would shift every position of the list.
    const int late = Store(5, At(20, 1));
    EXPECT_EQ(Whole(), before);
    std::vector<ResultListEntry> window;
    ASSERT_EQ(system_->GetSearchWindow(0, 1, window), plat::S_OK);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0].id, before[0]);
    ResultSearchSummary summary;
    system_->GetSearchSummary(summary);
    EXPECT_EQ(summary.count, 6);
    EXPECT_EQ(system_->FindSearchPosition(late), -1);
    ASSERT_EQ(system_->SearchResults(ModeFive()), plat::S_OK);
    // The 20th precedes all the other dates, so the new search puts this result at position 0 and
    // the count goes from 6 to 7.
    EXPECT_EQ(system_->FindSearchPosition(late), 0);
    system_->GetSearchSummary(summary);
    EXPECT_EQ(summary.count, 7);
}

TEST_F(PagedSearchTest, ARefusedSearchListsNothing) {
    StoreFixture();
    // This search leaves six results behind, so the empty list below shows that the refused search
    // cleared them.
    ASSERT_EQ(system_->SearchResults(ModeFive()), plat::S_OK);
    ResultSearchFilter bad;
    // The first text holds a condition besides a field name, and the search has to refuse the
    // filter as an invalid argument.
    bad.testInfo = {{u"info1 OR 1=1", u"x"}};
    EXPECT_EQ(system_->SearchResults(bad), plat::E_INVALIDARG);
    ResultSearchSummary summary;
    EXPECT_EQ(system_->GetSearchSummary(summary), plat::S_OK);
    EXPECT_EQ(summary.count, 0);
    EXPECT_TRUE(summary.days.empty());
    std::vector<ResultListEntry> window;
    system_->GetSearchWindow(0, 10, window);
    EXPECT_TRUE(window.empty());
    EXPECT_TRUE(Whole().empty());
    EXPECT_EQ(system_->FindSearchPosition(stored_[0]), -1);
}

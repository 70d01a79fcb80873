// Stored-result iteration over the real results database: a fixture with gaps and rows that fail
// the filter, walked forwards and backwards.
#include "StandIn.h"
#include "results/DBResultIteratorImpl.h"

namespace {

std::vector<int> Walk(int start, int count, int direction, const std::u16string& filter) {
    std::vector<int> ids;
    auto* walk = new DBResultIteratorImpl(standin::System(), start, count, direction, filter);
    while (walk->Next())
        ids.push_back(walk->GetCurrentId());
    walk->Release();
    return ids;
}

class ResultIteration : public ::testing::Test {
protected:
    void SetUp() override {
        standin::EmptyResults();
        // Ids 1 ... 20 with the odd ones matching, then gaps: 40 and 70 match, 55 does not.
        for (int id = 1; id <= 20; ++id)
            standin::InsertRow(id, 5, id % 2 == 1 ? 1 : 2);
        standin::InsertRow(40, 5, 1);
        standin::InsertRow(55, 5, 2);
        standin::InsertRow(70, 5, 1);
    }
};

} // namespace

TEST_F(ResultIteration, DeliversEachMatchingIdOnceInTheWalksDirection) {
    struct Case {
        const char* what;
        int start, count, direction;
        std::vector<int> ids;
    };
    const Case cases[] = {
        // As worded, raising the window start to 1 re-reads: 1, 3, 5, 1, 1.
        {"backward near id 1 reads no window twice", 5, 5, -1, {1, 3, 5}},
        {"backward from below the count ends at the start id", 3, 5, -1, {1, 3}},
        {"backward from 2 steps over the failing 2 to 1", 2, 1, -1, {1}},
        {"backward blocks follow each other downwards", 20, 3, -1, {19, 17, 15}},
        {"backward over gaps by one max-id search each", 80, 2, -1, {70, 40}},
        {"forward: a thin block is followed by the adjacent window", 1, 4, 1, {1, 3, 5, 7}},
        {"forward over empty blocks to the table's highest id", 17, 10, 1, {17, 19, 40, 70}},
        {"forward past the highest id", 71, 5, 1, {}},
        {"count 0", 1, 0, 1, {}},
        {"direction 0", 1, 5, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.start, c.count, c.direction, u"Status=1"), c.ids) << c.what;
}

TEST_F(ResultIteration, AnOrInTheFilterStaysInsideTheIdWindow) {
    EXPECT_EQ(Walk(15, 5, 1, u"Status=2 OR Status=1"), (std::vector<int>{15, 16, 17, 18, 19}));
}

TEST_F(ResultIteration, TheTestIdComesWithEachResultAndAnEmptyFilterWalksNothing) {
    auto* walk = new DBResultIteratorImpl(standin::System(), 40, 1, 1, u"Status=1");
    ASSERT_TRUE(walk->Next());
    EXPECT_EQ(walk->GetCurrentId(), 40);
    EXPECT_EQ(walk->GetCurrentTestId(), u"T40");
    EXPECT_FALSE(walk->Next());
    walk->Release();
    EXPECT_TRUE(Walk(1, 5, 1, u"").empty());
    // A filter the database refuses ends the walk.
    EXPECT_TRUE(Walk(1, 5, 1, u"NoSuchColumn = 1").empty());
}

// A stored test of a gold-plated item re-run ("Пересчет") on the measuring system's stand-in in
// the precious-metals mode: the re-run reads it as the test did, with no Pt or Hg over their
// limits, where a uniform calculation would make them of the gold layer's L lines.
#include "StandIn.h"
#include "pages/PageContext.h"
#include "pages/ServiceContext.h"
#include "results/Reprocessing.h"
#include <map>

namespace {

constexpr int kPreciousMetals = 34;

// Atomic number -> shown under its detection limit, of a stored result.
std::map<int, bool> BelowLimits(int id) {
    std::map<int, bool> rows;
    auto r = standin::NewResult();
    if (!r || plat::Failed(standin::System()->LoadResult(id, r.Get()))) return rows;
    QelPtr<QelElementList> list;
    if (plat::Failed(r->GetElementList(list.Out())) || !list) return rows;
    for (int i = 0; i < list->GetRowCount(); ++i) rows[list->GetRows()[i].atomicNumber] = list->GetRows()[i].value == 1;
    return rows;
}

TEST(PlatedGoldReprocessing, AReRunOfAPlatedItemShowsNoPlatinumOrMercury) {
    standin::EmptyResults();
    ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->SetCurrentMode(kPreciousMetals, 0)));
    ASSERT_TRUE(plat::Succeeded(standin::System()->SetSetting(u"Simulation", u"User1", u"Seed", u"5", true)));
    const int stored = standin::RunSimulatedTest(u"Gold plated brass");
    ASSERT_GT(stored, 0);
    auto original = standin::NewResult();
    ASSERT_TRUE(plat::Succeeded(standin::System()->LoadResult(stored, original.Get())));
    std::u16string name = original->GetDisplayName();
    PageContext context = ServiceContext();
    ASSERT_TRUE(RecalculateStoredTest(context, name));
    const int rerun = NewestRecordNamed(context, name);
    ASSERT_GT(rerun, stored);
    for (const int id : {stored, rerun}) {
        const std::map<int, bool> below = BelowLimits(id);
        for (const int z : {78, 80}) {
            ASSERT_EQ(below.count(z), 1u) << "Z " << z << " of record " << id;
            EXPECT_TRUE(below.at(z)) << "Z " << z << " of record " << id;
        }
        ASSERT_EQ(below.count(79), 1u);
        EXPECT_FALSE(below.at(79)) << "the gold is read";
    }
}

}  // namespace

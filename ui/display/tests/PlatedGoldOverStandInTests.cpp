// A gold-plated item tested in the precious-metals mode of the measuring system's stand-in: the
// result, as announced and as stored, is flagged as possibly plated and holds no Pt or Hg over
// its limits, and the results view shows the plating warning where the factory switch turns it
// on; a bulk gold shows neither warning nor change.
#include "display/ResultsView.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "pages/ResultGroups.h"
#include "pages/SettingKeys.h"
#include "pages/SystemAccess.h"
#include "platform/gui/RecordingDc.h"
#include "platform/gui/StringTable.h"
#include "testing/StandIn.h"
#include "testing/TestRun.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>

namespace {

using plat::gui::Rect;
using plat::gui::RecordingDc;

constexpr int kPreciousMetals = 34;
constexpr int kPlatingWarningText = 2068;

QelPtr<QelAnalysisResult> Stored(int id) {
    QelObject* created = nullptr;
    CreateObjectById(kQelAnalysisResultId, &created);
    auto result = QelPtr<QelAnalysisResult>::Adopt(static_cast<QelAnalysisResult*>(created));
    if (!result || GetSystem(true)->LoadResult(id, result.Get()) < 0) return {};
    return result;
}

// Whether the result's row of that symbol is shown under its detection limit; false without one.
bool BelowLimit(QelAnalysisResult& result, const std::u16string& symbol, bool& present) {
    present = false;
    QelPtr<QelElementList> list;
    if (result.GetElementList(list.Out()) < 0 || !list) return false;
    for (int i = 0; i < list->GetRowCount(); ++i)
        if (list->GetRows()[i].symbol == symbol) {
            present = true;
            return list->GetRows()[i].value == 1;
        }
    return false;
}

class PlatedGoldOverStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
        uitest::FreshStandIn();
        ASSERT_TRUE(plat::Succeeded(GetModeManager(true)->SetCurrentMode(kPreciousMetals, -1)));
        engine_ = uitest::StartEngine();
        ASSERT_TRUE(engine_);
    }
    void TearDown() override {
        view_.reset();
        if (engine_) engine_->Stop();
    }
    QelPtr<QelAnalysisResult> Test(const char16_t* sample, const char16_t* seed) {
        for (const auto& [key, value] : {std::pair{u"Sample", sample}, std::pair{u"Seed", seed}})
            EXPECT_TRUE(plat::Succeeded(GetSystem(true)->SetSetting(u"Simulation", u"User1", key, value, true)));
        return uitest::ResultOf(uitest::RunTest(engine_.Get(), {kAnalysisResultEventId}));
    }
    // Whether the results view painting the result shows the plating warning.
    bool ShowsWarning(QelAnalysisResult* result) {
        view_ = std::make_unique<CResultsView>();
        view_->resize(480, 360);
        view_->ShowResult(result);
        RecordingDc dc(Rect{0, 0, 480, 360});
        view_->PaintTo(dc, Rect{0, 0, 480, 360});
        const auto texts = dc.OpsOf(RecordingDc::Kind::Text);
        const std::u16string warning = plat::gui::LoadStringById(kPlatingWarningText);
        return std::any_of(texts.begin(), texts.end(), [&](const auto& op) { return op.text == warning; });
    }

    QelPtr<QelMeasurementEngine> engine_;
    std::unique_ptr<CResultsView> view_;
};

TEST_F(PlatedGoldOverStandIn, APlatedItemIsFlaggedAndShowsNoPlatinumOrMercury) {
    const struct {
        const char16_t* sample;
        bool plated;
    } cases[] = {{u"Gold plated brass", true}, {u"Gold 18K", false}};
    for (const auto& c : cases)
        for (const char16_t* seed : {u"1", u"2"}) {
            SCOPED_TRACE(plat::ToUtf8(std::u16string(c.sample) + u", seed " + seed));
            ASSERT_TRUE(plat::Succeeded(GetSystem(true)->SetSystemValue(keys::SystemGoldPlatingWarning, 0)));
            const QelPtr<QelAnalysisResult> result = Test(c.sample, seed);
            ASSERT_TRUE(result) << "the test brought no result";
            const QelPtr<QelAnalysisResult> stored = Stored(result_values::GetRecordId(result.Get()));
            ASSERT_TRUE(stored) << "the engine stored the test";
            for (QelAnalysisResult* r : {result.Get(), stored.Get()}) {
                EXPECT_EQ(r->IsPossibleGoldPlating(), c.plated);
                for (const char16_t* symbol : {u"Pt", u"Hg"}) {
                    bool present = false;
                    EXPECT_TRUE(BelowLimit(*r, symbol, present)) << plat::ToUtf8(symbol);
                    EXPECT_TRUE(present) << plat::ToUtf8(symbol) << ": the mode reports it";
                }
            }
            // The warning is the factory switch's to show.
            EXPECT_FALSE(ShowsWarning(stored.Get()));
            ASSERT_TRUE(plat::Succeeded(GetSystem(true)->SetSystemValue(keys::SystemGoldPlatingWarning, 1)));
            EXPECT_EQ(ShowsWarning(stored.Get()), c.plated);
        }
}

}  // namespace

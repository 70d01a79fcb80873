// The data page reads its list in windows of a few results: stepping, day jumps, the go-to number
// and the result kept after a reload all cross the windows' edges and land on the right result,
// with the right number within its day and place in the list.
#include "PageLayout.h"
#include "SetupFakes.h"
#include "StandIn.h"
#include "pages/ServiceContext.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "results/Results.h"
#include "shell/ModeBitmapTable.h"
#include "testing/Touch.h"
#include "testing/Wait.h"
#include <QLabel>
#include <QLineEdit>

namespace {

using plat::gui::FindControl;
using R = CResults;
constexpr int kMode = 5;
constexpr int kWindowRows = 3;

class DataPagePagingTest : public standin::PageTest {
protected:
    void SetUp() override {
        StartWithoutResults(kMode);
        standin::System()->DeleteSetting(u"User1", u"General", u"DateFormatString");
        context_ = ServiceContext();
        context_.strings = &plat::gui::StringTable::Instance();
        context_.prompter = &prompter_;
        R::ResetFirstShow();
        // Day 21: five results, day 22: one, day 23: five; ids in time order.
        for (int hour = 1; hour <= 5; ++hour) ids_.push_back(standin::Store(kMode, standin::At(21, hour)));
        ids_.push_back(standin::Store(kMode, standin::At(22, 8)));
        for (int hour = 1; hour <= 5; ++hour) ids_.push_back(standin::Store(kMode, standin::At(23, hour)));
        page_ = standin::ShowDataPage(context_, link_, window_, &ModeBitmapTable);
        // A result stored while the page shows: the reload reads the list again in small windows
        // and keeps the shown result, now the last but one.
        page_->List().SetWindowRows(kWindowRows);
        ids_.push_back(standin::Store(kMode, standin::At(23, 6)));
        page_->ReloadResultList();
        uitest::Pump();
    }
    QString Text(int id) const {
        if (auto* label = FindControl<QLabel>(page_.get(), id)) return label->text();
        return FindControl<QLineEdit>(page_.get(), id)->text();
    }
    void Tap(int id) {
        uitest::Tap(FindControl<QWidget>(page_.get(), id));
        uitest::Pump();
    }
    void GoTo(const char* number) {
        FindControl<QLineEdit>(page_.get(), R::kGoToEdit)->setText(QString::fromUtf8(number));
        Tap(R::kGoTo);
    }
    // The shown result is the one at the 1-based place of the list, with its number within its day.
    void ExpectAt(int place, int numberInDay) {
        SCOPED_TRACE(place);
        ASSERT_NE(page_->List().Current(), nullptr);
        EXPECT_EQ(page_->List().Current()->id, ids_[place - 1]);
        EXPECT_EQ(page_->ShownResult()->GetRecordId(), ids_[place - 1]);
        EXPECT_EQ(Text(R::kGoToEdit), QString::number(numberInDay));
        const char* day = place <= 5 ? "21" : place == 6 ? "22" : "23";
        const int dayCount = place <= 5 ? 5 : place == 6 ? 1 : 6;
        EXPECT_EQ(Text(R::kOfLine), QStringLiteral("из %1 за 12/%2/26 (%3 из 12)").arg(dayCount).arg(day).arg(place));
        EXPECT_EQ(FindControl<QWidget>(page_.get(), R::kPrevious)->isEnabled(), place > 1);
        EXPECT_EQ(FindControl<QWidget>(page_.get(), R::kNext)->isEnabled(), place < 12);
    }
    static int NumberInDay(int place) { return place <= 5 ? place : place == 6 ? 1 : place - 6; }

    PageContext context_;
    plat::gui::ScriptedPrompter prompter_;
    RecordingSetupDialog link_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<R> page_;
    std::vector<int> ids_;
};

} // namespace

TEST_F(DataPagePagingTest, StepsWalkTheWholeListBothWays) {
    ExpectAt(11, 5);
    Tap(R::kNext);
    ExpectAt(12, 6);
    for (int place = 11; place >= 1; --place) {
        Tap(R::kPrevious);
        ExpectAt(place, NumberInDay(place));
    }
    for (int place = 2; place <= 12; ++place) {
        Tap(R::kNext);
        ExpectAt(place, NumberInDay(place));
    }
}

TEST_F(DataPagePagingTest, DayJumpsAndGoToLandFarFromTheShownWindow) {
    ExpectAt(11, 5);
    Tap(R::kPreviousDay);
    ExpectAt(6, 1);
    Tap(R::kPreviousDay);
    ExpectAt(1, 1);
    EXPECT_FALSE(FindControl<QWidget>(page_.get(), R::kPreviousDay)->isEnabled());
    GoTo("5");
    ExpectAt(5, 5);
    Tap(R::kNextDay);
    ExpectAt(6, 1);
    Tap(R::kNextDay);
    ExpectAt(7, 1);
    EXPECT_FALSE(FindControl<QWidget>(page_.get(), R::kNextDay)->isEnabled());
    GoTo("6");
    ExpectAt(12, 6);
    GoTo("1");
    ExpectAt(7, 1);
    // From the first of a day, one step back is the previous day's last.
    Tap(R::kPrevious);
    ExpectAt(6, 1);
    Tap(R::kPrevious);
    ExpectAt(5, 5);
}

TEST_F(DataPagePagingTest, AReloadKeepsTheShownResultOutsideItsWindow) {
    Tap(R::kPreviousDay);
    Tap(R::kPreviousDay);
    Tap(R::kNext);
    ExpectAt(2, 2);
    // A result dated before every other one moves the shown result one place on.
    ids_.insert(ids_.begin(), standin::Store(kMode, standin::At(21, 0)));
    page_->ReloadResultList();
    uitest::Pump();
    ASSERT_NE(page_->List().Current(), nullptr);
    EXPECT_EQ(page_->List().Current()->id, ids_[2]);
    EXPECT_EQ(Text(R::kGoToEdit), QStringLiteral("3"));
    EXPECT_EQ(Text(R::kOfLine), QStringLiteral("из 6 за 12/21/26 (3 из 13)"));
    // A result the page is told to show is found wherever it lies.
    page_->List().ReloadResultList(ids_.back(), false);
    EXPECT_EQ(page_->List().Current()->id, ids_[2]) << "an unchanged list keeps the shown result";
    const int newest = standin::Store(kMode, standin::At(23, 7));
    page_->List().ReloadResultList(ids_[7]);
    uitest::Pump();
    ASSERT_NE(page_->List().Current(), nullptr);
    EXPECT_EQ(page_->List().Current()->id, ids_[7]);
    EXPECT_EQ(page_->ShownResult()->GetRecordId(), ids_[7]);
    EXPECT_GT(newest, 0);
    EXPECT_EQ(Text(R::kGoToEdit), QStringLiteral("1"));
    EXPECT_EQ(Text(R::kOfLine), QStringLiteral("из 7 за 12/23/26 (8 из 14)"));
}

TEST_F(DataPagePagingTest, TheLayoutFitsEverySizeWithAPagedList) {
    pagelayout::ExpectPageFitsEverySize(*page_, QStringLiteral("data-page-paged"), [&] { page_->LayoutControls(); });
}

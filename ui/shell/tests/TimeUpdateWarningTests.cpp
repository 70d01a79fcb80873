// The warning of the UI component at the system start when the measuring system's clock is behind:
// the stand-in's own clock moved to either side of the first day of 2020, the running program
// started as the host starts it, the box seen through the process's prompter.
#include "RunningProgram.h"
#include "TestScratch.h"
#include "pages/SystemAccess.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/StringTable.h"
#include "testing/StandIn.h"
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using plat::gui::LoadStringById;

struct ClockCase {
    const char* name;
    plat::SYSTEMTIME moveTo;  // wYear 0: the computer's own time
    bool warned;
};

// Seconds from the computer's local time now to that local time.
long long SecondsTo(const plat::SYSTEMTIME& when) {
    plat::SYSTEMTIME now;
    plat::GetLocalTime(&now);
    plat::FILETIME from = 0, to = 0;
    EXPECT_TRUE(plat::SystemTimeToFileTime(now, from) && plat::SystemTimeToFileTime(when, to));
    return (static_cast<long long>(to) - static_cast<long long>(from)) / 10'000'000;
}

plat::SYSTEMTIME At(int year, int month, int day, int hour) {
    plat::SYSTEMTIME t;
    t.wYear = static_cast<plat::WORD>(year);
    t.wMonth = static_cast<plat::WORD>(month);
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    return t;
}

class TimeUpdateWarning : public running::ProgramTest, public ::testing::WithParamInterface<ClockCase> {
protected:
    void SetUp() override {
        uitest::FreshStandIn();
        ASSERT_NE(GetSystem(true), nullptr) << "the measuring system's stand-in did not load";
        ProgramTest::SetUp();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        scratch::MoveStandInClock(0);
    }
};

TEST_P(TimeUpdateWarning, IsShownOverTheMainWindowWhenTheSystemsClockIsBefore2020) {
    const ClockCase& c = GetParam();
    if (c.moveTo.wYear) {
        ASSERT_TRUE(scratch::MoveStandInClock(SecondsTo(c.moveTo))) << "the stand-in has no clock seam";
    }
    StartProgram();
    const std::u16string text = LoadStringById(375);
    ASSERT_EQ(text, u"Обновите системное время");
    auto warnings = [&] {
        const auto boxes = prompter_->Boxes();
        return std::count_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.text == text; });
    };
    if (!c.warned) {
        // The start's events are all delivered (StartProgram settles the hub): nothing more comes.
        EXPECT_EQ(warnings(), 0);
        return;
    }
    ASSERT_TRUE(running::SettleUntil([&] { return warnings() > 0; }, "the time-update warning"));
    const auto boxes = prompter_->Boxes();
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.text == text; });
    EXPECT_EQ(warnings(), 1) << "warned once per system start";
    EXPECT_EQ(box->caption, LoadStringById(383));
    EXPECT_EQ(box->caption, u"Предупрежд.");
    EXPECT_EQ(box->type & 0xF0u, plat::gui::MB_ICONWARNING);
    // The main dialog stays up and usable behind the box.
    EXPECT_TRUE(Dialog().isVisible());
}

// An hour on either side of the turn of the year keeps the case whole however long the start takes.
INSTANTIATE_TEST_SUITE_P(StandInClock, TimeUpdateWarning,
                         ::testing::Values(ClockCase{"the_computers_time", {}, false},
                                           ClockCase{"the_last_hour_of_2019", At(2019, 12, 31, 23), true},
                                           ClockCase{"years_behind", At(2003, 6, 15, 12), true},
                                           ClockCase{"the_first_hour_of_2020", At(2020, 1, 1, 0), false}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

} // namespace

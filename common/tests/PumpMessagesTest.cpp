// Waiting keeps the message loop going: messages first, then idle time, then a short sleep.
#include "common/PumpMessages.h"

#include "platform/Time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plays the message queue and the idle work and records their order in trace, an m for a message
// and a digit for an idle pass. The first hook answers whether it handled a message, the second
// whether it wants another pass.
struct ScriptedLoop {
    int waiting = 0;
    int idleWanted = 0;
    std::string trace;
    common::MessagePumpHooks Hooks() {
        return {[this] {
                    if (waiting == 0) return false;
                    --waiting;
                    trace += 'm';
                    return true;
                },
                [this](int count) {
                    trace += static_cast<char>('0' + count);
                    // With idleWanted 2, pass 0 asks for more and pass 1 does not, which gives 01.
                    return count + 1 < idleWanted;
                }};
    }
};

TEST(PumpMessagesFor, ZeroStillHandlesWaitingMessagesAndOneIdlePass) {
    ScriptedLoop loop;
    loop.waiting = 3;
    loop.idleWanted = 2;
    common::SetMessagePumpHooks(loop.Hooks());
    PumpMessagesFor(0);
    // The hooks point at the local loop, so they must be removed before it goes.
    common::SetMessagePumpHooks({});
    EXPECT_EQ(loop.trace, "mmm01");
}

TEST(PumpMessagesFor, RunsRoundsUntilTheTimeHasPassed) {
    ScriptedLoop loop;
    loop.idleWanted = 1;
    common::SetMessagePumpHooks(loop.Hooks());
    const auto start = plat::GetTickCount64();
    PumpMessagesFor(60);
    const auto elapsed = plat::GetTickCount64() - start;
    common::SetMessagePumpHooks({});
    EXPECT_GE(elapsed, 60u);
    // One idle pass per round, and every round sleeps 10 ms.
    EXPECT_GE(loop.trace.size(), 1u);
    // Each round leaves one digit, so 60 ms allow at most 7 of them: 70 <= 60 + 10.
    EXPECT_LE(loop.trace.size() * 10, elapsed + 10);
}

TEST(PumpMessagesFor, WorksWithoutHooks) {
    const auto start = plat::GetTickCount64();
    PumpMessagesFor(20);
    EXPECT_GE(plat::GetTickCount64() - start, 20u);
}

} // namespace

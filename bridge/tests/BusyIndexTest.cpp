// Clients that keep retrying an index already served hold nobody else up: each retry is refused,
// and a newcomer on a free index is served while ten of them are still at it.
#include "BridgeFixture.h"
#include <atomic>
#include <chrono>
#include <thread>

using namespace bridgetest;

namespace {

using Clock = std::chrono::steady_clock;

// Ten clients retrying the busy index until told to stop (at most 2000 tries each).
class Hammering {
public:
    Hammering(int port, std::uint32_t index) {
        for (int n = 0; n < 10; ++n) {
            threads_.emplace_back([this, port, index] {
                for (int i = 0; i < 2000 && !stop_.load(); ++i) {
                    WireClient client(ConnectLoopback(port));
                    client.Write({static_cast<std::uint8_t>(index), 0, 0, 0});
                    const auto asked = Clock::now();
                    auto reply = client.Read(1, 5000);
                    const auto waited = Clock::now() - asked;
                    std::lock_guard lock(mutex_);
                    ++tries_;
                    if (reply && (*reply)[0] == kIndexRefused) ++refused_;
                    longest_ = std::max(longest_, waited);
                }
                ++finished_;
            });
        }
    }
    ~Hammering() { Stop(); }
    // No client has given up yet: each still has tries left and nobody said stop.
    bool StillHammering() const { return finished_.load() == 0 && !stop_.load(); }
    void Stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    int Tries() {
        std::lock_guard lock(mutex_);
        return tries_;
    }
    int Refused() {
        std::lock_guard lock(mutex_);
        return refused_;
    }
    Clock::duration Longest() {
        std::lock_guard lock(mutex_);
        return longest_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> finished_{0};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    int tries_ = 0;
    int refused_ = 0;
    Clock::duration longest_{};
};

TEST_F(Bridge, ANewcomerOnAFreeIndexIsServedAtOnceBesideTenClientsHammeringABusyOne) {
    auto holder = Served(kPortI2C1);
    Hammering hammering(port, kPortI2C1);
    ASSERT_TRUE(WaitFor([&] { return hammering.Tries() >= 20; }, 20000)) << "the hammering clients got no answers";

    for (std::uint32_t index : {kPortUSB, kPortI2C2}) {
        SCOPED_TRACE(index);
        int answer = -1;
        auto newcomer = Open(index, answer);
        EXPECT_EQ(answer, 0);
        newcomer->Write(EncodePacket({CmdFlush}));
        EXPECT_TRUE(newcomer->ReadResponse());
        // Served beside them, not after them: a newcomer queued behind the retries would only be
        // answered once the clients ran out of tries (a time bound would fail on a busy machine).
        EXPECT_TRUE(hammering.StillHammering()) << "the newcomer was served only after the retries ended";
    }
    hammering.Stop();
    // Every retry of the busy index was refused, none left waiting for long.
    EXPECT_EQ(hammering.Refused(), hammering.Tries());
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(hammering.Longest()).count(), 1000);
    // The first client keeps its index.
    holder->Write(EncodePacket({CmdFlush}));
    EXPECT_TRUE(holder->ReadResponse());
}

} // namespace

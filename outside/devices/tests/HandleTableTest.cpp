// The device manager's handle table: handles that stay unique when slots are reused, calls that
// race a close, and a file that outlives its handle only as long as a call still runs on it.
#include "devices/DeviceManager.h"
#include "platform/Types.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// What the test files of one driver saw: each file is told its own number with every purge.
struct Record {
    std::atomic<int> alive{0};
    std::atomic<int> wrongFile{0};
    std::atomic<int> callsOnDeadFile{0};
    std::atomic<int> nextNumber{0};
    // A purge with kBlock waits here until released.
    std::mutex mutex;
    std::condition_variable changed;
    bool blocked = false;
    bool release = false;
};

constexpr dev::DWORD kBlock = 0x80000000u;

class NumberedFile : public dev::DriverFile {
public:
    explicit NumberedFile(Record& record) : record_(record), number_(record.nextNumber.fetch_add(1)) {
        record_.alive.fetch_add(1);
    }
    ~NumberedFile() override {
        dead_ = true;
        record_.alive.fetch_sub(1);
    }
    int Number() const { return number_; }
    dev::DWORD Purge(dev::DWORD flags) override {
        if (dead_)
            record_.callsOnDeadFile.fetch_add(1);
        if (flags & kBlock) {
            std::unique_lock lock(record_.mutex);
            record_.blocked = true;
            record_.changed.notify_all();
            record_.changed.wait(lock, [&] { return record_.release; });
            if (dead_)
                record_.callsOnDeadFile.fetch_add(1);
            return 0;
        }
        if (static_cast<int>(flags) != number_)
            record_.wrongFile.fetch_add(1);
        return 0;
    }

private:
    Record& record_;
    const int number_;
    std::atomic<bool> dead_{false};
};

class NumberedDriver : public dev::Driver {
public:
    explicit NumberedDriver(Record& record) : record_(record) {}
    dev::DWORD Open(std::unique_ptr<dev::DriverFile>& file) override {
        file = std::make_unique<NumberedFile>(record_);
        return 0;
    }

private:
    Record& record_;
};

class HandleTableTest : public ::testing::Test {
protected:
    Record record;
    dev::DriverRegistration registration{u"TBL1:", std::make_shared<NumberedDriver>(record)};
};

} // namespace

TEST_F(HandleTableTest, AClosedHandleStaysDeadWhenItsSlotServesANewOne) {
    ASSERT_TRUE(registration.Registered());
    const std::size_t before = dev::DeviceManager::Instance().OpenHandles();
    std::set<dev::HDEVICE> seen;
    dev::HDEVICE closed = nullptr;
    // More handles than one chunk holds, all open at once, then each closed and opened again.
    std::vector<dev::HDEVICE> open;
    for (std::size_t i = 0; i < dev::DeviceManager::kSlotsPerChunk * 2 + 3; ++i) {
        open.push_back(dev::CreateFile(u"tbl1:"));
        ASSERT_NE(open.back(), nullptr);
        EXPECT_TRUE(seen.insert(open.back()).second) << "a live handle was handed out twice";
        EXPECT_TRUE(dev::PurgeComm(open.back(), static_cast<dev::DWORD>(i)));
    }
    EXPECT_EQ(dev::DeviceManager::Instance().OpenHandles(), before + open.size());
    for (dev::HDEVICE& h : open) {
        ASSERT_TRUE(dev::CloseHandle(h));
        closed = h;
        h = dev::CreateFile(u"TBL1:");
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(seen.insert(h).second) << "a closed handle's value came back";
    }
    EXPECT_EQ(record.wrongFile.load(), 0);
    // The last closed handle's slot now serves a new file: the old value reaches nothing.
    plat::SetLastError(0);
    EXPECT_FALSE(dev::PurgeComm(closed, 0));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(dev::CloseHandle(closed));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    for (dev::HDEVICE h : open)
        EXPECT_TRUE(dev::CloseHandle(h));
    EXPECT_EQ(record.alive.load(), 0);
    EXPECT_EQ(dev::DeviceManager::Instance().OpenHandles(), before);
    // Values that never were handles.
    for (std::uintptr_t value : {std::uintptr_t{0}, std::uintptr_t{1}, ~std::uintptr_t{0}, std::uintptr_t{0x100000000u}})
        EXPECT_FALSE(dev::PurgeComm(reinterpret_cast<dev::HDEVICE>(value), 0)) << value;
}

TEST_F(HandleTableTest, AFileClosedDuringACallOnItGoesOnlyWhenTheCallReturns) {
    dev::HDEVICE h = dev::CreateFile(u"TBL1:");
    ASSERT_NE(h, nullptr);
    std::thread call([&] { EXPECT_TRUE(dev::PurgeComm(h, kBlock)); });
    {
        std::unique_lock lock(record.mutex);
        ASSERT_TRUE(record.changed.wait_for(lock, std::chrono::seconds(10), [&] { return record.blocked; }))
            << "the call never reached the file";
    }
    // The close does not wait for the call, and later calls find no handle.
    EXPECT_TRUE(dev::CloseHandle(h));
    EXPECT_FALSE(dev::PurgeComm(h, 0));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    EXPECT_EQ(record.alive.load(), 1) << "the file went while a call still ran on it";
    {
        std::lock_guard lock(record.mutex);
        record.release = true;
    }
    record.changed.notify_all();
    call.join();
    EXPECT_EQ(record.alive.load(), 0) << "the last call's return ends the closed file";
    EXPECT_EQ(record.callsOnDeadFile.load(), 0);
}

TEST_F(HandleTableTest, CallsRacingClosesAndReopensReachTheirOwnFileOrNothing) {
    // Each opener keeps one handle published, closes and reopens it over and over; the callers
    // purge whatever is published with the number of the file it was opened for.
    constexpr int kOpeners = 3;
    constexpr int kCallers = 3;
    constexpr int kRounds = 3000;
    struct Published {
        std::atomic<std::uint64_t> word{0};  // handle's slot number and generation, 0: none
        std::atomic<int> number{-1};
    };
    std::vector<Published> published(kOpeners);
    std::mutex publishing;
    std::atomic<bool> done{false};
    std::atomic<long> reached{0};
    std::atomic<int> failedOpens{0};
    std::atomic<int> callersStarted{0};

    std::vector<std::thread> threads;
    for (int o = 0; o < kOpeners; ++o)
        threads.emplace_back([&, o] {
            while (callersStarted.load() < kCallers)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                int number = 0;
                dev::HDEVICE h = nullptr;
                {
                    // The number a new file gets and its handle are taken together.
                    std::lock_guard lock(publishing);
                    number = record.nextNumber.load();
                    h = dev::CreateFile(u"TBL1:");
                }
                if (!h) {
                    failedOpens.fetch_add(1);
                    continue;
                }
                {
                    std::lock_guard lock(publishing);
                    published[o].word.store(reinterpret_cast<std::uintptr_t>(h));
                    published[o].number.store(number);
                }
                std::this_thread::yield();
                dev::CloseHandle(h);
            }
        });
    for (int c = 0; c < kCallers; ++c)
        threads.emplace_back([&, c] {
            callersStarted.fetch_add(1);
            for (unsigned i = static_cast<unsigned>(c); !done.load(); ++i) {
                Published& p = published[i % kOpeners];
                dev::HDEVICE h = nullptr;
                int number = 0;
                {
                    std::lock_guard lock(publishing);
                    h = reinterpret_cast<dev::HDEVICE>(static_cast<std::uintptr_t>(p.word.load()));
                    number = p.number.load();
                }
                if (!h)
                    continue;
                if (dev::PurgeComm(h, static_cast<dev::DWORD>(number)))
                    reached.fetch_add(1);
            }
        });
    for (int o = 0; o < kOpeners; ++o)
        threads[static_cast<std::size_t>(o)].join();
    done.store(true);
    for (std::size_t t = kOpeners; t < threads.size(); ++t)
        threads[t].join();

    EXPECT_EQ(failedOpens.load(), 0);
    EXPECT_EQ(record.wrongFile.load(), 0) << "a stale handle reached another file";
    EXPECT_EQ(record.callsOnDeadFile.load(), 0);
    EXPECT_EQ(record.alive.load(), 0) << "a closed file was kept";
    EXPECT_GT(reached.load(), 0);
}

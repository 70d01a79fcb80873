// A test command: what the engine needs to run one test, and the stop request of that test.
#pragma once
#include "ServiceObject.h"
#include "interfaces/QelTestCommand.h"
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

// Collects the duration, sample name and named texts for one test and passes a stop request to
// whoever runs it. The mutex guards the strings, the map, the stop flag and the callback; the
// duration is atomic instead. The stop flag is never cleared, so a stopped command cannot be used
// for another run.
class TestCommandObject final : public ServiceObject<QelTestCommand> {
public:
    TestCommandObject() : ServiceObject(kQelTestCommandId) {}

    plat::HRESULT SetDurationMs(int ms) override {
        if (ms <= 0) return plat::E_INVALIDARG;
        durationMs_ = ms;
        return plat::S_OK;
    }
    plat::HRESULT SetSampleName(const char16_t* name) override {
        std::lock_guard lock(mutex_);
        sample_ = name ? name : u"";
        return plat::S_OK;
    }
    plat::HRESULT SetTextValue(const char16_t* name, const char16_t* text) override {
        if (!name) return plat::E_POINTER;
        std::lock_guard lock(mutex_);
        texts_[name] = text ? text : u"";
        return plat::S_OK;
    }
    plat::HRESULT StopTest() override {
        std::function<void()> wake;
        {
            // The callback is copied under the lock but called after it is released, so it may
            // call IsStopRequested without blocking on this mutex.
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake = wake_;
        }
        if (wake) wake();
        return plat::S_OK;
    }
    int GetDurationMs() override { return durationMs_; }
    std::u16string GetSampleName() override {
        std::lock_guard lock(mutex_);
        return sample_;
    }
    std::u16string GetTextValue(const char16_t* name) override {
        std::lock_guard lock(mutex_);
        auto it = name ? texts_.find(name) : texts_.end();
        return it == texts_.end() ? std::u16string() : it->second;
    }
    bool IsStopRequested() override {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    // What the engine runs when the command's test is to stop.
    void OnStop(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

private:
    ~TestCommandObject() override = default;
    // Ten seconds unless set; SetDurationMs keeps it above zero.
    std::atomic<int> durationMs_{10000};
    std::mutex mutex_;
    std::u16string sample_;
    std::map<std::u16string, std::u16string> texts_;
    bool stop_ = false;
    std::function<void()> wake_;
};

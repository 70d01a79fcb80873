// Fixtures of the engine tests: the calculation through the measuring system's engine, and tests
// started as the UI starts them, their results announced on the hub.
#pragma once
#include "AnalysisResultObject.h"
#include "EngineRuns.h"
#include "TestContext.h"
#include "UserMessage.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelModeManager.h"
#include "simulator/SpectrumSynthesizer.h"
#include <mutex>
#include <vector>

// Starts a test of the sample as the UI does and waits until the engine has measured it and the
// hub has delivered what it announced.
inline void StartAsTheUi(QelEventHub& hub, QelMeasurementEngine& engine, const char16_t* sample) {
    auto* message = new UserMessage();
    message->SetCode(kTestCommandStart);
    message->SetText(sample);
    hub.Post(message, 1, 0);
    message->Release();
    EXPECT_EQ(hub.Flush(10000), plat::S_OK);
    EXPECT_EQ(engine.WaitIdle(120000), plat::S_OK);
    EXPECT_EQ(hub.Flush(10000), plat::S_OK);
}

// The engine's calculation on simulated spectra, in the shipped modes' beams.
class EngineTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        TakeServices();
    }
    void TearDown() override {
        ReleaseServices();
        ServicesTest::TearDown();
    }
    // The context's mode manager and engine, again after a reopen.
    virtual void TakeServices() {
        modes_ = Get<QelModeManager>(kQelModeManagerId);
        keep_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        engine_ = static_cast<MeasurementEngine*>(keep_.Get());
    }
    virtual void ReleaseServices() {
        engine_ = nullptr;
        keep_.Reset();
        modes_.Reset();
    }
    // The current mode's beams as a test measures them.
    QelPtr<QelMode> Select(int modeId, std::vector<sim::BeamSettings>& beams) {
        EXPECT_TRUE(plat::Succeeded(modes_->SetCurrentMode(modeId, -1))) << modeId;
        QelPtr<QelMode> mode;
        modes_->GetCurrentMode(mode.Out());
        std::u16string error;
        EXPECT_TRUE(mode && MeasurementEngine::BeamsOf(*mode.Get(), 0.0, beams, error)) << plat::ToUtf8(error);
        return mode;
    }
    // One run's spectra: the expected counts (seed 0) or Poisson counts around them.
    static std::vector<sim::SimulatedSpectrum> Spectra(const sim::ReferenceSample& sample,
                                                       const std::vector<sim::BeamSettings>& beams, std::uint64_t seed) {
        return SpectraOf(synth_, sample, beams, seed);
    }
    // Runs of a sample in a mode, one per seed from `first` on.
    std::vector<EngineRun> Runs(int modeId, const sim::ReferenceSample& sample, int first, int count) {
        std::string error;
        std::vector<EngineRun> runs = RunSeeds(*modes_.Get(), *engine_, synth_, modeId, sample, first, count, error);
        EXPECT_EQ(runs.size(), static_cast<std::size_t>(count)) << error;
        return runs;
    }

    static inline sim::SpectrumSynthesizer synth_;
    QelPtr<QelModeManager> modes_;
    QelPtr<QelMeasurementEngine> keep_;
    MeasurementEngine* engine_ = nullptr;
};

// Tests started as the UI starts them, with the simulation's time scale 0 and a fixed seed; the
// results the engine announces, as `Result` objects. `Base` is the services fixture whose engine
// runs them (the grade tests' own, by overriding MeasuringEngine).
template <class Base = ServicesTest, class Result = AnalysisResultObject>
class StartedEngineTest : public Base {
protected:
    explicit StartedEngineTest(const char16_t* seed) : seed_(seed) {}

    void SetUp() override {
        Base::SetUp();
        system_ = this->template Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_->IsDatabaseReady());
        Simulate(u"TimeScale", u"0");
        Simulate(u"Seed", seed_);
        hub_ = this->template Get<QelEventHub>(kQelEventHubId);
        hub_->Subscribe(kAnalysisResultEventId, this, &StartedEngineTest::OnResult, 1);
        engine_ = MeasuringEngine();
        ASSERT_EQ(engine_->Start(), plat::S_OK);
    }
    void TearDown() override {
        if (engine_) engine_->Stop();
        if (hub_) hub_->UnsubscribeAll(this);
        engine_.Reset();
        hub_.Reset();
        system_.Reset();
        results_.clear();
        Base::TearDown();
    }
    virtual QelPtr<QelMeasurementEngine> MeasuringEngine() {
        return this->template Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    }
    void Simulate(const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(plat::Succeeded(system_->SetSetting(u"Simulation", u"User1", key, value, true)));
    }
    static void OnResult(void* owner, QelObject* e) {
        e->AddRef();
        auto* self = static_cast<StartedEngineTest*>(owner);
        std::lock_guard lock(self->lock_);
        self->results_.push_back(QelPtr<Result>::Adopt(static_cast<Result*>(e)));
    }
    // One test of the sample in the current mode, as the UI starts it; the announced result.
    QelPtr<Result> Run(const char16_t* sample) {
        Simulate(u"Sample", sample);
        StartAsTheUi(*hub_.Get(), *engine_.Get(), sample);
        std::lock_guard lock(lock_);
        return results_.empty() ? QelPtr<Result>() : results_.back();
    }

    QelPtr<QelSystem> system_;
    QelPtr<QelEventHub> hub_;
    QelPtr<QelMeasurementEngine> engine_;
    std::mutex lock_;
    std::vector<QelPtr<Result>> results_;

private:
    const char16_t* seed_;
};

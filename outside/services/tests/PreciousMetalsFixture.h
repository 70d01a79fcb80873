// A fixture that measures samples in the shipped precious-metals mode: the simulated
// instrument's spectra of each of the mode's beams (Poisson counts of a seed, or the expected
// counts) calculated through the measurement engine and the mode's method.
#pragma once
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "interfaces/QelModeManager.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <random>

inline constexpr int kPreciousMetals = 34;

class PreciousMetalsMode : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        modes_ = Get<QelModeManager>(kQelModeManagerId);
        keep_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        engine_ = static_cast<MeasurementEngine*>(keep_.Get());
        ASSERT_TRUE(plat::Succeeded(modes_->SetCurrentMode(kPreciousMetals, -1)));
        modes_->GetCurrentMode(mode_.Out());
        ASSERT_TRUE(mode_);
        std::u16string error;
        ASSERT_TRUE(MeasurementEngine::BeamsOf(*mode_.Get(), 0.0, beams_, error)) << plat::ToUtf8(error);
    }
    void TearDown() override {
        mode_.Reset();
        keep_.Reset();
        modes_.Reset();
        ServicesTest::TearDown();
    }
    // One test of the sample with Poisson counts of this seed (0: the expected counts); false when
    // the calculation failed.
    bool Measure(const sim::ReferenceSample& sample, std::uint64_t seed, std::vector<ElementConcentration>& rows,
                 std::vector<sim::SimulatedSpectrum>* measured = nullptr) {
        std::mt19937_64 rng(seed);
        std::vector<sim::SimulatedSpectrum> spectra;
        for (const sim::BeamSettings& beam : beams_) {
            if (!(beam.liveTimeSeconds > 0.0)) continue;
            spectra.push_back(synth_.Measure(sample, beam, rng));
            if (seed != 0) continue;
            const std::vector<double> expected = synth_.Expected(sample, beam);
            for (std::size_t i = 0; i < expected.size(); ++i)
                spectra.back().counts[i] = static_cast<std::uint32_t>(std::lround(expected[i]));
        }
        if (measured) *measured = spectra;
        std::string error;
        return engine_->Calculate(mode_.Get(), beams_, spectra, rows, error);
    }

    static inline sim::SpectrumSynthesizer synth_;
    QelPtr<QelModeManager> modes_;
    QelPtr<QelMeasurementEngine> keep_;
    MeasurementEngine* engine_ = nullptr;
    QelPtr<QelMode> mode_;
    std::vector<sim::BeamSettings> beams_;
};

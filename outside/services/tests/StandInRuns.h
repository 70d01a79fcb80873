// Repeated runs of a simulated sample through a test context's own mode manager and engine.
#pragma once
#include "EngineRuns.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "interfaces/QelModeManager.h"

// RunSeeds with the context's mode manager and engine; empty with the reason in `error` without them.
inline std::vector<EngineRun> RunSeedsOfStandIn(TestContext& context, const sim::SpectrumSynthesizer& synth, int modeId,
                                                const sim::ReferenceSample& sample, int first, int count, std::string& error,
                                                int threads = 6) {
    QelPtr<QelModeManager> modes = context.Get<QelModeManager>(kQelModeManagerId);
    QelPtr<QelMeasurementEngine> engine = context.Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    if (!modes || !engine) {
        error = "the stand-in has no mode manager or engine";
        return {};
    }
    return RunSeeds(*modes.Get(), *static_cast<MeasurementEngine*>(engine.Get()), synth, modeId, sample, first, count,
                    error, threads);
}

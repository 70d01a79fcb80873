// The engine's empirical calibration runs: the module's current step measured by the
// measurement engine, its shot added to the module's shot library.
#include "EngineModuleService.h"
#include "EngineService.h"
#include "MeasurementEngine.h"
#include "calc/CalibrationShot.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include <memory>
#include <optional>

namespace {
constexpr int kEmpiricalCalibrationMode = kModeEmpirical;

MeasurementEngine* Measurement(const ServiceContextPtr& context) {
    auto engine = context->Get<QelMeasurementEngine>(kQelMeasurementEngineId);
    // A singleton of the factory: the pointer outlives the reference.
    return static_cast<MeasurementEngine*>(engine.Get());
}
}  // namespace

plat::HRESULT EngineService::StartEmpiricalCalibration() {
    auto* module = static_cast<CCalibrationModule*>(GetEmpiricalCalibrationModule());
    CCalibrationStep* step = module ? module->GetCurrentStepForCalibration() : nullptr;
    MeasurementEngine* measurement = Measurement(context_);
    if (!step || !measurement) return plat::E_FAIL;
    MeasurementEngine::CalibrationRun run;
    run.name = step->GetName();
    // Assays are mass percent.
    for (const CAssay& assay : step->m_assays) {
        const int z = CElementLines::AtomicNumber(plat::ToUtf8(assay.m_symbol));
        if (z > 0) run.standard.push_back({z, std::max(0.0, assay.m_concentration) / 100.0});
    }
    // Standards are measured through the filter the mode's tests use.
    if (auto modes = context_->Get<QelModeManager>(kQelModeManagerId)) {
        QelPtr<QelMode> mode;
        if (plat::Succeeded(modes->GetMode(mode.Out(), kEmpiricalCalibrationMode)) && mode)
            for (int b = 1; b <= mode->GetBeamCount(); ++b)
                if (const QelBeamRecord* beam = mode->GetBeam(b); beam && beam->enabled) {
                    const std::optional<XrfFilter> filter = sim::FilterNamed(plat::ToUtf8(beam->filter));
                    if (!filter) return plat::E_FAIL;
                    run.beam.filter = *filter;
                    break;
                }
    }
    // The calibration mode's first enabled beam; the shot keeps its exposure, by which the
    // standard selection finds it again.
    const CExposureCondition condition = CExposureCondition::OfMode(
        context_->Get<QelModeManager>(kQelModeManagerId).Get(), context_->Get<QelSystem>(kQelSystemId).Get(),
        kEmpiricalCalibrationMode);
    if (condition.IsSet()) {
        run.beam.kV = condition.m_kV;
        run.beam.uA = condition.m_uA;
    }
    run.beam.liveTimeSeconds = step->m_acquisitionTimeMs / 1000.0;
    const std::u16string name = step->GetName();
    const std::int32_t timeMs = step->m_acquisitionTimeMs;
    const std::int32_t timeType = step->m_timeType;
    run.storeShot = [this, module, name, timeMs, timeType, condition](const sim::SimulatedSpectrum& s) {
        auto shot = std::make_unique<CCalibrationShot>();
        shot->m_name = name;
        shot->m_testTimeMs = timeMs;
        shot->m_timeType = timeType;
        shot->m_condition = condition;
        plat::GetLocalTime(&shot->m_time);
        shot->m_spectrum.counts = s.counts;
        shot->m_spectrum.offsetKeV = s.offsetKeV;
        shot->m_spectrum.gainKeV = s.gainKeV;
        shot->m_spectrum.liveSeconds = s.liveTimeSeconds;
        shot->m_spectrum.realSeconds = s.realTimeSeconds;
        std::lock_guard lock(shotsLock_);
        module->GetCalibrationShotLibrary()->AddCalibrationShot(std::move(shot));
    };
    return measurement->StartCalibrationRun(std::move(run));
}

plat::HRESULT EngineService::StopCalibration() {
    MeasurementEngine* measurement = Measurement(context_);
    return measurement ? measurement->StopCalibrationRun() : plat::E_FAIL;
}

bool EngineModuleService::HadInconsistentSpectrum() {
    MeasurementEngine* measurement = Measurement(context_);
    return measurement && measurement->HadInconsistentSpectrum();
}

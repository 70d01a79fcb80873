// The engine's empirical calibration runs: the module's current step measured by the
// measurement engine, its shot added to the module's shot library.
#include "EngineModuleService.h"
#include "EngineService.h"
#include "SystemService.h"
#include "MeasurementEngine.h"
#include "calc/CalibrationShot.h"
#include "calc/ElementLines.h"
#include "interfaces/QelMessages.h"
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

plat::HRESULT EngineService::StartStepRun(CCalibrationModule* module, CCalibrationStep* step, int modeId,
                                          int beamNumber, bool firstEnabledBeam, const std::u16string& shotText) {
    MeasurementEngine* measurement = Measurement(context_);
    if (!step || !measurement) return plat::E_FAIL;
    MeasurementEngine::CalibrationRun run;
    run.name = step->GetName();
    // Assays are mass percent.
    for (const CAssay& assay : step->m_assays) {
        const int z = CElementLines::AtomicNumber(plat::ToUtf8(assay.m_symbol));
        if (z > 0) run.standard.push_back({z, std::max(0.0, assay.m_concentration) / 100.0});
    }
    // A factory step without assays: a pure element by its symbol, or a shipped sample by name.
    if (run.standard.empty()) {
        const int z = step->m_type == u"Pure" ? CElementLines::AtomicNumber(plat::ToUtf8(step->GetName())) : 0;
        if (z > 0)
            run.standard.push_back({z, 1.0});
        else if (auto sample = measurement->NamedSample(step->GetName()))
            run.standard = sample->elements;
    }
    // The filter's wheel position, as the mode's beam settings number it.
    int filterNumber = 0;
    if (auto modes = context_->Get<QelModeManager>(kQelModeManagerId)) {
        QelPtr<QelMode> mode;
        if (plat::Succeeded(modes->GetMode(mode.Out(), modeId)) && mode)
            for (int b = firstEnabledBeam ? 1 : beamNumber; b <= mode->GetBeamCount(); ++b) {
                const QelBeamRecord* beam = mode->GetBeam(b);
                if (beam && beam->enabled) {
                    // Standards are measured through the filter the mode's tests use.
                    const std::optional<XrfFilter> filter = sim::FilterNamed(plat::ToUtf8(beam->filter));
                    if (!filter) return plat::E_FAIL;
                    run.beam.kV = beam->kV;
                    run.beam.uA = beam->uA;
                    run.beam.filter = *filter;
                    filterNumber = SystemService::FilterNumber(beam->filter);
                }
                if (!firstEnabledBeam || (beam && beam->enabled)) break;
            }
    }
    run.beam.liveTimeSeconds = step->m_acquisitionTimeMs / 1000.0;
    const std::u16string name = step->GetName(), type = step->m_type;
    const std::int32_t timeMs = step->m_acquisitionTimeMs;
    const std::int32_t timeType = step->m_timeType;
    // The shot keeps its exposure, by which the standard selection finds it again: the calibration
    // mode's first enabled beam as the system gives it; a factory shot its step's beam.
    const CExposureCondition condition =
        firstEnabledBeam ? CExposureCondition::OfMode(context_->Get<QelModeManager>(kQelModeManagerId).Get(),
                                                      context_->Get<QelSystem>(kQelSystemId).Get(), modeId)
                         : CExposureCondition(static_cast<float>(run.beam.kV), static_cast<float>(run.beam.uA), filterNumber);
    const bool factory = !shotText.empty();
    // A factory shot is numbered by its repeat of the step (1 up), so repeats tell apart.
    const std::int32_t analysis = factory && module ? module->GetCurrentRepeat() + 1 : 0;
    run.storeShot = [this, module, name, type, factory, shotText, timeMs, timeType, condition,
                     analysis](const sim::SimulatedSpectrum& s) {
        auto shot = std::make_unique<CCalibrationShot>();
        shot->m_name = name;
        if (factory) shot->m_type = type;
        shot->m_text = shotText;
        shot->m_testTimeMs = timeMs;
        shot->m_timeType = timeType;
        shot->m_condition = condition;
        shot->m_analysisNumber = analysis;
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

plat::HRESULT EngineService::StartEmpiricalCalibration() {
    auto* module = static_cast<CCalibrationModule*>(GetEmpiricalCalibrationModule());
    // The calibration mode's first enabled beam.
    return StartStepRun(module, module ? module->GetCurrentStepForCalibration() : nullptr, kEmpiricalCalibrationMode,
                        1, true, {});
}

plat::HRESULT EngineService::StartCalibration() {
    auto* module = static_cast<CCalibrationModule*>(GetCalibrationModule());
    CCalibrationStep* step = module->GetCurrentStepForCalibration();
    const int modeId = GetActiveModeId();
    if (!step || modeId < 0) return plat::E_FAIL;
    return StartStepRun(module, step, modeId, step->m_beamNumber, false,
                        CCalibrationStep::FactoryShotText(modeId, step->m_beamNumber));
}

plat::HRESULT EngineService::SendMessage(QelEvent* message) {
    if (!message) return plat::E_POINTER;
    if (std::u16string_view(message->GetID()) != kModeRefreshMessageId) return plat::E_INVALIDARG;
    auto* refresh = static_cast<QelModeRefreshMessage*>(message);
    return refresh->GetModeId() == GetActiveModeId() ? Refresh() : plat::S_FALSE;
}

plat::HRESULT EngineService::StopCalibration() {
    MeasurementEngine* measurement = Measurement(context_);
    return measurement ? measurement->StopCalibrationRun() : plat::E_FAIL;
}

bool EngineModuleService::HadInconsistentSpectrum() {
    MeasurementEngine* measurement = Measurement(context_);
    return measurement && measurement->HadInconsistentSpectrum();
}

void EngineModuleService::SetConsistencyCheck(bool check) {
    if (MeasurementEngine* measurement = Measurement(context_)) measurement->SetConsistencyCheck(check);
}

// The run control of the simulated instrument.
#include "MeasurementEngine.h"
#include "TestCommandObject.h"
#include "calc/FingerprintMatch.h"
#include "AnalysisResultObject.h"
#include "CameraService.h"
#include "CalCheckResultObject.h"
#include "EngineService.h"
#include "GradeLibraryManager.h"
#include "SpectrumObject.h"
#include "SystemStatusEvent.h"
#include "InstrumentService.h"
#include "ResultOptions.h"
#include "SystemService.h"
#include "calc/ElementBeamChoice.h"
#include "calc/ElementLines.h"
#include "calc/SpectrumFitting.h"
#include "calc/MeasuredRows.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEventHub.h"
#include "interfaces/QelMessages.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelTestInfoList.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

// After a stored test every auto-increment field of the mode counts on by its step (a step of 0
// counts by 1, as the setup page shows it); a value that is no whole number stays.
void AdvanceAutoIncrementFields(QelMode* mode) {
    QelTestInfoList* raw = nullptr;
    if (!mode || plat::Failed(mode->GetTestInfoList(&raw)) || !raw) return;
    auto list = QelPtr<QelTestInfoList>::Adopt(raw);
    bool advanced = false;
    for (int i = 0; i < kTestInfoFieldCount; ++i) {
        plat::Variant item;
        if (plat::Failed(list->GetItem(i, &item)) || item.vt != plat::VT_UNKNOWN) break;
        auto* field = dynamic_cast<QelTestInfoItem*>(item.punkVal);
        if (!field || !field->IsUsed() || field->GetType() != kTestInfoAutoIncrement) continue;
        long long value = 0;
        if (!plat::ParseInt(plat::Trim(field->GetValue()), value)) continue;
        const int step = mode->GetAutoIncrementStep(i);
        value += step == 0 ? 1 : step;
        mode->SetSectionValue(u"res_test_info", plat::Format(u"Data%d", i + 1).c_str(),
                              plat::Variant::FromString(plat::FromUtf8(std::to_string(value))));
        advanced = true;
    }
    // Stored at once: a number a stored test used is never handed out again after a restart.
    if (advanced) mode->Save();
}

// The check standard and tube of the calibration check (about 36000 cps on the simulated SDD);
// its time and pass limits are instrument parameters 8 (ms), 3 (target count rate) and 2
// (resolution, eV).
constexpr const char* kCalCheckSample = "SS 316";
// The system value of the grade-match limit, and the limit while none is set.
constexpr int kSystemGradeMatchLimit = 16;
constexpr double kDefaultGradeMatchLimit = 3.0;
constexpr double kCalCheckKv = 40.0;
constexpr double kCalCheckUa = 2.0;

// The detector the DPP's settings give: series noise falls as 1/sqrt(peaking time) (DPP parameter
// 0, us; 150 eV at Mn Ka with 4 us, the Fano part staying), the dead time grows with the peaking
// time, and the gain (parameter 2) divides the keV per channel.
sim::DetectorSettings DetectorFor(double peakingUs, double gain) {
    sim::DetectorSettings detector;
    if (!(peakingUs > 0.0) || peakingUs > 100.0) peakingUs = 4.0;
    if (!(gain >= 0.25 && gain <= 4.0)) gain = 1.0;
    const double fanoAtMn = 2.3548 * 2.3548 * 0.115 * 0.00365 * 5.895;
    const double noiseAt4 = detector.fwhmAtMnKaKeV * detector.fwhmAtMnKaKeV - fanoAtMn;
    detector.fwhmAtMnKaKeV = std::sqrt(fanoAtMn + noiseAt4 * 4.0 / peakingUs);
    detector.deadTimeUs *= peakingUs / 4.0;
    detector.gainKeV /= gain;
    return detector;
}

// The spectrum object of one acquired beam, named for its run (one reference for the caller).
SpectrumObject* MakeSpectrum(const sim::SimulatedSpectrum& s, int beamIndex, int lastBeam, const std::u16string& name) {
    auto* spectrum = new SpectrumObject();
    spectrum->SetCounts(s.counts.data(), static_cast<int>(s.counts.size()), s.offsetKeV, s.gainKeV);
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    spectrum->SetTimes(s.liveTimeSeconds, s.realTimeSeconds, now);
    spectrum->SetNames(name.c_str(), name.c_str());
    spectrum->SetBeam(beamIndex, lastBeam);
    return spectrum;
}

// The calculation's beam index of a mode beam: the calculation's beams are the mode's enabled ones.
int CalcBeamOf(QelMode& mode, int modeBeam) { return CCalculationModule::CalcBeamIndexOf(mode, modeBeam); }

// The current user-factor sets of the mode's stores: each reported element becomes value x slope
// + offset (offsets are kept in ppm). Per-beam sets are those of the beam each element comes
// from (its calculation beam in `calcBeams`, by row); the base-specific set corrects the precious
// metals after them.
void ApplyUserFactors(const CCalculationModule& calc, QelMode& mode, QelSystem* system, const std::vector<int>& calcBeams,
                      std::vector<ElementConcentration>& concentrations) {
    const bool perBeam = mode.GetModeValue(28) != 0;
    const bool sample = !perBeam && mode.GetModeValue(24) != 0;
    const bool baseSpecific = mode.GetModeValue(60) != 0 && system && system->GetSystemValue(5013) != 0;
    for (std::size_t r = 0; r < concentrations.size(); ++r) {
        ElementConcentration& e = concentrations[r];
        std::vector<std::pair<CCalculationModule::UserFactorStore, int>> stores;
        if (perBeam) stores.push_back({CCalculationModule::UserFactorStore::PerBeam, r < calcBeams.size() ? calcBeams[r] : 0});
        else if (sample) stores.push_back({CCalculationModule::UserFactorStore::Sample, -1});
        if (baseSpecific) stores.push_back({CCalculationModule::UserFactorStore::BaseSpecific, 0});
        for (const auto& [store, beam] : stores) {
            std::pair<double, double> factor;
            if (!calc.CurrentUserFactorOf(store, beam, e.z, factor)) continue;
            e.fraction = e.fraction * factor.first + factor.second / 1.0e6;
            e.error2s *= std::fabs(factor.first);
            e.lod *= std::fabs(factor.first);
            e.belowLod = BelowDetectionLimit(e.fraction, e.lod);
        }
    }
}

// A spectrum's fingerprint over the regions of the current method's first beam, as the
// fingerprint pages make them; false without a method.
bool MakeFingerprint(ServiceContextPtr& context, const sim::SimulatedSpectrum& spectrum, CFingerprint& record) {
    const auto engine = context->Get<QelEngine>(kQelEngineId);
    const auto* calc = engine ? static_cast<const CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    if (!calc) return false;
    record = CFingerprint(calc->GetFingerprintRegionCount());
    return calc->CreateFingerprints(
        CalcSpectrum{std::vector<double>(spectrum.counts.begin(), spectrum.counts.end()), spectrum.offsetKeV,
                     spectrum.gainKeV, spectrum.liveTimeSeconds},
        record);
}

}  // namespace

MeasurementEngine::MeasurementEngine(ServiceContextPtr context)
    : ServiceObject(kQelMeasurementEngineId), context_(std::move(context)),
      instrument_({}, static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())),
      calibrations_(std::make_shared<sim::CalibrationCache>(instrument_.Synthesizer())) {
    // A newly loaded method's pure rate factors are the pure-element calibration's sensitivities
    // (counts per second per unit mass fraction), so results stay as they were until one is edited.
    std::weak_ptr<sim::CalibrationCache> cache = calibrations_;
    CCalculationModule::SetShippedPureRateFactorSource([cache](const CalcBeamSetup& setup, const CRegionTable& table) {
        CalcFactorTable factors;
        const auto calibrations = cache.lock();
        const std::optional<XrfFilter> filter = sim::FilterNamed(setup.filter);
        const CSensitivityCalibration* calibration =
            calibrations && filter ? calibrations->For({setup.kV, setup.uA, 0.0, *filter}) : nullptr;
        if (!calibration) return factors;
        for (const AnalysisRegion& region : calibration->Regions()) {
            std::string id;
            if (table.GetRegionID(region.z, id)) factors[id] = {calibration->Sensitivity(region.z), 0.0};
        }
        return factors;
    });
    // The shipped Sherman routines name the simulated tube's anode.
    CCalculationModule::SetShippedTubeAnode(instrument_.Synthesizer().TubeAnode());
}

MeasurementEngine::~MeasurementEngine() {
    CCalculationModule::SetShippedPureRateFactorSource(nullptr);
    CCalculationModule::SetShippedTubeAnode(0);
    Stop();
}

bool MeasurementEngine::Calculate(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                                  const std::vector<sim::SimulatedSpectrum>& spectra,
                                  std::vector<ElementConcentration>& concentrations, std::string& error,
                                  std::vector<int>* modeBeamOf) {
    concentrations.clear();
    const auto engine = context_->Get<QelEngine>(kQelEngineId);
    auto* calc = engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
    std::vector<int> modeBeams;
    std::vector<sim::BeamSettings> measured;
    std::vector<CalcSpectrum> measuredSpectra;
    std::vector<std::vector<double>> scales;
    XrfFpSettings settings = XrfFpSettings::FromSherman(mode ? CCalculationModule::ShippedShermanOf(mode->GetModeId())
                                                             : CCalcRCSherman());
    for (std::size_t b = 0; b < beams.size() && measured.size() < spectra.size(); ++b) {
        if (!(beams[b].liveTimeSeconds > 0.0)) continue;
        const int modeBeam = static_cast<int>(b) + 1;
        const CSensitivityCalibration* calibration = calibrations_->For(beams[b]);
        if (!calibration) {
            error = "no calibration of beam " + std::to_string(modeBeam);
            return false;
        }
        // The method's pure rate factors stand for the calibration's pure rates.
        std::vector<double> scale(calibration->Regions().size(), 1.0);
        if (calc && mode) {
            const int index = CalcBeamOf(*mode, modeBeam);
            const CalcFactorTable pure = calc->GetPureRateFactors(index);
            for (std::size_t i = 0; i < scale.size(); ++i) {
                const int z = calibration->Regions()[i].z;
                std::string id;
                if (!calc->GetRegionID(index, z, id)) continue;
                const auto factor = pure.find(id);
                const double sensitivity = calibration->Sensitivity(z);
                if (factor != pure.end() && factor->second.first > 0.0 && sensitivity > 0.0)
                    scale[i] = sensitivity / factor->second.first;
            }
            // The balance rule and iteration limit are those of the first measured beam's routine.
            const auto& config = calc->GetBeamConfig();
            if (measured.empty() && index < static_cast<int>(config.size()))
                if (const CCalcRCSherman* routine = config[static_cast<std::size_t>(index)].GetShermanRoutine())
                    settings = XrfFpSettings::FromSherman(*routine);
        }
        modeBeams.push_back(modeBeam);
        measured.push_back(beams[b]);
        measuredSpectra.push_back(sim::PureElementCalibration::ToCalc(spectra[measured.size() - 1]));
        scales.push_back(std::move(scale));
    }
    // The method's element configuration and region-elimination rules decide which beam each
    // element comes from.
    std::vector<CElementBeamChoice::Configuration> configuration;
    if (calc && mode) {
        std::vector<int> calcBeams;
        for (int modeBeam : modeBeams) calcBeams.push_back(CalcBeamOf(*mode, modeBeam));
        configuration = CElementBeamChoice::Configured(*calc, calcBeams);
    }
    std::vector<std::size_t> beamOf;
    if (!sim::QuantifyTest(*calibrations_, instrument_.Synthesizer(), measured, measuredSpectra, settings, scales,
                           concentrations, error, &beamOf, configuration))
        return false;
    if (modeBeamOf) {
        modeBeamOf->clear();
        for (std::size_t b : beamOf)
            modeBeamOf->push_back(modeBeams[b]);
    }
    return true;
}

bool MeasurementEngine::BeamsOf(QelMode& mode, double commandSeconds, std::vector<sim::BeamSettings>& beams,
                                std::u16string& error) {
    beams.clear();
    // A mode with a beam selection ("Leap") measures only the beams it names.
    int leap = -1;
    {
        plat::Variant value;
        value.vt = plat::VT_I4;
        if (plat::Succeeded(mode.GetSectionValue(u"Leap", u"setting", &value)) && value.vt == plat::VT_I4)
            leap = value.lVal >= 0 && value.lVal <= 6 ? value.lVal : 0;
    }
    for (int b = 1; b <= mode.GetBeamCount(); ++b) {
        const QelBeamRecord* beam = mode.GetBeam(b);
        const bool selected = leap < 0 || (b <= 3 && ((leap + 1) & (1 << (b - 1))) != 0);
        // A beam measures for its longest test time.
        int minMs = 0, maxMs = 0, timeType = 0;
        const double seconds = plat::Succeeded(mode.GetBeamTimes(b, &minMs, &maxMs, &timeType)) ? maxMs / 1000.0
                                                                                                : beam ? beam->seconds : 0.0;
        if (beam && beam->enabled && selected) {
            const std::optional<XrfFilter> filter = sim::FilterNamed(plat::ToUtf8(beam->filter));
            // A filter the wheel does not hold is no beam to measure with.
            if (!filter) {
                error = u"The beam's filter is unknown: " + beam->filter;
                return false;
            }
            beams.push_back({beam->kV, beam->uA, commandSeconds > 0.0 ? commandSeconds : seconds, *filter});
        } else {
            beams.push_back({0.0, 0.0, 0.0});
        }
    }
    const auto first = std::find_if(beams.begin(), beams.end(), [](const sim::BeamSettings& b) { return b.liveTimeSeconds > 0.0; });
    if (first == beams.end() || (leap < 0 && first != beams.begin())) {
        error = u"The mode has no usable first beam or the sample is unknown";
        return false;
    }
    return true;
}

std::string MeasurementEngine::DefaultSample(int modeId) {
    switch (modeId) {
    case kModeSoil:
    case kModeMining:
        return "Soil SL-1";
    case kModeRohs:
    case kModeRohsPlastic:
    case kModeRohsElectronics:
        return "PE RoHS";
    case kModeLeadPaint:
        return "Paint Pb 1.0 on wood";
    default:
        return "SS 316";
    }
}

plat::HRESULT MeasurementEngine::Start() {
    {
        std::lock_guard lock(mutex_);
        if (subscribed_) return plat::S_FALSE;
    }
    auto hub = context_->Get<QelEventHub>(kQelEventHubId);
    if (!hub) return plat::E_FAIL;
    auto lookup = context_->Get<QelLookupService>(kQelLookupServiceId);
    plat::HRESULT hr = hub->Subscribe(kUserMessageId, this, &MeasurementEngine::OnUserMessage, 1);
    if (plat::Failed(hr)) return hr;
    std::lock_guard lock(mutex_);
    subscribed_ = true;
    hub_ = hub;
    if (!lookup_) lookup_ = lookup;
    return plat::S_OK;
}

plat::HRESULT MeasurementEngine::Stop() {
    QelPtr<QelEventHub> hub;
    {
        std::lock_guard lock(mutex_);
        subscribed_ = false;
        stopRequested_ = true;
        hub = hub_;
        hub_.Reset();
    }
    wake_.notify_all();
    if (hub) hub->UnsubscribeAll(this);
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        worker.swap(worker_);
    }
    if (worker.joinable()) worker.join();
    return plat::S_OK;
}

bool MeasurementEngine::IsRunning() {
    std::lock_guard lock(mutex_);
    return running_;
}

plat::HRESULT MeasurementEngine::WaitIdle(unsigned timeoutMs) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !running_; }) ? plat::S_OK
                                                                                                 : plat::E_ABORT;
}

void MeasurementEngine::OnUserMessage(void* owner, QelObject* event) {
    auto* message = static_cast<QelUserMessage*>(event);
    if (!owner || !message) return;
    static_cast<MeasurementEngine*>(owner)->Command(message->GetCode(), message->GetText());
}

void MeasurementEngine::Command(int code, const std::u16string& text) {
    if (code == kTestCommandStop) {
        {
            std::lock_guard lock(mutex_);
            if (!running_) return;
            stopRequested_ = true;
        }
        wake_.notify_all();
        return;
    }
    if (code != kTestCommandStart && code != kTestCommandCalCheck) return;
    // One test at a time: a start while a test runs is not a second test.
    if (!BeginRun()) return;
    std::lock_guard lock(mutex_);
    worker_ = std::thread(&MeasurementEngine::Run, this, code, text);
}

void MeasurementEngine::Run(int kind, std::u16string sampleName) {
    QelPtr<QelTestCommand> command;
    {
        std::lock_guard lock(mutex_);
        command = command_;
    }
    if (kind == kTestCommandCalCheck)
        RunCalCheck();
    else
        RunTest(sampleName, command.Get());
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        command_.Reset();
    }
    wake_.notify_all();
}

plat::HRESULT MeasurementEngine::RunCommand(QelTestCommand* command) {
    auto* own = dynamic_cast<TestCommandObject*>(command);
    if (!own) return plat::E_INVALIDARG;
    if (own->IsStopRequested()) return plat::S_FALSE;
    std::thread previous;
    {
        std::lock_guard lock(mutex_);
        if (running_ || !subscribed_) return plat::E_FAIL;
        running_ = true;
        stopRequested_ = false;
        command_ = QelPtr<QelTestCommand>::Share(command);
        previous.swap(worker_);
    }
    if (previous.joinable()) previous.join();
    // A stop of this command ends this test only.
    own->OnStop([this, command] {
        {
            std::lock_guard lock(mutex_);
            if (command_.Get() == command) stopRequested_ = true;
        }
        wake_.notify_all();
    });
    double scale = 1.0;
    if (!plat::ParseDouble(Setting(u"TimeScale"), scale) || scale < 0.0) scale = 1.0;
    double seed = 0.0;
    if (plat::ParseDouble(Setting(u"Seed"), seed)) instrument_.Reseed(static_cast<std::uint64_t>(seed));
    std::lock_guard lock(mutex_);
    timeScale_ = scale;
    worker_ = std::thread(&MeasurementEngine::Run, this, kTestCommandStart, command->GetSampleName());
    return plat::S_OK;
}

bool MeasurementEngine::StoreFingerprint(QelTestCommand& command, const sim::SimulatedSpectrum& spectrum) {
    SystemService* system = System();
    const std::u16string library = command.GetTextValue(kFingerprintLibraryText);
    if (!system || library.empty()) return false;
    CFingerprint record(0);
    if (!MakeFingerprint(context_, spectrum, record)) return false;
    record.SetBeamIndex(0);
    record.SetName(command.GetSampleName());
    return system->AddFingerprint(record, library);
}

void MeasurementEngine::MatchFingerprints(QelMode* mode, const sim::SimulatedSpectrum& spectrum,
                                         AnalysisResultObject& result) {
    SystemService* system = System();
    if (!system) return;
    FingerprintLibraryParams params;
    params.libraryName = mode->GetFingerprintLibraryName();
    system->GetFingerprintLibraryParams(params);
    CFingerprintMatch matcher;
    matcher.SetSource([system] {
        std::vector<std::u16string> names, flags, selected;
        system->GetFingerprintLibraryList(names, flags);
        for (std::size_t i = 0; i < names.size() && i < flags.size(); ++i)
            if (flags[i] == u"1") selected.push_back(names[i]);
        std::vector<CFingerprint> records;
        system->GetFingerprintRecords(selected, records);
        return records;
    });
    matcher.LoadFingerprints();
    matcher.SetFPMatchCutoff(params.matchCutoff);
    matcher.SetFPSigmaCutoff(params.sigmaCutoff);
    CFingerprint measured(0);
    if (!MakeFingerprint(context_, spectrum, measured)) return;
    measured.SetBeamIndex(0);
    const auto best = matcher.BestMatches(measured, 3);
    for (std::size_t i = 0; i < best.size(); ++i) {
        result.SetMatchGradeName(static_cast<int>(i), best[i].first.c_str());
        result.SetMatchValue(static_cast<int>(i), best[i].second);
    }
}

bool MeasurementEngine::Wait(double seconds) {
    std::unique_lock lock(mutex_);
    auto span = std::chrono::duration<double>(seconds * timeScale_);
    wake_.wait_for(lock, span, [&] { return stopRequested_; });
    return !stopRequested_;
}

std::u16string MeasurementEngine::Setting(const char16_t* key) {
    std::u16string value;
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) system->GetSettingText(u"Simulation", u"User1", key, value);
    return value;
}

void MeasurementEngine::Post(QelObject* event) {
    if (auto hub = context_->Get<QelEventHub>(kQelEventHubId)) hub->Post(event, 1, 0);
    event->Release();
}

void MeasurementEngine::PostStatus(unsigned status, int progress, const std::u16string& text, const char16_t* source) {
    Post(new SystemStatusEvent(kSystemStatusReady | status, progress, text, source));
}

void MeasurementEngine::ReportError(const char16_t* text) {
    if (auto reporter = context_->Get<QelErrorReporter>(kQelErrorReporterId))
        reporter->ReportError(-1, text, kSeverityError, kQelMeasurementEngineId, 0);
}

double MeasurementEngine::IndexedReal(QelMode* mode, int index, double fallback) {
    plat::Variant value;
    value.vt = plat::VT_R8;
    if (plat::Failed(mode->GetIndexedValue(index, &value)) || value.vt != plat::VT_R8) return fallback;
    return value.dblVal;
}

void MeasurementEngine::MatchGrades(const std::vector<ElementConcentration>& concentrations, double limit,
                                    double nSigma, AnalysisResultObject& result) {
    auto manager = context_->Get<QelGradeLibraryManager>(kQelGradeLibraryManagerId);
    if (!manager) return;
    QelPtr<QelGradeLibraryList> list;
    if (plat::Failed(manager->GetGradeLibraries(list.Out())) || !list) return;
    std::vector<std::u16string> names;
    list->GetLibraryNames(names, kLibrariesInUse, kAlloyGradeLibraries);
    if (names.empty()) return;
    const std::u16string folder = GradeLibraryManager::SettingsFolderOf(manager.Get());
    // A record saved since the last test is read again.
    std::string signature = GradeLibraryList::Signature(folder, names);
    const auto engine = context_->Get<QelEngine>(kQelEngineId);
    const unsigned generation = engine ? static_cast<EngineService*>(engine.Get())->GradeMatchGeneration() : 0;
    if (!matcher_ || names != matcherNames_ || folder != matcherFolder_ || signature != matcherSignature_ ||
        generation != matcherGeneration_) {
        matcherGeneration_ = generation;
        matcher_ = std::make_unique<CGradeMatch>(folder, names, false, u"", u"", false);
        matcherNames_ = names;
        matcherFolder_ = folder;
        matcherSignature_ = std::move(signature);
    }
    const auto best = matcher_->BestMatches(concentrations, 3, limit, nSigma);
    for (std::size_t i = 0; i < best.size(); ++i) {
        result.SetMatchGradeName(static_cast<int>(i), best[i].first.c_str());
        result.SetMatchValue(static_cast<int>(i), best[i].second);
    }
    // Pass/fail: the result against the chosen grade, passed within the grade-match limit
    // (system value 16; 3 while none is set).
    auto system = context_->Get<QelSystem>(kQelSystemId);
    std::u16string library, grade;
    if (!system || !system->IsPassFailEnabled() || system->GetSelectedGrade(library, grade) != plat::S_OK ||
        grade.empty())
        return;
    const double value = matcher_->MatchValueOf(grade, library, concentrations);
    if (value < 0.0) return;
    const float set = system->GetSystemValueFloat(kSystemGradeMatchLimit);
    const double passLimit = set > 0.0f ? set : kDefaultGradeMatchLimit;
    result.SetPassFailResult(grade, value <= passLimit, value, static_cast<float>(passLimit));
}

SystemService* MeasurementEngine::System() {
    system_ = context_->Get<QelSystem>(kQelSystemId);
    return static_cast<SystemService*>(system_.Get());
}

bool MeasurementEngine::WaitHardwareDelay() {
    auto instrument = context_->Get<QelInstrument>(kQelInstrumentId);
    const double delay = instrument ? static_cast<InstrumentService*>(instrument.Get())->AcquisitionDelaySeconds() : 0.0;
    return delay <= 0.0 || Wait(delay);
}

void MeasurementEngine::RunTest(const std::u16string& sampleName, QelTestCommand* command) {
    QelPtr<QelMode> mode;
    if (auto modes = context_->Get<QelModeManager>(kQelModeManagerId)) {
        QelMode* m = nullptr;
        if (plat::Succeeded(modes->GetCurrentMode(&m))) mode = QelPtr<QelMode>::Adopt(m);
    }
    if (!mode) {
        ReportError(u"No analysis mode is selected");
        PostStatus(kStatusStopped, -1, u"Нет режима", kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return;
    }
    const int modeId = mode->GetModeId();
    std::vector<sim::BeamSettings> beams;
    std::u16string beamError;
    const bool usable = BeamsOf(*mode.Get(), command ? command->GetDurationMs() / 1000.0 : 0.0, beams, beamError);
    std::optional<sim::ReferenceSample> named = NamedSample(Setting(u"Sample"));
    const sim::ReferenceSample* sample = named ? &*named : sim::ReferenceSampleSet::Shipped().Find(DefaultSample(modeId));
    if (!usable || !sample) {
        ReportError(usable ? u"The mode has no usable first beam or the sample is unknown" : beamError.c_str());
        PostStatus(kStatusStopped, -1, u"Ошибка", kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return;
    }
    const auto firstMeasured = std::find_if(beams.begin(), beams.end(),
                                            [](const sim::BeamSettings& b) { return b.liveTimeSeconds > 0.0; });

    PostStatus(kStatusRunning, 0, u"Измерение", kQelMeasurementEngineId);
    std::vector<sim::SimulatedSpectrum> spectra;
    std::vector<QelPtr<SpectrumObject>> posted;
    const int lastBeam = static_cast<int>(beams.size()) - 1;
    sim::SimulatedInstrument::Callbacks callbacks;
    int lastProgress = -1;
    callbacks.onProgress = [&](int progress) {
        if (progress == lastProgress) return;
        lastProgress = progress;
        PostStatus(kStatusRunning, progress, u"Измерение", kQelMeasurementEngineId);
    };
    callbacks.onSpectrum = [&](int beamIndex, const sim::SimulatedSpectrum& s) {
        SpectrumObject* spectrum = MakeSpectrum(s, beamIndex, lastBeam, sampleName);
        spectrum->AddRef();
        posted.push_back(QelPtr<SpectrumObject>::Adopt(spectrum));
        Post(spectrum);
    };
    // A test whose verdict decides its end looks at the first beam's spectrum as it grows.
    const int firstIndex = static_cast<int>(firstMeasured - beams.begin());
    // The first beam alone, as the calculation of the whole test takes it.
    std::vector<sim::BeamSettings> firstOnly = beams;
    for (std::size_t b = 0; b < firstOnly.size(); ++b)
        if (static_cast<int>(b) != firstIndex) firstOnly[b].liveTimeSeconds = 0.0;
    resultoptions::Quantifier quantifySoFar = [&](const sim::SimulatedSpectrum& s, std::vector<ElementConcentration>& c) {
        std::string error;
        return Calculate(mode.Get(), firstOnly, {s}, c, error);
    };
    if (auto decided = resultoptions::EndWhenDecided(*context_, *mode.Get(), *firstMeasured, instrument_.Synthesizer(),
                                                     quantifySoFar)) {
        callbacks.decided = [firstIndex, decided](int beamIndex, const sim::SimulatedSpectrum& s) {
            return beamIndex == firstIndex && decided(s);
        };
        int minMs = 0, maxMs = 0, timeType = 0;
        if (plat::Succeeded(mode->GetBeamTimes(firstIndex + 1, &minMs, &maxMs, &timeType)))
            callbacks.decideAfterSeconds = minMs / 1000.0;
    }
    auto outcome = WaitHardwareDelay()
                       ? instrument_.Acquire(*sample, beams, [this](double s) { return Wait(s); }, callbacks, spectra)
                       : sim::SimulatedInstrument::Outcome::Stopped;
    double tubeSeconds = 0.0;
    for (const sim::SimulatedSpectrum& s : spectra)
        tubeSeconds += s.realTimeSeconds;
    if (SystemService* system = System()) system->AddExposureSeconds(tubeSeconds);
    if (outcome == sim::SimulatedInstrument::Outcome::Stopped) {
        // A command's end carries kStatusCommandEnded: its page reads it as the end of its test.
        PostStatus(kStatusStopped | (command ? kStatusCommandEnded : 0), -1, u"Тест остановлен",
                   kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return;
    }
    if (command) {
        const bool stored = !spectra.empty() && StoreFingerprint(*command, spectra.front());
        if (!stored) ReportError(u"The fingerprint could not be stored");
        PostStatus(kStatusCommandEnded | (stored ? kStatusDone : kStatusStopped), stored ? 100 : -1,
                   stored ? u"Готов" : u"Ошибка", kQelMeasurementEngineId);
        PostStatus(0, 0, u"", kQelMeasurementEngineId);
        return;
    }

    bool calibrated = true;
    for (const sim::BeamSettings& b : beams)
        if (b.liveTimeSeconds > 0.0 && !calibrations_->For(b)) calibrated = false;
    std::vector<ElementConcentration> concentrations;
    std::vector<int> modeBeamOf;
    std::string calcError;
    // Every measured beam is quantified, together. A calculation that fails (no convergence
    // within the routine's iteration limit) gives a failed result without numbers.
    const bool calculated =
        calibrated && !spectra.empty() && Calculate(mode.Get(), beams, spectra, concentrations, calcError, &modeBeamOf);
    if (calibrated && !calculated) {
        concentrations.clear();
        ReportError((u"The concentrations could not be calculated: " + plat::FromUtf8(calcError)).c_str());
    }
    // The empirical calibration mode reports what the active model's curves read.
    std::u16string empiricalUnit;
    if (modeId == kModeEmpirical && !spectra.empty())
        EmpiricalConcentrations(mode.Get(), spectra.front(), firstMeasured->uA, empiricalUnit, concentrations);
    if (const auto engine = context_->Get<QelEngine>(kQelEngineId))
        if (auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule())) {
            std::vector<int> calcBeams;
            for (std::size_t r = 0; r < concentrations.size(); ++r)
                calcBeams.push_back(CalcBeamOf(*mode.Get(), r < modeBeamOf.size()
                                                                ? modeBeamOf[r]
                                                                : static_cast<int>(firstMeasured - beams.begin()) + 1));
            auto system = context_->Get<QelSystem>(kQelSystemId);
            ApplyUserFactors(*calc, *mode.Get(), system.Get(), calcBeams, concentrations);
        }
    // With the Al mode off the method has no light elements: none is reported.
    const auto engine = context_->Get<QelEngine>(kQelEngineId);
    const bool lightElements = !engine || static_cast<EngineService*>(engine.Get())->MeasuresLightElements(mode.Get());
    std::vector<ElementResultRow> rows;
    std::vector<double> limits;
    // An empirical model's concentrations are shown in its own unit, the mode's otherwise.
    const bool ppm = empiricalUnit.empty() ? mode->GetUnitIndex() == 1 : empiricalUnit == u"PPM";
    MeasuredRows(concentrations, lightElements, ppm ? 1.0e6 : 100.0, rows, limits);
    resultoptions::ApplyCompounds(*mode.Get(), rows, limits);

    double seconds = 0.0;
    for (const sim::SimulatedSpectrum& s : spectra)
        seconds += s.liveTimeSeconds;
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    auto* result = new AnalysisResultObject(context_);
    result->SetName(0, sampleName.c_str());
    result->SetIdentity(modeId, mode->GetTitle().c_str(), mode->GetMethodName().c_str(), u"", 0, now);
    result->SetStatus(calculated ? kResultStatusOk : kResultStatusError,
                      calculated ? u"" : calibrated ? u"Ошибка расчёта" : u"Нет калибровки");
    result->SetMeasurement(u"", static_cast<float>(seconds), static_cast<int>(seconds * 1000.0), true);
    result->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    if (!empiricalUnit.empty()) result->SetUnitText(empiricalUnit);
    for (int i = 0; i < 16; ++i) {
        std::u16string value, name;
        if (plat::Succeeded(mode->GetInfoField(i + 1, value, name))) result->SetInfoField(i, value.c_str(), name.c_str());
    }
    for (auto& s : posted)
        result->AddSpectrum(s.Get());
    // The mode's options: screening verdicts, the lead-paint reading.
    resultoptions::Apply(*context_, *mode.Get(), concentrations, spectra.empty() ? nullptr : &spectra.front(),
                         *firstMeasured, instrument_.Synthesizer(), *result);
    if (mode->GetModeValue(kFingerprintModeValue) != 0 && !spectra.empty())
        MatchFingerprints(mode.Get(), spectra.front(), *result);
    else if (calculated && (modeId == kModeAlloy || modeId == kModeAlloyPlus))
        MatchGrades(concentrations, IndexedReal(mode.Get(), kMatchLimitIndex, kDefaultMatchLimit),
                    IndexedReal(mode.Get(), kMatchSigmaIndex, kDefaultMatchSigma), *result);

    int id = -1;
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) id = system->StoreResult(result);
    if (id < 0) ReportError(u"The result could not be stored in the results database");
    else AdvanceAutoIncrementFields(mode.Get());
    // The stored spectra carry the result's name from now on.
    const std::u16string display = result->GetDisplayName();
    for (auto& s : posted)
        s->SetNames(display.c_str(), sampleName.c_str());
    // With the camera on, the picture of the sample goes with the stored result.
    if (auto system = context_->Get<QelSystem>(kQelSystemId); id >= 0 && system && system->GetSystemValue(3003) > 0)
        if (auto camera = context_->Get<CameraService>(kQelCameraId)) camera->StoreSnapshot(display);
    PostStatus(kStatusDone, 100, u"Готов", kQelMeasurementEngineId);
    Post(result);
    PostStatus(0, 0, u"", kQelMeasurementEngineId);
}

void MeasurementEngine::RunCalCheck() {
    const sim::ReferenceSample* sample = sim::ReferenceSampleSet::Shipped().Find(kCalCheckSample);
    if (!sample) return;
    PostStatus(kStatusRunning, 0, u"Cal Check", kCalCheckSourceId);
    std::vector<sim::SimulatedSpectrum> spectra;
    sim::SimulatedInstrument::Callbacks callbacks;
    callbacks.onProgress = [&](int progress) { PostStatus(kStatusRunning, progress, u"Cal Check", kCalCheckSourceId); };
    // The check's spectrum is shown while it runs, as a test's is.
    callbacks.onSpectrum = [&](int beamIndex, const sim::SimulatedSpectrum& s) { Post(MakeSpectrum(s, beamIndex, 0, u"Cal Check")); };
    SystemService* system = System();
    const double checkSeconds = system ? system->InstrumentParameter(8) / 1000.0 : 10.0;
    const double minRate = system ? system->InstrumentParameter(3) : 1000.0;
    const double maxResolutionEv = system ? system->InstrumentParameter(2) : 250.0;
    const sim::BeamSettings beam{kCalCheckKv, kCalCheckUa, checkSeconds};
    // The check measures with the detector as the DPP is set.
    sim::SimulatedInstrument checkInstrument(
        sim::SpectrumSynthesizer(DetectorFor(system ? system->DppParameter(0) : 4.0, system ? system->DppParameter(2) : 1.0)),
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    double seed = 0.0;
    if (plat::ParseDouble(Setting(u"Seed"), seed)) checkInstrument.Reseed(static_cast<std::uint64_t>(seed));
    auto outcome = WaitHardwareDelay()
                       ? checkInstrument.Acquire(*sample, {beam}, [this](double s) { return Wait(s); }, callbacks, spectra)
                       : sim::SimulatedInstrument::Outcome::Stopped;
    if (system && !spectra.empty()) system->AddExposureSeconds(spectra.front().realTimeSeconds);
    if (outcome == sim::SimulatedInstrument::Outcome::Stopped || spectra.empty()) {
        PostStatus(kStatusStopped, -1, u"Отмена Cal Check", kCalCheckSourceId);
        PostStatus(0, 0, u"", kCalCheckSourceId);
        return;
    }
    const sim::SimulatedSpectrum& s = spectra.front();
    double total = 0.0;
    for (std::uint32_t c : s.counts)
        total += c;
    const double rate = s.liveTimeSeconds > 0.0 ? total / s.liveTimeSeconds : 0.0;
    // The resolution: the fitted width of the standard's iron Ka.
    CSpectrumFitting fit;
    fit.SetSpectrum(std::vector<double>(s.counts.begin(), s.counts.end()), static_cast<int>(s.counts.size()),
                    s.offsetKeV, s.gainKeV);
    fit.FitAllPeaks(fit.FindPeaks(10, 0.5));
    const double feKa = CElementLines::AnalysisEnergy(26);
    double resolutionEv = 0.0;
    for (const CSpectrumFitting::Peak& p : fit.Peaks())
        if (p.fitted && std::fabs(p.energyKeV - feKa) < 0.05) resolutionEv = p.sigmaKeV * 2.3548 * 1000.0;
    const bool passed = rate >= minRate && resolutionEv > 0.0 && resolutionEv <= maxResolutionEv;
    if (system) system->SetStandardized(passed);
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    auto* check = new CalCheckResultObject();
    check->SetValues(passed ? kResultStatusOk : kResultStatusError, rate, static_cast<std::int16_t>(std::lround(resolutionEv)),
                     u"", u"Cal Check", now);
    int id = -1;
    if (auto system = context_->Get<QelSystem>(kQelSystemId)) id = system->StoreCalCheckResult(check);
    if (id < 0) ReportError(u"The calibration check could not be stored in the results database");
    // A finished check leaves the instrument ready, as a finished test does.
    PostStatus(kStatusDone, 100, u"Готов", kCalCheckSourceId);
    Post(check);
    PostStatus(0, 0, u"", kCalCheckSourceId);
}

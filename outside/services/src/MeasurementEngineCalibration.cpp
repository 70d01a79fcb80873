// The measurement engine's calibration runs: one standard, one beam, one shot.
#include "MeasurementEngine.h"
#include "EngineService.h"
#include "calc/ElementLines.h"
#include "calc/EmpiricalCurveFit.h"
#include "calc/EmpiricalFactor.h"
#include "calc/EmpiricalRates.h"
#include "interfaces/QelEngineModule.h"
#include "simulator/PureElementCalibration.h"
#include "SystemService.h"
#include "common/DataFile.h"
#include "platform/Files.h"
#include "SystemStatusEvent.h"
#include "interfaces/QelMessages.h"
#include "platform/Text.h"
#include "simulator/ReferenceSampleSet.h"
#include <algorithm>
#include <cmath>

namespace {
// Above this the measured spectrum is not the standard's (Poisson noise alone stays near 1).
constexpr double kMismatchLimit = 3.0;
// Atomic number of carbon, the element that StandardSample gives whatever mass the listed elements
// leave unaccounted for.
constexpr int kLightMatrixZ = 6;
}  // namespace

// Turns a list of mass fractions into a sample whose fractions add up to 1, dropping entries
// outside Z 1 to 98 or without a positive fraction. Fractions of 0.6 and 0.3 gain 0.1 of carbon,
// while 0.7 and 0.5 are divided by 1.2 to give about 0.583 and 0.417. An empty list therefore
// becomes pure carbon.
sim::ReferenceSample MeasurementEngine::StandardSample(const std::u16string& name,
                                                       const std::vector<sim::ElementFraction>& elements) {
    sim::ReferenceSample sample{plat::ToUtf8(name), "standard", {}};
    double sum = 0.0;
    for (const sim::ElementFraction& e : elements)
        if (e.z > 0 && e.z < 99 && e.massFraction > 0.0) {
            sample.elements.push_back(e);
            sum += e.massFraction;
        }
    if (sum > 1.0)
        for (sim::ElementFraction& e : sample.elements) e.massFraction /= sum;
    else if (sum < 1.0)
        sample.elements.push_back({kLightMatrixZ, 1.0 - sum});
    return sample;
}

// Gives chi-square per channel, taking the expected count as the variance, as for Poisson noise. A
// channel expected at 100 and measured at 120 adds 400 / 100 = 4. The result is 0 when no channel
// has enough expected counts, which RunCalibration accepts as a match.
double MeasurementEngine::SpectrumMismatch(const sim::SimulatedSpectrum& measured, const std::vector<double>& expected) {
    double chi2 = 0.0;
    int channels = 0;
    // Spectra of different lengths are compared only over the channels they share.
    const std::size_t n = std::min(measured.counts.size(), expected.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Channels with too few counts say little and would weigh noise.
        if (expected[i] < 5.0) continue;
        const double d = measured.counts[i] - expected[i];
        chi2 += d * d / expected[i];
        ++channels;
    }
    return channels > 0 ? chi2 / channels : 0.0;
}

// Looks among the shipped samples first, so a shipped name wins over a file in the settings
// folder. An unknown name, or a file that can't be loaded, gives nullopt and the caller falls back
// to the standard.
std::optional<sim::ReferenceSample> MeasurementEngine::NamedSample(const std::u16string& name) const {
    if (const sim::ReferenceSample* shipped = sim::ReferenceSampleSet::Shipped().Find(plat::ToUtf8(name))) return *shipped;
    // A backslash marks the name as a path below CalStdlib: Steel\S1 becomes
    // CalStdlib/Steel/S1.asy2. Names with no backslash, or with two dots in a row, are not looked
    // up on disk.
    if (name.find(u'\\') == std::u16string::npos || name.find(u"..") != std::u16string::npos) return std::nullopt;
    std::u16string relative = name;
    std::replace(relative.begin(), relative.end(), u'\\', u'/');
    const std::filesystem::path file = context_->SettingsFolder() / "CalStdlib" / (plat::ToUtf8(relative) + ".asy2");
    if (!std::filesystem::is_regular_file(file)) return std::nullopt;
    CDataFile record(34, 0, plat::ToU16(file));
    record.OpenRead();
    const bool loaded = !record.HasError() && record.Load();
    // Close runs whether or not the load worked, so the failure test has to wait until after it.
    record.Close();
    if (!loaded) return std::nullopt;
    std::vector<sim::ElementFraction> elements;
    // The slot index is the atomic number, so slot 0 is skipped. Concentrations are percentages in
    // the record, and 12.5 becomes a fraction of 0.125.
    for (int z = 1; z < record.GetSlotCount() && z < 99; ++z)
        if (record.GetConcentration(z) > 0.0f) elements.push_back({z, record.GetConcentration(z) / 100.0});
    return StandardSample(name, elements);
}

// Claims the engine for one run. After true, the caller must start a worker that clears running_,
// or each later start is refused.
bool MeasurementEngine::BeginRun() {
    std::thread previous;
    {
        std::lock_guard lock(mutex_);
        if (running_ || !subscribed_) return false;
        running_ = true;
        stopRequested_ = false;
        previous.swap(worker_);
    }
    // Joined outside the lock so that mutex_ stays free meanwhile. Without the join, destroying a
    // joinable std::thread would terminate the process.
    if (previous.joinable()) previous.join();
    double scale = 1.0;
    // An unreadable or negative scale falls back to 1; zero is accepted.
    if (!plat::ParseDouble(Setting(u"TimeScale"), scale) || scale < 0.0) scale = 1.0;
    SetUpInstrument(instrument_);
    std::lock_guard lock(mutex_);
    timeScale_ = scale;
    return true;
}

plat::HRESULT MeasurementEngine::StartCalibrationRun(CalibrationRun run) {
    if (!BeginRun()) return plat::E_ACCESSDENIED;
    inconsistent_ = false;
    // The exchange runs only when the run asks for the check. If checkNext_ was false, this run
    // goes unchecked and the next one that asks is checked again.
    run.checkConsistency = run.checkConsistency && checkNext_.exchange(true);
    // Held while worker_ is assigned: the new thread needs this mutex to clear running_, so even a
    // very short run can't look finished before its thread is stored for the next BeginRun to
    // join.
    std::lock_guard lock(mutex_);
    worker_ = std::thread([this, run = std::move(run)] {
        RunCalibration(run);
        {
            std::lock_guard done(mutex_);
            running_ = false;
        }
        wake_.notify_all();
    });
    return plat::S_OK;
}

// Only requests the stop and returns without waiting for the worker. S_FALSE means nothing was
// running.
plat::HRESULT MeasurementEngine::StopCalibrationRun() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return plat::S_FALSE;
        stopRequested_ = true;
    }
    wake_.notify_all();
    return plat::S_OK;
}

// Runs on the worker thread and ends each return path with a stopped or a done status, so
// listeners can wait for one of them.
void MeasurementEngine::RunCalibration(const CalibrationRun& run) {
    const sim::ReferenceSample standard = StandardSample(run.name, run.standard);
    const std::optional<sim::ReferenceSample> named = NamedSample(Setting(u"Sample"));
    // The Sample setting decides what is really measured, while the check below compares it with
    // the standard the run declares. With no usable setting the standard itself is measured.
    const sim::ReferenceSample& measured = named ? *named : standard;
    auto stopped = [&](const char16_t* text) {
        PostStatus(kStatusStopped | kSystemStatusCalibrationStopped, 0, text, kQelMeasurementEngineId);
    };
    if (run.beam.liveTimeSeconds <= 0.0 || run.beam.kV <= 0.0) {
        ReportError(u"The calibration run has no beam or no time");
        stopped(u"Ошибка");
        return;
    }
    PostStatus(kStatusRunning, 0, u"Калибровка", kQelMeasurementEngineId);
    std::vector<sim::SimulatedSpectrum> spectra;
    sim::SimulatedInstrument::Callbacks callbacks;
    int lastProgress = -1;
    callbacks.onProgress = [&](int progress) {
        if (progress == lastProgress) return;
        lastProgress = progress;
        PostStatus(kStatusRunning, progress, u"Калибровка", kQelMeasurementEngineId);
    };
    // A stop during the hardware delay skips the acquisition and leaves spectra empty.
    const auto outcome = WaitHardwareDelay()
                             ? instrument_.Acquire(measured, {run.beam}, [this](double s) { return Wait(s); }, callbacks,
                                                   spectra)
                             : sim::SimulatedInstrument::Outcome::Stopped;
    // Tube time is added before the outcome is tested, so spectra returned by a stopped run still
    // count as exposure.
    double tubeSeconds = 0.0;
    for (const sim::SimulatedSpectrum& s : spectra) tubeSeconds += s.realTimeSeconds;
    if (SystemService* system = System()) system->AddExposureSeconds(tubeSeconds);
    if (outcome == sim::SimulatedInstrument::Outcome::Stopped || spectra.empty()) {
        stopped(u"Калибровка остановлена");
        return;
    }
    // The check is of the sample: what this detector, drift and pile-up as they are, shows of the standard.
    const std::vector<double> expected = instrument_.Expected(standard, run.beam);
    if (run.checkConsistency && SpectrumMismatch(spectra.front(), expected) > kMismatchLimit) {
        // Set before the status is posted, so a listener that reacts to the status already finds
        // the reason. The shot is not stored on this path.
        inconsistent_ = true;
        stopped(u"Спектр не соответствует стандарту");
        return;
    }
    // Stored before the done status, so the shot is in place when listeners hear of completion.
    if (run.storeShot) run.storeShot(spectra.front());
    PostStatus(kStatusDone | kSystemStatusCalibrationComplete, 100, u"Готов", kQelMeasurementEngineId);
}

// Reads each element's concentration off the calibration curve named by the mode. Factors that
// yield no rate or no solution are skipped, and unit and out stay untouched when the result is
// false.
bool MeasurementEngine::EmpiricalConcentrations(QelMode* mode, const CalcSpectrum& calc, double uA,
                                                std::u16string& unit,
                                                std::vector<ElementConcentration>& out) {
    std::u16string model;
    plat::Variant value;
    if (!mode || plat::Failed(mode->GetValue(EngineService::kEmpiricalCalNameValue, &value))) return false;
    value.ToString(model);
    auto module = context_->Get<QelEngineModule>(kQelEngineModuleId);
    QelPtr<CQuelvaDBInterface> database;
    if (model.empty() || !module || plat::Failed(module->GetDatabase(database.Out())) || !database) return false;
    CEmpiricalFactor::List factors;
    if (!CEmpiricalFactor::GetFactors(model, database.Get(), factors) || factors.empty()) return false;
    std::vector<ElementConcentration> found;
    for (const auto& f : factors) {
        if (!f) continue;
        const int z = CElementLines::AtomicNumber(plat::ToUtf8(f->m_name));
        // Rate type 3 is read as type 1 and then divided by the tube current: a rate of 500 at uA
        // 20 becomes 25. With no positive current it stays undivided.
        const bool adjusted = f->m_rateType == 3;
        EmpiricalRate rate;
        if (z <= 0 || !EmpiricalElementRate(calc, z, adjusted ? 1 : f->m_rateType, f->m_normaliseToTotal, f->m_compton, rate))
            continue;
        if (adjusted && uA > 0.0) rate.value /= uA, rate.error /= uA;
        double x = 0.0;
        if (!calc::InvertEmpiricalRate(f->m_coefficients, rate.value, f->m_linear, x)) continue;
        // The curve's slope there turns the rate's error into the concentration's.
        const double slope = f->m_coefficients.size() > 1
                                 ? f->m_coefficients[1] + (f->m_linear || f->m_coefficients.size() < 3 ? 0.0 : 2.0 * f->m_coefficients[2] * x)
                                 : 0.0;
        // Units other than PPM count as percent, so 250 PPM gives 0.00025 and 2.5 percent gives
        // 0.025.
        const double perFraction = plat::EqualsNoCase(f->m_unit, u"PPM") ? 1.0e6 : 100.0;
        ElementConcentration c;
        c.z = z;
        c.symbol = plat::ToUtf8(f->m_name);
        c.fraction = x / perFraction;
        // Twice the rate error over the slope: an error of 1 on a slope of 2, in percent, gives
        // 0.01. A flat curve reports 0 instead of dividing by zero.
        c.error2s = slope != 0.0 ? 2.0 * rate.error / std::fabs(slope) / perFraction : 0.0;
        found.push_back(c);
    }
    if (found.empty()) return false;
    // The first factor that has a unit decides the one shown, even if that factor gave no result.
    // Fractions were already scaled by their own units.
    for (const auto& f : factors)
        if (f && !f->m_unit.empty()) {
            unit = plat::EqualsNoCase(f->m_unit, u"PPM") ? u"PPM" : u"%";
            break;
        }
    out = std::move(found);
    return true;
}

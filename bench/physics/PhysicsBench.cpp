// The simulated spectrum of a sample and one fundamental-parameter quantification per kind of
// mode (alloy normalised, soil with an oxygen balance, polymer with the balance the scatter
// picks), each against a plain evaluation of the same Sherman sum: every line of the sample's
// elements, primary fluorescence over the excitation, straight from the physics tables.
#include "calc/CalcRCSherman.h"
#include "calc/CalculationModule.h"
#include "calc/XrfPhysics.h"
#include "interfaces/QelMode.h"
#include "simulator/PureElementCalibration.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <benchmark/benchmark.h>
#include <xraylib.h>

namespace {

const sim::BeamSettings kBeam{40.0, 10.0, 30.0};

const sim::ReferenceSample& Sample(const char* name) { return *sim::ReferenceSampleSet::Shipped().Find(name); }

// The Sherman sum of every line of every element, without tables: each cross-section asked for.
double PlainShermanSum(const sim::ReferenceSample& sample, const CXrfModel& model) {
    const CXrfModel::Excitation& x = model.Spectrum();
    auto mu = [&](double e) {
        double m = 0.0;
        for (const sim::ElementFraction& f : sample.elements)
            m += f.massFraction * CS_Total(f.z, e, nullptr);
        return m;
    };
    // 45 degree incidence and take-off: the path factors cancel.
    double total = 0.0;
    for (const sim::ElementFraction& f : sample.elements)
        for (const XrfLine& line : CXrfModel::LinesOf(f.z))
            for (std::size_t k = 0; k < x.energyKeV.size(); ++k) {
                const double tau = CS_FluorLine_Kissel_Cascade(f.z, line.line, x.energyKeV[k], nullptr);
                if (tau > 0.0)
                    total += x.photons[k] * f.massFraction * tau / (mu(x.energyKeV[k]) + mu(line.energyKeV));
            }
    return total;
}

void SimulatedSpectrum(benchmark::State& state, const char* name) {
    const sim::ReferenceSample& sample = Sample(name);
    for (auto _ : state) {
        sim::SpectrumSynthesizer synth;  // a fresh one: its spectra are kept per composition
        benchmark::DoNotOptimize(synth.Expected(sample, kBeam));
    }
}

void PlainSum(benchmark::State& state, const char* name) {
    const sim::ReferenceSample& sample = Sample(name);
    const auto model = sim::SpectrumSynthesizer{}.Model(kBeam);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainShermanSum(sample, *model));
}

void Quantification(benchmark::State& state, const char* name, int balance) {
    static sim::CalibrationCache calibrations{sim::SpectrumSynthesizer{}};
    sim::SpectrumSynthesizer synth;
    const CSensitivityCalibration* calibration = calibrations.For(kBeam);
    if (!calibration) {
        state.SkipWithError("no calibration");
        return;
    }
    // Each iteration a spectrum of its own noise: the model keeps what one calculation asks, so
    // the same spectrum again would time its kept answers.
    std::mt19937_64 rng(1);
    XrfFpSettings settings;
    if (balance > 0) {
        settings.normalise = false;
        settings.SetBalance(balance);
    }
    const auto model = synth.Model(kBeam);
    for (auto _ : state) {
        const CalcSpectrum spectrum = sim::PureElementCalibration::ToCalc(synth.Measure(Sample(name), kBeam, rng));
        std::vector<ElementConcentration> rows;
        std::string error;
        if (!calibration->QuantifyFp(spectrum, *model, settings, rows, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(rows);
    }
}

// One quantification of the soil mode's three beams together (50 kV Mo, 40 kV Cu, 15 kV Al, 30 s
// each) with its oxygen balance, the models' cross sections tabulated or asked of the physics
// tables on every use.
void SoilModeBeams(benchmark::State& state, bool tabulated) {
    static sim::CalibrationCache calibrations{sim::SpectrumSynthesizer{}};
    sim::SpectrumSynthesizer synth;
    const std::vector<sim::BeamSettings> beams = {
        {50.0, 20.0, 30.0, *sim::FilterNamed("Mo")}, {40.0, 20.0, 30.0, *sim::FilterNamed("Cu")}, {15.0, 40.0, 30.0, *sim::FilterNamed("Al")}};
    std::mt19937_64 rng(1);
    std::vector<CSensitivityCalibration::FpMeasurement> measured;
    for (const sim::BeamSettings& beam : beams) {
        const CSensitivityCalibration* calibration = calibrations.For(beam);
        if (!calibration) {
            state.SkipWithError("no calibration");
            return;
        }
        XrfTube tube;
        tube.anodeZ = synth.TubeAnode();
        measured.push_back({calibration, sim::PureElementCalibration::ToCalc(synth.Measure(Sample("Soil SL-1"), beam, rng)),
                            CXrfModel::For({beam.kV, beam.filter}, tube, {}, {}, tabulated).get(), {}, {}, true, {}});
    }
    const XrfFpSettings settings = XrfFpSettings::FromSherman(CCalculationModule::ShippedShermanOf(kModeSoil));
    for (auto _ : state) {
        // Fresh noise each time, as in Quantification.
        for (std::size_t b = 0; b < beams.size(); ++b)
            measured[b].spectrum = sim::PureElementCalibration::ToCalc(synth.Measure(Sample("Soil SL-1"), beams[b], rng));
        std::vector<ElementConcentration> rows;
        std::string error;
        if (!CSensitivityCalibration::QuantifyBeams(measured, settings, rows, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(rows);
    }
}

}  // namespace

BENCHMARK_CAPTURE(SoilModeBeams, tabulated, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SoilModeBeams, untabulated, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SimulatedSpectrum, steel, "SS 316")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainSum, steel, "SS 316")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quantification, alloy, "SS 316", 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quantification, soil, "Soil SL-1", 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainSum, soil, "Soil SL-1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Quantification, polymer, "PE RoHS", kXrfLightElementZ)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainSum, polymer, "PE RoHS")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

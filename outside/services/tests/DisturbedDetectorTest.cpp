// A drifted or piled-up detector, measured through the engine: what the readings that take no FP
// calculation of a test make of its spectra (an empirical mode's curve fitted from its standards
// and the concentrations it reads with it) and the factors of a factory calibration come out as on
// a sound detector when the mode corrects the spectra, and disturbed when it does not.
#include "MethodMeasurementFixture.h"
#include "calc/EnergyScaleCorrection.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QuelvaDBInterface.h"
#include "calc/ElementLines.h"
#include "simulator/DetectorDrift.h"
#include <cmath>

namespace {

constexpr int kCu = 29;
constexpr const char16_t* kModel = u"Drift";
// The simulated detector's resolving interval, as the mode's value 6 gives it to the correction.
constexpr const char16_t* kDetectorNs = u"500";
constexpr float kDetectorSeconds = 500e-9f;

// A disturbed detector and the mode's correction of it.
struct Disturbance {
    const char* name;
    sim::DetectorDrift drift;
    const char16_t* pileUpNs;
    bool locate, pileUp;
};

sim::DetectorDrift GainDrift(double gainError, double offsetKeV) {
    sim::DetectorDrift drift;
    drift.gainError = gainError;
    drift.offsetErrorKeV = offsetKeV;
    return drift;
}

// A curve's points: each standard's Cu rate and its counting error.
struct Points {
    std::vector<double> rate, error;
};

// The mode's corrections of a disturbed detector.
class DisturbedDetectorTest : public MethodMeasurementTest {
protected:
    void SetUp() override {
        sim::SetDetectorDrift({});
        MethodMeasurementTest::SetUp();
        // A calibration run measures its step's own standard.
        Simulation(u"Sample", u"");
    }
    void TearDown() override {
        sim::SetDetectorDrift({});
        MethodMeasurementTest::TearDown();
    }
    void Disturb(const Disturbance& d) {
        sim::SetDetectorDrift(d.drift);
        Simulation(u"PileUpNs", d.pileUpNs);
    }
    // The mode's corrections: the peaks located over the whole spectrum, the pile-up taken off at
    // the detector's interval.
    void Correct(bool locate, bool pileUp) {
        ASSERT_TRUE(plat::Succeeded(mode_->SetPeakLocationSettings(
            locate ? PeakCorrectionSettings::kLocationMulti : PeakCorrectionSettings::kLocationNone,
            PeakCorrectionSettings::kPolicySilent)));
        plat::Variant v;
        v.vt = plat::VT_INT;
        v.intVal = pileUp ? 1 : 0;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(5, v)));
        v.vt = plat::VT_R4;
        v.fltVal = kDetectorSeconds;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(6, v)));
        v.fltVal = 0.0f;
        ASSERT_TRUE(plat::Succeeded(mode_->SetIndexedValue(7, v)));
    }
    static const std::vector<Disturbance>& Disturbances() {
        static const std::vector<Disturbance> cases = {
            {"gain and offset drift, peaks located", GainDrift(0.012, 0.03), u"0", true, false},
            {"pile-up, pile-up taken off", {}, kDetectorNs, false, true},
        };
        return cases;
    }
};

class CorrectedEmpiricalReadingTest : public DisturbedDetectorTest {
protected:
    int TestMode() const override { return kModeEmpirical; }
    void SetUp() override {
        DisturbedDetectorTest::SetUp();
        module_ = static_cast<CCalibrationModule*>(engine_->GetEmpiricalCalibrationModule());
        ASSERT_NE(module_, nullptr);
        // Brass-like standards in a light matrix: the curve's points from 20 to 60 % Cu.
        model_ = std::make_unique<CFactorSetProcedure>(kModel);
        CFactorSetCurve* curve = model_->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Cu"));
        const std::vector<std::vector<CAssay>> standards = {
            {{u"Cu", 20.0, 0.1}, {u"Zn", 12.0, 0.1}},
            {{u"Cu", 40.0, 0.1}, {u"Zn", 24.0, 0.1}, {u"Pb", 1.0, 0.1}},
            {{u"Cu", 60.0, 0.1}, {u"Zn", 36.0, 0.1}, {u"Pb", 3.0, 0.1}},
        };
        for (std::size_t i = 0; i < standards.size(); ++i) {
            auto step = std::make_unique<CFactorSetStep>(u"Lib\\B" + plat::FromUtf8(std::to_string(i + 1)));
            step->m_assays = standards[i];
            step->m_acquisitionTimeMs = 30000;
            curve->AddAssociatedFactorStep(model_->AddFactorSetStep(std::move(step)));
        }
    }
    // Each standard measured by the empirical calibration run, with this noise seed.
    void MeasureStandards(int seed) {
        Simulation(u"Sample", u"");
        Simulation(u"Seed", plat::FromUtf8(std::to_string(seed)));
        for (int i = 0; i < model_->GetNumberOfFactorSetSteps(); ++i) {
            module_->SetCurrentStepForCalibration(model_->GetFactorSetStep(i), 0, kTestTimeReal);
            ASSERT_EQ(engine_->StartEmpiricalCalibration(), plat::S_OK);
            ASSERT_EQ(measurement_->WaitIdle(120000), plat::S_OK);
        }
        model_->UpdateShotsFromCalibrationShotLibrary(*module_->GetCalibrationShotLibrary(), kModeEmpirical);
    }
    // The curve's points of the newest shots, read as the live method reads them.
    Points CurvePoints() {
        Points p;
        std::vector<double> x;
        std::vector<DATA_POINT> points;
        EXPECT_TRUE(model_->GetEmpiricalPredictedConcentrationOrRateForCurve(1, Live(), kCalcResultNetRate, false, false,
                                                                           u"Cu", nullptr, x, p.rate, p.error, points));
        EXPECT_EQ(p.rate.size(), 3u);
        return p;
    }
    // The fitted line through zero: counts per second per percent.
    double Slope() {
        int status = -1;
        const std::vector<double> c = model_->CalcEmpiricalFactor(Live(), kCalcResultNetRate, false, false, u"Cu", true, true, status, false);
        EXPECT_EQ(status, 0);
        return c.size() == 2 ? c[1] : 0.0;
    }
    // The mode reads Cu with the line through zero of that slope.
    void UseCurve(double slope) {
        QelPtr<CQuelvaDBInterface> database;
        ASSERT_TRUE(plat::Succeeded(Get<QelEngineModule>(kQelEngineModuleId)->GetDatabase(database.Out())) && database);
        EmpiricalFactorRow cu;
        cu.curve = u"Cu";
        cu.rateType = kCalcResultNetRate;
        cu.coefficients = {0.0, slope};
        cu.unit = u"%";
        ASSERT_EQ(database->ReplaceEmpiricalFactors(kModel, {cu}), plat::S_OK);
        ASSERT_EQ(system_->SetModeCalibration(kModeEmpirical, u"", kModel, 3), plat::S_OK);
    }
    struct CuReading {
        double value = 0.0, error = 0.0;
    };
    CuReading ReadCu(int seed) {
        const std::map<int, double> read = Measure("Brass C360", seed);
        EXPECT_EQ(read.count(kCu), 1u);
        std::lock_guard g(results_.lock);
        return {read.count(kCu) ? read.at(kCu) : 0.0, results_.error.count(kCu) ? results_.error.at(kCu) : 0.0};
    }

    CCalibrationModule* module_ = nullptr;
    std::unique_ptr<CFactorSetProcedure> model_;
};

// How many standard deviations of their counting apart two points are.
double Sigmas(double a, double errorA, double b, double errorB) { return std::fabs(a - b) / std::hypot(errorA, errorB); }

// The simulated drift spreads each channel's counts evenly over its neighbours and the correction
// resamples them again: the peaks widen a little and their regions lose up to some 0.4 % of their
// counts to the side windows. Allowed beside the counting noise.
constexpr double kResampled = 0.004;

// Within n standard deviations of the other, the resampling's part allowed.
bool Within(double a, double errorA, double b, double errorB, double n) {
    return std::fabs(a - b) <= n * std::hypot(errorA, errorB) + kResampled * std::fabs(b);
}

}  // namespace

TEST_F(CorrectedEmpiricalReadingTest, TheCurveAndTheReadingsOfADisturbedDetectorAreTheSoundOnesWhenTheModeCorrects) {
    // The sound detector, nothing corrected.
    Correct(false, false);
    MeasureStandards(11);
    const Points sound = CurvePoints();
    const double slope = Slope();
    ASSERT_GT(slope, 0.0);
    UseCurve(slope);
    const CuReading plain = ReadCu(21);
    ASSERT_GT(plain.value, 0.0);
    ASSERT_GT(plain.error, 0.0);

    for (const Disturbance& c : Disturbances()) {
        SCOPED_TRACE(c.name);
        Disturb(c);
        Correct(false, false);
        MeasureStandards(12);
        const Points raw = CurvePoints();
        const CuReading drifted = ReadCu(22);
        Correct(c.locate, c.pileUp);
        const Points corrected = CurvePoints();
        const CuReading read = ReadCu(22);
        for (std::size_t i = 0; i < sound.rate.size() && i < raw.rate.size() && i < corrected.rate.size(); ++i) {
            EXPECT_GT(Sigmas(raw.rate[i], raw.error[i], sound.rate[i], sound.error[i]), 5.0) << "standard " << i;
            EXPECT_TRUE(Within(corrected.rate[i], corrected.error[i], sound.rate[i], sound.error[i], 3.0))
                << "standard " << i << ": " << corrected.rate[i] << " against " << sound.rate[i];
        }
        EXPECT_NEAR(Slope() / slope, 1.0, kResampled + 1.0e-3) << "the curve fitted on the disturbed detector";
        // The readings' errors are two standard deviations.
        EXPECT_GT(Sigmas(drifted.value, drifted.error, plain.value, plain.error), 2.0)
            << drifted.value << " against " << plain.value;
        EXPECT_TRUE(Within(read.value, read.error, plain.value, plain.error, 1.0)) << read.value << " against " << plain.value;
        // Off again: the reading of the spectrum as measured.
        Correct(false, false);
        EXPECT_EQ(ReadCu(22).value, drifted.value);
        Disturb({"sound", {}, u"0", false, false});
    }
    // The suite's other cases start without this model in use.
    system_->SetModeCalibration(kModeEmpirical, u"", u"", 3);
}

namespace {

class CorrectedFactoryCalibrationTest : public DisturbedDetectorTest {
protected:
    // The newest round of each step's shots: a step's repeats of the last measurement.
    static std::vector<CalcPureStepShots> NewestShots(const CCalibrationProcedure& procedure) {
        std::vector<CalcPureStepShots> shots = CFactorSetProcedure::PureStepShotsOf(StepsOf(procedure));
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const auto keep = static_cast<std::size_t>(std::max(procedure.GetStep(static_cast<int>(i))->m_shotCount, 1));
            auto& spectra = shots[i].spectra;
            if (spectra.size() > keep) spectra.erase(spectra.begin(), spectra.end() - static_cast<std::ptrdiff_t>(keep));
        }
        return shots;
    }
};

}  // namespace

TEST_F(CorrectedFactoryCalibrationTest, TheFactorsADisturbedDetectorCalibratesAreTheSoundOnesWhenTheModeCorrects) {
    CCalibrationProcedureLibrary* procedures = Calibration()->GetCalibrationProcedureLibrary();
    CPureProcedure* pure = procedures->GetPureProcedure(u"5-Pure");
    CFactorSetProcedure* standards = procedures->GetFactorSetProcedure(u"5-Factors");
    ASSERT_TRUE(pure && standards);
    // Steps long enough that counting noise stays well inside the differences looked for (the
    // simulation takes no time for them).
    for (CCalibrationProcedure* procedure : {static_cast<CCalibrationProcedure*>(pure), static_cast<CCalibrationProcedure*>(standards)})
        for (int i = 0; i < procedure->GetNumberOfSteps(); ++i) procedure->GetStep(i)->m_acquisitionTimeMs = 300000;
    ASSERT_TRUE(Live()->SaveFile());
    std::vector<std::uint8_t> method;
    ASSERT_TRUE(plat::ReadFileAll(methodFile_, method));
    // Every calculation starts from the method as shipped: pure steps, then the factor-set stage.
    // False when it fails; the factors it leaves in `tables`.
    auto calibrate = [&](std::vector<CalcFactorTable>& tables) {
        EXPECT_TRUE(plat::WriteFileAtomic(methodFile_, method.data(), method.size()));
        CCalculationModule calc;
        calc.SetSettingsFile(methodFile_);
        EXPECT_TRUE(calc.LoadMode(mode_.Get(), true, false, true));
        standards->SetPureStepShots(NewestShots(*pure));
        standards->SetFactorSetStepShots(NewestShots(*standards));
        const bool done = standards->CalcFactors(&calc, plat::FromUtf8(methodFile_.string()), kModeAlloy, true, 5, true,
                                                 false, false);
        tables.clear();
        for (int b = 0; b < calc.GetNumberOfExposure(); ++b) tables.push_back(calc.GetPureRateFactors(b));
        return done;
    };
    // One noise seed for every round: the counts differ as the detector does.
    auto measure = [&] {
        Simulation(u"Sample", u"");
        Simulation(u"Seed", u"17");
        MeasureSteps(*pure);
        MeasureSteps(*standards);
    };
    // The standards as the method calibrated reads them on the sound detector, with their errors.
    const std::vector<std::string> samples = {"SS 316", "Brass C360", "Inconel 625"};
    auto read = [&] {
        std::vector<std::pair<std::map<int, double>, std::map<int, double>>> readings;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const std::map<int, double> values = Measure(samples[i], 501 + static_cast<int>(i));
            std::lock_guard g(results_.lock);
            readings.emplace_back(values, results_.error);
        }
        return readings;
    };
    Correct(false, false);
    measure();
    std::vector<CalcFactorTable> sound;
    ASSERT_TRUE(calibrate(sound)) << plat::ToUtf8(standards->GetCalcFactorsError());
    ASSERT_EQ(sound.size(), 2u);
    const auto soundReadings = read();

    for (const Disturbance& c : Disturbances()) {
        SCOPED_TRACE(c.name);
        Disturb(c);
        measure();
        std::vector<CalcFactorTable> raw, corrected;
        // Uncorrected, the calculation fails or its factors move.
        const bool rawDone = calibrate(raw);
        Correct(c.locate, c.pileUp);
        ASSERT_TRUE(calibrate(corrected)) << plat::ToUtf8(standards->GetCalcFactorsError());
        ASSERT_EQ(corrected.size(), sound.size());
        double rawWorst = 0.0;
        for (std::size_t b = 0; b < sound.size(); ++b) {
            CalcBeamSetup setup;
            ASSERT_TRUE(Live()->GetBeamSetup(static_cast<int>(b), setup));
            for (const CalcPureStepShots& step : NewestShots(*pure)) {
                std::string id;
                if (CCalculationModule::BeamIndexOf(mode_.Get(), step.beamNumber) != static_cast<int>(b) ||
                    !Live()->GetRegionID(static_cast<int>(b), step.element, id) || !sound[b].count(id))
                    continue;
                const double factor = sound[b].at(id).first;
                if (rawDone) rawWorst = std::max(rawWorst, std::fabs(raw[b].at(id).first / factor - 1.0));
                // A line the beam barely excites (Pb L at 15 kV) leaves its pure spectrum too few
                // peaks to find the scale by as closely.
                if (CElementLines::AnalysisEnergy(step.element) > setup.kV * 2.0 / 3.0) continue;
                EXPECT_NEAR(corrected[b].at(id).first / factor, 1.0, kResampled + 2.0e-3) << "beam " << b + 1 << " " << id;
            }
        }
        EXPECT_TRUE(!rawDone || rawWorst > 0.05) << "the disturbance moves the factors calibrated uncorrected";
        // The factor-set stage's fitted factors too: the standards read as on the sound calibration.
        Disturb({"sound", {}, u"0", false, false});
        Correct(false, false);
        const auto readings = read();
        for (std::size_t i = 0; i < samples.size(); ++i)
            for (const auto& [z, value] : soundReadings[i].first) {
                if (value < 0.1 || !readings[i].first.count(z)) continue;
                EXPECT_LE(std::fabs(readings[i].first.at(z) - value), std::hypot(readings[i].second.at(z), soundReadings[i].second.at(z)))
                    << samples[i] << " element " << z << ": " << readings[i].first.at(z) << " against " << value;
            }
    }
}

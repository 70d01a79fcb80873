// A factory calibration on the simulated instrument as the factory pages run it: the pure and
// factor-set steps measured through the engine, the factor calculation over a mis-set factor
// table, then tests of the standards with other noise seeds read against their certified values.
#include "AnalysisResultObject.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "UserMessage.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/ElementLines.h"
#include "calc/FactorSetProcedure.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelMeasurementEngine.h"
#include "simulator/ReferenceSampleSet.h"
#include <cmath>
#include <fstream>
#include <map>

namespace {

// The last announced result's concentrations (percent) by atomic number.
struct Results {
    // Guards last and count: OnResult fills them as the hub delivers, while Measure reads them for
    // the test.
    std::mutex lock;
    std::map<int, double> last;
    // Rises even when a result carries no list. Measure compares it before and after, so an old
    // map cannot pass for a new reading.
    int count = 0;
    static void OnResult(void* owner, QelObject* e) {
        auto* self = static_cast<Results*>(owner);
        QelElementList* list = nullptr;
        static_cast<QelAnalysisResult*>(e)->GetElementList(&list);
        auto held = QelPtr<QelElementList>::Adopt(list);
        std::lock_guard g(self->lock);
        // Emptied first, so an element missing from this result does not keep its value from the
        // previous one.
        self->last.clear();
        for (int i = 0; list && i < list->GetRowCount(); ++i)
            self->last[list->GetRows()[i].atomicNumber] = list->GetRows()[i].concentration;
        ++self->count;
    }
};

class FactorSetCalibrationTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_->IsDatabaseReady());
        Simulation(u"TimeScale", u"0");
        hub_ = Get<QelEventHub>(kQelEventHubId);
        // The hub gets a bare pointer to results_, so TearDown has to unsubscribe it before the
        // fixture goes.
        hub_->Subscribe(kAnalysisResultEventId, &results_, &Results::OnResult, 1);
        ASSERT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(kModeAlloy, -1)));
        ASSERT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->GetMode(mode_.Out(), kModeAlloy)));
        measurement_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        ASSERT_EQ(measurement_->Start(), plat::S_OK);
        engine_ = Get<QelEngine>(kQelEngineId);
        methodFile_ = plat::ToUtf8(engine_->GetMethodFileName(mode_.Get()));
    }
    void TearDown() override {
        // Stopped while results_ is still subscribed and the pointers are still held; these are
        // dropped before the base class tears down.
        measurement_->Stop();
        hub_->UnsubscribeAll(&results_);
        measurement_.Reset();
        engine_.Reset();
        mode_.Reset();
        hub_.Reset();
        system_.Reset();
        ServicesTest::TearDown();
    }
    void Simulation(const char16_t* key, const std::u16string& value) {
        ASSERT_TRUE(plat::Succeeded(system_->SetSetting(u"Simulation", u"User1", key, value.c_str(), true)));
    }
    CCalculationModule* Live() { return static_cast<CCalculationModule*>(engine_->GetCalculationModule()); }
    CCalibrationModule* Calibration() { return static_cast<CCalibrationModule*>(engine_->GetCalibrationModule()); }

    // A test of a shipped sample with a noise seed: its concentrations in percent.
    std::map<int, double> Measure(const std::string& sample, int seed) {
        // Sample and seed are set before the start command is posted, so that the test it starts
        // runs with them.
        Simulation(u"Sample", plat::FromUtf8(sample));
        Simulation(u"Seed", plat::FromUtf8(std::to_string(seed)));
        int before = 0;
        {
            std::lock_guard g(results_.lock);
            before = results_.count;
        }
        // The message is released only after Post and not touched again from here on.
        auto* message = new UserMessage();
        message->SetCode(kTestCommandStart);
        message->SetText(u"test");
        hub_->Post(message, 1, 0);
        message->Release();
        // The first flush delivers the start command; without it WaitIdle could return before the
        // test has begun. The second delivers the result announced during the measurement.
        EXPECT_EQ(hub_->Flush(10000), plat::S_OK);
        EXPECT_EQ(measurement_->WaitIdle(120000), plat::S_OK);
        EXPECT_EQ(hub_->Flush(10000), plat::S_OK);
        std::lock_guard g(results_.lock);
        // Exactly one new result is expected: none would return the previous sample's map, and two
        // would leave it unclear which one was read.
        EXPECT_EQ(results_.count, before + 1) << sample;

        return results_.last;
    }
    // Each step of the procedure whose beam the mode measures, measured through the engine.
    void MeasureSteps(CCalibrationProcedure& procedure) {
        CCalibrationModule* module = Calibration();
        for (int i = 0; i < procedure.GetNumberOfSteps(); ++i) {
            CCalibrationStep* step = procedure.GetStep(i);
            if (CCalculationModule::BeamIndexOf(mode_.Get(), step->m_beamNumber) < 0) continue;
            // The step is set again for each repeat because the repeat index is part of it, and
            // the engine must be idle before the next shot starts.
            for (int repeat = 0; repeat < step->m_shotCount; ++repeat) {
                module->SetCurrentStepForCalibration(step, repeat, step->m_timeType);
                ASSERT_EQ(engine_->StartCalibration(), plat::S_OK) << plat::ToUtf8(step->GetName());
                ASSERT_EQ(measurement_->WaitIdle(120000), plat::S_OK);
            }
        }
        // Runs once all shots are taken: calibrate later reads the shots from the procedure's
        // steps, not from the library.
        procedure.UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), kModeAlloy);
    }
    // Lists every step in order, including those MeasureSteps passed over because the mode lacks
    // their beam.
    static std::vector<const CCalibrationStep*> StepsOf(const CCalibrationProcedure& procedure) {
        std::vector<const CCalibrationStep*> steps;
        for (int i = 0; i < procedure.GetNumberOfSteps(); ++i) steps.push_back(procedure.GetStep(i));
        return steps;
    }

    QelPtr<QelSystem> system_;
    QelPtr<QelEventHub> hub_;
    QelPtr<QelMode> mode_;
    QelPtr<QelMeasurementEngine> measurement_;
    QelPtr<QelEngine> engine_;
    std::filesystem::path methodFile_;
    Results results_;
};

// The largest relative deviation from the certified values of the sample's elements of at least
// 1 %, and that of each such element.
double WorstDeviation(const std::string& sample, const std::map<int, double>& read, std::string& detail) {
    const sim::ReferenceSample* reference = sim::ReferenceSampleSet::Shipped().Find(sample);
    double worst = 0.0;
    for (const sim::ElementFraction& e : reference->elements) {
        // Fractions here, percent in the readings: 0.01 is 1 %. Below that, a tiny absolute error
        // would be a large relative one and decide the result.
        if (e.massFraction < 0.01) continue;
        const auto it = read.find(e.z);
        // An element that was not read counts as 100 % off. Otherwise a certified fraction of 0.17
        // read as 17.34 gives 17.34 / 17.0 - 1 = 0.02.
        const double deviation = it == read.end() ? 1.0 : std::fabs(it->second / (e.massFraction * 100.0) - 1.0);
        detail += " " + CElementLines::Symbol(e.z) + plat::FormatA(" %.2f%%", deviation * 100.0);
        worst = std::max(worst, deviation);
    }
    return worst;
}

}  // namespace

TEST_F(FactorSetCalibrationTest, TheFactorSetStageBringsTheStandardsToTheirCertifiedValuesOverAMisSetTable) {
    // A factor table set wrong on every region, through the method file the factor page writes.
    CCalculationModule* live = Live();
    ASSERT_NE(live, nullptr);

    for (int b = 0; b < live->GetNumberOfExposure(); ++b) {
        // The table is changed as a local copy and takes effect only when SetPureRateFactors hands
        // it back.
        CalcFactorTable table = live->GetPureRateFactors(b);
        ASSERT_FALSE(table.empty());
        int i = 0;
        // The first entry is multiplied by 1.25, the second by 0.8, and so on. Neighbours end up
        // 1.25 / 0.8 = 1.5625 apart, so the error is not one common scale.
        for (auto& [id, factor] : table) factor.first *= ++i % 2 ? 1.25 : 0.8;
        ASSERT_TRUE(live->SetPureRateFactors(table, b));
    }
    // Saved because calibrate loads its own module from the method file and would not see changes
    // held only in the live one.
    ASSERT_TRUE(live->SaveFile());

    CCalibrationProcedureLibrary* procedures = Calibration()->GetCalibrationProcedureLibrary();
    CPureProcedure* pure = procedures->GetPureProcedure(u"5-Pure");
    CFactorSetProcedure* standards = procedures->GetFactorSetProcedure(u"5-Factors");
    ASSERT_TRUE(pure && standards);
    // Standards and tests long enough that counting noise stays well inside 2 % of an element
    // of 1 % (the simulation takes no time for them).
    constexpr int kLongMs = 300000;
    for (CCalibrationProcedure* procedure : {static_cast<CCalibrationProcedure*>(pure), static_cast<CCalibrationProcedure*>(standards)})
        for (int i = 0; i < procedure->GetNumberOfSteps(); ++i) procedure->GetStep(i)->m_acquisitionTimeMs = kLongMs;
    // Beams count from 1 here, unlike the exposures above, which count from 0.
    for (int b = 1; b <= mode_->GetBeamCount(); ++b) {
        int minMs = 0, maxMs = 0, type = 0;
        // Read first to keep the beam's type; minimum and maximum are then both replaced by the
        // same length, which leaves no range between them.
        ASSERT_EQ(mode_->GetBeamTimes(b, &minMs, &maxMs, &type), plat::S_OK);
        ASSERT_EQ(mode_->SetBeamTimes(b, kLongMs, kLongMs, type), plat::S_OK);
    }
    // Measured once, after the long times are set; both calibrate runs below work from these same
    // shots.
    MeasureSteps(*pure);
    MeasureSteps(*standards);

    const std::vector<std::string> samples = {"SS 316", "Brass C360", "Inconel 625"};
    // Calibrates with a fresh module, then returns the worst deviation over the samples. Each call
    // loads the method file as it stands, so the second starts from what the first left there.
    auto calibrate = [&](bool factorSet) {
        CCalculationModule calc;
        calc.SetSettingsFile(methodFile_);
        EXPECT_TRUE(calc.LoadMode(mode_.Get(), true, false, true));
        standards->SetPureStepShots(CFactorSetProcedure::PureStepShotsOf(StepsOf(*pure)));
        standards->SetFactorSetStepShots(CFactorSetProcedure::PureStepShotsOf(StepsOf(*standards)));
        EXPECT_TRUE(standards->CalcFactors(&calc, plat::FromUtf8(methodFile_.string()), kModeAlloy, true, 5, factorSet,
                                           true, false))
            << plat::ToUtf8(standards->GetCalcFactorsError());
        double worst = 0.0;
        for (std::size_t s = 0; s < samples.size(); ++s) {
            std::string detail;
            // Seeds 501, 502 and 503 recur in both runs, so the two are compared under the same
            // noise. Measure uses the engine's module, not calc, so new factors must reach it
            // through the method file.
            const double deviation = WorstDeviation(samples[s], Measure(samples[s], 501 + static_cast<int>(s)), detail);
            // The 2 % limit holds only with the factor-set stage; the pure stage alone just
            // supplies the figure to compare with.
            if (factorSet) {
                EXPECT_LT(deviation, 0.02) << samples[s] << detail;
            }
            worst = std::max(worst, deviation);
        }
        return worst;
    };
    const double pureOnly = calibrate(false);
    const double withFactorSet = calibrate(true);
    // If the pure stage alone were 6 % off at worst, the full calibration would have to stay below
    // 3 %.
    EXPECT_LT(withFactorSet, 0.5 * pureOnly) << "the factor-set stage improves on the pure stage alone";
    // The rounds' table lies beside the method file.
    EXPECT_TRUE(std::filesystem::is_regular_file(CFactorSetProcedure::DebugTableFileOf(methodFile_)));
}

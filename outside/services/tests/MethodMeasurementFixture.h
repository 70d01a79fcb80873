// A test fixture over the simulated instrument's services that measures shipped samples with a
// noise seed through the measurement engine and the live method (whose file the factory pages
// write), and measures calibration steps through the calibration engine.
#pragma once
#include "AnalysisResultObject.h"
#include "MeasurementEngine.h"
#include "TestContext.h"
#include "UserMessage.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/FactorSetProcedure.h"
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "platform/Files.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelMeasurementEngine.h"
#include <map>
#include <mutex>

// The last announced result's concentrations (percent) by atomic number.
struct MeasuredResults {
    std::mutex lock;
    std::map<int, double> last;
    std::map<int, bool> belowLimit;
    std::map<int, double> error;  // 2-sigma, in the result's unit
    int count = 0;
    // Hub callback: a plain function pointer, so the collector arrives as the owner pointer given
    // to Subscribe. It replaces the previous result as a whole under the lock, which Measure also
    // takes to read.
    static void OnResult(void* owner, QelObject* e) {
        auto* self = static_cast<MeasuredResults*>(owner);
        QelElementList* list = nullptr;
        static_cast<QelAnalysisResult*>(e)->GetElementList(&list);
        // Takes over the reference GetElementList handed out, so it is released on every way out.
        auto held = QelPtr<QelElementList>::Adopt(list);
        std::lock_guard g(self->lock);
        // Without clearing, an element absent from this result would keep its reading from the one
        // before.
        self->last.clear();
        self->belowLimit.clear();
        self->error.clear();
        for (int i = 0; list && i < list->GetRowCount(); ++i) {
            self->last[list->GetRows()[i].atomicNumber] = list->GetRows()[i].concentration;
            self->belowLimit[list->GetRows()[i].atomicNumber] = list->GetRows()[i].value == 1;
            self->error[list->GetRows()[i].atomicNumber] = list->GetRows()[i].error;
        }
        // Counted even when the result carries no list, so Measure can tell an empty result from
        // none at all.
        ++self->count;
    }
};

// Measure and MeasureSteps both rely on the mode and engines SetUp prepares. Derived fixtures
// choose another mode by overriding TestMode, which SetUp reads for both the current mode and
// mode_.
class MethodMeasurementTest : public ServicesTest {
protected:
    // The mode the tests measure in.
    virtual int TestMode() const { return kModeAlloy; }
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_->IsDatabaseReady());
        // Simulation writes through system_, so this can come only after system_ is fetched.
        Simulation(u"TimeScale", u"0");
        hub_ = Get<QelEventHub>(kQelEventHubId);
        // Subscribed before the measurement engine starts, so no result can be announced unseen.
        hub_->Subscribe(kAnalysisResultEventId, &results_, &MeasuredResults::OnResult, 1);
        ASSERT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(TestMode(), -1)));
        ASSERT_TRUE(plat::Succeeded(Get<QelModeManager>(kQelModeManagerId)->GetMode(mode_.Out(), TestMode())));
        measurement_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        ASSERT_EQ(measurement_->Start(), plat::S_OK);
        engine_ = Get<QelEngine>(kQelEngineId);
        methodFile_ = plat::ToUtf8(engine_->GetMethodFileName(mode_.Get()));
    }
    void TearDown() override {
        // The engine stops first, then the hub drops its raw pointer to results_, which would
        // dangle once the fixture is destroyed. The service references go before the base class
        // tears down what they came from.
        measurement_->Stop();
        hub_->UnsubscribeAll(&results_);
        measurement_.Reset();
        engine_.Reset();
        mode_.Reset();
        hub_.Reset();
        system_.Reset();
        ServicesTest::TearDown();
    }
    // A failed assertion here leaves only this helper; the calling test runs on.
    void Simulation(const char16_t* key, const std::u16string& value) {
        ASSERT_TRUE(plat::Succeeded(system_->SetSetting(u"Simulation", u"User1", key, value.c_str(), true)));
    }
    // The engine keeps ownership of the module, and the cast is unchecked. Changes made through
    // this pointer act on the engine's own method, not on a copy.
    CCalculationModule* Live() { return static_cast<CCalculationModule*>(engine_->GetCalculationModule()); }
    CCalibrationModule* Calibration() { return static_cast<CCalibrationModule*>(engine_->GetCalibrationModule()); }

    // A test of a shipped sample with a noise seed: its concentrations in percent.
    std::map<int, double> Measure(const std::string& sample, int seed) {
        // Sample and seed must be set before the start command is posted, since the command itself
        // carries neither.
        Simulation(u"Sample", plat::FromUtf8(sample));
        Simulation(u"Seed", plat::FromUtf8(std::to_string(seed)));
        int before = 0;
        {
            // The count before the start is kept to prove later that this run announced exactly
            // one result.
            std::lock_guard g(results_.lock);
            before = results_.count;
        }
        auto* message = new UserMessage();
        message->SetCode(kTestCommandStart);
        message->SetText(u"test");
        hub_->Post(message, 1, 0);
        // Drops the creator's reference; the message must not be touched here after this.
        message->Release();
        // The order of the three waits matters: the first flush delivers the start command,
        // WaitIdle lets the measurement finish, and the second flush delivers its result to
        // OnResult. Without the first, WaitIdle could find the engine idle before it had started.
        EXPECT_EQ(hub_->Flush(10000), plat::S_OK);
        EXPECT_EQ(measurement_->WaitIdle(120000), plat::S_OK);
        EXPECT_EQ(hub_->Flush(10000), plat::S_OK);
        std::lock_guard g(results_.lock);
        EXPECT_EQ(results_.count, before + 1) << sample;

        // Copied while the lock is still held. Elements the result did not list are missing from
        // the map, so callers check count before using at.
        return results_.last;
    }
    // A standard of the given composition (mass percent) in the settings' standard library, by
    // the name a test measures it.
    std::string Standard(const std::string& name, const std::map<int, double>& percent) {
        const std::filesystem::path folder = context_->SettingsFolder() / "CalStdlib" / "Beam";
        std::filesystem::create_directories(folder);
        CDataFile record(CDataFile::kElementTableWithUnits, 1, plat::ToU16(folder / (name + ".asy2")));
        // The slots must exist before values and units are set by atomic number.
        record.ResizeElementSlots();
        for (const auto& [z, p] : percent) {
            record.SetFirstValue(z, static_cast<float>(p));
            record.SetUnit(z, u"%");
        }
        EXPECT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kElementTableWithUnits));
        // The returned name is relative to the library and has no extension: for "A1" the file is
        // CalStdlib/Beam/A1.asy2 and the result is Beam\A1.
        return "Beam\\" + name;
    }
    // Each step of the procedure whose beam the mode measures, measured through the engine.
    void MeasureSteps(CCalibrationProcedure& procedure) {
        CCalibrationModule* module = Calibration();
        for (int i = 0; i < procedure.GetNumberOfSteps(); ++i) {
            CCalibrationStep* step = procedure.GetStep(i);
            // A negative index means the mode has no such beam, so the step is skipped and gets no
            // shots.
            if (CCalculationModule::BeamIndexOf(mode_.Get(), step->m_beamNumber) < 0) continue;
            for (int repeat = 0; repeat < step->m_shotCount; ++repeat) {
                // StartCalibration takes no arguments, so step and repeat are set on the module
                // before each start. A step with a shot count of 3 runs with repeats 0, 1 and 2.
                module->SetCurrentStepForCalibration(step, repeat, step->m_timeType);
                ASSERT_EQ(engine_->StartCalibration(), plat::S_OK) << plat::ToUtf8(step->GetName());
                ASSERT_EQ(measurement_->WaitIdle(120000), plat::S_OK);
            }
        }
        // The shots collect in the module's library and reach the procedure only here, after the
        // last step. A failed assertion above returns early and leaves the procedure without them.
        procedure.UpdateShotsFromCalibrationShotLibrary(*module->GetCalibrationShotLibrary(), TestMode());
    }
    // The pointers are borrowed from the procedure, so the list must not outlive it or its steps.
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
    // Its address is registered with the hub from SetUp until TearDown.
    MeasuredResults results_;
};

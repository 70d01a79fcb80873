// The factory factor calculation: pure rate factors from pure-element shots per beam, the status
// events it raises, its abort and its failures, and what it writes to the method file.
#include "CalcTestFolder.h"
#include "CalcTestSpectra.h"
#include "FactorSetTestSteps.h"
#include "calc/CalculationStatus.h"
#include "calc/CalculationModule.h"
#include "calc/FactorSetProcedure.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using calctest::Folder;

// Two beams: 40 kV measures Fe, Ni and Cu; 15 kV the lighter elements as well.
const std::vector<CalcBeamSetup> kBeams = {{40, "Cu", 50}, {15, "Al", 100}};

CalcPureStepShots Step(const char16_t* symbol, int beam, std::vector<CalShotSpectrum> spectra) {
    CalcPureStepShots step;
    step.step = symbol;
    step.beamNumber = beam;
    step.element = CElementLines::AtomicNumber(plat::ToUtf8(symbol));
    step.spectra = std::move(spectra);
    return step;
}

struct Recorded {
    int progress;
    std::u16string text, standard, beam, iteration, error;
};

// A procedure whose status events are recorded instead of posted.
struct FactorRun {
    CFactorSetProcedure procedure;
    CCalculationModule calc;
    std::mutex lock;
    std::vector<Recorded> events;
    std::function<void(const Recorded&)> onEvent;
    FactorRun() {
        EXPECT_TRUE(calc.LoadActiveMethod(kBeams));
        procedure.m_statusSink = [this](const CalculationStatusEvent& event) {
            Recorded r{event.GetProgress(), {}, {}, {}, {}, {}};
            if (event.GetProperties()) {
                if (const std::u16string* text = event.GetEventPropertyString(CalculationStatusEvent::kProgressString))
                    r.text = *text;
                if (const CalcFactorsStatus* status =
                        event.GetEventPropertyObject(CalculationStatusEvent::kCalcFactorsStatus)) {
                    r.standard = status->GetStandardText();
                    r.beam = status->GetBeamText();
                    r.iteration = status->GetIterationText();
                    r.error = status->GetErrorText();
                }
            }
            std::lock_guard guard(lock);
            events.push_back(r);
            if (onEvent) onEvent(r);
        };
    }
    bool Calc(const std::filesystem::path& file, int iterations = 1) {
        return procedure.CalcFactors(&calc, plat::FromUtf8(file.string()), 5, true, iterations, true, false, false);
    }
};

double Factor(const CCalculationModule& calc, int beam, int z) {
    std::string id;
    if (!calc.GetRegionID(beam, z, id)) return -1.0;
    const CalcFactorTable table = calc.GetPureRateFactors(beam);
    const auto it = table.find(id);
    return it == table.end() ? -1.0 : it->second.first;
}

TEST(FactorCalculation, PureShotsGiveEachBeamsPureRateFactorsAndStatusFourInTheMethodFile) {
    const auto file = Folder("factors_written") / "method.cfg";
    FactorRun run;
    // Fe twice as bright as Ni; Fe's two repeats of 100 s and 300 s are summed.
    run.procedure.SetPureStepShots({Step(u"Fe", 1, {calctest::PureShot(26, 100, 5.0e4, 1), calctest::PureShot(26, 300, 5.0e4, 2)}),
                                    Step(u"Ni", 1, {calctest::PureShot(28, 200, 2.5e4, 3)}),
                                    Step(u"Ti", 2, {calctest::PureShot(22, 200, 4.0e4, 4)})});
    ASSERT_TRUE(run.Calc(file)) << plat::ToUtf8(run.procedure.GetCalcFactorsError());
    CCalculationModule stored;
    ASSERT_TRUE(stored.LoadActiveMethod(kBeams));
    stored.SetSettingsFile(file);
    ASSERT_TRUE(stored.LoadFile());
    const double fe = Factor(stored, 0, 26), ni = Factor(stored, 0, 28), ti = Factor(stored, 1, 22);
    // Counts per live second per unit fraction: the Ka doublet of the pure element, most of it
    // inside the region, whatever the live time of the repeats.
    EXPECT_GT(fe, 0.9 * 5.0e4);
    EXPECT_LT(fe, 1.6 * 5.0e4);
    EXPECT_NEAR(ni / fe, 0.5, 0.02);
    EXPECT_GT(ti, 0.9 * 4.0e4);
    EXPECT_LT(ti, 1.6 * 4.0e4);
    for (int beam : {0, 1}) EXPECT_EQ(stored.GetFactorSetStatus(beam), CCalculationModule::kFactorSetCalculated);
    // Elements without a pure step keep the shipped factor (none here): nothing else is invented.
    EXPECT_EQ(Factor(stored, 0, 29), Factor(run.calc, 0, 29) < 0 ? -1.0 : Factor(run.calc, 0, 29));
}

TEST(FactorCalculation, StatusNamesStandardBeamAndIterationAndProgressRisesToTheEnd) {
    const auto file = Folder("factors_status") / "method.cfg";
    FactorRun run;
    run.procedure.SetPureStepShots({Step(u"Fe", 1, {calctest::PureShot(26, 100, 5.0e4, 1)}),
                                    Step(u"Ti", 2, {calctest::PureShot(22, 100, 4.0e4, 2)})});
    ASSERT_TRUE(run.Calc(file, 3));
    // The pure stage is one pass over its two steps whatever the rounds (no standard here to
    // fit in rounds), then the closing text.
    ASSERT_EQ(run.events.size(), 3u);
    const Recorded& first = run.events.front();
    EXPECT_EQ(first.standard, u"Fe");
    EXPECT_EQ(first.beam, u"1");
    EXPECT_EQ(first.iteration, u"1/1");
    EXPECT_EQ(run.events[1].standard, u"Ti");
    EXPECT_EQ(run.events[1].beam, u"2");
    for (std::size_t i = 1; i < run.events.size(); ++i) EXPECT_GE(run.events[i].progress, run.events[i - 1].progress);
    EXPECT_EQ(run.events.back().progress, 100);
    EXPECT_FALSE(run.events.back().text.empty());
    for (const Recorded& r : run.events) EXPECT_TRUE(r.error.empty());
}

TEST(FactorCalculation, AnAbortEndsUserAbortedAndWritesNothing) {
    const auto folder = Folder("factors_abort");
    const auto file = folder / "method.cfg";
    FactorRun run;
    run.procedure.SetPureStepShots({Step(u"Fe", 1, {calctest::PureShot(26, 100, 5.0e4, 1)}),
                                    Step(u"Ni", 1, {calctest::PureShot(28, 100, 5.0e4, 2)})});
    run.onEvent = [&run](const Recorded& r) {
        if (r.standard == u"Fe") run.procedure.AbortCalcFactors();
    };
    EXPECT_FALSE(run.Calc(file, 5));
    EXPECT_EQ(run.procedure.GetCalcFactorsError(), CFactorSetProcedure::kUserAborted);
    EXPECT_EQ(run.events.back().error, CFactorSetProcedure::kUserAborted);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The abort was for that run only.
    run.onEvent = nullptr;
    EXPECT_TRUE(run.Calc(file));
    // A system stop aborts as well.
    CFactorSetProcedure::SetSystemStopping(true);
    EXPECT_FALSE(run.Calc(file));
    CFactorSetProcedure::SetSystemStopping(false);
    EXPECT_EQ(run.procedure.GetCalcFactorsError(), CFactorSetProcedure::kUserAborted);
}

TEST(FactorCalculation, FailuresSayWhyAndKeepTheOldFile) {
    struct Case {
        const char* name;
        std::vector<CalcPureStepShots> steps;
        const char16_t* error;
    };
    std::vector<Case> cases;
    cases.push_back({"no shot", {Step(u"Fe", 1, {})}, u"No shot of the pure step Fe on beam 1"});
    cases.push_back({"no step on the beams", {Step(u"Fe", 3, {calctest::PureShot(26, 100, 5.0e4, 1)})},
                     u"The pure procedure has no step on the method's beams"});
    CalShotSpectrum other = calctest::PureShot(26, 100, 5.0e4, 2);
    other.counts.resize(1024);
    cases.push_back({"repeats of another length", {Step(u"Fe", 1, {calctest::PureShot(26, 100, 5.0e4, 1), other})},
                     u"No shot of the pure step Fe on beam 1"});
    const auto folder = Folder("factors_fail");
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / "method.cfg";
        {
            std::ofstream out(file);
            out << "old";
        }
        FactorRun run;
        run.procedure.SetPureStepShots(std::move(c.steps));
        EXPECT_FALSE(run.Calc(file));
        EXPECT_EQ(run.procedure.GetCalcFactorsError(), c.error);
        EXPECT_EQ(run.events.back().error, c.error);
        std::ifstream in(file);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "old");
    }
}

// Run under ThreadSanitizer: the worker calculates while another thread aborts it.
TEST(FactorCalculation, AnAbortFromAnotherThreadWhileItRuns) {
    const auto file = Folder("factors_thread") / "method.cfg";
    FactorRun run;
    std::vector<CalcPureStepShots> steps;
    for (int i = 0; i < 40; ++i) steps.push_back(Step(u"Fe", 1, {calctest::PureShot(26, 100, 5.0e4, 1)}));
    run.procedure.SetPureStepShots(std::move(steps));
    std::atomic<bool> started{false}, aborted{false};
    // The worker's first event waits for the abort, so it lands midway.
    run.onEvent = [&](const Recorded&) {
        if (started.exchange(true)) return;
        while (!aborted) std::this_thread::yield();
    };
    bool result = true;
    std::thread worker([&] { result = run.Calc(file, 7); });
    while (!started) std::this_thread::yield();
    run.procedure.AbortCalcFactors();
    aborted = true;
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(run.procedure.GetCalcFactorsError(), CFactorSetProcedure::kUserAborted);
}

}  // namespace

// The measurement as a user runs it: the shipped modes' beams, filters and balance rules through
// the engine's calculation, on compositions made here that no mode was tuned to, and on the
// shipped samples with many seeds. The sample's truth is used only to judge the results.
#include "AnalysisResultObject.h"
#include "EngineTest.h"
#include "SpectrumObject.h"
#include "UserMessage.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelEngine.h"
#include "calc/ElementLines.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

sim::ReferenceSample Made(const std::string& name, const std::string& kind, std::vector<sim::ElementFraction> elements) {
    return {name, kind, std::move(elements)};
}

// Compositions no shipped sample has, by mass fraction.
const std::vector<sim::ReferenceSample>& MadeSamples() {
    static const std::vector<sim::ReferenceSample> samples = {
        Made("duplex", "alloy", {{26, 0.675}, {24, 0.22}, {28, 0.055}, {42, 0.031}, {25, 0.015}, {14, 0.004}}),
        Made("Al 7075", "alloy", {{13, 0.899}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.0017}}),
        Made("soil Pb", "soil", {{8, 0.49}, {14, 0.27}, {13, 0.075}, {26, 0.045}, {20, 0.04}, {19, 0.022}, {12, 0.015},
                                 {11, 0.012}, {22, 0.004}, {82, 0.01}, {6, 0.017}}),
        Made("laterite", "soil", {{8, 0.43}, {26, 0.35}, {13, 0.1}, {14, 0.08}, {28, 0.015}, {24, 0.015}, {25, 0.005},
                                  {22, 0.005}, {12, 0.005}}),
        Made("PVC", "polymer", {{6, 0.8116}, {1, 0.1379}, {17, 0.05}, {48, 0.0005}}),
        Made("clean PE", "polymer", {{6, 0.8563}, {1, 0.1437}}),
        Made("gold 14K", "gold", {{79, 0.585}, {29, 0.27}, {47, 0.1}, {30, 0.045}}),
    };
    return samples;
}

std::vector<int> ModesFor(const sim::ReferenceSample& sample) {
    if (sample.kind == "soil") return {kModeSoil, kModeMining};
    if (sample.kind == "polymer") return {kModeRohs, kModeRohsPlastic, kModeRohsElectronics};
    return {kModeAlloy, kModeAlloyPlus};
}

class MeasurementAccuracy : public EngineTest {
protected:
    // Runs of a sample, seeds from `first` on, on worker threads (the calculation is shared): each
    // run's rows (empty when it failed) and its error.
    std::vector<std::vector<ElementConcentration>> Runs(QelMode* mode, const std::vector<sim::BeamSettings>& beams,
                                                        const sim::ReferenceSample& sample, int count, int first,
                                                        std::vector<std::string>& errors) {
        std::vector<std::vector<ElementConcentration>> runs;
        errors.clear();
        for (EngineRun& run : RunSpectra(*engine_, synth_, mode, beams, sample, first, count, 8)) {
            runs.push_back(std::move(run.rows));
            errors.push_back(std::move(run.error));
        }
        return runs;
    }
    // The mode's method file as a page writes it: a module of its own loads it, is edited and saves.
    void EditMethod(QelMode* mode, const std::function<void(CCalculationModule&)>& change) {
        auto engine = Get<QelEngine>(kQelEngineId);
        CCalculationModule page;
        page.SetSettingsFile(plat::ToUtf8(engine->GetMethodFileName(mode)));
        ASSERT_TRUE(page.LoadMode(mode, true, false, true));
        change(page);
        ASSERT_TRUE(page.SaveFile());
    }
};

// The main elements (10 % or more, and the chlorine of the PVC and the lead of the soil) within 2 %
// of their values, in every shipped mode for the kind, and a result in every one: the clean
// polymer's is "nothing detected", with limits.
TEST_F(MeasurementAccuracy, CompositionsNoModeWasTunedToReadTheirMainElementsWithinTwoPercent) {
    for (const sim::ReferenceSample& sample : MadeSamples())
        for (int modeId : ModesFor(sample)) {
            SCOPED_TRACE(sample.name + " in mode " + std::to_string(modeId));
            std::vector<sim::BeamSettings> beams;
            QelPtr<QelMode> mode = Select(modeId, beams);
            std::vector<ElementConcentration> rows;
            std::string error;
            ASSERT_TRUE(engine_->Calculate(mode.Get(), beams, Spectra(sample, beams, 0), rows, error)) << error;
            ASSERT_FALSE(rows.empty());
            for (const ElementConcentration& e : rows) {
                EXPECT_GT(e.lod, 0.0) << e.symbol;
                const double truth = sample.FractionOf(e.z);
                if (truth >= 0.1 || (truth > 0.0 && (e.z == 17 || e.z == 82))) {
                    EXPECT_FALSE(e.belowLod) << e.symbol;
                    EXPECT_NEAR(e.fraction, truth, 0.02 * truth) << e.symbol;
                } else if (truth == 0.0) {
                    EXPECT_TRUE(e.belowLod) << e.symbol << " " << e.fraction << " limit " << e.lod;
                }
            }
        }
}

// The soil mode's light elements come from its low-voltage beam: Na, Mg and Al are measured,
// not left to the oxygen balance, so the rest are not read low.
TEST_F(MeasurementAccuracy, TheSoilModeTakesItsLightElementsFromTheLowVoltageBeam) {
    const sim::ReferenceSample& soil = *sim::ReferenceSampleSet::Shipped().Find("Soil SL-1");
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeSoil, beams);
    ASSERT_EQ(beams.size(), 3u);
    std::vector<ElementConcentration> rows;
    std::vector<int> beamOf;
    std::string error;
    ASSERT_TRUE(engine_->Calculate(mode.Get(), beams, Spectra(soil, beams, 0), rows, error, &beamOf)) << error;
    ASSERT_EQ(beamOf.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const ElementConcentration& e = rows[r];
        const double truth = soil.FractionOf(e.z);
        if (e.z >= 11 && e.z <= 17) {
            EXPECT_EQ(beamOf[r], 3) << e.symbol;  // 15 kV, Al filter
        }
        if (truth >= 0.02) {
            EXPECT_NEAR(e.fraction, truth, 0.03 * truth) << e.symbol;
        }
    }
}

// Many runs of each sample in its mode: every run gives a result, no limit is 0, absent elements
// reach their limits about as rarely as the 3-sigma rule says, and the reported errors cover
// the scatter (|z| <= 3 in 99 % of results).
TEST_F(MeasurementAccuracy, RepeatedRunsDetectOnlyWhatIsThereAndTheirErrorsCoverTheScatter) {
    constexpr int kSeeds = 200;
    struct Case {
        const sim::ReferenceSample* sample;
        int mode;
    };
    // One of each kind of mode: a normalised alloy, a soil of three beams, and the polymer in
    // which nothing is there to detect. More samples run in the physics benchmark's sweep.
    const auto& shipped = sim::ReferenceSampleSet::Shipped();
    const std::vector<Case> cases = {{shipped.Find("SS 316"), kModeAlloy},
                                     {shipped.Find("Soil SL-1"), kModeSoil},
                                     {&MadeSamples()[5], kModeRohs}};
    long absent = 0, falseDetections = 0, results = 0, outside3 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample->name);
        std::vector<sim::BeamSettings> beams;
        QelPtr<QelMode> mode = Select(c.mode, beams);
        std::vector<std::string> errors;
        const auto runs = Runs(mode.Get(), beams, *c.sample, kSeeds, 1000, errors);
        for (int seed = 0; seed < kSeeds; ++seed) {
            ASSERT_FALSE(runs[seed].empty()) << "seed " << seed << ": " << errors[seed];
            for (const ElementConcentration& e : runs[seed]) {
                EXPECT_GT(e.lod, 0.0) << e.symbol << " seed " << seed;
                const double truth = c.sample->FractionOf(e.z);
                const double sigma = e.error2s / 2.0;
                ++results;
                outside3 += !(std::fabs(e.fraction - truth) <= 3.0 * sigma);
                if (truth == 0.0) {
                    ++absent;
                    falseDetections += !e.belowLod;
                }
            }
        }
    }
    EXPECT_LE(falseDetections, absent * 3 / 1000) << falseDetections << " of " << absent;
    EXPECT_LE(outside3, results / 100) << outside3 << " of " << results;
}

// The method's settings file decides which beam each element comes from: the element
// configuration (the shipped alloy method takes Mg to S from beam 2, the rest from beam 1) and the
// region-elimination rules, written as the factory page writes them and read by the next test.
TEST_F(MeasurementAccuracy, TheMethodsElementConfigurationAndRegionRulesChooseEachElementsBeam) {
    const sim::ReferenceSample& steel = *sim::ReferenceSampleSet::Shipped().Find("SS 316");
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    ASSERT_EQ(beams.size(), 2u);
    const std::vector<sim::SimulatedSpectrum> spectra = Spectra(steel, beams, 0);
    // By atomic number: the mode beam each element came from, and the element's row.
    struct Read {
        std::map<int, int> beam;
        std::map<int, ElementConcentration> row;
    };
    auto read = [&] {
        Read out;
        std::vector<ElementConcentration> rows;
        std::vector<int> beamOf;
        std::string error;
        EXPECT_TRUE(engine_->Calculate(mode.Get(), beams, spectra, rows, error, &beamOf)) << error;
        for (std::size_t r = 0; r < rows.size() && r < beamOf.size(); ++r) {
            out.beam[rows[r].z] = beamOf[r];
            out.row[rows[r].z] = rows[r];
        }
        return out;
    };
    auto edit = [&](const std::function<void(CCalculationModule&)>& change) { EditMethod(mode.Get(), change); };
    const Read shipped = read();
    for (int z : {22, 24, 25, 26, 28, 42}) EXPECT_EQ(shipped.beam.at(z), 1) << z;
    for (int z : {12, 13, 14, 15, 16}) EXPECT_EQ(shipped.beam.at(z), 2) << z;
    ASSERT_TRUE(shipped.row.count(27)) << "cobalt is measured (and not found)";

    edit([](CCalculationModule& c) { c.SetSmartBeamRegions({"14Ka", "26Ka"}); });
    const Read moved = read();
    EXPECT_EQ(moved.beam.at(26), 2) << "iron moved to the smart beam";
    EXPECT_EQ(moved.beam.at(14), 2);
    EXPECT_EQ(moved.beam.at(24), 1) << "chromium stays on beam 1";
    EXPECT_NEAR(moved.row.at(26).fraction, steel.FractionOf(26), 0.02 * steel.FractionOf(26));

    // Rule 4 (Co Ka under Fe Kb) on both beams: no cobalt while iron is detected. Rule 5 (Fe Ka
    // under Mn Kb) on beam 1 only sends iron to beam 2, the one left that measures it.
    edit([](CCalculationModule& c) {
        c.SetSmartBeamRegions(CCalculationModule::ShippedSmartBeamRegionsOf(kModeAlloy));
        c.SetRegionEliminationRuleVector({4, 5}, 0);
        c.SetRegionEliminationRuleVector({4}, 1);
    });
    const Read ruled = read();
    EXPECT_FALSE(ruled.row.count(27)) << "cobalt's region is dropped";
    EXPECT_EQ(ruled.beam.at(26), 2);
    EXPECT_NEAR(ruled.row.at(26).fraction, steel.FractionOf(26), 0.02 * steel.FractionOf(26));

    edit([](CCalculationModule& c) {
        for (int b = 0; b < CCalculationModule::kRuleBeams; ++b) c.SetRegionEliminationRuleVector({}, b);
    });
    const Read back = read();
    EXPECT_EQ(back.beam, shipped.beam) << "reverted, every element comes from its shipped beam again";
    EXPECT_NEAR(back.row.at(26).fraction, shipped.row.at(26).fraction, 1e-9);
}

// The method's factors and corrections of a beam act on the elements that beam gives in the
// calculation of every beam together, and the other beam's tables leave them: the shipped alloy
// method takes manganese from beam 1 and silicon from beam 2.
TEST_F(MeasurementAccuracy, ABeamsFactorsAndCorrectionsActOnTheElementsThatBeamGives) {
    const sim::ReferenceSample& steel = *sim::ReferenceSampleSet::Shipped().Find("SS 316");
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeAlloy, beams);
    ASSERT_EQ(beams.size(), 2u);
    const std::vector<sim::SimulatedSpectrum> spectra = Spectra(steel, beams, 0);
    auto read = [&] {
        std::vector<ElementConcentration> rows;
        std::vector<int> beamOf;
        std::string error;
        EXPECT_TRUE(engine_->Calculate(mode.Get(), beams, spectra, rows, error, &beamOf)) << error;
        std::map<int, std::pair<double, int>> out;  // fraction and mode beam by atomic number
        for (std::size_t r = 0; r < rows.size() && r < beamOf.size(); ++r) out[rows[r].z] = {rows[r].fraction, beamOf[r]};
        return out;
    };
    auto edit = [&](const std::function<void(CCalculationModule&)>& change) { EditMethod(mode.Get(), change); };
    const auto plain = read();
    const double mn = plain.at(25).first, si = plain.at(14).first, fe = plain.at(26).first;
    ASSERT_GT(si, 0.002);

    struct Case {
        const char* name;
        int z, givenBy;  // the element and the mode beam it comes from
        std::function<void(CCalculationModule&, int beam, bool on)> set;
        double expected, tolerance;
    };
    const Case cases[] = {
        {"manganese's pure rate factor doubled", 25, 1,
         [](CCalculationModule& c, int beam, bool on) {
             CalcFactorTable table = c.GetPureRateFactors(beam);
             ASSERT_TRUE(table.count("25Ka")) << beam;
             table["25Ka"].first *= on ? 2.0 : 0.5;
             ASSERT_TRUE(c.SetPureRateFactors(table, beam));
         },
         mn / 2.0, 0.05 * mn / 2.0},
        {"0.2 % of iron overlapping silicon", 14, 2,
         [](CCalculationModule& c, int beam, bool on) {
             ASSERT_TRUE(c.SetOverlapCorrectionFactors(on ? CalcFactorTable{{"14Ka26Ka", {0.002, 0.0}}} : CalcFactorTable{},
                                                       beam));
         },
         si - 0.002 * fe, 1e-9},
    };
    for (const Case& c : cases) {
        const double before = plain.at(c.z).first;
        ASSERT_EQ(plain.at(c.z).second, c.givenBy) << c.name;
        for (int modeBeam : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " on beam " + std::to_string(modeBeam));
            edit([&](CCalculationModule& m) { c.set(m, modeBeam - 1, true); });
            const auto changed = read();
            if (modeBeam == c.givenBy) EXPECT_NEAR(changed.at(c.z).first, c.expected, c.tolerance);
            else EXPECT_NEAR(changed.at(c.z).first, before, 1e-9 * before) << "another beam's table";
            EXPECT_EQ(changed.at(c.z).second, c.givenBy);
            edit([&](CCalculationModule& m) { c.set(m, modeBeam - 1, false); });
            EXPECT_NEAR(read().at(c.z).first, before, 1e-9 * before) << "back";
        }
    }
}

// A test as the UI starts it stores what the engine's calculation gives for its spectra, every
// beam of the mode in it: the stored spectra computed again read the same.
TEST_F(MeasurementAccuracy, AStoredTestsSpectraReadAgainAsStored) {
    auto system = Get<QelSystem>(kQelSystemId);
    auto hub = Get<QelEventHub>(kQelEventHubId);
    for (const auto& [key, value] : {std::pair{u"TimeScale", u"0"}, std::pair{u"Seed", u"5"}, std::pair{u"Sample", u"Soil SL-1"}})
        ASSERT_TRUE(plat::Succeeded(system->SetSetting(u"Simulation", u"User1", key, value, true)));
    std::vector<sim::BeamSettings> beams;
    QelPtr<QelMode> mode = Select(kModeSoil, beams);
    ASSERT_EQ(keep_->Start(), plat::S_OK);
    auto* message = new UserMessage();
    message->SetCode(kTestCommandStart);
    message->SetText(u"Проба");
    hub->Post(message, 1, 0);
    message->Release();
    ASSERT_EQ(hub->Flush(10000), plat::S_OK);
    ASSERT_EQ(keep_->WaitIdle(60000), plat::S_OK);
    keep_->Stop();
    const long long id = system->GetMaxRecordId(1, u"AnalysisResults", nullptr);
    ASSERT_GT(id, 0);
    AnalysisResultObject stored(context_);
    ASSERT_TRUE(plat::Succeeded(system->LoadResult(static_cast<int>(id), &stored)));
    std::vector<sim::SimulatedSpectrum> spectra;
    for (int b = 0; b < static_cast<int>(beams.size()); ++b) {
        SpectrumObject spectrum;
        ASSERT_TRUE(system->LoadResultSpectrum(stored.GetDisplayName().c_str(), b, &spectrum)) << b;
        sim::SimulatedSpectrum s;
        s.counts.assign(spectrum.GetCounts(), spectrum.GetCounts() + spectrum.GetChannelCount());
        s.offsetKeV = spectrum.GetEnergyOffset();
        s.gainKeV = spectrum.GetEnergyGain();
        s.liveTimeSeconds = spectrum.GetLiveTime();
        spectra.push_back(std::move(s));
    }
    std::vector<ElementConcentration> again;
    std::string error;
    ASSERT_TRUE(engine_->Calculate(mode.Get(), beams, spectra, again, error)) << error;
    QelElementList* list = nullptr;
    ASSERT_TRUE(plat::Succeeded(stored.GetElementList(&list)) && list);
    ASSERT_EQ(list->GetRowCount(), static_cast<int>(again.size()));
    for (int i = 0; i < list->GetRowCount(); ++i) {
        const ElementResultRow& row = list->GetRows()[i];
        const auto it = std::find_if(again.begin(), again.end(), [&](const ElementConcentration& e) { return e.z == row.atomicNumber; });
        ASSERT_NE(it, again.end()) << row.atomicNumber;
        EXPECT_NEAR(row.concentration, it->fraction * 1e6, 1e-6 * std::fabs(it->fraction * 1e6) + 1e-3) << it->symbol;
        EXPECT_EQ(row.value == 1, it->belowLod) << it->symbol;
    }
    list->Release();
}

}  // namespace

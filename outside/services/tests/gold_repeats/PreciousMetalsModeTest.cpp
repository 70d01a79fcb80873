// The shipped precious-metals mode as the engine measures with it: its method's regions give Au,
// Pt, Ag and Pd from the lines that keep them clear of each other, and gold alloys read
// their composition within the errors the results report, on the shipped gold and on
// compositions made here. The sample's truth is used only to judge.
#include "PreciousMetalsFixture.h"
#include "calc/CalculationModule.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelModeManager.h"
#include "simulator/ReferenceSampleSet.h"
#include "simulator/SpectrumSynthesizer.h"
#include <cmath>
#include <map>
#include <set>
#include <random>

namespace {

TEST_F(PreciousMetalsMode, ItsMethodReadsThePreciousMetalsFromTheirClearLines) {
    auto engine = Get<QelEngine>(kQelEngineId);
    ASSERT_TRUE(engine);
    auto* calc = static_cast<CCalculationModule*>(engine->GetCalculationModule());
    ASSERT_NE(calc, nullptr);
    std::set<std::string> elements;
    calc->GetUniqueElementRegionFromAllBeam(elements);
    for (const char* element : {"Au", "Pt", "Ag", "Pd"}) EXPECT_EQ(elements.count(element), 1u) << element;
    const struct {
        int z;
        const char* region;
    } lines[] = {{79, "79La"}, {78, "78Lb"}, {47, "47Ka"}, {46, "46Ka"}};
    for (const auto& line : lines) {
        std::string id;
        EXPECT_TRUE(calc->GetRegionID(0, line.z, id)) << line.region;
        EXPECT_EQ(id, line.region);
    }
}

// The noise-free spectrum reads each element of more than 1 % within 2 % (relative) of its value;
// of 100 tests, each such element within three of its reported standard deviations in at least
// 90 % and Au and Pt within 1 % on average; Pt and Pd the alloy lacks read below their limits.
// A calculation that does not converge (the result says so) is rare: at most 10 of 100.
TEST_F(PreciousMetalsMode, GoldAlloysReadTheirCompositionWithinTheirErrors) {
    const sim::ReferenceSample* shipped = sim::ReferenceSampleSet::Shipped().Find("Gold 18K");
    ASSERT_NE(shipped, nullptr);
    const std::vector<sim::ReferenceSample> samples = {
        *shipped,
        {"gold 14K", "gold", {{79, 0.585}, {29, 0.27}, {47, 0.10}, {30, 0.045}}},
        {"gold 22K", "gold", {{79, 0.917}, {47, 0.05}, {29, 0.033}}},
        {"Pt 950", "alloy", {{78, 0.95}, {29, 0.05}}},
        {"white gold", "gold", {{79, 0.75}, {46, 0.10}, {47, 0.10}, {29, 0.05}}},
    };
    constexpr int kSeeds = 100;
    for (const sim::ReferenceSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        std::map<int, int> within;
        std::map<int, double> sum;
        std::vector<ElementConcentration> exact;
        ASSERT_TRUE(Measure(sample, 0, exact));
        for (const ElementConcentration& e : exact) {
            const double truth = sample.FractionOf(e.z);
            if (truth >= 0.01) {
                EXPECT_NEAR(e.fraction, truth, 0.02 * truth) << e.symbol;
            }
            // Au's L lines beside Pt Lb and Ag Ka beside Pd Ka make no metal the alloy lacks.
            if ((e.z == 78 || e.z == 46) && truth == 0.0) {
                EXPECT_TRUE(e.belowLod) << e.symbol << " " << e.fraction << " over " << e.lod;
            }
        }
        int converged = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            std::vector<ElementConcentration> rows;
            if (!Measure(sample, static_cast<std::uint64_t>(seed), rows)) continue;
            ++converged;
            for (const ElementConcentration& e : rows) {
                const double truth = sample.FractionOf(e.z);
                const double sigma = e.error2s / 2.0;
                if (truth < 0.01) continue;
                EXPECT_FALSE(e.belowLod) << e.symbol;
                within[e.z] += std::fabs(e.fraction - truth) <= 3.0 * sigma;
                sum[e.z] += e.fraction;
            }
        }
        EXPECT_GE(converged, kSeeds - 10);
        for (const sim::ElementFraction& e : sample.elements) {
            if (e.massFraction < 0.01) continue;
            EXPECT_GE(within[e.z], converged * 9 / 10) << "Z " << e.z;
            if (e.z == 79 || e.z == 78) {
                EXPECT_NEAR(sum[e.z] / converged, e.massFraction, 0.01 * e.massFraction) << "Z " << e.z;
            }
        }
    }
}

} // namespace

// A 22-karat gold run at the seeds in which noise lifted an element just over its 3-sigma limit:
// the shared check of the light and heavy neighbours' decision levels.
#pragma once

#include "EngineTest.h"
#include "SweptSamples.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <string>
#include <vector>

class GoldNoiseSeeds : public EngineTest {
protected:
    struct Seed {
        int mode, seed, z;
    };

    static const sim::ReferenceSample& Gold22() {
        const std::vector<sim::ReferenceSample>& made = swept::MoreMade();
        return *std::find_if(made.begin(), made.end(),
                             [](const sim::ReferenceSample& s) { return s.name == "gold 22K"; });
    }

    // The element read above `reading` (the noise that once passed its limit) is not detected, its
    // reported limit lies above its reading, and gold reads within 3 sigma of its content.
    void ExpectNoiseStaysOutOfTheSum(const std::vector<Seed>& seeds, double reading) {
        constexpr int kAu = 79;
        for (const Seed& s : seeds) {
            SCOPED_TRACE("mode " + std::to_string(s.mode) + ", seed " + std::to_string(s.seed));
            const std::vector<EngineRun> runs = Runs(s.mode, Gold22(), s.seed, 1);
            ASSERT_EQ(runs.size(), 1u);
            ASSERT_FALSE(runs[0].rows.empty()) << runs[0].error;
            bool seen = false;
            for (const ElementConcentration& e : runs[0].rows) {
                if (e.z == s.z) {
                    seen = true;
                    EXPECT_GT(e.fraction, reading) << CElementLines::Symbol(e.z);
                    EXPECT_TRUE(e.belowLod) << CElementLines::Symbol(e.z) << " " << e.fraction << " limit " << e.lod;
                    EXPECT_GT(e.lod, e.fraction) << CElementLines::Symbol(e.z);
                }
                if (e.z == kAu) {
                    EXPECT_NEAR(e.fraction, Gold22().FractionOf(kAu), 1.5 * e.error2s);
                }
            }
            EXPECT_TRUE(seen);
        }
    }
};

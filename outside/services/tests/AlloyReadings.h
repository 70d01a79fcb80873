// What a noise-free reading of an alloy made in a test must show through the engine.
#pragma once
#include "EngineRuns.h"
#include "calc/ElementLines.h"
#include "simulator/ReferenceSample.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The detected rows, "Ni=57.4 Cr=15.5 ", for a failure's trace.
inline std::string DetectedRows(const std::vector<ElementConcentration>& rows) {
    std::ostringstream s;
    for (const ElementConcentration& e : rows)
        if (!e.belowLod) s << e.symbol << "=" << 100.0 * e.fraction << " ";
    return s.str();
}

// Every element of 1 % or more is detected within 2 % of its value, each of `traces` (below 1 %)
// is detected within 3 sigma of its value, and nothing the alloy lacks is detected.
inline void ExpectAlloyReadsItsComposition(const sim::ReferenceSample& sample, const std::vector<ElementConcentration>& rows,
                                           const std::vector<int>& traces = {}) {
    SCOPED_TRACE(DetectedRows(rows));
    std::map<int, const ElementConcentration*> read;
    for (const ElementConcentration& e : rows) read[e.z] = &e;
    for (const sim::ElementFraction& f : sample.elements) {
        const bool trace = std::find(traces.begin(), traces.end(), f.z) != traces.end();
        if (f.massFraction < 0.01 && !trace) continue;
        if (!read.count(f.z)) {
            ADD_FAILURE() << "no row of " << CElementLines::Symbol(f.z);
            continue;
        }
        const ElementConcentration& e = *read[f.z];
        EXPECT_FALSE(e.belowLod) << e.symbol;
        const double tolerance = f.massFraction < 0.01 ? 1.5 * e.error2s : 0.02 * f.massFraction;
        EXPECT_NEAR(e.fraction, f.massFraction, tolerance) << e.symbol;
    }
    for (const ElementConcentration& e : rows)
        if (sample.FractionOf(e.z) == 0.0) {
            EXPECT_TRUE(e.belowLod) << e.symbol << " " << e.fraction;
        }
}

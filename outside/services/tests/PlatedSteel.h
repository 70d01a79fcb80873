// Gold-plated iron-based items made in the tests, and the tally of their phantom Co: the layer
// passes the base's Fe K-beta better than its K-alpha, and the excess lies under Co K-alpha.
#pragma once

#include "EngineTest.h"

#include <string>
#include <utility>
#include <vector>

namespace platedsteel {

constexpr int kCo = 27, kFe = 26, kAu = 79;

inline const std::vector<sim::ElementFraction> kSteel = {{26, 0.70}, {24, 0.18}, {28, 0.10}, {25, 0.02}};

inline sim::ReferenceSample Plated(const std::string& name, std::vector<sim::ElementFraction> base, double mgPerCm2) {
    sim::ReferenceSample sample("Au " + std::to_string(mgPerCm2) + " mg/cm2 on " + name, "plated", std::move(base));
    sample.layerMgPerCm2 = mgPerCm2;
    sample.layer = {{kAu, 1.0}};
    return sample;
}

struct Detections {
    int count = 0;
    std::string shown;  // each run's Co and limit, by seed
};

// The runs (seeds from 1) in which Co is reported detected; every run must give a result.
inline Detections CobaltDetected(const std::vector<EngineRun>& runs) {
    Detections out;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        EXPECT_FALSE(runs[r].rows.empty()) << "seed " << r + 1 << ": " << runs[r].error;
        for (const ElementConcentration& e : runs[r].rows)
            if (e.z == kCo && !e.belowLod) {
                ++out.count;
                out.shown += "seed " + std::to_string(r + 1) + ": Co " + std::to_string(e.fraction) + " (limit " +
                             std::to_string(e.lod) + ")\n";
            }
    }
    return out;
}

}  // namespace platedsteel

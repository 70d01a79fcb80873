// Paired timings of a program and its baseline, taken in turn so that both meet the same machine:
// the two medians and the median of the pair-by-pair ratios with its spread become counters.
#pragma once
#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ours and theirs are in the same unit, one pair per index. The spread is the 10th and 90th
// percentile of the ratios (with few pairs: their least and greatest). A second measure of the
// same pairs reports its ratios under another name.
inline void ReportPairs(benchmark::State& state, const std::string& ourName, const std::vector<double>& ours,
                        const std::string& theirName, const std::vector<double>& theirs,
                        const std::string& ratioName = "ratio") {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        if (theirs[i] > 0) ratios.push_back(ours[i] / theirs[i]);
    if (ratios.empty()) return;
    state.counters[ourName] = Median(ours);
    state.counters[theirName] = Median(theirs);
    state.counters[ratioName] = Median(ratios);
    std::sort(ratios.begin(), ratios.end());
    state.counters[ratioName + "_p10"] = ratios[ratios.size() / 10];
    state.counters[ratioName + "_p90"] = ratios[std::min(ratios.size() - 1, ratios.size() * 9 / 10)];
}

} // namespace bench

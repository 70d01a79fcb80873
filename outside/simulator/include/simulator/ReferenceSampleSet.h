// The reference samples the simulated instrument can measure, parsed from their data file.
#pragma once
#include "simulator/ReferenceSample.h"
#include <string>
#include <vector>

namespace sim {

// The text of the shipped data file.
const char* ShippedSampleText();

class ReferenceSampleSet {
public:
    // Parses "name; kind; Sym percent, ..." lines ('#' starts a comment). On a bad line nothing is
    // kept, false is returned and error says which line and why.
    bool Parse(const std::string& text, std::string& error);
    // The shipped set (parsed once; the shipped file is checked by the tests).
    static const ReferenceSampleSet& Shipped();

    const std::vector<ReferenceSample>& Samples() const { return samples_; }
    // By name, ignoring letter case; null when unknown.
    const ReferenceSample* Find(const std::string& name) const;
    // A pure element as a sample ("Fe"), for calibration.
    static ReferenceSample PureElement(int z);

private:
    std::vector<ReferenceSample> samples_;
};

}  // namespace sim

// One reference material of the simulated instrument: its name, kind and true composition.
#pragma once
#include <string>
#include <vector>

namespace sim {

struct ElementFraction {
    int z = 0;
    double massFraction = 0.0;  // 0..1
};

struct ReferenceSample {
    std::string name;
    std::string kind;  // "alloy", "soil", "polymer", "gold", or a pure element's "pure"
    std::vector<ElementFraction> elements;

    // The mass fraction of an element (0 when absent).
    double FractionOf(int z) const;
};

}  // namespace sim

// One reference material of the simulated instrument: its name, kind and true composition.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct ElementFraction {
    int z = 0;
    double massFraction = 0.0;  // 0..1
};

struct ReferenceSample {
    // A bulk sample (the layer is set apart).
    ReferenceSample(std::string name_ = {}, std::string kind_ = {}, std::vector<ElementFraction> elements_ = {})
        : name(std::move(name_)), kind(std::move(kind_)), elements(std::move(elements_)) {}

    std::string name;
    std::string kind;  // "alloy", "soil", "polymer", "gold", or a pure element's "pure"
    std::vector<ElementFraction> elements;
    // A painted sample: a layer of this mass thickness (mg/cm2, 0: none) and make-up lies on the
    // elements above (then the substrate).
    double layerMgPerCm2 = 0.0;
    std::vector<ElementFraction> layer;

    // The mass fraction of an element (0 when absent), in the substrate.
    double FractionOf(int z) const;
    // The mass per area of an element in the layer, mg/cm2 (0 without a layer).
    double LayerMgPerCm2Of(int z) const;
};

}  // namespace sim

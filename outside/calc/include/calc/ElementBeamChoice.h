// Which of a test's measured beams each element is quantified from. The one place that decides
// it: the method's element configuration first, the best signal to noise where it leaves an
// element open.
#pragma once
#include "calc/ElementConcentration.h"
#include "platform/Types.h"
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CCalculationModule;

class QUELVA_EXPORT CElementBeamChoice {
public:
    // The elements (atomic numbers) the method's element configuration takes from one beam; none
    // when it leaves the beam open.
    using Assignment = std::optional<std::set<int>>;
    // What the method's settings say of one measured beam: the elements its element configuration
    // takes from it, and its region-elimination rules as (dropped, by) atomic numbers: the beam
    // gives no `dropped` in a test where `by` is detected.
    struct Configuration {
        Assignment assigned;
        std::vector<std::pair<int, int>> rules;
    };
    // A measured beam: its voltage and the elements its calibration measures, each with its
    // detection limit in the beam's spectrum (relative to the pure element's intensity) and
    // whether it lies below it.
    struct Beam {
        double kV = 0.0;
        std::vector<ElementConcentration> rows;
        Configuration config;
    };
    // Light elements (Na to Cl) are excited well only by a low voltage.
    static bool FromLowVoltage(int z) { return z >= 11 && z <= 17; }
    // By atomic number, the index of the beam: a beam whose rules drop an element does not give
    // it (nor does any beam, when every one that measures it drops it: it is not reported); an
    // element the configuration assigns comes from
    // the first beam that is assigned it and measures it; another from the beams the configuration
    // leaves open (all that measure it when none of those does), a light element from the
    // lowest-voltage one, another from the one where its line is measured with the lowest limit
    // (the best signal to noise; the first of equals).
    static std::map<int, std::size_t> Choose(const std::vector<Beam>& beams);

    // The method's configuration of a test's measured beams, given by their calculation beam index
    // (0 beam 1): beam index 1 is assigned the smart beam's regions and beam 2's FP regions, beam
    // index 2 beam 3's FP regions (an empty set leaves the beam open, as it does every other
    // beam); each beam index 0 to 2 has its own region-elimination rules.
    static std::vector<Configuration> Configured(const CCalculationModule& calc, const std::vector<int>& calcBeams);
};

// Which of a test's measured beams each element is quantified from. The one place that decides
// it: a method's element configuration per beam can take its place here.
#pragma once
#include "calc/ElementConcentration.h"
#include "platform/Types.h"
#include <cstddef>
#include <map>
#include <vector>

class QUELVA_EXPORT CElementBeamChoice {
public:
    // A measured beam: its voltage and the elements its calibration measures, each with its
    // detection limit in the beam's spectrum (relative to the pure element's intensity).
    struct Beam {
        double kV = 0.0;
        std::vector<ElementConcentration> rows;
    };
    // Light elements (Na to Cl) are excited well only by a low voltage.
    static bool FromLowVoltage(int z) { return z >= 11 && z <= 17; }
    // By atomic number, the index of the beam: a light element's from the lowest-voltage beam that
    // measures it, another's from the beam where its line is measured with the lowest limit (the
    // best signal to noise; the first of equals).
    static std::map<int, std::size_t> Choose(const std::vector<Beam>& beams);
};

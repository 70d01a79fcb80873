// The beam of each element.
#include "calc/ElementBeamChoice.h"

std::map<int, std::size_t> CElementBeamChoice::Choose(const std::vector<Beam>& beams) {
    std::map<int, std::size_t> choice;
    std::map<int, double> best;  // the chosen beam's voltage (light elements) or limit
    for (std::size_t b = 0; b < beams.size(); ++b)
        for (const ElementConcentration& row : beams[b].rows) {
            const double merit = FromLowVoltage(row.z) ? beams[b].kV : row.lod > 0.0 ? row.lod : 1e300;
            const auto it = best.find(row.z);
            if (it != best.end() && !(merit < it->second))
                continue;
            best[row.z] = merit;
            choice[row.z] = b;
        }
    return choice;
}

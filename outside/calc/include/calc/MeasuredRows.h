// A measurement's concentrations as a result's element rows, the same for a run and a re-run.
#pragma once
#include "calc/ElementConcentration.h"
#include "interfaces/QelElementList.h"
#include "platform/Types.h"
#include <vector>

// Leaves out the light elements unless the method measures them, orders the detected elements
// first, largest first, then those below their detection limits (concentrations is left in that
// order), and gives each row and its detection limit in the unit (100: percent, 1e6: ppm).
QUELVA_EXPORT void MeasuredRows(std::vector<ElementConcentration>& concentrations, bool lightElements, double unit,
                                std::vector<ElementResultRow>& rows, std::vector<double>& limits);

// Wrought aluminium alloys at their nominal compositions, for the tests of the aluminium matrix.
#pragma once
#include "simulator/ReferenceSampleSet.h"

inline sim::ReferenceSample Al6061() {
    return {"Al 6061",
            "alloy",
            {{13, 0.9725}, {12, 0.01}, {14, 0.006}, {26, 0.0035}, {29, 0.0028}, {24, 0.002}, {30, 0.0012}, {25, 0.0008},
             {22, 0.0007}}};
}

inline sim::ReferenceSample Al5083() {
    return {"Al 5083",
            "alloy",
            {{13, 0.9335}, {12, 0.045}, {25, 0.007}, {26, 0.004}, {14, 0.004}, {30, 0.0025}, {24, 0.0015}, {22, 0.0015},
             {29, 0.001}}};
}

// Commercially pure: no Mg, so its reading on the light-element beam is noise about zero.
inline sim::ReferenceSample Al1100() {
    return {"Al 1100", "alloy", {{13, 0.9908}, {26, 0.005}, {14, 0.0025}, {29, 0.0012}, {30, 0.0005}}};
}

// The samples repeated runs are judged on: every shipped bulk sample and compositions made here
// that no mode was tuned to, by kind, with every mode shipped for that kind.
#pragma once
#include "interfaces/QelMode.h"
#include "simulator/ReferenceSampleSet.h"
#include <string>
#include <vector>

namespace swept {

inline constexpr int kModePreciousMetals = 34;

// Every mode shipped for a kind of sample.
inline std::vector<int> ModesOf(const std::string& kind) {
    // Kinds are compared as exact text, so the kind written in a sample entry decides which modes
    // it is run with.
    if (kind == "soil") return {kModeSoil, kModeMining};
    if (kind == "polymer") return {kModeRohs, kModeRohsPlastic, kModeRohsElectronics};
    // Gold is run with the general alloy modes as well as with its own.
    if (kind == "gold") return {kModeAlloy, kModeAlloyPlus, kModePreciousMetals};
    // Serves "alloy" and also any kind not named above. A misspelled kind therefore gets the alloy
    // modes without an error, and a new kind needs its own line here.
    return {kModeAlloy, kModeAlloyPlus};
}

// The shipped samples a mode measures in bulk (not the painted or plated ones).
inline std::vector<sim::ReferenceSample> ShippedBulk() {
    // Holds copies in the order of the shipped set, so a caller may change or extend the list
    // without touching the set.
    std::vector<sim::ReferenceSample> out;
    // Kinds are left out by name: a kind added to the shipped set later is taken as bulk until it
    // is excluded here.
    for (const sim::ReferenceSample& s : sim::ReferenceSampleSet::Shipped().Samples())
        if (s.kind != "paint" && s.kind != "plated") out.push_back(s);
    return out;
}

// A duplex steel, an Al 7075, a soil with 1 % Pb, a laterite, a PVC with 5 % Cl and 500 ppm Cd,
// a clean PE and a 14K gold, by mass fraction.
inline const std::vector<sim::ReferenceSample>& Made() {
    // Built at the first call and kept until the program ends, so references and pointers into it
    // stay valid. An entry is the name, the kind and pairs of atomic number and mass fraction:
    // {26, 0.675} is 67.5 % iron, and the duplex fractions add up to 1. In the PVC, 0.05 is the 5
    // % chlorine and 0.0005 the 500 ppm cadmium.
    static const std::vector<sim::ReferenceSample> samples = {
        {"duplex", "alloy", {{26, 0.675}, {24, 0.22}, {28, 0.055}, {42, 0.031}, {25, 0.015}, {14, 0.004}}},
        {"Al 7075", "alloy", {{13, 0.899}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {24, 0.0023}, {26, 0.0017}}},
        {"soil Pb", "soil", {{8, 0.49}, {14, 0.27}, {13, 0.075}, {26, 0.045}, {20, 0.04}, {19, 0.022}, {12, 0.015},
                             {11, 0.012}, {22, 0.004}, {82, 0.01}, {6, 0.017}}},
        {"laterite", "soil", {{8, 0.43}, {26, 0.35}, {13, 0.1}, {14, 0.08}, {28, 0.015}, {24, 0.015}, {25, 0.005},
                              {22, 0.005}, {12, 0.005}}},
        {"PVC", "polymer", {{6, 0.8116}, {1, 0.1379}, {17, 0.05}, {48, 0.0005}}},
        {"clean PE", "polymer", {{6, 0.8563}, {1, 0.1437}}},
        {"gold 14K", "gold", {{79, 0.585}, {29, 0.27}, {47, 0.1}, {30, 0.045}}},
    };
    return samples;
}

// More compositions of each kind: steels, nickel alloys, aluminium alloys, near-pure metals, gold,
// soils and polymers with traces, as the other engine tests make them.
inline const std::vector<sim::ReferenceSample>& MoreMade() {
    // Same form and lifetime as the list in Made. A name must not occur in both lists, because
    // Named returns the first match. A trace is made up for in a main element: the PE with 10 ppm
    // Cd has 0.00001 of element 48, and its hydrogen is 0.14369 where the clean PE has 0.1437.
    static const std::vector<sim::ReferenceSample> samples = {
        {"Al 7075 Mn Ti Si", "alloy", {{13, 0.8897}, {30, 0.056}, {12, 0.025}, {29, 0.016}, {26, 0.005},
                                       {25, 0.003}, {24, 0.0023}, {22, 0.002}, {14, 0.001}}},
        {"Al A356", "alloy", {{13, 0.9235}, {14, 0.07}, {12, 0.0035}, {26, 0.002}, {22, 0.001}}},
        {"Ni-Cr-W 230", "alloy", {{28, 0.572}, {24, 0.22}, {74, 0.14}, {42, 0.02}, {26, 0.02}, {27, 0.015},
                                  {25, 0.005}, {14, 0.004}, {13, 0.003}, {23, 0.001}}},
        {"Waspaloy", "alloy", {{28, 0.573}, {24, 0.195}, {27, 0.135}, {42, 0.043}, {22, 0.03}, {13, 0.014}, {26, 0.01}}},
        {"Co 39 Ni 22 Cr 22 W 14", "alloy",
         {{27, 0.3886}, {28, 0.22}, {24, 0.22}, {74, 0.14}, {26, 0.015}, {25, 0.0125}, {14, 0.0035}, {57, 0.0004}}},
        {"Co 61 Cr 28 W 4.5", "alloy", {{27, 0.605}, {24, 0.28}, {74, 0.045}, {28, 0.025}, {26, 0.025}, {14, 0.011}, {25, 0.009}}},
        {"17-4PH", "alloy", {{26, 0.74}, {24, 0.16}, {28, 0.045}, {29, 0.04}, {25, 0.007}, {14, 0.005}, {41, 0.003}}},
        {"T1", "alloy",
         {{26, 0.756}, {74, 0.18}, {24, 0.041}, {23, 0.011}, {14, 0.003}, {25, 0.003}, {28, 0.002}, {42, 0.004}}},
        {"Inconel 718", "alloy",
         {{28, 0.53}, {24, 0.19}, {26, 0.18}, {41, 0.05}, {42, 0.03}, {22, 0.01}, {13, 0.005}, {27, 0.005}}},
        {"alloy 600", "alloy",
         {{28, 0.74}, {24, 0.155}, {26, 0.08}, {25, 0.01}, {29, 0.005}, {14, 0.005}, {22, 0.003}, {13, 0.002}}},
        {"Hastelloy C-276", "alloy",
         {{28, 0.5725}, {42, 0.16}, {24, 0.155}, {26, 0.055}, {74, 0.0375}, {27, 0.015}, {25, 0.005}}},
        {"Ni 200", "alloy", {{28, 0.9935}, {26, 0.0025}, {25, 0.002}, {29, 0.0015}, {14, 0.0005}}},
        {"Ni-Cr-Mo-W", "alloy", {{28, 0.584}, {24, 0.212}, {42, 0.134}, {74, 0.031}, {26, 0.03}, {27, 0.009}}},
        {"Al 6061", "alloy", {{13, 0.9725}, {12, 0.01}, {14, 0.006}, {26, 0.0035}, {29, 0.0028}, {24, 0.002},
                              {30, 0.0012}, {25, 0.0008}, {22, 0.0007}}},
        {"Al 5083", "alloy", {{13, 0.9335}, {12, 0.045}, {25, 0.007}, {26, 0.004}, {14, 0.004}, {30, 0.0025},
                              {24, 0.0015}, {22, 0.0015}, {29, 0.001}}},
        {"Al 2024", "alloy", {{13, 0.92}, {29, 0.044}, {12, 0.015}, {25, 0.006}, {26, 0.005}, {14, 0.005},
                              {30, 0.0025}, {22, 0.0015}, {24, 0.001}}},
        {"Cu-Ni 70/30", "alloy", {{29, 0.687}, {28, 0.30}, {26, 0.008}, {25, 0.005}}},
        {"Ti-3Al-2.5V", "alloy", {{22, 0.942}, {13, 0.03}, {23, 0.025}, {26, 0.003}}},
        {"tin bronze", "alloy", {{29, 0.88}, {50, 0.10}, {30, 0.02}}},
        {"Cu 110", "alloy", {{29, 0.9992}, {8, 0.0003}, {47, 0.0002}, {26, 0.0002}, {82, 0.0001}}},
        {"Al 1100", "alloy", {{13, 0.9908}, {26, 0.005}, {14, 0.0025}, {29, 0.0012}, {30, 0.0005}}},
        {"Ti grade 2", "alloy", {{22, 0.9955}, {26, 0.002}, {8, 0.0018}, {6, 0.0005}, {7, 0.0002}}},
        {"gold 22K", "gold", {{79, 0.917}, {47, 0.05}, {29, 0.033}}},
        {"white gold", "gold", {{79, 0.75}, {46, 0.10}, {47, 0.10}, {29, 0.05}}},
        {"soil Fe 3 Zn 0.2", "soil", {{8, 0.48}, {14, 0.30}, {13, 0.08}, {20, 0.04}, {26, 0.03}, {19, 0.02}, {12, 0.015},
                                      {11, 0.01}, {22, 0.004}, {30, 0.002}, {6, 0.019}}},
        {"oxide sand", "soil", {{8, 0.52092}, {14, 0.43472}, {13, 0.01852}, {19, 0.00996}, {26, 0.00699}, {20, 0.00357},
                                {11, 0.00223}, {22, 0.00150}, {12, 0.00121}, {40, 0.00037}}},
        {"andosol", "soil", {{8, 0.465}, {14, 0.23}, {13, 0.115}, {26, 0.065}, {20, 0.03}, {19, 0.015}, {12, 0.012},
                             {11, 0.02}, {22, 0.008}, {25, 0.0012}, {30, 0.0008}, {6, 0.038}}},
        {"PE Cd 10 ppm", "polymer", {{6, 0.8563}, {1, 0.14369}, {48, 0.00001}}},
        {"PE Br Pb 1000 ppm", "polymer", {{6, 0.855}, {1, 0.143}, {35, 0.001}, {82, 0.001}}},
        {"ABS Br Pb", "polymer", {{6, 0.85}, {1, 0.1475}, {35, 0.002}, {82, 0.0005}}},
    };
    return samples;
}

// The made composition of that name, or nullptr.
inline const sim::ReferenceSample* Named(const std::string& name) {
    // Goes over the addresses of the two lists. A braced list of the vectors themselves would copy
    // them, and the pointer returned would then point into a copy that is gone when the function
    // ends. Made is searched first, and the whole name must match, so "Al 7075" does not find "Al
    // 7075 Mn Ti Si".
    for (const auto* samples : {&Made(), &MoreMade()})
        for (const sim::ReferenceSample& s : *samples)
            if (s.name == name) return &s;
    // Also the answer for a sample that exists only in the shipped set, which is not searched
    // here. The caller has to check for it before using the pointer.
    return nullptr;
}

}  // namespace swept

// The restricted-substance screening of a result: each screened element passed, failed or left
// undetermined against its limit table at the screening's nSigma, and the sample's verdict from
// its elements' verdicts (any failure fails it; otherwise any undetermined element leaves it
// undetermined).
#pragma once
#include "calc/CalcRCRoHSWEEE.h"
#include "calc/ElementConcentration.h"
#include <map>
#include <vector>

namespace screening {

// Verdicts, in the numbers the results views read (row status and classification status).
constexpr int kPassed = 0;
constexpr int kFailed = 2;
constexpr int kUndetermined = 3;

// Material classes, as the results header names them.
constexpr int kAlloy = 1;
constexpr int kMixed = 2;
constexpr int kPolymer = 3;
constexpr int kPvc = 4;

// The class of a sample by its measured matrix: alloy when the metals make up half of it, PVC
// when chlorine makes up a fifth, mixed when metals make up a twentieth, polymer otherwise.
// The module's cutoff rules (in percent) take the place of the shipped ones where they hold
// entries: "Alloy_Sum" names the elements summed as metals (a value other than 0 enables one),
// "PVC_Cutoff" and "Mixed_Cutoff" give each listed element the content that makes the class.
int MaterialClassOf(const std::vector<ElementConcentration>& concentrations,
                    const CCalcRCRoHSWEEEClassification* cutoffs = nullptr);

// The sample type the option setting fixes (kAlloy, kPolymer), or 0 for automatic. Mode 29's
// setting also chooses beams: 0-5 automatic, 6-8 polymer, 9-11 alloy.
int FixedSampleType(int modeId, int optionSetting);

// One element against its (fail, pass) levels in mg/kg: passed when its value and nSigma
// standard deviations stay under the pass level (or, without a pass level, when it is not
// detected), failed when its value less nSigma standard deviations lies above the fail level.
int ElementVerdict(const ElementConcentration& element, std::pair<int, int> failPass, double nSigma);

struct Outcome {
    int materialClass = 0;   // the class the limits were chosen by
    bool classified = false; // the class was measured (automatic sample type), not fixed
    int verdict = kUndetermined;
    std::map<int, int> byElement;  // atomic number -> verdict of each screened element
};

// The screening of the concentrations with the settings' limits of the sample's class (IEC tables
// at 3 sigma, or the user tables, empty ones standing for their IEC copies, at the user nSigma).
Outcome Screen(const std::vector<ElementConcentration>& concentrations, int modeId, int optionSetting,
               const CCalcRCRoHSWEEEScreening& settings,
               const CCalcRCRoHSWEEEClassification* cutoffs = nullptr);

}  // namespace screening

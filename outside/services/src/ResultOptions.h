// What a mode's options add to a computed result beyond its concentrations: the restricted-
// substance screening of the RoHS modes and the lead-paint reading of the lead-paint mode.
#pragma once
#include "AnalysisResultObject.h"
#include "LeadPaintReading.h"
#include "ResultScreening.h"
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "ServiceContext.h"
#include "calc/ElementConcentration.h"
#include "interfaces/QelElementList.h"
#include "interfaces/QelMode.h"
#include "simulator/SimulatedInstrument.h"
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace resultoptions {

// The RoHS modes' test end ("TestEndSetting" of group "user1"): 1 maximum time, 3 threshold
// level (every screened element decided), 6 classification.
constexpr int kEndByThreshold = 3;
int TestEnd(QelMode& mode);
bool IsScreeningMode(int modeId);

// The screening of the concentrations with the calculation's screening settings and the mode's
// sample type; none outside the RoHS modes.
std::optional<screening::Outcome> Screen(ServiceContext& context, QelMode& mode,
                                         const std::vector<ElementConcentration>& concentrations);

// The packaging directive's values of the covered elements Pb, Hg, Cd and Cr (mg/kg, -1 for one
// not covered or not measured) where the mode enables the directive; none when nothing is covered.
std::optional<std::array<int, 4>> PackagingSums(QelMode& mode, const std::vector<ElementConcentration>& concentrations);

// A mode that offers the compound display reports its rows in the active compound table's form:
// a row whose element the table gives a formula is named by it, its value, error and detection
// limit scaled by the formula's mass over its element's.
void ApplyCompounds(QelMode& mode, std::vector<ElementResultRow>& rows, std::vector<double>& limits);

// Lead on a screened sample's surface or in its bulk, and its surface reading (ug/cm2) against
// the pass threshold: the setting fixes the state, or the automatic one reads it from the
// L-alpha/L-beta ratio (a surface where the straightened ratio comes within the classification
// nSigma of 1). The error adds the threshold-level error; the class is left out (-1) without a
// threshold.
constexpr int kPbInCoatingValue = 33;
constexpr int kBulk = 1;
constexpr int kSurface = 2;
struct SurfaceReading {
    int state = kBulk;
    double value = 0.0, sigma = 0.0;  // ug/cm2
    int verdict = -1;
};
std::optional<SurfaceReading> ClassifySurface(const leadpaint::Reading& reading,
                                              const CCalcRCSurfaceBulkClassification& setting);

// The karat display of the gold modes (mode value 15), where gold is checked for plating.
constexpr int kGoldKaratValue = 15;

// A repeat series as the mode's test-time tab sets it: the number of tests (at least 1), whether
// their average is stored and whether the operator is asked before each further test.
struct Repeats {
    int count = 1;
    bool average = false;
    bool prompt = false;
};
Repeats RepeatsOf(QelMode& mode);
// The sampled or wiped area a mode's result reports ("DustwipeArea", 1 when unset) where its
// test-time tab takes one (the dust-wipe control, or the repeat control with the area field);
// -1 (none) elsewhere.
float AreaOf(QelMode& mode);
// Sets the result's screening (RoHS modes) and lead-paint reading (lead-paint mode).
void Apply(ServiceContext& context, QelMode& mode, const std::vector<ElementConcentration>& concentrations,
           const sim::SimulatedSpectrum* firstSpectrum, const sim::BeamSettings& firstBeam,
           const sim::SpectrumSynthesizer& instrument, AnalysisResultObject& result);

// The end of a test whose verdict decides it (a RoHS mode ending by threshold level, the lead-paint
// mode ending by control): is the spectrum so far of the first beam decided? None for a test
// that runs its set time. concentrations quantifies a spectrum; false when it cannot.
using Quantifier = std::function<bool(const sim::SimulatedSpectrum&, std::vector<ElementConcentration>&)>;
std::function<bool(const sim::SimulatedSpectrum&)> EndWhenDecided(ServiceContext& context, QelMode& mode,
                                                                  const sim::BeamSettings& firstBeam,
                                                                  const sim::SpectrumSynthesizer& instrument,
                                                                  Quantifier concentrations);

}  // namespace resultoptions

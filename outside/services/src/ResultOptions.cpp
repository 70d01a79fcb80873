// What a mode's options add to a computed result.
#include "ResultOptions.h"
#include "GoldPlating.h"
#include "LeadPaintReading.h"
#include "calc/CalcRCSurfaceBulkClassification.h"
#include "calc/CalculationModule.h"
#include "common/Elements.h"
#include "interfaces/QelCompoundDisplay.h"
#include "interfaces/QelEngine.h"
#include "interfaces/QelSystem.h"
#include "simulator/PureElementCalibration.h"
#include <algorithm>
#include <cmath>

namespace resultoptions {

namespace {
// Adds to a finished result what the mode's options ask for: screening verdicts, packaging sums,
// sample area, surface or bulk lead, a gold plating hint and the lead paint reading. Apply runs
// these steps in order and writes into the result object; ApplyCompounds separately rescales
// element rows into compounds. EndWhenDecided reuses Screen and LeadPaint on a running test to
// tell when its verdict is settled. Settings come from the mode, the system and the calculation
// module, with defaults when one cannot be read.
int SectionInt(QelMode& mode, const char16_t* group, const char16_t* key, int fallback) {
    plat::Variant value;
    value.vt = plat::VT_I4;
    if (plat::Failed(mode.GetSectionValue(group, key, &value)) || value.vt != plat::VT_I4) return fallback;
    return value.lVal;
}

int NamedInt(QelMode& mode, const std::u16string& name, int fallback) {
    plat::Variant value;
    value.vt = plat::VT_I4;
    // The type is checked again after the call, so a value that comes back as anything but a
    // 32-bit integer gives the fallback as well.
    if (plat::Failed(mode.GetValue(name.c_str(), &value)) || value.vt != plat::VT_I4) return fallback;
    return value.lVal;
}

// Null when the context has no engine. Callers test for that and go on with default settings.
CCalculationModule* Calculation(ServiceContext& context) {
    const auto engine = context.Get<QelEngine>(kQelEngineId);
    return engine ? static_cast<CCalculationModule*>(engine->GetCalculationModule()) : nullptr;
}
}  // namespace

bool IsScreeningMode(int modeId) {
    return modeId == kModeRohs || modeId == kModeRohsPlastic || modeId == kModeRohsElectronics;
}

// A mode without this setting counts as 1.
int TestEnd(QelMode& mode) {
    return SectionInt(mode, u"user1", u"TestEndSetting", 1);
}

// Returns nothing outside the screening modes. Without a calculation module it still screens,
// using default settings and no material classification.
std::optional<screening::Outcome> Screen(ServiceContext& context, QelMode& mode,
                                         const std::vector<ElementConcentration>& concentrations) {
    const int modeId = mode.GetModeId();
    // A test that could not be calculated is screened for nothing.
    if (!IsScreeningMode(modeId) || concentrations.empty()) return std::nullopt;
    const CCalculationModule* calc = Calculation(context);
    const CCalcRCRoHSWEEEScreening settings = calc ? calc->GetRoHSWEEEScreening() : CCalcRCRoHSWEEEScreening();
    const int option = SectionInt(mode, mode.GetModeString(10).c_str(), u"setting", 0);
    return screening::Screen(concentrations, modeId, option, settings, calc ? calc->GetRoHSWEEEClassification() : nullptr);
}

namespace {
std::optional<leadpaint::Reading> LeadPaint(ServiceContext& context, QelMode& mode, const sim::SimulatedSpectrum& spectrum,
                                            const sim::BeamSettings& beam, const sim::SpectrumSynthesizer& instrument) {
    if (mode.GetModeId() != kModeLeadPaint) return std::nullopt;
    const CCalculationModule* calc = Calculation(context);
    const CCalcRCLeadPaint* routine = calc ? calc->GetLeadPaintRoutine() : nullptr;
    const auto system = context.Get<QelSystem>(kQelSystemId);
    // A missing system or a level of 0 or less falls back to the default action level in the call
    // below.
    const float level = system ? system->GetSystemValueFloat(leadpaint::kActionLevelValue) : 0.0f;
    const leadpaint::Reading reading =
        leadpaint::Read(spectrum, beam, instrument, routine ? *routine : CCalcRCLeadPaint(),
                        level > 0.0f ? level : leadpaint::kDefaultActionLevel, leadpaint::NSigmaOf(mode));
    // An invalid reading is turned into none, so the callers need only test whether there is one.
    if (!reading.valid) return std::nullopt;
    return reading;
}
}  // namespace

// Gives one whole number per element in millionths, or -1 where the element is switched off or was
// not measured. A fraction of 0.00012 becomes 120.
std::optional<std::array<int, 4>> PackagingSums(QelMode& mode, const std::vector<ElementConcentration>& concentrations) {
    if (NamedInt(mode, u"EnablePackagingDirective", 0) == 0) return std::nullopt;
    std::array<int, 4> sums{-1, -1, -1, -1};
    bool any = false;
    // The position in this list is the position in the returned sums: Pb, Hg, Cd, Cr.
    const std::array<std::pair<int, const char16_t*>, 4> summed = {{{82, u"Pb"}, {80, u"Hg"}, {48, u"Cd"}, {24, u"Cr"}}};
    for (std::size_t i = 0; i < summed.size(); ++i) {
        if (NamedInt(mode, std::u16string(u"PackagingDirective") + summed[i].second, 0) == 0) continue;
        for (const ElementConcentration& e : concentrations)
            if (e.z == summed[i].first) {
                // What was measured counts, an element under its detection limit as none.
                sums[i] = e.belowLod ? 0 : static_cast<int>(std::lround(std::max(e.fraction, 0.0) * 1.0e6));
                // An element below its limit sets this too, so a sample with nothing detectable
                // reports zeros. Nothing is returned only when no switched-on element was among
                // the concentrations.
                any = true;
            }
    }
    if (!any) return std::nullopt;
    return sums;
}

Repeats RepeatsOf(QelMode& mode) {
    Repeats out;
    // A stored count of 0 or less still means one test. Averaging and prompting need more than
    // one, whatever their own switches say.
    out.count = std::max(1, NamedInt(mode, u"AutoRepeatCount", 1));
    out.average = out.count > 1 && NamedInt(mode, u"AutoRepeatAverage", 0) != 0;
    out.prompt = out.count > 1 && NamedInt(mode, u"AutoRepeatPrompt", 0) != 0;
    return out;
}

float AreaOf(QelMode& mode) {
    // The test-time tab's control (mode value 22): 2 dust wipe, 3 repeats with the area field
    // where value 35 is set.
    const int control = mode.GetModeValue(22);
    // A negative area tells the result that no area applies. Control 3 counts only together with
    // value 35, while control 2 is enough alone.
    if (control != 2 && !(control == 3 && mode.GetModeValue(35) != 0)) return -1.0f;
    return static_cast<float>(NamedInt(mode, u"DustwipeArea", 1));
}

// Turns element rows into the compounds of the mode's active template, changing rows and limits in
// place. When the display is off or the template cannot be opened, nothing is touched.
void ApplyCompounds(QelMode& mode, std::vector<ElementResultRow>& rows, std::vector<double>& limits) {
    constexpr int kCompoundDisplayValue = 33;
    if (mode.GetModeValue(kCompoundDisplayValue) == 0) return;
    QelPtr<QelCompoundDisplay> display;
    std::u16string active;
    if (plat::Failed(mode.GetCompoundDisplay(display.Out())) || !display ||
        plat::Failed(display->GetActiveTemplateName(active)))
        return;
    QelPtr<QelCompoundTemplateNames> names;
    plat::Variant id;
    QelPtr<QelCompoundTemplate> compounds;
    std::u16string idText;
    // The template is reached in steps: the active name gives an id, and the id as text opens the
    // template. Each step needs the one before, so the first failure ends the chain.
    if (plat::Failed(display->GetTemplateNames(names.Out())) || !names ||
        plat::Failed(names->GetTemplateId(active.c_str(), &id)) || !id.ToString(idText) ||
        plat::Failed(display->OpenTemplate(idText.c_str(), compounds.Out())) || !compounds)
        return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ElementResultRow& row = rows[i];
        plat::Variant formula;
        std::u16string text;
        double factor = 0.0;
        // A row without a usable formula stays an element while the others are still converted.
        // The length is capped because the text is copied into the row's fixed name array.
        if (plat::Failed(compounds->GetElementCompound(row.atomicNumber, &formula)) || !formula.ToString(text) ||
            text.empty() || text.size() > 255 || !CalculateCompoundFactor(text, factor))
            continue;
        // Level, error and detection limit take the same factor, so their ratios stay as measured.
        // With factor 1.2, a level of 10 with error 0.2 becomes 12 with error 0.24.
        row.concentration *= factor;
        row.error *= factor;
        if (i < limits.size()) limits[i] *= factor;
        // The whole name is blanked first; otherwise a short formula would leave the tail of a
        // longer name behind it.
        std::fill(std::begin(row.name), std::end(row.name), u'\0');
        std::copy(text.begin(), text.end(), row.name);
    }
}

// Decides where the lead sits and judges its level against the pass threshold. The two answers are
// independent: a fixed surface or bulk setting skips the line ratio but still gets a verdict.
std::optional<SurfaceReading> ClassifySurface(const leadpaint::Reading& reading,
                                              const CCalcRCSurfaceBulkClassification& setting) {
    if (!reading.valid) return std::nullopt;
    SurfaceReading out;
    if (setting.m_ClassificationMode == CCalcRCSurfaceBulkClassification::kBulkOnly) {
        out.state = kBulk;
    } else if (setting.m_ClassificationMode == CCalcRCSurfaceBulkClassification::kSurfaceOnly) {
        out.state = kSurface;
    } else {
        // A bulk holds its lead under the sample's own absorption, which weakens L-alpha more
        // than L-beta; on the surface both read alike (a ratio of 1 after straightening).
        const double ratio = reading.beta > 0.0 ? reading.alpha / reading.beta * setting.m_StraighteningCoefficient : 0.0;
        // The relative errors of both lines combine as a root of squares. With either line at zero
        // the error is 0, which also avoids dividing by alpha.
        const double ratioSigma = reading.beta > 0.0 && reading.alpha > 0.0
                                      ? ratio * std::hypot(reading.alphaSigma / reading.alpha, reading.betaSigma / reading.beta)
                                      : 0.0;
        // Surface is chosen when 1 lies within the allowed error above the ratio. Alpha 0.8 and
        // beta 1.0 with coefficient 1 and 10 % error each give 0.8 with sigma 0.113: at n = 2 the
        // sum is 1.026, surface; at n = 1 it is 0.913, bulk.
        out.state = reading.alpha > 0.0 && ratio + setting.m_ClassificationNSigma * ratioSigma >= 1.0 ? kSurface : kBulk;
    }
    out.value = reading.value * 1000.0;
    // The threshold's own error joins the reading's as a root of squares, after both are on the
    // same scale: a sigma of 0.03 becomes 30, and with 40 it gives 50.
    out.sigma = std::hypot(reading.sigma * 1000.0, static_cast<double>(setting.m_ThresholdLevelError));
    const double level = setting.m_PassThresholdLevel, n = setting.m_PassFailNSigma;
    // No threshold gives -1, no verdict. Otherwise the whole error band must clear the level: with
    // level 1000, n 2 and sigma 50, a value of 890 passes, 1110 fails and 950 is undetermined. A
    // band that just touches the level is undetermined too.
    if (level <= 0.0) out.verdict = -1;
    else if (out.value + n * out.sigma < level) out.verdict = screening::kPassed;
    else if (out.value - n * out.sigma > level) out.verdict = screening::kFailed;
    else out.verdict = screening::kUndetermined;
    return out;
}

// The lead paint step must stay last, since it empties the element list. A null firstSpectrum
// skips the steps that need a spectrum; screening, sums and area are still set.
void Apply(ServiceContext& context, QelMode& mode, const std::vector<ElementConcentration>& concentrations,
           const sim::SimulatedSpectrum* firstSpectrum, const sim::BeamSettings& firstBeam,
           const sim::SpectrumSynthesizer& instrument, AnalysisResultObject& result) {
    if (const auto outcome = Screen(context, mode, concentrations))
        result.SetScreening(outcome->classified ? AnalysisResultObject::kMaterialClassified
                                                : AnalysisResultObject::kScreeningOnly,
                            outcome->materialClass, outcome->verdict, outcome->byElement);
    if (const auto sums = PackagingSums(mode, concentrations)) result.SetSummedValues(*sums);
    result.SetArea(AreaOf(mode));
    // Lead on the surface or in the bulk, where the Pb-in-coating option and the calculation's
    // surface/bulk setting are in force.
    const auto system = context.Get<QelSystem>(kQelSystemId);
    const CCalculationModule* calc = Calculation(context);
    const CCalcRCSurfaceBulkClassification* surface = calc ? calc->GetSurfaceBulkSetting() : nullptr;
    // A non-null surface also means calc is non-null, which the calls through calc below rely on.
    if (firstSpectrum && surface && IsScreeningMode(mode.GetModeId()) && system &&
        system->GetSystemValue(kPbInCoatingValue) != 0) {
        // Read is called directly because LeadPaint returns nothing outside the lead paint mode.
        // The default action level is enough here: ClassifySurface ignores the lead class and
        // judges by its own threshold.
        const leadpaint::Reading reading = leadpaint::Read(*firstSpectrum, firstBeam, instrument,
                                                           calc->GetLeadPaintRoutine() ? *calc->GetLeadPaintRoutine()
                                                                                       : CCalcRCLeadPaint(),
                                                           leadpaint::kDefaultActionLevel, leadpaint::NSigmaOf(mode));
        if (const auto classified = ClassifySurface(reading, *surface))
            result.SetSurfaceReading(classified->state, classified->verdict, static_cast<float>(classified->value),
                                     static_cast<float>(classified->sigma));
    }
    // The plating check compares the calculated concentrations with the spectrum itself, so it
    // needs both, and it runs only for modes with the karat value set.
    if (firstSpectrum && mode.GetModeValue(kGoldKaratValue) != 0)
        result.SetPossibleGoldPlating(
            goldplating::Possible(goldplating::Measure(concentrations, sim::PureElementCalibration::ToCalc(*firstSpectrum),
                                                       firstBeam, instrument)));
    if (firstSpectrum)
        if (const auto reading = LeadPaint(context, mode, *firstSpectrum, firstBeam, instrument)) {
            result.SetLeadPaint(true, reading->leadClass, static_cast<float>(reading->value),
                                static_cast<float>(reading->sigma));
            // A paint layer's lead is its reading: a bulk calculation's percentages of it mean nothing.
            result.SetElements(nullptr, 0, nullptr);
        }
}

// Returns a test to run on the spectrum so far; true means the measurement can stop. An empty
// function means no early end, so it must be checked before it is called.
std::function<bool(const sim::SimulatedSpectrum&)> EndWhenDecided(ServiceContext& context, QelMode& mode,
                                                                  const sim::BeamSettings& firstBeam,
                                                                  const sim::SpectrumSynthesizer& instrument,
                                                                  Quantifier concentrations) {
    // The returned function keeps pointers to mode and context and, for lead paint, a reference to
    // instrument. These must outlive it; the beam settings and the quantifier are copied.
    QelMode* modePtr = &mode;
    ServiceContext* contextPtr = &context;
    if (IsScreeningMode(mode.GetModeId()) && TestEnd(mode) == kEndByThreshold)
        return [contextPtr, modePtr, concentrations](const sim::SimulatedSpectrum& spectrum) {
            std::vector<ElementConcentration> measured;
            // While no concentrations can be worked out yet, the test goes on.
            if (!concentrations(spectrum, measured)) return false;
            const auto outcome = Screen(*contextPtr, *modePtr, measured);
            if (!outcome) return false;
            // A failed element settles nothing for the others: the test runs on until no element
            // is undetermined. Passed and failed together end it; passed and undetermined do not.
            return std::none_of(outcome->byElement.begin(), outcome->byElement.end(),
                                [](const auto& e) { return e.second == screening::kUndetermined; });
        };
    const auto system = context.Get<QelSystem>(kQelSystemId);
    if (mode.GetModeId() == kModeLeadPaint && system && system->GetSystemValue(leadpaint::kTestEndValue) == 0)
        return [contextPtr, modePtr, firstBeam, &instrument](const sim::SimulatedSpectrum& spectrum) {
            const auto reading = LeadPaint(*contextPtr, *modePtr, spectrum, firstBeam, instrument);
            // An invalid reading counts as undecided, so the test goes on.
            return reading && reading->leadClass != leadpaint::kInconclusive;
        };
    return {};
}

}  // namespace resultoptions

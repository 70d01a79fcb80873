// The factory calibration's side of the library: steps of a procedure by their shots, pure
// procedures, the procedures in force for a mode and the shipped factory library.
#include "calc/CalculationStatus.h"
#include "calc/CalibrationModule.h"
#include "calc/CalibrationShotLibrary.h"
#include "calc/ElementLines.h"
#include "calc/PureProcedure.h"
#include "platform/Text.h"
#include <atomic>

namespace {

// Each byte becomes one UTF-16 unit without UTF-8 decoding, so this suits ASCII only, such as the
// decimal numbers and element symbols it is given here.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Not owned. The atomic makes swapping the pointer between threads well defined but does nothing
// for the lifetime of the module behind it.
std::atomic<CCalibrationModule*> g_factoryModule{nullptr};

} // namespace

// Uses the same test as the two lookups below, so the result is the upper bound for the index of
// GetStepExcludingOnesWithoutAssociatedShot.
int CCalibrationProcedure::GetNumberOfStepsWithAssociatedCalibrationShots() const {
    int count = 0;
    for (int i = 0; i < GetNumberOfSteps(); ++i)
        if (GetStep(i)->HasCalibrationShot(0)) ++count;
    return count;
}

// The index counts only steps without a shot, because && decrements it only when the first test
// holds. With steps A (has a shot), B and C, index 1 passes A untouched, drops to 0 at B and
// returns C. A negative or too large index gives nullptr.
CCalibrationStep* CCalibrationProcedure::GetStepExcludingOnesWithAssociatedShot(int index) const {
    for (int i = 0; i < GetNumberOfSteps(); ++i)
        if (!GetStep(i)->HasCalibrationShot(0) && index-- == 0) return GetStep(i);
    return nullptr;
}

// The mirror of the lookup above: here only steps that have a shot use up the index.
CCalibrationStep* CCalibrationProcedure::GetStepExcludingOnesWithoutAssociatedShot(int index) const {
    for (int i = 0; i < GetNumberOfSteps(); ++i)
        if (GetStep(i)->HasCalibrationShot(0) && index-- == 0) return GetStep(i);
    return nullptr;
}

// Collects the steps that match in name and type, ignoring case, but are set to another beam.
// Steps on the same beam as the given one are left out, and a maxCount of 0 or less gives an empty
// list. The pointers are borrowed from the procedure.
std::vector<CCalibrationStep*> CCalibrationProcedure::GetStepsWithDifferentExposures(const CCalibrationStep* step,
                                                                                     int maxCount) const {
    std::vector<CCalibrationStep*> found;
    if (!step) return found;
    for (int i = 0; i < GetNumberOfSteps() && static_cast<int>(found.size()) < maxCount; ++i) {
        CCalibrationStep* other = GetStep(i);
        if (other != step && other->m_beamNumber != step->m_beamNumber && plat::EqualsNoCase(other->m_name, step->m_name) &&
            plat::EqualsNoCase(other->m_type, step->m_type))
            found.push_back(other);
    }
    return found;
}

// Mode 3 and beam 2 give "M3B2". UpdateShots compares this text exactly, so shots stored under one
// format are no longer found if the format changes.
std::u16string CCalibrationStep::FactoryShotText(int mode, int beam) {
    return u"M" + Wide(std::to_string(mode)) + u"B" + Wide(std::to_string(beam));
}

// Rebuilds the list from nothing, so shots that have left the library also leave the step. The
// library's order is kept, which matters because CFactorSetProcedure takes the last shot as the
// newest. The shared pointers keep a shot alive for as long as the step lists it.
void CCalibrationStep::UpdateShots(const CCalibrationShotLibrary& library, const std::u16string& shotText) {
    m_shots.clear();
    for (int i = 0; i < library.GetNumberOfCalibrationShots(); ++i) {
        std::shared_ptr<const CCalibrationShot> shot = library.GetSharedShot(i);
        if (shot && shot->m_text == shotText && shot->BelongsTo(*this)) m_shots.push_back(shot);
    }
}

CCalibrationStep* CPureProcedure::GetStep(int index) const {
    return index >= 0 && index < GetNumberOfSteps() ? m_steps[static_cast<std::size_t>(index)].get() : nullptr;
}

// Takes ownership. The returned pointer stays good when the vector grows, because the vector moves
// the unique_ptr and not the step.
CCalibrationStep* CPureProcedure::AddStep(std::unique_ptr<CCalibrationStep> step) {
    if (!step) return nullptr;
    m_steps.push_back(std::move(step));
    return m_steps.back().get();
}

// The step is named by the element's symbol, so one element on several beams gives steps alike in
// name and type, which is what GetStepsWithDifferentExposures looks for.
CCalibrationStep* CPureProcedure::AddElementStep(int element, int beam, int repeats, std::int32_t timeMs,
                                                 std::int32_t timeType) {
    auto step = std::make_unique<CCalibrationStep>(Wide(CElementLines::Symbol(element)));
    step->m_type = u"Pure";
    step->m_beamNumber = beam;
    step->m_shotCount = repeats;
    step->m_acquisitionTimeMs = timeMs;
    step->m_timeType = timeType;
    return AddStep(std::move(step));
}

// Each step gets only the shots labelled with this mode and its own beam.
void CPureProcedure::UpdateShotsFromCalibrationShotLibrary(const CCalibrationShotLibrary& library, int mode) {
    for (const auto& step : m_steps) step->UpdateShots(library, CCalibrationStep::FactoryShotText(mode, step->m_beamNumber));
}

CPureProcedure* CCalibrationProcedureLibrary::GetPureProcedure(int index) const {
    return index >= 0 && index < GetNumberOfPureProcedures() ? m_pure[static_cast<std::size_t>(index)].get() : nullptr;
}

// The first match wins, ignoring case; AddPureProcedure does not refuse a name already present.
CPureProcedure* CCalibrationProcedureLibrary::GetPureProcedure(const std::u16string& name) const {
    for (const auto& p : m_pure)
        if (plat::EqualsNoCase(p->m_name, name)) return p.get();
    return nullptr;
}

CPureProcedure* CCalibrationProcedureLibrary::AddPureProcedure(std::unique_ptr<CPureProcedure> procedure) {
    if (!procedure) return nullptr;
    m_pure.push_back(std::move(procedure));
    return m_pure.back().get();
}

// A non-null name takes precedence over m_nameSource even when it is empty, and an empty choice
// means no procedure. Pass null to get the configured one.
CPureProcedure* CCalibrationProcedureLibrary::GetCurrentPureProcedureForMode(int mode, const char16_t* name) const {
    const std::u16string chosen = name ? std::u16string(name) : m_nameSource ? m_nameSource(mode, kPureProcedureKind)
                                                                             : std::u16string();
    return chosen.empty() ? nullptr : GetPureProcedure(chosen);
}

// The same choice as for pure procedures, but m_nameSource is asked for the factor set kind.
CFactorSetProcedure* CCalibrationProcedureLibrary::GetCurrentFactorSetProcedureForMode(int mode,
                                                                                      const char16_t* name) const {
    const std::u16string chosen = name ? std::u16string(name)
                                       : m_nameSource ? m_nameSource(mode, kFactorSetProcedureKind) : std::u16string();
    return chosen.empty() ? nullptr : GetFactorSetProcedure(chosen);
}

// Appends to the library without looking for existing names, so a second call would add the pure
// procedures again. Mode 2 with 3 elements and 2 beams gives "2-Pure" with 6 steps, and
// "2-Factors" as well if it has samples.
void CCalibrationProcedureLibrary::BuildShipped(const std::vector<ShippedMode>& modes) {
    for (const ShippedMode& m : modes) {
        const std::u16string prefix = Wide(std::to_string(m.mode));
        auto pure = std::make_unique<CPureProcedure>(prefix + u"-Pure");
        for (int element : m.elements)
            for (int beam = 1; beam <= m.beams; ++beam)
                pure->AddElementStep(element, beam, m.repeats, m.timeMs, kTestTimeReal);
        AddPureProcedure(std::move(pure));
        if (m.samples.empty()) continue;
        auto factors = std::make_unique<CFactorSetProcedure>(prefix + u"-Factors");
        // Makes the procedure pick its shots by the mode and beam text when it updates from the
        // shot library.
        factors->m_factory = true;
        for (std::size_t s = 0; s < m.samples.size(); ++s)
            for (int beam = 1; beam <= m.beams; ++beam) {
                auto step = std::make_unique<CFactorSetStep>(m.samples[s]);
                step->m_type = u"Standard";
                step->m_beamNumber = beam;
                step->m_acquisitionTimeMs = m.timeMs;
                // The assays run parallel to the samples but may be fewer; a sample past their end
                // gets a step with no assays set here.
                if (s < m.sampleAssays.size()) step->m_assays = m.sampleAssays[s];
                // The steps of one sample share its name across beams. AddFactorSetStepUnique
                // compares names only and would drop every beam after the first.
                factors->AddFactorSetStep(std::move(step));
            }
        AddFactorSetProcedure(std::move(factors));
    }
}

// Matches the name by content, after the null test that string_view needs. The result points into
// the event and must not outlive it.
const std::u16string* CalculationStatusEvent::GetEventPropertyString(const char16_t* name) const {
    return name && m_text && std::u16string_view(name) == kProgressString ? &*m_text : nullptr;
}

const CalcFactorsStatus* CalculationStatusEvent::GetEventPropertyObject(const char16_t* name) const {
    return name && m_status && std::u16string_view(name) == kCalcFactorsStatus ? &*m_status : nullptr;
}

// Ownership stays with the caller, who must set null or another module before destroying this one.
void CCalibrationModule::SetFactoryModule(CCalibrationModule* module) { g_factoryModule.store(module); }

CCalibrationModule* CCalibrationModule::GetFactoryModule() { return g_factoryModule.load(); }

bool CCalibrationModule::OpenFactoryLibraries(const std::filesystem::path& folder) {
    folder_ = folder;
    bool ok = regions_.Load(folder / CCalRegionsTableLibrary::kFileName);
    procedures_.m_filePath = (folder / CCalibrationProcedureLibrary::kFactoryFileName).u16string();
    shots_.m_filePath = (folder / CCalibrationShotLibrary::kFactoryFileName).u16string();
    // Load stands to the left of && so that it runs even after an earlier failure; the other way
    // round, one bad library would keep the rest from loading.
    ok = procedures_.Load() && ok;
    ok = shots_.Load() && ok;
    return ok;
}

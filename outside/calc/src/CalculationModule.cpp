// Method loading: region tables derived from each beam's voltage and filter, and the combining
// beam's region-to-beam map; the Al mode and the calculation-settings file.
#include "calc/CalculationModule.h"
#include "calc/BeamRegionTable.h"
#include "calc/XrfPhysics.h"
#include "interfaces/QelMode.h"
#include "calc/ElementLines.h"
#include "calc/KeyValueLines.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {
// The elements the analysers report.
constexpr int kAnalysedElements[] = {12, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 33,
                                     34, 37, 38, 40, 41, 42, 46, 47, 48, 50, 51, 56, 72, 73, 74, 80, 82, 83};

// A region's identifier: two digits of atomic number and the two letters of its line (26Ka).
std::string LineCode(int z, const std::string& line) { return plat::FormatA("%02d", z) + line.substr(0, 2); }

// The precious-metal regions by the lines that keep them clear of each other: Au La, Ag Ka,
// Pt Lb, Pd Ka; they replace the element's usual region.
struct PreciousMetalLine {
    int z;
    // The full name from the emission table, such as La1, since UsePreciousMetalLines compares it
    // whole; the region built from it carries the short code, 79La.
    std::string_view line;
};
// BaseSpecificRegions names the same four regions by identifier, so the two lists have to change
// together.
constexpr PreciousMetalLine kPreciousMetalLines[] = {{79, "La1"}, {47, "Ka1"}, {78, "Lb1"}, {46, "Ka1"}};

std::string Lower(std::string text) {
    // std::tolower is undefined for a negative char, hence the step through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

CRegionTable::CRegionTable(std::vector<CalcRegion> regions) : regions_(std::move(regions)) {}

// Sorts pointers, so the regions themselves are neither copied nor moved. The sort is stable:
// regions of equal energy keep their order in the table.
std::vector<std::string> CRegionTable::GetRegionEnergyOrder() const {
    std::vector<const CalcRegion*> sorted;
    for (const CalcRegion& r : regions_) sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CalcRegion* a, const CalcRegion* b) { return a->energyKeV < b->energyKeV; });
    std::vector<std::string> names;
    for (const CalcRegion* r : sorted) names.push_back(r->name);
    return names;
}

std::string CRegionTable::GetRegionElementName(const std::string& regionName) const {
    for (const CalcRegion& r : regions_)
        if (r.name == regionName) return r.element;
    return {};
}

// Finds the first region whose identifier starts with the given atomic number: 26 finds "26Ka".
// Both leading characters are checked to be digits before std::stoi, which would throw on other
// text. id is left as it was when nothing matches.
bool CRegionTable::GetRegionID(int regionNumber, std::string& id) const {
    for (const CalcRegion& r : regions_)
        if (r.name.size() >= 2 && std::isdigit(static_cast<unsigned char>(r.name[0])) &&
            std::isdigit(static_cast<unsigned char>(r.name[1])) && std::stoi(r.name.substr(0, 2)) == regionNumber) {
            id = r.name;
            return true;
        }
    return false;
}

// Elements in order of their lowest region energy. An element with several regions is listed once,
// at the place of its first one: regions 26Ka, 82La, 82Lb give Fe, Pb.
std::vector<std::string> CRegionTable::GetRegionElEnergyOrder() const {
    std::vector<std::string> names;
    for (const std::string& region : GetRegionEnergyOrder()) {
        const std::string element = GetRegionElementName(region);
        if (!element.empty() && std::find(names.begin(), names.end(), element) == names.end()) names.push_back(element);
    }
    return names;
}

// The pointer stays owned by the beam, and it is null for a routine that is not set as well as for
// an identifier not handled here.
CCalcRoutineConfig* CCalcBeamConfig::GetCalcRoutineConfig(int routineId) const {
    switch (routineId) {
    case CCalcRCCombineConcentration::kRoutineId: return combine_.get();
    case CCalcRCRoHSWEEEClassification::kRoutineId: return classification_.get();
    default: return nullptr;
    }
}

void CCalcBeamConfig::SetCombineRoutine(CCalcRCCombineConcentration routine) {
    combine_ = std::make_shared<CCalcRCCombineConcentration>(std::move(routine));
}

// Lower end in keV of the energy window that BeamRegions and UsePreciousMetalLines use. The filter
// name is compared without regard to case, and a name not listed here gets the same 1.0 as no
// filter.
double CCalculationModule::LowEdgeKeV(const std::string& filter) {
    const std::string f = Lower(filter);
    if (f == "al") return 2.0;
    if (f == "cu") return 4.0;
    if (f == "mo") return 9.0;
    return 1.0;  // no filter
}

// The three lists run in parallel, one entry of each per point, so lists of unequal length are
// refused before anything is stored. LoadFile relies on this as its last check.
bool CCalcRCLeadPaint::SetShielding(std::vector<float> la, std::vector<float> lb, std::vector<float> lg) {
    if (la.size() != lb.size() || la.size() != lg.size()) return false;
    la_ = std::move(la);
    lb_ = std::move(lb);
    lg_ = std::move(lg);
    return true;
}

void CCalculationModule::SetLeadPaintMethod(bool on) {
    // Switching on what is already on must not replace the routine, or its constants and shielding
    // lists would fall back to defaults.
    if (on == (leadPaint_ != nullptr)) return;
    leadPaint_ = on ? std::make_shared<CCalcRCLeadPaint>() : nullptr;
    // The routine belongs to the first beam. With no beams yet it waits in leadPaint_ until
    // LoadActiveMethod attaches it.
    if (!beams_.empty()) beams_.front().SetLeadPaintRoutine(leadPaint_);
}

void CCalculationModule::SetMethod(std::vector<CCalcBeamConfig> beams, bool extraBeam) {
    beams_ = std::move(beams);
    // extraBeam_ says that the last entry of beams_ is the combining beam. It must stay false for
    // an empty list, because GetNumberOfExposure and ApplyMethodDefaults subtract one for it.
    extraBeam_ = extraBeam && !beams_.empty();
}

CRegionTable CCalculationModule::BeamRegions(const CalcBeamSetup& setup, bool lightElements, bool preciousMetal) {
    const double low = LowEdgeKeV(setup.filter);
    const double high = HighEdgeKeV(setup.kV);
    std::vector<CalcRegion> regions;
    for (int z : kAnalysedElements) {
        if (!lightElements && IsLightElement(z)) continue;
        const EmissionLine line = CElementLines::AnalysisLine(z);
        if (line.energyKeV < low || line.energyKeV > high) continue;
        regions.push_back({LineCode(z, line.name), CElementLines::Symbol(z), line.energyKeV});
    }
    // Comes after the usual regions, since it removes some of them. Au and Pt are not among
    // kAnalysedElements, so in this table they appear only through this step; for Ag and Pd the
    // usual region is exchanged.
    if (preciousMetal) UsePreciousMetalLines(regions, setup);
    return CRegionTable(std::move(regions));
}

// Edits the list in place. Without a halfWidth function the new regions keep the default bounds of
// CalcRegion; with one they reach from the line energy minus the half width to the energy plus it.
void CCalculationModule::UsePreciousMetalLines(std::vector<CalcRegion>& regions, const CalcBeamSetup& setup,
                                               const std::function<double(double)>& halfWidth) {
    const double low = LowEdgeKeV(setup.filter);
    const double high = HighEdgeKeV(setup.kV);
    for (const PreciousMetalLine& metal : kPreciousMetalLines) {
        // Removes the metal's regions by their two leading digits, before it is known whether the
        // replacement line is in reach. A metal whose line falls outside the window therefore ends
        // up with no region at all.
        std::erase_if(regions, [&metal](const CalcRegion& r) { return r.name.rfind(plat::FormatA("%02d", metal.z), 0) == 0; });
        for (const EmissionLine& line : CElementLines::Lines(metal.z, 0.0)) {
            if (line.name != metal.line || line.energyKeV < low || line.energyKeV > high) continue;
            CalcRegion region{LineCode(metal.z, line.name), CElementLines::Symbol(metal.z), line.energyKeV};
            if (halfWidth) {
                const double half = halfWidth(line.energyKeV);
                region.lowKeV = line.energyKeV - half;
                region.highKeV = line.energyKeV + half;
            }
            regions.push_back(std::move(region));
        }
    }
}

// Replaces the whole method: regions per beam, the combining beam when there are two or more, and
// then the shipped defaults, which discard factors and routines set before. Callers that want to
// keep those must save them first, as SetAlMode does. An empty list unloads the method and returns
// false.
bool CCalculationModule::LoadActiveMethod(const std::vector<CalcBeamSetup>& setups) {
    std::lock_guard lock(mutex_);
    loadedSetups_ = setups;
    beams_.clear();
    extraBeam_ = false;
    if (setups.empty()) return false;
    // Measured regions that come with a setup take precedence over those derived from its voltage
    // and filter. The order of beams_ follows the order of setups, which ApplyMethodDefaults
    // counts on when it pairs the two by index.
    for (const CalcBeamSetup& setup : setups)
        beams_.emplace_back(setup.kV, setup.filter,
                            setup.regions ? CBeamRegionTable::Measured(*setup.regions, GetAlMode())
                                          : BeamRegions(setup, GetAlMode(), preciousMetal_));
    beams_.front().SetLeadPaintRoutine(leadPaint_);
    // A single beam needs no combining, so extraBeam_ stays false.
    if (beams_.size() < 2) {
        ApplyMethodDefaults();
        return true;
    }

    // Assigns each region to the beam of lowest voltage that has it. With beam 0 at 50 kV and beam
    // 1 at 15 kV, a region 14Ka found in both goes to beam 1. The comparison is strict, so at
    // equal voltage the earlier beam keeps it.
    std::map<std::string, CalcRegionBeamEntry> map;
    std::vector<CalcRegion> all;
    for (std::size_t b = 0; b < beams_.size(); ++b) {
        for (const CalcRegion& region : beams_[b].GetRegionTable().Regions()) {
            auto it = map.find(region.name);
            if (it == map.end()) {
                map.emplace(region.name, CalcRegionBeamEntry{static_cast<int>(b)});
                // The combining table takes the region as the first beam with it describes it,
                // even if a later beam wins the assignment.
                all.push_back(region);
            } else if (beams_[b].GetKV() < beams_[static_cast<std::size_t>(it->second.beamIndex)].GetKV()) {
                it->second.beamIndex = static_cast<int>(b);
            }
        }
    }
    // The combining beam has no voltage or filter of its own. It is appended last so that the
    // indices in the map keep pointing at the measuring beams.
    CCalcBeamConfig combining(0.0, "", CRegionTable(std::move(all)));
    combining.SetCombineRoutine(CCalcRCCombineConcentration(std::move(map)));
    beams_.push_back(std::move(combining));
    // Has to be set before ApplyMethodDefaults, which uses it to leave the combining beam out of
    // the measuring ones.
    extraBeam_ = true;
    ApplyMethodDefaults();
    return true;
}

namespace {
// Never destroyed: a measuring thread may still read it while the process's statics go.
std::mutex& SourceLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}
// Read and replaced under SourceLock. It lives on the heap for the same reason as the lock.
CCalculationModule::PureRateFactorSource& Source() {
    static auto& source = *new CCalculationModule::PureRateFactorSource;
    return source;
}
} // namespace

void CCalculationModule::SetShippedPureRateFactorSource(PureRateFactorSource source) {
    std::lock_guard lock(SourceLock());
    Source() = std::move(source);
}

// Balance atomic number by mode; 0 means that the mode has none, and ShippedShermanOf then returns
// a routine with its defaults.
int CCalculationModule::ShippedBalanceOf(int modeId) {
    switch (modeId) {
    case kModeSoil:
    case kModeMining:
        return 8;
    case kModeRohs:
    case kModeRohsPlastic:
    case kModeRohsElectronics:
        return kXrfLightElementZ;
    default:
        return 0;
    }
}

// Regions of atomic numbers 12 to 16, by their analysis line, for the alloy mode; other modes get
// an empty set. ApplyMethodDefaults asks for them only when there are at least two measuring
// beams.
CalcRegionSet CCalculationModule::ShippedSmartBeamRegionsOf(int modeId) {
    CalcRegionSet regions;
    if (modeId != kModeAlloy) return regions;
    for (int z = 12; z <= 16; ++z) regions.insert(LineCode(z, CElementLines::AnalysisLine(z).name));
    return regions;
}

CCalcRCSherman CCalculationModule::ShippedShermanOf(int modeId) {
    CCalcRCSherman routine;
    if (const int z = ShippedBalanceOf(modeId); z > 0) {
        routine.SetComptonZ(z);
        routine.SetUseLE(1);
    }
    return routine;
}

namespace {
// 0 stands for no anode set, in which case ApplyMethodDefaults leaves the coherent Z of the
// routines at its default. Being atomic, it needs no lock.
std::atomic<int>& ShippedTubeAnode() {
    static std::atomic<int> anode{0};
    return anode;
}
} // namespace

void CCalculationModule::SetShippedTubeAnode(int z) { ShippedTubeAnode().store(z); }
int CCalculationModule::GetShippedTubeAnode() { return ShippedTubeAnode().load(); }

// Resets the method's factors, user factors, region sets and routines. beams_, extraBeam_,
// loadedSetups_ and shippedMode_ must be up to date before the call. The elimination rules, the
// surface/bulk and the screening settings are not touched.
void CCalculationModule::ApplyMethodDefaults() {
    // The shipped method: a Sherman routine on every measuring beam, the background subtraction
    // of all its regions on beam 1, and the pure rate factors of the instrument's calibration.
    const std::size_t measuring = beams_.size() - (extraBeam_ ? 1 : 0);
    factors_.clear();
    userFactors_.clear();
    factorSetStatus_.clear();
    smartBeam_ = measuring >= 2 ? ShippedSmartBeamRegionsOf(shippedMode_) : CalcRegionSet();
    for (CalcRegionSet& set : fpRegions_) set.clear();
    // One slot per measuring beam. The combining beam lies past the end of both vectors, which is
    // how AttachRoutines knows to give it no routine.
    sherman_.assign(measuring, nullptr);
    bkSubtraction_.assign(measuring, nullptr);
    for (std::size_t b = 0; b < measuring; ++b) {
        // A routine object per beam, so that a setting of one beam can differ from the others.
        sherman_[b] = std::make_shared<CCalcRCSherman>();
        if (const int anode = ShippedTubeAnode().load(); anode > 0) sherman_[b]->SetCoherentZ(anode);
        if (shippedBalance_ > 0) {
            sherman_[b]->SetComptonZ(shippedBalance_);
            sherman_[b]->SetUseLE(1);
        }
    }
    if (measuring > 0) {
        // The other beams keep a null slot, and SetBkSubElement refuses a beam whose slot is null.
        bkSubtraction_[0] = std::make_shared<CCalcRCDeconvBKSubtraction>();
        const std::vector<std::string> order = beams_[0].GetRegionEnergyOrder();
        bkSubtraction_[0]->SetRegion(CalcRegionSet(order.begin(), order.end()));
    }
    // The function is copied under the lock and called after the lock is released, so a slow
    // source does not hold up SetShippedPureRateFactorSource. With no source set, the pure rate
    // factors stay empty.
    PureRateFactorSource source;
    {
        std::lock_guard lock(SourceLock());
        source = Source();
    }
    if (source)
        for (std::size_t b = 0; b < measuring && b < loadedSetups_.size(); ++b)
            SetTable(0, static_cast<int>(b), {}, source(loadedSetups_[b], beams_[b].GetRegionTable()));
    AttachRoutines();
}

// Hands the module's current routines to the beams. It has to run again whenever beams_, sherman_
// or bkSubtraction_ is rebuilt, otherwise the beams go on with the former objects. The
// classification goes to the first beam only.
void CCalculationModule::AttachRoutines() {
    if (!beams_.empty()) beams_.front().SetClassificationRoutine(classification_);
    for (std::size_t b = 0; b < beams_.size(); ++b) {
        beams_[b].SetShermanRoutine(b < sherman_.size() ? sherman_[b] : nullptr);
        beams_[b].SetBkSubtractionRoutine(b < bkSubtraction_.size() ? bkSubtraction_[b] : nullptr);
    }
}

void CCalculationModule::SetAlMode(bool on) {
    // exchange stores the new mode and yields the old one in a single step. If nothing is loaded
    // yet, the stored flag is enough: the next LoadActiveMethod reads it.
    if (alMode_.exchange(on) == on || loadedSetups_.empty()) return;
    // The method's settings outlive the change of its regions.
    std::lock_guard lock(mutex_);
    // These copies are needed because LoadActiveMethod ends in ApplyMethodDefaults, which clears
    // or replaces all of these members.
    auto factors = factors_;
    auto userFactors = userFactors_;
    auto status = factorSetStatus_;
    auto smart = smartBeam_;
    CalcRegionSet fp[2] = {fpRegions_[0], fpRegions_[1]};
    auto sherman = sherman_;
    auto bk = bkSubtraction_;
    const std::vector<CalcBeamSetup> setups = loadedSetups_;
    // mutex_ is already held here and LoadActiveMethod takes it again, as SetTable does further
    // down, so it has to be a recursive mutex.
    LoadActiveMethod(setups);
    factors_ = std::move(factors);
    userFactors_ = std::move(userFactors);
    factorSetStatus_ = std::move(status);
    smartBeam_ = std::move(smart);
    for (int i = 0; i < 2; ++i) fpRegions_[i] = std::move(fp[i]);
    sherman_ = std::move(sherman);
    bkSubtraction_ = std::move(bk);
    // After the reload the beams hold the freshly made default routines; this gives them the
    // restored ones.
    AttachRoutines();
}

namespace {
// Kinds of the factor tables; offsets and cut-offs are kept as kinds of their own.
constexpr int kPure = 0, kCompton = 1, kClExp = 3, kOverlap = 4, kLowPb = 5, kSurface = 10;
// The kind numbers are written into the settings file as part of the key, so changing one would
// make saved tables load as another kind or be refused. ReadIndex reads at most three digits,
// which bounds new kinds at 999.
constexpr int kOffsets = 100, kCutoffs = 101;
constexpr int kFactorKinds[] = {kPure, kCompton, kClExp, kOverlap, kLowPb, kSurface, kOffsets, kCutoffs};

// What the settings file can hold as an identifier or a base: no separator of its lines.
bool Storable(const std::string& text, bool mayBeEmpty) {
    // A base may be empty, meaning no base; an identifier may not.
    if (text.empty()) return mayBeEmpty;
    // "," separates the items of region lists, ":" and ";" the parts and entries of factor lists,
    // "=" the key from the value and "." the parts of a key. A line end would cut the line in two.
    return text.find_first_of(",:;=.\r\n") == std::string::npos;
}
} // namespace

// Returns a copy, so the caller needs no lock afterwards. A table that was not set and an empty
// one look the same.
CalcFactorTable CCalculationModule::Table(int kind, int beam, const std::string& base) const {
    std::lock_guard lock(mutex_);
    auto it = factors_.find({kind, beam, base});
    return it == factors_.end() ? CalcFactorTable() : it->second;
}

// Checks the base and the identifiers before anything changes, so a refused table leaves the
// stored one in place. An identifier such as "26Ka" passes, "26:Ka" does not. An empty table
// removes the entry instead of storing it.
bool CCalculationModule::SetTable(int kind, int beam, const std::string& base, const CalcFactorTable& table) {
    if (beam < 0 || !Storable(base, true)) return false;
    for (const auto& entry : table)
        if (!Storable(entry.first, false)) return false;
    std::lock_guard lock(mutex_);
    if (table.empty())
        factors_.erase({kind, beam, base});
    else
        factors_[{kind, beam, base}] = table;
    return true;
}

// 0 is the answer for a beam whose status was not set.
int CCalculationModule::GetFactorSetStatus(int beam) const {
    std::lock_guard lock(mutex_);
    const auto it = factorSetStatus_.find(beam);
    return it == factorSetStatus_.end() ? 0 : it->second;
}

bool CCalculationModule::SetFactorSetStatus(int beam, int status) {
    if (beam < 0) return false;
    std::lock_guard lock(mutex_);
    factorSetStatus_[beam] = status;
    return true;
}

// The accessors from here to the surface factors share one map and differ in the kind they pass.
// The first three pairs also take a base, which keeps a separate table for each base; the others
// use the empty base.
CalcFactorTable CCalculationModule::GetPureRateFactors(int beam, const std::string& base) const { return Table(kPure, beam, base); }
bool CCalculationModule::SetPureRateFactors(const CalcFactorTable& t, int beam, const std::string& base) { return SetTable(kPure, beam, base, t); }
CalcFactorTable CCalculationModule::GetRelativeRateOffsets(int beam, const std::string& base) const { return Table(kOffsets, beam, base); }
bool CCalculationModule::SetRelativeRateOffsets(const CalcFactorTable& t, int beam, const std::string& base) { return SetTable(kOffsets, beam, base, t); }
CalcFactorTable CCalculationModule::GetShermanCutoffs(int beam, const std::string& base) const { return Table(kCutoffs, beam, base); }
bool CCalculationModule::SetShermanCutoffs(const CalcFactorTable& t, int beam, const std::string& base) { return SetTable(kCutoffs, beam, base, t); }
CalcFactorTable CCalculationModule::GetComptonFactors(int beam) const { return Table(kCompton, beam, {}); }
bool CCalculationModule::SetComptonFactors(const CalcFactorTable& t, int beam) { return SetTable(kCompton, beam, {}, t); }
CalcFactorTable CCalculationModule::GetClExponentialCorrectionFactors(int beam) const { return Table(kClExp, beam, {}); }
bool CCalculationModule::SetClExponentialCorrectionFactors(const CalcFactorTable& t, int beam) { return SetTable(kClExp, beam, {}, t); }
CalcFactorTable CCalculationModule::GetOverlapCorrectionFactors(int beam) const { return Table(kOverlap, beam, {}); }
bool CCalculationModule::SetOverlapCorrectionFactors(const CalcFactorTable& t, int beam) { return SetTable(kOverlap, beam, {}, t); }
CalcFactorTable CCalculationModule::GetLowPbSolderFactors(int beam) const { return Table(kLowPb, beam, {}); }
bool CCalculationModule::SetLowPbSolderFactors(const CalcFactorTable& t, int beam) { return SetTable(kLowPb, beam, {}, t); }
CalcFactorTable CCalculationModule::GetSurfaceCaliFactors(int beam) const { return Table(kSurface, beam, {}); }
bool CCalculationModule::SetSurfaceCaliFactors(const CalcFactorTable& t, int beam) { return SetTable(kSurface, beam, {}, t); }

CalcRegionSet CCalculationModule::GetSmartBeamRegions() const {
    std::lock_guard lock(mutex_);
    return smartBeam_;
}

void CCalculationModule::SetSmartBeamRegions(CalcRegionSet regions) {
    // An identifier that could not be written to the settings file is dropped silently and the
    // rest is kept, unlike SetTable, which refuses the whole table.
    std::erase_if(regions, [](const std::string& id) { return !Storable(id, false); });
    std::lock_guard lock(mutex_);
    smartBeam_ = std::move(regions);
}

// beamIndex counts from 1 here, and only 1 and 2 exist: beam 1 is kept in fpRegions_[0]. Another
// index gives an empty set.
CalcRegionSet CCalculationModule::GetBeamNRegionsUsedInFP(int beamIndex) const {
    std::lock_guard lock(mutex_);
    return beamIndex == 1 || beamIndex == 2 ? fpRegions_[beamIndex - 1] : CalcRegionSet();
}

bool CCalculationModule::SetBeamNRegionsUsedInFP(int beamIndex, CalcRegionSet regions) {
    if (beamIndex != 1 && beamIndex != 2) return false;
    std::erase_if(regions, [](const std::string& id) { return !Storable(id, false); });
    std::lock_guard lock(mutex_);
    fpRegions_[beamIndex - 1] = std::move(regions);
    return true;
}

// Takes no lock and returns a pointer into beams_, which is valid only until the beams are next
// replaced. The methods below hold mutex_ for as long as they use it.
const CRegionTable* CCalculationModule::GetRegionTable(int beam) const {
    return beam >= 0 && beam < static_cast<int>(beams_.size()) ? &beams_[static_cast<std::size_t>(beam)].GetRegionTable()
                                                                : nullptr;
}

// Copies the table out, so it stays usable after the method is reloaded. out is left alone when
// the beam does not exist.
bool CCalculationModule::GetCurrentRegionTable(CRegionTable& out, int beam) const {
    std::lock_guard lock(mutex_);
    const CRegionTable* table = GetRegionTable(beam);
    if (!table) return false;
    out = *table;
    return true;
}

// Counts the regions of the first beam, the same table that CreateFingerprints works from.
int CCalculationModule::GetFingerprintRegionCount() const {
    std::lock_guard lock(mutex_);
    const CRegionTable* table = GetRegionTable(0);
    return table ? static_cast<int>(table->Regions().size()) : 0;
}

bool CCalculationModule::CreateFingerprints(const CalcSpectrum& spectrum, CFingerprint& record) const {
    std::lock_guard lock(mutex_);
    const CRegionTable* table = GetRegionTable(0);
    return table && CFingerprintMatch::CreateFingerprints(spectrum, *table, record);
}

bool CCalculationModule::GetRegionID(int beam, int regionNumber, std::string& id) const {
    std::lock_guard lock(mutex_);
    const CRegionTable* table = GetRegionTable(beam);
    return table && table->GetRegionID(regionNumber, id);
}

bool CCalculationModule::SetBkSubElement(int beam, CalcRegionSet regions) {
    std::erase_if(regions, [](const std::string& id) { return !Storable(id, false); });
    std::lock_guard lock(mutex_);
    // Only a routine that is already there can be changed. After ApplyMethodDefaults that is the
    // one of beam 0; a BkSub line in the settings file can add one for another beam of the method.
    if (beam < 0 || beam >= static_cast<int>(bkSubtraction_.size()) || !bkSubtraction_[static_cast<std::size_t>(beam)])
        return false;
    bkSubtraction_[static_cast<std::size_t>(beam)]->SetRegion(std::move(regions));
    return true;
}

void CCalculationModule::GetUniqueElementRegionFromAllBeam(std::set<std::string>& names) const {
    for (const CCalcBeamConfig& beam : beams_)
        for (const CalcRegion& region : beam.GetRegionTable().Regions())
            if (!region.element.empty()) names.insert(region.element);
}

namespace {

// The file's lines: "key=value", the surface/bulk values only when the module has them.
constexpr const char* kHeader = "# Calculation settings of one method";

// Nine significant digits are enough to bring back a float unchanged, and the values written with
// it are floats.
std::string Number(double value) { return plat::FormatA("%.9g", value); }

// Infinity and NaN are refused, so a number taken from the file is finite.
bool ReadNumber(const std::string& text, double& out) {
    return plat::ParseDouble(plat::FromUtf8(text), out) && std::isfinite(out);
}


// Our catalogue of region elimination rules: a region whose line lies under a stronger line of
// another element is dropped when that element is present.
struct EliminationRule {
    const char16_t* description;
    int dropped, by;  // atomic numbers
};
// A rule's number is its position plus one, and these numbers are what RegionRules lines store.
// New rules belong at the end; inserting or reordering would give saved numbers another meaning.
constexpr EliminationRule kRules[] = {
    {u"As Ka под Pb La", 33, 82}, {u"S Ka под Mo La", 16, 42}, {u"Si Ka под W Ma", 14, 74},
    {u"Co Ka под Fe Kb", 27, 26}, {u"Fe Ka под Mn Kb", 26, 25},
};
constexpr int kRuleCount = static_cast<int>(std::size(kRules));

std::string RuleList(const std::vector<int>& rules) {
    std::string text;
    for (int rule : rules) text += (text.empty() ? "" : ",") + std::to_string(rule);
    return text;
}

// Reads "1,3" as rules 1 and 3 and an empty text as no rules. A fraction, a number below 1 or one
// above the catalogue's size, such as 6 with five rules, refuses the list. On false the vector may
// hold the items read so far.
bool ReadRuleList(const std::string& text, std::vector<int>& rules) {
    rules.clear();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        double number = 0.0;
        if (!ReadNumber(item, number) || number != std::floor(number) || number < 1 || number > kRuleCount)
            return false;
        rules.push_back(static_cast<int>(number));
    }
    return true;
}

// A shielding list: numbers separated by ",", empty for no point.
std::string NumberList(const std::vector<float>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + Number(values[i]);
    return text;
}

bool ReadNumberList(const std::string& text, std::vector<float>& out) {
    out.clear();
    if (text.empty()) return true;
    std::size_t start = 0;
    // For "0.5,1" the first round finds the comma at 3 and reads characters 0 to 2, the second
    // starts at 4, finds no comma and reads the rest.
    while (true) {
        const std::size_t comma = text.find(',', start);
        double number = 0.0;
        if (!ReadNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), number))
            return false;
        out.push_back(static_cast<float>(number));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The lead-paint constants by their key in the file.
struct LeadPaintConstant {
    const char* key;
    // The pointer to member lets SaveFile and LoadFile work from one table, so another float
    // constant needs just a row here.
    float CCalcRCLeadPaint::*member;
};
constexpr LeadPaintConstant kLeadPaintConstants[] = {
    {"LeadPaint.SurfaceLa", &CCalcRCLeadPaint::m_SurfaceLa},
    {"LeadPaint.SurfaceLb", &CCalcRCLeadPaint::m_SurfaceLb},
    {"LeadPaint.SurfaceLg", &CCalcRCLeadPaint::m_SurfaceLg},
    {"LeadPaint.SaturationK1", &CCalcRCLeadPaint::m_SaturationK1},
    {"LeadPaint.SaturationK2", &CCalcRCLeadPaint::m_SaturationK2},
    {"LeadPaint.SaturationK3", &CCalcRCLeadPaint::m_SaturationK3},
    {"LeadPaint.ZnSigma1", &CCalcRCLeadPaint::m_ZnSigma1},
    {"LeadPaint.ZnSigma2", &CCalcRCLeadPaint::m_ZnSigma2},
    {"LeadPaint.ComptonHigh", &CCalcRCLeadPaint::m_ComptonHigh},
    {"LeadPaint.ComptonLow", &CCalcRCLeadPaint::m_ComptonLow},
    {"LeadPaint.ComptonRatio", &CCalcRCLeadPaint::m_ComptonRatio},
};

} // namespace

int CCalculationModule::GetTotalNumberOfRegionEliminationRules() { return kRuleCount; }

// Rules are numbered from 1: rule 1 drops 33 when 82 is present. The outputs are not written when
// the number is out of range.
bool CCalculationModule::GetRegionEliminationRuleElements(int rule, int& dropped, int& by) {
    if (rule < 1 || rule > kRuleCount) return false;
    dropped = kRules[rule - 1].dropped;
    by = kRules[rule - 1].by;
    return true;
}

std::u16string CCalculationModule::GetRegionEliminationRuleDescription(int rule) {
    return rule >= 1 && rule <= kRuleCount ? std::u16string(kRules[rule - 1].description) : std::u16string();
}

std::vector<int> CCalculationModule::GetRegionEliminationRuleVector(int beamIndex) const {
    std::lock_guard lock(mutex_);
    return beamIndex >= 0 && beamIndex < kRuleBeams ? rules_[beamIndex] : std::vector<int>();
}

bool CCalculationModule::SetRegionEliminationRuleVector(std::vector<int> rules, int beamIndex) {
    if (beamIndex < 0 || beamIndex >= kRuleBeams) return false;
    // Unknown rule numbers are dropped without failing the call, which also keeps the saved list
    // readable for ReadRuleList.
    std::erase_if(rules, [](int rule) { return rule < 1 || rule > kRuleCount; });
    std::lock_guard lock(mutex_);
    rules_[beamIndex] = std::move(rules);
    return true;
}

// The mode numbers its beams from 1 and the result from 0, with disabled beams left out: if beams
// 1 and 3 are enabled, they become entries 0 and 1. Without a mode the result is empty.
std::vector<CalcBeamSetup> CCalculationModule::EnabledBeamsOf(QelMode* mode) {
    std::vector<CalcBeamSetup> beams;
    if (!mode) return beams;
    for (int b = 1; b <= mode->GetBeamCount(); ++b)
        if (const QelBeamRecord* beam = mode->GetBeam(b); beam && beam->enabled)
            beams.push_back({beam->kV, plat::ToUtf8(beam->filter), beam->uA, ChosenRegionTable(*mode, b)});
    return beams;
}

// The order matters. The mode's identifier and Al mode are set first because LoadActiveMethod
// reads them, the defaults come next, and the settings file last, so that its sections override
// the defaults. A mode without a file yet gets one with the defaults. mutex_ is held throughout
// and taken again by the calls inside.
bool CCalculationModule::LoadMode(QelMode* mode, bool, bool, bool) {
    if (!mode || settingsFile_.empty()) return false;
    const std::vector<CalcBeamSetup> beams = EnabledBeamsOf(mode);
    std::lock_guard lock(mutex_);
    mode_ = QelPtr<QelMode>::Share(mode);
    shippedMode_ = mode->GetModeId();
    SetAlMode(mode->GetAlMode(0));
    modeCorrections_ = CalcModeCorrections::Of(mode);
    LoadActiveMethod(beams);
    std::error_code ec;
    if (!std::filesystem::exists(settingsFile_, ec)) return SaveFile();
    return LoadFile();
}

bool CCalculationModule::Init(bool, bool, bool) {
    std::lock_guard lock(mutex_);
    return LoadFile();
}


namespace {
// Factor numbers go out exactly as they are kept.
std::string Exact(double value) { return plat::FormatA("%.17g", value); }

// The set is ordered and free of duplicates, so equal sets give equal text.
std::string RegionList(const CalcRegionSet& regions) {
    std::string text;
    for (const std::string& id : regions) text += (text.empty() ? "" : ",") + id;
    return text;
}

// An empty text is a valid empty set, which is how an emptied SmartBeam comes back. An empty item
// in the middle, as in "26Ka,,29Ka", refuses the list.
bool ReadRegionList(const std::string& text, CalcRegionSet& out) {
    out.clear();
    if (text.empty()) return true;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!Storable(item, false)) return false;
        out.insert(item);
    }
    return true;
}

// "id:first:second" entries separated by ";".
std::string FactorList(const CalcFactorTable& table) {
    std::string text;
    for (const auto& [id, pair] : table)
        text += (text.empty() ? "" : ";") + id + ":" + Exact(pair.first) + ":" + Exact(pair.second);
    return text;
}

bool ReadFactorList(const std::string& text, CalcFactorTable& out) {
    out.clear();
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ';')) {
        // For "26Ka:1.5:0" a is 4 and b is 8: the identifier is characters 0 to 3, the first
        // number characters 5 to 7 and the second what follows b. An entry with fewer than two
        // colons is refused, and so is an identifier that occurs twice.
        const std::size_t a = item.find(':');
        const std::size_t b = a == std::string::npos ? a : item.find(':', a + 1);
        if (b == std::string::npos) return false;
        const std::string id = item.substr(0, a);
        double first = 0.0, second = 0.0;
        if (!Storable(id, false) || !ReadNumber(item.substr(a + 1, b - a - 1), first) ||
            !ReadNumber(item.substr(b + 1), second) || !out.emplace(id, std::make_pair(first, second)).second)
            return false;
    }
    return true;
}

// Set names are the user's own text: kept as hex of their UTF-8 so no character of it can
// break a line of the file.
std::string HexText(const std::u16string& text) {
    std::string out;
    for (unsigned char c : plat::ToUtf8(text)) out += plat::FormatA("%02x", c);
    return out;
}

bool ReadHexText(const std::string& hex, std::u16string& out) {
    // Only what HexText writes is taken: pairs of lower-case digits. This also keeps std::stoi
    // below from meeting text it cannot convert.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    out = plat::FromUtf8(bytes);
    // Converting back and comparing refuses bytes that are not proper UTF-8, which would otherwise
    // yield a name different from the stored one.
    return plat::ToUtf8(out) == bytes;
}

// Takes 0 to 999, without sign. The limit of three digits keeps std::stoi from overflowing.
bool ReadIndex(const std::string& text, int& out) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return true;
}

bool ReadInt(const std::string& text, int& out) {
    double number = 0.0;
    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined. "12" and "12.0" pass, "2.5" does not.
    if (!ReadNumber(text, number) || number != std::trunc(number) || std::fabs(number) > 2147483647.0) return false;
    out = static_cast<int>(number);
    return true;
}

// The Sherman values by their key after "Sherman.<beam>.".
bool ReadShermanValue(const std::string& name, const std::string& value, CCalcRCSherman& routine) {
    int number = 0;
    double real = 0.0;
    // The file name and the real-valued cut are handled before the general step, which demands a
    // whole number.
    if (name == "TubeFile") {
        routine.SetGenericTubeConditionFileName(value);
        return true;
    }
    if (name == "LECut") {
        if (!ReadNumber(value, real)) return false;
        routine.SetLECut(real);
        return true;
    }
    if (!ReadInt(value, number)) return false;
    // A value out of range for UseLE (0 to 2) or PureRateCaching (0 or 1) falls through to the
    // last branch, like an unknown name, and refuses the line.
    if (name == "Interval") routine.SetIntegrationInterval(number);
    else if (name == "CoherentZ") routine.SetCoherentZ(number);
    else if (name == "ComptonZ") routine.SetComptonZ(number);
    else if (name == "MaxIterations") routine.SetMaxIterations(number);
    else if (name == "UseLE" && number >= 0 && number <= 2) routine.SetUseLE(number);
    else if (name == "PureRateCaching" && (number == 0 || number == 1)) routine.SetUsePureRateCaching(number == 1);
    else return false;
    return true;
}
} // namespace

// Runs under the lock of SaveFile. ReadMethodLine is its counterpart, and LoadFile picks the lines
// for it by prefix, so a new kind of line has to be added in all three places. A table without a
// base gives, for example, "Factors.0.1=26Ka:1.5:0".
void CCalculationModule::WriteMethodSections(std::ostream& out) const {
    for (const auto& [key, table] : factors_) {
        const auto& [kind, beam, base] = key;
        out << "Factors." << kind << "." << beam << (base.empty() ? "" : "." + base) << "=" << FactorList(table) << "\n";
    }
    for (const auto& [beam, status] : factorSetStatus_) out << "FactorSetStatus." << beam << "=" << status << "\n";
    // Written when emptied too: a method's own empty set must not turn into the shipped one.
    out << "SmartBeam=" << RegionList(smartBeam_) << "\n";
    // The beams are written as 1 and 2, as callers number them. An empty set is left out, and
    // LoadFile then keeps what the module has.
    for (int i = 0; i < 2; ++i)
        if (!fpRegions_[i].empty()) out << "FPRegions." << i + 1 << "=" << RegionList(fpRegions_[i]) << "\n";
    for (std::size_t b = 0; b < sherman_.size(); ++b) {
        const CCalcRCSherman* r = sherman_[b].get();
        if (!r) continue;
        const std::string p = "Sherman." + std::to_string(b) + ".";
        out << p << "TubeFile=" << r->GetGenericTubeConditionFileName() << "\n";
        out << p << "Interval=" << r->GetIntegrationInterval() << "\n";
        out << p << "CoherentZ=" << r->GetCoherentZ() << "\n";
        out << p << "ComptonZ=" << r->GetComptonZ() << "\n";
        out << p << "MaxIterations=" << r->GetMaxIterations() << "\n";
        out << p << "UseLE=" << r->GetUseLE() << "\n";
        out << p << "LECut=" << Exact(r->GetLECut()) << "\n";
        out << p << "PureRateCaching=" << (r->GetUsePureRateCaching() ? 1 : 0) << "\n";
    }
    for (std::size_t b = 0; b < bkSubtraction_.size(); ++b)
        if (bkSubtraction_[b]) out << "BkSub." << b << "=" << RegionList(bkSubtraction_[b]->GetRegion()) << "\n";
    // Each store gives one line with the name of its current set and one line per set. The "/"
    // after a set's name is a clear boundary, since the hex text cannot contain it.
    for (const auto& [key, store] : userFactors_) {
        const std::string p = std::to_string(key.first) + "." + std::to_string(key.second);
        out << "UserFactors." << p << "=" << HexText(store.current) << "\n";
        for (const auto& [name, set] : store.sets) {
            CalcFactorTable table;
            for (const auto& [region, factor] : set) table[plat::ToUtf8(region)] = factor;
            out << "UserFactorSet." << p << "=" << HexText(name) << "/" << FactorList(table) << "\n";
        }
    }
}

// Writes only to into, so LoadFile can drop everything when one line is refused. The have flags
// record which sections occurred at all, so that an empty section can be told from an absent one.
bool CCalculationModule::ReadMethodLine(const std::string& key, const std::string& value, MethodSections& into) const {
    if (key.rfind("Factors.", 0) == 0) {
        // Factors.<kind>.<beam>[.<base>]
        const std::string rest = key.substr(8);
        // For "Factors.0.1.Al" rest is "0.1.Al", dot1 is 1 and dot2 is 3, giving kind 0, beam 1
        // and base "Al". Without a second dot the base is empty.
        const std::size_t dot1 = rest.find('.');
        if (dot1 == std::string::npos) return false;
        const std::size_t dot2 = rest.find('.', dot1 + 1);
        int kind = 0, beam = 0;
        if (!ReadIndex(rest.substr(0, dot1), kind) ||
            !ReadIndex(rest.substr(dot1 + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot1 - 1), beam))
            return false;
        if (std::find(std::begin(kFactorKinds), std::end(kFactorKinds), kind) == std::end(kFactorKinds)) return false;
        const std::string base = dot2 == std::string::npos ? std::string() : rest.substr(dot2 + 1);
        // A trailing dot with nothing after it is refused, because the writer leaves out the dot
        // along with an empty base.
        if (dot2 != std::string::npos && !Storable(base, false)) return false;
        CalcFactorTable table;
        if (!ReadFactorList(value, table)) return false;
        // Set for an empty table too, so a file whose only table is empty clears the module's
        // tables. The same kind, beam and base twice refuses the file.
        into.haveFactors = true;
        if (!table.empty() && !into.factors.emplace(FactorKey{kind, beam, base}, std::move(table)).second) return false;
        return true;
    }
    if (key.rfind("FactorSetStatus.", 0) == 0) {
        int beam = 0, status = 0;
        if (!ReadIndex(key.substr(16), beam) || !ReadIndex(value, status)) return false;
        into.haveStatus = true;
        into.factorSetStatus[beam] = status;
        return true;
    }
    if (key == "SmartBeam") {
        into.haveSmartBeam = true;
        return ReadRegionList(value, into.smartBeam);
    }
    if (key == "FPRegions.1" || key == "FPRegions.2") {
        const int i = key.back() - '1';
        into.haveFp[i] = true;
        return ReadRegionList(value, into.fp[i]);
    }
    if (key.rfind("Sherman.", 0) == 0) {
        const std::size_t dot = key.find('.', 8);
        int beam = 0;
        if (dot == std::string::npos || !ReadIndex(key.substr(8, dot - 8), beam)) return false;
        // A beam the method lacks is left alone.
        if (beam >= static_cast<int>(into.sherman.size())) return true;
        auto& routine = into.sherman[static_cast<std::size_t>(beam)];
        // A beam of the method without a routine gets one with default values, which the lines
        // then fill in key by key.
        if (!routine) routine = std::make_shared<CCalcRCSherman>();
        return ReadShermanValue(key.substr(dot + 1), value, *routine);
    }
    if (key.rfind("UserFactors.", 0) == 0 || key.rfind("UserFactorSet.", 0) == 0) {
        // The two prefixes first differ at index 10: "UserFactors." has 's' there and
        // "UserFactorSet." has 'S'. Their lengths are 12 and 14.
        const bool set = key[10] == 'S';
        const std::string rest = key.substr(set ? 14 : 12);
        const std::size_t dot = rest.find('.');
        int kind = 0, beam = 0;
        if (dot == std::string::npos || !ReadIndex(rest.substr(0, dot), kind) || kind > 2 ||
            !ReadIndex(rest.substr(dot + 1), beam))
            return false;
        // Both kinds of line reach the same store entry, whichever comes first, so their order in
        // the file does not matter.
        UserFactorStoreData& store = into.userFactors[{kind, beam}];
        into.haveUserFactors = true;
        if (!set) return ReadHexText(value, store.current);
        const std::size_t slash = value.find('/');
        std::u16string name;
        CalcFactorTable table;
        if (slash == std::string::npos || !ReadHexText(value.substr(0, slash), name) ||
            !ReadFactorList(value.substr(slash + 1), table))
            return false;
        CalcUserFactorSet regions;
        for (const auto& [region, factor] : table) regions[plat::FromUtf8(region)] = factor;
        // A second set of the same name in one store refuses the file.
        return store.sets.emplace(std::move(name), std::move(regions)).second;
    }
    if (key.rfind("BkSub.", 0) == 0) {
        int beam = 0;
        CalcRegionSet regions;
        if (!ReadIndex(key.substr(6), beam) || !ReadRegionList(value, regions)) return false;
        // Checked after the parsing, so a malformed line is refused even for a beam that the
        // method lacks, while a well-formed one is skipped.
        if (beam >= static_cast<int>(into.bkSubtraction.size())) return true;
        auto routine = std::make_shared<CCalcRCDeconvBKSubtraction>();
        routine->SetRegion(std::move(regions));
        into.bkSubtraction[static_cast<std::size_t>(beam)] = std::move(routine);
        return true;
    }
    return false;
}

CCalcRCRoHSWEEEScreening CCalculationModule::GetRoHSWEEEScreening() const {
    std::lock_guard lock(mutex_);
    // Until settings are stored the caller gets a fresh object, with its IEC tables filled by the
    // constructor. Asking does not create settings, so SaveFile still writes none.
    return screening_ ? *screening_ : CCalcRCRoHSWEEEScreening();
}

void CCalculationModule::SetRoHSWEEEScreening(const CCalcRCRoHSWEEEScreening& screening) {
    std::lock_guard lock(mutex_);
    screening_ = screening;
}

void CCalculationModule::SetRoHSWEEEClassificationCutoff(const CCalcRCRoHSWEEEClassification& classification) {
    std::lock_guard lock(mutex_);
    // Copies into the existing object instead of replacing it, as the first beam was handed that
    // one. The address check skips the case where the caller passes the module's own object.
    if (&classification != classification_.get()) *classification_ = classification;
}

// RoHS.IEC, RoHS.UserNSigma and RoHS.Limits.<table> (user tables only; the IEC ones are fixed)
// while screening settings are set; RoHS.Cutoff.<rule> for all six rules once any has entries.
void CCalculationModule::WriteScreeningSections(std::ostream& out) const {
    if (screening_) {
        out << "RoHS.IEC=" << (screening_->GetUseIEC() ? 1 : 0) << "\n";
        out << "RoHS.UserNSigma=" << Number(screening_->GetUserNSigma()) << "\n";
        for (int t = CCalcRCRoHSWEEEScreening::kUserAlloy; t < CCalcRCRoHSWEEEScreening::kTableCount; ++t) {
            CalcFactorTable table;
            // The whole-number levels go through a factor table so that FactorList can write them;
            // ReadScreeningLine turns them back.
            for (const auto& [symbol, levels] : screening_->GetTable(t)) table[symbol] = {levels.first, levels.second};
            out << "RoHS.Limits." << t << "=" << FactorList(table) << "\n";
        }
    }
    bool anyRule = false;
    for (int r = 0; r < CCalcRCRoHSWEEEClassification::kRuleCount; ++r) anyRule |= !classification_->GetRule(r).empty();
    if (anyRule)
        for (int r = 0; r < CCalcRCRoHSWEEEClassification::kRuleCount; ++r)
            out << "RoHS.Cutoff." << r << "=" << FactorList(classification_->GetRule(r)) << "\n";
}

bool CCalculationModule::ReadScreeningLine(const std::string& key, const std::string& value, ScreeningSections& into) {
    double number = 0.0;
    int index = 0;
    CalcFactorTable table;
    if (key == "RoHS.IEC") {
        if (!ReadNumber(value, number) || (number != 0.0 && number != 1.0)) return false;
        into.haveScreening = true;
        into.screening.SetUseIEC(number == 1.0);
        return true;
    }
    if (key == "RoHS.UserNSigma") {
        if (!ReadNumber(value, number)) return false;
        into.haveScreening = true;
        into.screening.SetUserNSigma(static_cast<float>(number));
        return true;
    }
    if (key.rfind("RoHS.Limits.", 0) == 0) {
        // A line for one of the fixed IEC tables is refused, not skipped.
        if (!ReadIndex(key.substr(12), index) || !CCalcRCRoHSWEEEScreening::IsUserTable(index) ||
            !ReadFactorList(value, table))
            return false;
        RoHSLimitTable limits;
        for (const auto& [symbol, levels] : table) {
            // Levels are integers, so a fraction or a value beyond the int range refuses the line
            // before the cast.
            auto whole = [](double v) { return v == std::trunc(v) && std::fabs(v) <= 2147483647.0; };
            if (!whole(levels.first) || !whole(levels.second)) return false;
            limits[symbol] = {static_cast<int>(levels.first), static_cast<int>(levels.second)};
        }
        into.haveScreening = true;
        return into.screening.SetTable(index, std::move(limits));
    }
    if (key.rfind("RoHS.Cutoff.", 0) == 0) {
        if (!ReadIndex(key.substr(12), index) || !ReadFactorList(value, table)) return false;
        into.haveRules = true;
        return into.rules.SetRule(index, std::move(table));
    }
    return false;
}

// Puts the whole text together in memory and writes it in one call, so a failure while composing
// cannot leave half a file. Sections that the module does not have are left out.
bool CCalculationModule::SaveFile() const {
    if (settingsFile_.empty()) return false;
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    out << kHeader << "\n";
    for (int b = 0; b < kRuleBeams; ++b)
        if (!rules_[b].empty()) out << "RegionRules.Beam" << b << "=" << RuleList(rules_[b]) << "\n";
    if (surfaceBulk_) {
        const CCalcRCSurfaceBulkClassification& s = *surfaceBulk_;
        out << "SurfaceBulk.Classification=" << s.m_ClassificationMode << "\n";
        out << "SurfaceBulk.StraighteningCoefficient=" << Number(s.m_StraighteningCoefficient) << "\n";
        out << "SurfaceBulk.ClassificationNSigma=" << Number(s.m_ClassificationNSigma) << "\n";
        out << "SurfaceBulk.ThresholdLevelError=" << Number(s.m_ThresholdLevelError) << "\n";
        out << "SurfaceBulk.PassThresholdLevel=" << Number(s.m_PassThresholdLevel) << "\n";
        out << "SurfaceBulk.PassFailNSigma=" << Number(s.m_PassFailNSigma) << "\n";
        out << "SurfaceBulk.Element=" << plat::ToUtf8(s.GetSurfaceElement()) << "\n";
    }
    if (const CCalcRCLeadPaint* lead = GetLeadPaintRoutine()) {
        // Written only while the lead-paint method is on, as GetLeadPaintRoutine gives null
        // otherwise.
        for (const LeadPaintConstant& c : kLeadPaintConstants) out << c.key << "=" << Number(lead->*c.member) << "\n";
        out << "LeadPaint.InterpolatedValue=" << lead->m_InterpolatedValue << "\n";
        out << "LeadPaint.La=" << NumberList(lead->La()) << "\n";
        out << "LeadPaint.Lb=" << NumberList(lead->Lb()) << "\n";
        out << "LeadPaint.Lg=" << NumberList(lead->Lg()) << "\n";
        // The member is a byte, and the stream would print it as a character without the cast.
        out << "LeadPaint.Changed=" << static_cast<int>(lead->m_Changed) << "\n";
    }
    WriteScreeningSections(out);
    WriteMethodSections(out);
    const std::string text = out.str();
    std::error_code ec;
    // The error code only keeps this from throwing; if the directory is missing, the write below
    // fails and reports it.
    if (settingsFile_.has_parent_path()) std::filesystem::create_directories(settingsFile_.parent_path(), ec);
    if (!plat::WriteFileAtomic(settingsFile_, text.data(), text.size())) return false;
    // Remembers the module's own write, so that SettingsFileChangedElsewhere does not take it for
    // a foreign one.
    fileStampSeen_ = FileStampOf(settingsFile_);
    return true;
}

std::string CCalculationModule::FileStampOf(const std::filesystem::path& file) {
    // A save renames a new file over the old one: its identity, time and size tell writes apart.
    struct stat info {};
    // A missing file or an empty path gives an empty stamp, which differs from the stamp of an
    // existing file. Deleting the file after a load therefore counts as a change.
    if (file.empty() || ::stat(file.c_str(), &info) != 0) return {};
    return plat::FormatA("%llu:%llu:%lld.%09ld:%lld", static_cast<unsigned long long>(info.st_dev),
                         static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_mtim.tv_sec),
                         info.st_mtim.tv_nsec, static_cast<long long>(info.st_size));
}

bool CCalculationModule::SettingsFileChangedElsewhere() const {
    std::lock_guard lock(mutex_);
    return FileStampOf(settingsFile_) != fileStampSeen_;
}

// Carries over the user factors and the elimination rules and nothing else. Both mutexes are taken
// in one step, so two modules copying from each other at the same time cannot deadlock.
void CCalculationModule::KeepUserSettingsOf(const CCalculationModule& other) {
    if (&other == this) return;
    std::scoped_lock lock(mutex_, other.mutex_);
    userFactors_ = other.userFactors_;
    for (int b = 0; b < kRuleBeams; ++b) rules_[b] = other.rules_[b];
}

// All or nothing: the lines are read into copies, and the module's settings change only after the
// last check has passed. An unknown key or a bad value returns false and leaves them as they were.
// The file stamp is updated even then, so a refused file is not reported as changed until it is
// written again.
bool CCalculationModule::LoadFile() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> data;
    // Taken before the read, so a write during it is seen as a change later.
    fileStampSeen_ = FileStampOf(settingsFile_);
    if (settingsFile_.empty() || !plat::ReadFileAll(settingsFile_, data)) return false;
    std::vector<int> rules[kRuleBeams];
    std::optional<CCalcRCSurfaceBulkClassification> surface;
    // Creates the surface/bulk settings on their first key, so that a file without such keys can
    // be told from one with defaults.
    auto surfaceValue = [&surface]() -> CCalcRCSurfaceBulkClassification& {
        if (!surface) surface.emplace();
        return *surface;
    };
    // The lead-paint values go to a copy of the routine; keys of a routine the method lacks are
    // left alone.
    CCalcRCLeadPaint* routine = GetLeadPaintRoutine();
    CCalcRCLeadPaint lead = routine ? *routine : CCalcRCLeadPaint();
    // The three lists arrive on separate lines and may differ in length in between, so they are
    // gathered here and checked together at the end. A list that the file lacks keeps its present
    // value.
    std::vector<float> la = lead.La(), lb = lead.Lb(), lg = lead.Lg();
    // The method's sections go to copies: the file's routines over the method's own, and a
    // section the file lacks keeps what the module has.
    MethodSections method;
    ScreeningSections rohs;
    // Real copies, not shared pointers to the same objects, because ReadShermanValue changes the
    // routine in place and a later bad line must not leave the live one half changed.
    for (const auto& routine : sherman_)
        method.sherman.push_back(routine ? std::make_shared<CCalcRCSherman>(*routine) : nullptr);
    method.bkSubtraction.assign(bkSubtraction_.size(), nullptr);
    for (std::size_t b = 0; b < bkSubtraction_.size(); ++b)
        if (bkSubtraction_[b]) method.bkSubtraction[b] = std::make_shared<CCalcRCDeconvBKSubtraction>(*bkSubtraction_[b]);
    CKeyValueLines lines(std::string(data.begin(), data.end()));
    std::string key, value;
    while (lines.Next(key, value)) {
        double number = 0.0;
        // The prefix "UserFactor" covers both UserFactors and UserFactorSet lines.
        if (key.rfind("Factors.", 0) == 0 || key.rfind("Sherman.", 0) == 0 || key.rfind("BkSub.", 0) == 0 ||
            key.rfind("FPRegions.", 0) == 0 || key.rfind("FactorSetStatus.", 0) == 0 || key == "SmartBeam" ||
            key.rfind("UserFactor", 0) == 0) {
            if (!ReadMethodLine(key, value, method)) return false;
            continue;
        }
        if (key.rfind("RoHS.", 0) == 0) {
            if (!ReadScreeningLine(key, value, rohs)) return false;
            continue;
        }
        if (key.rfind("RegionRules.Beam", 0) == 0) {
            // 16 is the length of "RegionRules.Beam"; what remains must be a single digit below
            // kRuleBeams.
            const std::string beam = key.substr(16);
            if (beam.size() != 1 || beam[0] < '0' || beam[0] >= '0' + kRuleBeams) return false;
            if (!ReadRuleList(value, rules[beam[0] - '0'])) return false;
            continue;
        }
        if (key == "SurfaceBulk.Element") {
            if (!surfaceValue().SetSurfaceElement(plat::FromUtf8(value))) return false;
            continue;
        }
        if (key == "LeadPaint.La" || key == "LeadPaint.Lb" || key == "LeadPaint.Lg") {
            // The last letter of the key picks the list: a, b or otherwise g.
            if (!ReadNumberList(value, key.back() == 'a' ? la : key.back() == 'b' ? lb : lg)) return false;
            continue;
        }
        // The keys with text values have been dealt with above, so whatever gets here must carry a
        // number.
        if (!ReadNumber(value, number)) return false;
        const auto constant = std::find_if(std::begin(kLeadPaintConstants), std::end(kLeadPaintConstants),
                                           [&key](const LeadPaintConstant& c) { return key == c.key; });
        if (constant != std::end(kLeadPaintConstants)) {
            lead.*(constant->member) = static_cast<float>(number);
        } else if (key == "LeadPaint.InterpolatedValue") {
            if (number != std::trunc(number) || std::fabs(number) > 2147483647.0) return false;
            lead.m_InterpolatedValue = static_cast<int>(number);
        } else if (key == "LeadPaint.Changed") {
            if (number != 0.0 && number != 1.0) return false;
            lead.m_Changed = static_cast<std::uint8_t>(number);
        } else if (key == "SurfaceBulk.Classification") {
            if (number != 0.0 && number != 1.0 && number != 2.0) return false;
            surfaceValue().m_ClassificationMode = static_cast<int>(number);
        } else if (key == "SurfaceBulk.StraighteningCoefficient") {
            surfaceValue().m_StraighteningCoefficient = static_cast<float>(number);
        } else if (key == "SurfaceBulk.ClassificationNSigma") {
            surfaceValue().m_ClassificationNSigma = static_cast<float>(number);
        } else if (key == "SurfaceBulk.ThresholdLevelError") {
            surfaceValue().m_ThresholdLevelError = static_cast<float>(number);
        } else if (key == "SurfaceBulk.PassThresholdLevel") {
            surfaceValue().m_PassThresholdLevel = static_cast<float>(number);
        } else if (key == "SurfaceBulk.PassFailNSigma") {
            surfaceValue().m_PassFailNSigma = static_cast<float>(number);
        } else {
            return false;
        }
    }
    if (lines.Bad()) return false;
    // With no lead-paint routine this checks a throwaway copy, so lists of unequal length refuse
    // the file in that case too.
    if (!lead.SetShielding(std::move(la), std::move(lb), std::move(lg))) return false;
    // Surface/bulk settings and elimination rules are replaced even if the file has none, which
    // clears them. The sections guarded by a have flag keep the module's values when they are
    // absent.
    surfaceBulk_ = surface;
    if (rohs.haveScreening) screening_ = rohs.screening;
    if (rohs.haveRules) *classification_ = rohs.rules;
    for (int b = 0; b < kRuleBeams; ++b) rules_[b] = std::move(rules[b]);
    // Assigned into the existing object, which the first beam may already hold. The Sherman and
    // background routines are new objects instead, which is why AttachRoutines must follow.
    if (routine) *routine = lead;
    if (method.haveFactors) factors_ = std::move(method.factors);
    if (method.haveStatus) factorSetStatus_ = std::move(method.factorSetStatus);
    if (method.haveSmartBeam) smartBeam_ = std::move(method.smartBeam);
    if (method.haveUserFactors) userFactors_ = std::move(method.userFactors);
    for (int i = 0; i < 2; ++i)
        if (method.haveFp[i]) fpRegions_[i] = std::move(method.fp[i]);
    sherman_ = std::move(method.sherman);
    bkSubtraction_ = std::move(method.bkSubtraction);
    AttachRoutines();
    return true;
}

// Keeps copies of the factors rather than the caller's pointers, so later changes by the caller do
// not reach the module. Null entries are skipped, and the first argument is not used.
void CCalculationModule::SetEmpiricalCalFactors(int, const std::u16string& name, const CEmpiricalFactor::List& factors) {
    std::vector<CEmpiricalFactor> copies;
    for (const auto& f : factors)
        if (f) copies.push_back(*f);
    std::lock_guard lock(mutex_);
    empiricalFactorsName_ = name;
    empiricalFactors_ = std::move(copies);
}

std::vector<CEmpiricalFactor> CCalculationModule::GetEmpiricalCalFactors() const {
    std::lock_guard lock(mutex_);
    return empiricalFactors_;
}

std::u16string CCalculationModule::GetEmpiricalCalFactorsName() const {
    std::lock_guard lock(mutex_);
    return empiricalFactorsName_;
}

// ---- user factors ----

namespace {
// These numbers are the first part of the UserFactors keys in the settings file, and
// ReadMethodLine refuses one above 2, so they must stay as they are.
constexpr int kSampleStore = 0, kPerBeamStore = 1, kBaseSpecificStore = 2;
constexpr int kMaxExposures = 16;

// "26Ka" gives 26. Text that does not start with two digits gives 0.
int AtomicNumberOfCode(const std::u16string& code) {
    if (code.size() < 2 || code[0] < u'0' || code[0] > u'9' || code[1] < u'0' || code[1] > u'9') return 0;
    return (code[0] - u'0') * 10 + (code[1] - u'0');
}
} // namespace

const std::vector<std::string>& CCalculationModule::BaseSpecificRegions() {
    static const std::vector<std::string> regions = {"79La", "47Ka", "78Lb", "46Ka"};
    return regions;
}

// Measuring beams only: two setups make three entries in beams_, and the answer is 2.
int CCalculationModule::GetNumberOfExposure() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(beams_.size()) - (extraBeam_ ? 1 : 0);
}

CalcUserFactorSets CCalculationModule::GetUserFactor(std::u16string& currentName, int beamIndex) const {
    std::lock_guard lock(mutex_);
    currentName.clear();
    // A negative index selects the sample store, which is kept under beam 0; any other index
    // selects the store of that beam.
    const auto it = userFactors_.find(beamIndex < 0 ? std::pair{kSampleStore, 0} : std::pair{kPerBeamStore, beamIndex});
    if (it == userFactors_.end()) return {};
    currentName = it->second.current;
    return it->second.sets;
}

bool CCalculationModule::SetUserFactor(const CalcUserFactorSets& sets, const std::u16string& currentName, int beamIndex) {
    if (beamIndex >= kMaxExposures) return false;
    return beamIndex < 0 ? SetUserFactorStore(kSampleStore, 0, sets, currentName)
                         : SetUserFactorStore(kPerBeamStore, beamIndex, sets, currentName);
}

// Answers only for kBaseSpecificDataId. A negative beam index is treated as beam 0, in the setter
// as well, so both reach the same store.
CalcUserFactorSets CCalculationModule::GetBaseSpecificUserFactors(std::u16string& currentName, int beamIndex,
                                                                  int dataId) const {
    std::lock_guard lock(mutex_);
    currentName.clear();
    if (dataId != kBaseSpecificDataId) return {};
    const auto it = userFactors_.find({kBaseSpecificStore, std::max(beamIndex, 0)});
    if (it == userFactors_.end()) return {};
    currentName = it->second.current;
    return it->second.sets;
}

bool CCalculationModule::SetBaseSpecificUserFactors(const CalcUserFactorSets& sets, const std::u16string& currentName,
                                                    int beamIndex, int dataId) {
    if (dataId != kBaseSpecificDataId || beamIndex >= kMaxExposures) return false;
    return SetUserFactorStore(kBaseSpecificStore, std::max(beamIndex, 0), sets, currentName);
}

bool CCalculationModule::SetUserFactorStore(int kind, int beam, const CalcUserFactorSets& sets,
                                            const std::u16string& current) {
    // Everything is checked before the store is touched. Factors must be finite because ReadNumber
    // refuses others, and the saved file could not be loaded again.
    for (const auto& [name, set] : sets)
        for (const auto& [region, factor] : set)
            if (!Storable(plat::ToUtf8(region), false) || !std::isfinite(factor.first) || !std::isfinite(factor.second))
                return false;
    std::lock_guard lock(mutex_);
    // No sets means removing the store together with its current name; otherwise the store is
    // replaced as a whole, not merged.
    if (sets.empty())
        userFactors_.erase({kind, beam});
    else
        userFactors_[{kind, beam}] = {current, sets};
    return true;
}

CalcUserFactorSet CCalculationModule::DefaultUserFactorSet(int beam) const {
    CalcUserFactorSet set;
    if (beams_.empty()) return set;
    // An index outside the beams falls back to the last entry, which is the combining beam when
    // there is one and so covers the regions of all beams. With three entries, -1 gives index 2
    // and 1 stays 1.
    const std::size_t index = beam < 0 || beam >= static_cast<int>(beams_.size()) ? beams_.size() - 1 : static_cast<std::size_t>(beam);
    for (const std::string& region : beams_[index].GetRegionEnergyOrder()) set[plat::FromUtf8(region)] = {1.0, 0.0};
    return set;
}

void CCalculationModule::AddSampleResultUserFactor() {
    std::lock_guard lock(mutex_);
    // Adds or resets this one set; the store's other sets and its current name stay.
    userFactors_[{kSampleStore, 0}].sets[u""] = DefaultUserFactorSet(-1);
}

void CCalculationModule::AddBaseSpecificSampleResultUserFactor() {
    std::lock_guard lock(mutex_);
    userFactors_[{kBaseSpecificStore, 0}].sets[u""] = DefaultUserFactorSet(-1);
}

void CCalculationModule::AddPerBeamResultUserFactor(int beamIndex) {
    if (beamIndex < 0 || beamIndex >= kMaxExposures) return;
    std::lock_guard lock(mutex_);
    userFactors_[{kPerBeamStore, beamIndex}].sets[u""] = DefaultUserFactorSet(beamIndex);
}

// Looks in the store's current set for the first region of the given atomic number: z = 26 finds
// "26Ka". It returns false, with factor unchanged, when the store, the current set or the region
// is missing.
bool CCalculationModule::CurrentUserFactorOf(UserFactorStore store, int beamIndex, int z,
                                             std::pair<double, double>& factor) const {
    std::lock_guard lock(mutex_);
    const int kind = store == UserFactorStore::Sample ? kSampleStore
                     : store == UserFactorStore::PerBeam ? kPerBeamStore : kBaseSpecificStore;
    // The key must be formed as in the setters: the sample store ignores the beam, and the other
    // stores take a negative index as beam 0.
    const auto it = userFactors_.find({kind, store == UserFactorStore::Sample ? 0 : std::max(beamIndex, 0)});
    if (it == userFactors_.end()) return false;
    const auto set = it->second.sets.find(it->second.current);
    if (set == it->second.sets.end()) return false;
    for (const auto& [region, value] : set->second)
        if (AtomicNumberOfCode(region) == z) {
            factor = value;
            return true;
        }
    return false;
}

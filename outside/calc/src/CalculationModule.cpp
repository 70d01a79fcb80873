// Method loading: region tables derived from each beam's voltage and filter, and the combining
// beam's region-to-beam map; the Al mode and the calculation-settings file.
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

namespace {
// The elements the analysers report.
constexpr int kAnalysedElements[] = {12, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 33,
                                     34, 37, 38, 40, 41, 42, 46, 47, 48, 50, 51, 56, 72, 73, 74, 80, 82, 83};

// A region's identifier: two digits of atomic number and the two letters of its line (26Ka).
std::string LineCode(int z, const std::string& line) { return plat::FormatA("%02d", z) + line.substr(0, 2); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

CRegionTable::CRegionTable(std::vector<CalcRegion> regions) : regions_(std::move(regions)) {}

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

const CCalcRCCombineConcentration* CCalcBeamConfig::GetCalcRoutineConfig(int routineId) const {
    return routineId == CCalcRCCombineConcentration::kRoutineId ? combine_.get() : nullptr;
}

void CCalcBeamConfig::SetCombineRoutine(CCalcRCCombineConcentration routine) {
    combine_ = std::make_shared<const CCalcRCCombineConcentration>(std::move(routine));
}

double CCalculationModule::LowEdgeKeV(const std::string& filter) {
    const std::string f = Lower(filter);
    if (f == "al") return 2.0;
    if (f == "cu") return 4.0;
    if (f == "mo") return 9.0;
    return 1.0;  // no filter
}

bool CCalcRCLeadPaint::SetShielding(std::vector<float> la, std::vector<float> lb, std::vector<float> lg) {
    if (la.size() != lb.size() || la.size() != lg.size()) return false;
    la_ = std::move(la);
    lb_ = std::move(lb);
    lg_ = std::move(lg);
    return true;
}

void CCalculationModule::SetLeadPaintMethod(bool on) {
    if (on == (leadPaint_ != nullptr)) return;
    leadPaint_ = on ? std::make_shared<CCalcRCLeadPaint>() : nullptr;
    if (!beams_.empty()) beams_.front().SetLeadPaintRoutine(leadPaint_);
}

void CCalculationModule::SetMethod(std::vector<CCalcBeamConfig> beams, bool extraBeam) {
    beams_ = std::move(beams);
    extraBeam_ = extraBeam && !beams_.empty();
}

bool CCalculationModule::LoadActiveMethod(const std::vector<CalcBeamSetup>& setups) {
    loadedSetups_ = setups;
    beams_.clear();
    extraBeam_ = false;
    if (setups.empty()) return false;
    const bool lightElements = GetAlMode();
    for (const CalcBeamSetup& setup : setups) {
        const double low = LowEdgeKeV(setup.filter);
        const double high = HighEdgeKeV(setup.kV);
        std::vector<CalcRegion> regions;
        for (int z : kAnalysedElements) {
            if (!lightElements && IsLightElement(z)) continue;
            const EmissionLine line = CElementLines::AnalysisLine(z);
            if (line.energyKeV < low || line.energyKeV > high) continue;
            const std::string symbol = CElementLines::Symbol(z);
            regions.push_back({LineCode(z, line.name), symbol, line.energyKeV});
        }
        beams_.emplace_back(setup.kV, setup.filter, CRegionTable(std::move(regions)));
    }
    beams_.front().SetLeadPaintRoutine(leadPaint_);
    if (beams_.size() < 2) return true;

    std::map<std::string, CalcRegionBeamEntry> map;
    std::vector<CalcRegion> all;
    for (std::size_t b = 0; b < beams_.size(); ++b) {
        for (const CalcRegion& region : beams_[b].GetRegionTable().Regions()) {
            auto it = map.find(region.name);
            if (it == map.end()) {
                map.emplace(region.name, CalcRegionBeamEntry{static_cast<int>(b)});
                all.push_back(region);
            } else if (beams_[b].GetKV() < beams_[static_cast<std::size_t>(it->second.beamIndex)].GetKV()) {
                it->second.beamIndex = static_cast<int>(b);
            }
        }
    }
    CCalcBeamConfig combining(0.0, "", CRegionTable(std::move(all)));
    combining.SetCombineRoutine(CCalcRCCombineConcentration(std::move(map)));
    beams_.push_back(std::move(combining));
    extraBeam_ = true;
    return true;
}

void CCalculationModule::SetAlMode(bool on) {
    if (alMode_.exchange(on) == on || loadedSetups_.empty()) return;
    const std::vector<CalcBeamSetup> setups = loadedSetups_;
    LoadActiveMethod(setups);
}

void CCalculationModule::GetUniqueElementRegionFromAllBeam(std::set<std::string>& names) const {
    for (const CCalcBeamConfig& beam : beams_)
        for (const CalcRegion& region : beam.GetRegionTable().Regions())
            if (!region.element.empty()) names.insert(region.element);
}

namespace {

// The file's lines: "key=value", the surface/bulk values only when the module has them.
constexpr const char* kHeader = "# Calculation settings of one method";

std::string Number(double value) { return plat::FormatA("%.9g", value); }

bool ReadNumber(const std::string& text, double& out) {
    return plat::ParseDouble(plat::FromUtf8(text), out) && std::isfinite(out);
}


// Our catalogue of region elimination rules: a region whose line lies under a stronger line of
// another element is dropped when that element is present.
struct EliminationRule {
    const char16_t* description;
};
constexpr EliminationRule kRules[] = {
    {u"As Ka под Pb La"}, {u"S Ka под Mo La"}, {u"Si Ka под W Ma"}, {u"Co Ka под Fe Kb"}, {u"Fe Ka под Mn Kb"},
};
constexpr int kRuleCount = static_cast<int>(std::size(kRules));

std::string RuleList(const std::vector<int>& rules) {
    std::string text;
    for (int rule : rules) text += (text.empty() ? "" : ",") + std::to_string(rule);
    return text;
}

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

std::u16string CCalculationModule::GetRegionEliminationRuleDescription(int rule) {
    return rule >= 1 && rule <= kRuleCount ? std::u16string(kRules[rule - 1].description) : std::u16string();
}

std::vector<int> CCalculationModule::GetRegionEliminationRuleVector(int beamIndex) const {
    std::lock_guard lock(mutex_);
    return beamIndex >= 0 && beamIndex < kRuleBeams ? rules_[beamIndex] : std::vector<int>();
}

bool CCalculationModule::SetRegionEliminationRuleVector(std::vector<int> rules, int beamIndex) {
    if (beamIndex < 0 || beamIndex >= kRuleBeams) return false;
    std::erase_if(rules, [](int rule) { return rule < 1 || rule > kRuleCount; });
    std::lock_guard lock(mutex_);
    rules_[beamIndex] = std::move(rules);
    return true;
}

std::vector<CalcBeamSetup> CCalculationModule::EnabledBeamsOf(QelMode* mode) {
    std::vector<CalcBeamSetup> beams;
    if (!mode) return beams;
    for (int b = 1; b <= mode->GetBeamCount(); ++b)
        if (const QelBeamRecord* beam = mode->GetBeam(b); beam && beam->enabled)
            beams.push_back({beam->kV, plat::ToUtf8(beam->filter)});
    return beams;
}

bool CCalculationModule::LoadMode(QelMode* mode, bool, bool, bool) {
    if (!mode || settingsFile_.empty()) return false;
    const std::vector<CalcBeamSetup> beams = EnabledBeamsOf(mode);
    std::lock_guard lock(mutex_);
    mode_ = QelPtr<QelMode>::Share(mode);
    SetAlMode(mode->GetAlMode(0));
    LoadActiveMethod(beams);
    std::error_code ec;
    if (!std::filesystem::exists(settingsFile_, ec)) return SaveFile();
    return LoadFile();
}

bool CCalculationModule::Init(bool, bool, bool) {
    std::lock_guard lock(mutex_);
    return LoadFile();
}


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
        for (const LeadPaintConstant& c : kLeadPaintConstants) out << c.key << "=" << Number(lead->*c.member) << "\n";
        out << "LeadPaint.InterpolatedValue=" << lead->m_InterpolatedValue << "\n";
        out << "LeadPaint.La=" << NumberList(lead->La()) << "\n";
        out << "LeadPaint.Lb=" << NumberList(lead->Lb()) << "\n";
        out << "LeadPaint.Lg=" << NumberList(lead->Lg()) << "\n";
        out << "LeadPaint.Changed=" << static_cast<int>(lead->m_Changed) << "\n";
    }
    const std::string text = out.str();
    std::error_code ec;
    if (settingsFile_.has_parent_path()) std::filesystem::create_directories(settingsFile_.parent_path(), ec);
    return plat::WriteFileAtomic(settingsFile_, text.data(), text.size());
}

bool CCalculationModule::LoadFile() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> data;
    if (settingsFile_.empty() || !plat::ReadFileAll(settingsFile_, data)) return false;
    std::vector<int> rules[kRuleBeams];
    std::optional<CCalcRCSurfaceBulkClassification> surface;
    auto surfaceValue = [&surface]() -> CCalcRCSurfaceBulkClassification& {
        if (!surface) surface.emplace();
        return *surface;
    };
    // The lead-paint values go to a copy of the routine; keys of a routine the method lacks are
    // left alone.
    CCalcRCLeadPaint* routine = GetLeadPaintRoutine();
    CCalcRCLeadPaint lead = routine ? *routine : CCalcRCLeadPaint();
    std::vector<float> la = lead.La(), lb = lead.Lb(), lg = lead.Lg();
    std::istringstream in(std::string(data.begin(), data.end()));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        double number = 0.0;
        if (key.rfind("RegionRules.Beam", 0) == 0) {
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
            if (!ReadNumberList(value, key.back() == 'a' ? la : key.back() == 'b' ? lb : lg)) return false;
            continue;
        }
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
    if (!lead.SetShielding(std::move(la), std::move(lb), std::move(lg))) return false;
    surfaceBulk_ = surface;
    for (int b = 0; b < kRuleBeams; ++b) rules_[b] = std::move(rules[b]);
    if (routine) *routine = lead;
    return true;
}

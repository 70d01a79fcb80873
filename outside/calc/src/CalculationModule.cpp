// Method loading: region tables derived from each beam's voltage and filter, and the combining
// beam's region-to-beam map.
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include <algorithm>
#include <cctype>

namespace {
// The elements the analysers report.
constexpr int kAnalysedElements[] = {12, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 33,
                                     34, 37, 38, 40, 41, 42, 46, 47, 48, 50, 51, 56, 72, 73, 74, 80, 82, 83};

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

void CCalculationModule::SetMethod(std::vector<CCalcBeamConfig> beams, bool extraBeam) {
    beams_ = std::move(beams);
    extraBeam_ = extraBeam && !beams_.empty();
}

bool CCalculationModule::LoadActiveMethod(const std::vector<CalcBeamSetup>& setups) {
    beams_.clear();
    extraBeam_ = false;
    if (setups.empty()) return false;
    for (const CalcBeamSetup& setup : setups) {
        const double low = LowEdgeKeV(setup.filter);
        const double high = HighEdgeKeV(setup.kV);
        std::vector<CalcRegion> regions;
        for (int z : kAnalysedElements) {
            const EmissionLine line = CElementLines::AnalysisLine(z);
            if (line.energyKeV < low || line.energyKeV > high) continue;
            const std::string symbol = CElementLines::Symbol(z);
            regions.push_back({symbol + " " + line.name, symbol, line.energyKeV});
        }
        beams_.emplace_back(setup.kV, setup.filter, CRegionTable(std::move(regions)));
    }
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

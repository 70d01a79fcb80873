// The beam of each element.
#include "calc/ElementBeamChoice.h"
#include "calc/CalculationModule.h"
#include <cctype>

// Chooses, for each element, the one beam whose result is to be used, as an index into the beams
// given. Elements detected in any beam are gathered first, because the elimination rules depend on
// them; the beams left for an element then compete. A beam assigned the element wins outright,
// otherwise the lowest merit does. Configured supplies the rules and assignments from the
// calculation module.
std::map<int, std::size_t> CElementBeamChoice::Choose(const std::vector<Beam>& beams) {
    std::set<int> detected;
    for (const Beam& beam : beams)
        for (const ElementConcentration& row : beam.rows)
            if (!row.belowLod) detected.insert(row.z);
    // A rule takes effect only if its second element was detected, in whichever beam that was.
    const auto drops = [&](const Beam& beam, int z) {
        for (const auto& [dropped, by] : beam.config.rules)
            if (dropped == z && detected.count(by)) return true;
        return false;
    };
    std::map<int, std::vector<std::size_t>> measuring;  // the beams that may give each element
    for (std::size_t b = 0; b < beams.size(); ++b)
        for (const ElementConcentration& row : beams[b].rows) {
            // Beams come in order, so a repeated row shows as b already at the end of the list. An
            // element dropped from each of its beams keeps an empty list and gets no entry in the
            // result.
            std::vector<std::size_t>& list = measuring[row.z];
            if (drops(beams[b], row.z) || (!list.empty() && list.back() == b)) continue;
            list.push_back(b);
        }
    std::map<int, std::size_t> choice;
    for (const auto& entry : measuring) {
        const int z = entry.first;
        const std::vector<std::size_t>& candidates = entry.second;
        const auto assigned = [&](std::size_t b) {
            return beams[b].config.assigned && beams[b].config.assigned->count(z) > 0;
        };
        const auto open = [&](std::size_t b) { return !beams[b].config.assigned; };
        bool decided = false;
        // With several assigned beams the first in order wins, whatever its detection limit.
        for (std::size_t b : candidates)
            if (assigned(b)) {
                choice[z] = b;
                decided = true;
                break;
            }
        if (decided) continue;
        bool anyOpen = false;
        for (std::size_t b : candidates) anyOpen = anyOpen || open(b);
        double best = 0.0;
        for (std::size_t b : candidates) {
            // Beams assigned to other elements compete only when no open beam measured this one.
            if (anyOpen && !open(b)) continue;
            // A row without a positive detection limit loses to one that has it.
            double lod = 1e300;
            for (const ElementConcentration& row : beams[b].rows)
                if (row.z == z && row.lod > 0.0) lod = row.lod;
            // The lower merit wins: 15 kV beats 40 kV for a low-voltage element, and a limit of 3
            // beats 5 for the others. A tie stays with the earlier beam.
            const double merit = FromLowVoltage(z) ? beams[b].kV : lod;
            if (decided && !(merit < best)) continue;
            best = merit;
            choice[z] = b;
            decided = true;
        }
    }
    return choice;
}

namespace {
// The atomic numbers of region identifiers (26Ka gives 26).
std::set<int> ElementsOf(const CalcRegionSet& regions) {
    std::set<int> out;
    for (const std::string& id : regions)
        if (id.size() >= 2 && std::isdigit(static_cast<unsigned char>(id[0])) &&
            std::isdigit(static_cast<unsigned char>(id[1])))
            out.insert((id[0] - '0') * 10 + (id[1] - '0'));
    return out;
}
} // namespace

// Gives one configuration per entry of calcBeams, in the same order. An index outside the rule
// range gets no rules but still has its place.
std::vector<CElementBeamChoice::Configuration> CElementBeamChoice::Configured(const CCalculationModule& calc,
                                                                           const std::vector<int>& calcBeams) {
    std::vector<Configuration> out;
    for (int index : calcBeams) {
        Configuration config;
        if (index >= 0 && index < CCalculationModule::kRuleBeams)
            for (int rule : calc.GetRegionEliminationRuleVector(index)) {
                int dropped = 0, by = 0;
                if (CCalculationModule::GetRegionEliminationRuleElements(rule, dropped, by))
                    config.rules.emplace_back(dropped, by);
            }
        CalcRegionSet regions;
        if (index == 1) {
            regions = calc.GetSmartBeamRegions();
            const CalcRegionSet fp = calc.GetBeamNRegionsUsedInFP(1);
            regions.insert(fp.begin(), fp.end());
        } else if (index == 2) {
            regions = calc.GetBeamNRegionsUsedInFP(2);
        }
        std::set<int> elements = ElementsOf(regions);
        // An empty set is left unassigned, which makes the beam open to all elements and not
        // closed to them.
        if (!elements.empty()) config.assigned = std::move(elements);
        out.push_back(std::move(config));
    }
    return out;
}

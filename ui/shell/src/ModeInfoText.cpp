// Beam records of the mode page's information text and the text itself.
#include "shell/ModeInfoText.h"
#include "platform/Text.h"
#include "platform/gui/StringTable.h"
#include <set>
#include <sstream>

// Turns the calculation's region tables into one record per beam, and the records into the text of
// the mode page. BuildBeamInfo sorts each beam's elements into those it is the source for and
// those it also sees; BuildModeInfoText then prints the beams in order, wrapping both groups.
std::vector<BeamInfoRecord> BuildBeamInfo(const std::vector<double>& voltages, const CCalculationModule& calc) {
    const std::vector<CCalcBeamConfig>& beams = calc.GetBeamConfig();
    std::size_t n = beams.size();
    const bool extra = calc.GetExtraBeamConfig() && n > 0;
    const CCalcRCCombineConcentration* routine = nullptr;
    if (extra) {
        // The extra configuration is the last entry and no beam of its own; it is taken off the
        // count and asked for the routine that assigns regions to beams.
        --n;
        routine = beams[n].GetCalcRoutine<CCalcRCCombineConcentration>();
    }
    // The shorter side decides, so voltages[b] below stays in range.
    if (n > voltages.size()) n = voltages.size();

    std::vector<BeamInfoRecord> records(n);
    std::set<std::string> seen;  // regions already reported by a later beam
    // Runs from the last beam to the first, so without a routine the later beam claims a shared
    // region: with two beams, beam 1 gets it as source and beam 0 under also.
    for (std::size_t b = n; b-- > 0;) {
        BeamInfoRecord& record = records[b];
        record.kV = voltages[b];
        const CRegionTable& table = beams[b].GetRegionTable();
        for (const std::string& region : table.GetRegionEnergyOrder()) {
            const std::u16string element = plat::FromUtf8(table.GetRegionElementName(region));
            bool source = false;
            // With no extra configuration source stays false and the elements all go to also.
            if (extra || routine) {
                if (routine) {
                    const auto& map = routine->GetRegionToBeamMap();
                    auto it = map.find(region);
                    source = it != map.end() && it->second.beamIndex == static_cast<int>(b);
                } else {
                    source = seen.insert(region).second;
                }
            }
            (source ? record.source : record.also).push_back(element);
        }
    }
    return records;
}

std::u16string FormatKilovolts(double kV) {
    std::ostringstream out;
    // Default stream format drops trailing zeros: 50.0 becomes 50 and 7.5 stays 7.5.
    out << kV;
    return plat::FromUtf8(out.str());
}

namespace {
// Each item followed by two blanks; a line break after limit + 1 items.
void AppendWrapped(std::u16string& text, const std::vector<std::u16string>& items, int limit) {
    int count = 0;
    for (const std::u16string& item : items) {
        text += item + u"  ";
        // A limit of 12 puts 13 items on a line.
        if (++count > limit) {
            text += u"\n ";
            count = 0;
        }
    }
}
} // namespace

std::u16string BuildModeInfoText(const std::u16string& methodName, const std::vector<BeamInfoRecord>& beams) {
    using plat::gui::LoadStringById;
    std::u16string text = u"\n " + methodName + u"\n";
    int number = 0;
    for (const BeamInfoRecord& beam : beams) {
        ++number;
        text += u" " + LoadStringById(500) + u" " + plat::FromUtf8(std::to_string(number)) + u"---" +
                FormatKilovolts(beam.kV) + u"KV";
        int limit = 15;
        if (!beam.source.empty()) {
            text += u"\n " + LoadStringById(501) + u": ";
            limit = 12;
        } else {
            text += u"\n ";
        }
        AppendWrapped(text, beam.source, limit);
        // Resets the 12 set for a source list; the second label appears only where both groups
        // have elements.
        limit = 15;
        if (!beam.source.empty() && !beam.also.empty()) {
            text += u"\n " + LoadStringById(504) + u": ";
            limit = 13;
        }
        AppendWrapped(text, beam.also, limit);
        text += u"\n\n";
    }
    return text;
}

// The mode file of a test's stand-in, built from sections: each test says which modes it has and
// what sets each apart; the shared beams and the shape of a section are written once.
#pragma once
#include <initializer_list>
#include <string>

namespace uitest::modes {

// Beams the tests' modes share: an alloy mode's two, a soil mode's three.
inline const std::string kAlloyBeams = "Beam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\n";
inline const std::string kSoilBeams = "Beam 1=50|20|30|1|Mo\nBeam 2=40|20|30|1|Cu\nBeam 3=15|40|30|1|Al\n";

struct Section {
    int id;
    std::string title;
    std::string lines;           // the mode's own: values and beams, one a line
    std::string method = {};     // lines of its first method
    int unit = -1;               // -1: no "Unit" line
    std::string methodName = {};  // empty: "<title> стандарт"
};

// "[Mode <id>]" with "Title", "Unit", "Active=1" and the lines, then "[Method <id> 1]".
std::string ModeSection(const Section& section);

// "[Modes]" with the current mode (-1: none chosen), then the sections.
std::string File(int current, std::initializer_list<Section> sections);

// The metals mode 20 with beam 1, which the factory tests start in.
inline const Section kMetals20{20, "Металлы", "ModeValue 7=1\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\n"};

} // namespace uitest::modes

// Mode files from sections.
#include "testing/ModeFile.h"

namespace uitest::modes {

// Builds the mode file as plain text: File writes the current mode, then one ModeSection per entry
// in the order given, each after a blank line.
std::string ModeSection(const Section& s) {
    const std::string id = std::to_string(s.id);
    std::string out = "[Mode " + id + "]\nTitle=" + std::string(s.title) + "\n";
    // Unit 0 is written; a negative unit leaves the line out.
    if (s.unit >= 0) out += "Unit=" + std::to_string(s.unit) + "\n";
    out += "Active=1\n" + std::string(s.lines);
    out += "\n[Method " + id + " 1]\nName=";
    // For kMetals20 this gives "Металлы стандарт" under [Method 20 1].
    out += s.methodName.empty() ? std::string(s.title) + " стандарт" : std::string(s.methodName);
    out += "\n" + std::string(s.method);
    return out;
}

std::string File(int current, std::initializer_list<Section> sections) {
    std::string out = "[Modes]\nCurrent=" + std::to_string(current) + "\n";
    for (const Section& s : sections) out += "\n" + ModeSection(s);
    return out;
}

} // namespace uitest::modes

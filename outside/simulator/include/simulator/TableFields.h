// The fields of the shipped text tables (reference samples, grades): "a; b; c, d" lines.
#pragma once
#include <string>
#include <vector>

namespace sim {

// Without the white space at both ends.
std::string TrimField(const std::string& s);
// The parts between separators, each trimmed.
std::vector<std::string> SplitFields(const std::string& s, char separator);

}  // namespace sim

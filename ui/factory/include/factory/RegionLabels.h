// Row labels of region identifiers: the element symbol (26Ka gives Fe), and element plus line
// (FeKa, FeKb) for identifiers that share a symbol, so that no two rows carry the same label.
#pragma once
#include <map>
#include <string>
#include <vector>

// Label of every identifier, in the given order.
std::map<std::string, std::u16string> RegionLabels(const std::vector<std::string>& ids);

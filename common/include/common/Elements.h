// The element numbering shared by every page: symbols, line codes, atomic weights and the
// chemical-formula parser behind compound factors.
#pragma once
#include <map>
#include <string>
#include <string_view>

// Element numbers with a special meaning besides the atomic numbers.
inline constexpr int kElementUnknown = 0;
inline constexpr int kElementLightElements = 99;  // "LE"; the table's own symbol there is "Es"
inline constexpr int kElementAluminium = 13;      // shown as "LE" where aluminium is not meant
inline constexpr int kElementChlorinePlusBromine = 200;

// Atomic number -> count, ascending by atomic number.
using ElementCountMap = std::map<int, int>;

// "Unknown", "LE", "Cl+Br" or the trimmed table symbol; empty for numbers without one.
std::u16string ElementSymbol(int z, bool aluminiumMeant = false, bool trueSymbol = false);
void ElementSymbol(std::u16string& out, int z, bool aluminiumMeant, bool trueSymbol);

// The atomic number of a symbol (any letter case), "LE", "Cl+Br" or a decimal number 1 to 99;
// -1 for anything else.
int ElementNumberFromSymbol(std::u16string_view text, bool lightElementsAs99, bool lightElementsAllowed);

// Trailing blanks removed; one letter becomes upper case plus a blank; longer texts upper case
// with the second character in lower case.
std::u16string NormalizeElementSymbol(std::u16string_view text);

// The 206-character table, two characters per element 1 to 103.
std::u16string GetElementSymbolTable();

// Standard atomic weight of 1 to 109, 0 otherwise.
double GetAtomicWeight(int z);

// "26Ka" -> "FeKa"; "99xx" -> "LE"; empty for other lengths or numbers outside 1 to 99.
std::u16string LineCodeToLabel(std::u16string_view code);
// "26Ka" -> "Fe"; "99xx" -> "LE".
std::u16string LineCodeToElementSymbol(std::u16string_view code);

// Splits a formula such as "Ca(OH)2" into element counts; false (and an empty map) for an empty
// formula, one that begins with a group, an unknown symbol, a missing ")" or a count too large.
bool ParseFormula(std::u16string_view formula, ElementCountMap& counts, int& firstElement, int& firstCount);

// Formula mass over the mass of the first element times its count; false with 0 when the
// formula does not parse, an element has no weight or a mass is not above 0.
bool CalculateCompoundFactor(std::u16string_view formula, double& factor);

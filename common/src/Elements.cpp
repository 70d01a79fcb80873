// The element symbol table, atomic weights and the formula parser.
#include "common/Elements.h"

#include <array>
#include <climits>

namespace {

// Each element takes two characters, padded with a space when its symbol is one letter, so element
// z starts at offset 2 * z - 2: Fe, number 26, sits at 50. ElementSymbol and
// ElementNumberFromSymbol both rely on this spacing, and the assert below holds the length at 103
// pairs.
constexpr std::u16string_view kSymbolTable =
    u"H HeLiBeB C N O F NeNaMgAlSiP S ClArK CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKrRbSrY ZrNbMoTcRuRhPdAgCdInSn"
    u"SbTeI XeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTaW ReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPaU NpPuAmCmBkCfEsFm"
    u"MdNoLr";
static_assert(kSymbolTable.size() == 206);

// Index 0 unused; 1 to 109.
constexpr std::array<double, 110> kAtomicWeights = {
    0,
    1.0079, 4.0026, 6.941, 9.0122, 10.811, 12.0107, 14.0067, 15.9994, 18.9984, 20.1797,
    22.9897, 24.305, 26.9815, 28.0855, 30.9738, 32.065, 35.453, 39.948, 39.0983, 40.078,
    44.9559, 47.867, 50.9415, 51.9961, 54.938, 55.845, 58.9332, 58.6934, 63.546, 65.39,
    69.723, 72.64, 74.9216, 78.96, 79.904, 83.8, 85.4678, 87.62, 88.9059, 91.224,
    92.9064, 95.94, 98, 101.07, 102.9055, 106.42, 107.8682, 112.411, 114.818, 118.71,
    121.76, 127.6, 126.9045, 131.293, 132.9055, 137.327, 138.9055, 140.116, 140.9077, 144.24,
    145, 150.36, 151.964, 157.25, 158.9253, 162.5, 164.9303, 167.259, 168.9342, 173.04,
    174.967, 178.49, 180.9479, 183.84, 186.207, 190.23, 192.217, 195.078, 196.9665, 200.59,
    204.3833, 207.2, 208.9804, 209, 210, 222, 223, 226, 227, 232.0381,
    231.0359, 238.0289, 237, 244, 243, 247, 247, 251, 252, 257,
    258, 259, 262, 261, 262, 266, 264, 277, 268,
};

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// atoi-style: leading blanks, a sign, then digits; saturates instead of overflowing.
long long LeadingInteger(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // The sign is consumed here even when no digit follows, in which case the result is 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        // The strict comparison leaves room for any last digit. Once the value is saturated it
        // fails this test for each further digit and stays at the limit, so negating it at the end
        // cannot overflow either.
        if (value < LLONG_MAX / 10) value = value * 10 + (text[i] - u'0');
        else value = LLONG_MAX;
    }
    return negative ? -value : value;
}

// A run of decimal digits at pos; false when it does not fit an int.
bool ReadCount(std::u16string_view text, std::size_t& pos, int& count) {
    // No digits means a count of one, so "NaCl" reads as one of each; pos does not move.
    if (pos >= text.size() || !IsDigit(text[pos])) {
        count = 1;
        return true;
    }
    int value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        int digit = text[pos] - u'0';
        // Tested before multiplying, since signed overflow is undefined. With a 32-bit int,
        // 214748364 followed by 7 passes and gives 2147483647, while a following 8 is refused.
        if (value > (INT_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    count = value;
    return true;
}

// Adds to an element's running total, which relies on a new map entry starting at zero. The sum is
// made in long long so that it can be compared with INT_MAX before it is narrowed; on false the
// old total stays.
bool AddCount(ElementCountMap& counts, int z, long long add) {
    long long sum = static_cast<long long>(counts[z]) + add;
    if (sum > INT_MAX) return false;
    counts[z] = static_cast<int>(sum);
    return true;
}

// Reads terms from left to right, each an element symbol or a bracketed group followed by an
// optional count, and calls itself for the text inside brackets. Repeated elements are summed in
// counts. On false, counts may hold the terms read so far, which is why ParseFormula clears it.
bool ParseFormulaTerms(std::u16string_view text, ElementCountMap& counts, int& firstElement, int& firstCount) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char16_t c = text[pos];
        if (c == u'(') {
            // The first closing bracket ends the group, so groups cannot be nested: in "A((B)C)"
            // the inner call gets "(B", finds no closing bracket and refuses the whole formula.
            std::size_t close = text.find(u')', pos + 1);
            if (close == std::u16string_view::npos) return false;
            ElementCountMap group;
            int groupFirst = 0, groupFirstCount = 0;
            if (!ParseFormulaTerms(text.substr(pos + 1, close - pos - 1), group, groupFirst, groupFirstCount))
                return false;
            pos = close + 1;
            int multiplier = 1;
            if (!ReadCount(text, pos, multiplier)) return false;
            // The product of two ints fits a long long, so only AddCount's limit can stop it. For
            // "Ca(OH)2" the group holds one O and one H, and each is added twice.
            for (const auto& [z, n] : group)
                if (!AddCount(counts, z, static_cast<long long>(n) * multiplier)) return false;
        } else if (c >= u'A' && c <= u'Z') {
            // A symbol is a capital and at most one small letter, so "Co" is cobalt while "CO" is
            // carbon and oxygen.
            std::size_t start = pos++;
            if (pos < text.size() && text[pos] >= u'a' && text[pos] <= u'z') ++pos;
            // Light elements are not allowed here, so "Le" yields -1 and the formula is refused
            // instead of being weighed as some other element.
            int z = ElementNumberFromSymbol(text.substr(start, pos - start), true, false);
            if (z < 0) return false;
            int count = 1;
            if (!ReadCount(text, pos, count)) return false;
            // Only the first term finds the map empty. A group's own first element is dropped by
            // the caller, so this works at the top level because ParseFormula refuses a leading
            // bracket.
            if (counts.empty()) {
                firstElement = z;
                firstCount = count;
            }
            if (!AddCount(counts, z, count)) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::u16string ElementSymbol(int z, bool aluminiumMeant, bool trueSymbol) {
    // The special numbers are handled before the table lookup. Aluminium's number doubles as the
    // light elements unless the caller says that aluminium is meant.
    if (z == kElementAluminium && !aluminiumMeant) return u"LE";
    if (z == kElementLightElements) return trueSymbol ? u"Es" : u"LE";
    if (z == kElementUnknown) return u"Unknown";
    if (z >= 1 && z <= 104) {
        std::size_t at = static_cast<std::size_t>(2 * z - 2);
        // The range above admits 104, one more than the table holds: its offset is 206, equal to
        // the table's size, so it gives an empty text.
        if (at >= kSymbolTable.size()) return {};
        std::u16string_view symbol = kSymbolTable.substr(at, 2);
        while (!symbol.empty() && symbol.back() == u' ') symbol.remove_suffix(1);
        while (!symbol.empty() && symbol.front() == u' ') symbol.remove_prefix(1);
        return std::u16string(symbol);
    }
    if (z == kElementChlorinePlusBromine) return u"Cl+Br";
    return {};
}

void ElementSymbol(std::u16string& out, int z, bool aluminiumMeant, bool trueSymbol) {
    out = ElementSymbol(z, aluminiumMeant, trueSymbol);
}

// Brings a symbol into the table's spelling: trailing spaces off, first letter large, second
// small, and a single letter padded to two characters.
std::u16string NormalizeElementSymbol(std::u16string_view text) {
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    std::u16string out;
    if (text.empty()) return out;
    if (text.size() == 1) {
        out.push_back(AsciiUpper(text[0]));
        // Without the padding a search for "B" would stop at "Be", offset 6, and give 4; "B " is
        // found at offset 8 and gives 5.
        out.push_back(u' ');
        return out;
    }
    for (char16_t c : text) out.push_back(AsciiUpper(c));
    // Index 1 exists because empty and one-character texts have already returned.
    out[1] = AsciiLower(out[1]);
    return out;
}

// Tries the two group names, then the table, then a plain number, and returns -1 when none fits.
// The group names must come first because neither is in the table.
int ElementNumberFromSymbol(std::u16string_view text, bool lightElementsAs99, bool lightElementsAllowed) {
    if (EqualsAsciiNoCase(text, u"LE")) {
        if (!lightElementsAllowed) return -1;
        return lightElementsAs99 ? kElementLightElements : kElementAluminium;
    }
    if (EqualsAsciiNoCase(text, u"Cl+Br")) return kElementChlorinePlusBromine;
    std::u16string symbol = NormalizeElementSymbol(text);
    if (symbol.empty()) return -1;
    std::size_t at = kSymbolTable.find(symbol);
    // A symbol starting with a capital can match only at an even offset, since odd offsets hold
    // small letters or spaces. "fe" becomes "Fe", is found at 50 and gives 50 / 2 + 1 = 26.
    if (at != std::u16string_view::npos) return static_cast<int>(at / 2 + 1);
    // Text that is no symbol may be an atomic number, such as "26". Text without leading digits
    // reads as 0 and falls out of the range.
    long long number = LeadingInteger(text);
    return (number >= 1 && number <= 99) ? static_cast<int>(number) : -1;
}

std::u16string GetElementSymbolTable() { return std::u16string(kSymbolTable); }

// Zero marks a number without a weight; CalculateCompoundFactor tests for it.
double GetAtomicWeight(int z) {
    return (z >= 1 && z < static_cast<int>(kAtomicWeights.size())) ? kAtomicWeights[static_cast<std::size_t>(z)] : 0.0;
}

namespace {
// The atomic number of a line code, or 0 when the code is no line code.
int LineCodeNumber(std::u16string_view code) {
    if (code.size() != 4) return 0;
    // A line code is a two-character atomic number followed by a two-character line name. A blank
    // or a zero may fill the first place, as " 6" and "06" both read as 6.
    long long z = LeadingInteger(code.substr(0, 2));
    return (z >= 1 && z <= 99) ? static_cast<int>(z) : 0;
}
} // namespace

std::u16string LineCodeToLabel(std::u16string_view code) {
    int z = LineCodeNumber(code);
    if (z == 0) return {};
    // Returned before the line name is appended, so light elements are labelled without one;
    // "26Ka" goes on to become "FeKa".
    if (z == kElementLightElements) return u"LE";
    return ElementSymbol(z, true) + std::u16string(code.substr(2, 2));
}

std::u16string LineCodeToElementSymbol(std::u16string_view code) {
    int z = LineCodeNumber(code);
    if (z == 0) return {};
    if (z == kElementLightElements) return u"LE";
    return ElementSymbol(z, true);
}

// Clears the counts, parses, and clears them again on failure so that a half-read formula is never
// left behind. The first element and its count may already have been overwritten by then.
bool ParseFormula(std::u16string_view formula, ElementCountMap& counts, int& firstElement, int& firstCount) {
    counts.clear();
    // A leading bracket is refused because the parser takes the first element from a term outside
    // brackets.
    if (formula.empty() || formula.front() == u'(') return false;
    if (!ParseFormulaTerms(formula, counts, firstElement, firstCount)) {
        counts.clear();
        return false;
    }
    return true;
}

// The factor is the mass of the whole formula over the mass of its first element. Al2O3 gives (2 *
// 26.9815 + 3 * 15.9994) / (2 * 26.9815), about 1.8895. On failure the factor is 0.
bool CalculateCompoundFactor(std::u16string_view formula, double& factor) {
    factor = 0.0;
    ElementCountMap counts;
    int first = 0, firstCount = 0;
    if (!ParseFormula(formula, counts, first, firstCount)) return false;
    // Every occurrence of the first element counts (NH4NO3 holds two nitrogens), not its first term.
    double firstMass = GetAtomicWeight(first) * counts[first];
    double formulaMass = 0.0;
    for (const auto& [z, n] : counts) {
        double weight = GetAtomicWeight(z);
        // An element without a weight would make the total too small, so the whole formula fails.
        if (weight <= 0.0) return false;
        formulaMass += weight * n;
    }
    // A written count of zero, as in "H0", parses but leaves no first mass to divide by.
    if (firstMass > 0.0 && formulaMass > 0.0) {
        factor = formulaMass / firstMass;
        return true;
    }
    return false;
}

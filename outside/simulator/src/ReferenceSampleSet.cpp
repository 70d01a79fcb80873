// Parsing of the reference-sample data file.
#include "simulator/ReferenceSampleSet.h"
#include "simulator/TableFields.h"
#include <xraylib.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace sim {

// Reads the reference-sample table and answers lookups in it. Parse turns each line into a sample,
// either one make-up or a substrate with a layer, and swaps the new list in once the whole text
// has passed. Shipped parses the built-in text on first use, Find looks a sample up by name, and
// PureElement makes one without the table. Percentages become mass fractions, and an element a
// sample does not hold counts as 0.
double ReferenceSample::FractionOf(int z) const {
    for (const ElementFraction& e : elements)
        if (e.z == z)
            return e.massFraction;
    return 0.0;
}

// The layer's mass is shared out by fraction: 30 % of a 20 mg/cm2 layer is 6 mg/cm2.
double ReferenceSample::LayerMgPerCm2Of(int z) const {
    for (const ElementFraction& e : layer)
        if (e.z == z)
            return e.massFraction * layerMgPerCm2;
    return 0.0;
}

namespace {

// The sizes are compared first because equal reads as many characters of b as a has. The casts
// keep negative char values out of tolower, which is undefined for them.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool ReferenceSampleSet::Parse(const std::string& text, std::string& error) {
    std::vector<ReferenceSample> parsed;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        // Without a '#' find gives npos and substr keeps the whole line.
        line = sim::TrimField(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        std::vector<std::string> fields = sim::SplitFields(line, ';');
        if ((fields.size() != 3 && fields.size() != 5) || fields[0].empty() || fields[1].empty())
            return fail("expected \"name; kind; elements\" or \"name; kind; substrate; layer mg/cm2; layer\"");
        ReferenceSample sample{fields[0], fields[1], {}};
        // A make-up of element percentages adding up to 100.
        auto parseElements = [&](const std::string& text, std::vector<ElementFraction>& out) -> bool {
            double total = 0.0;
            for (const std::string& item : sim::SplitFields(text, ',')) {
                std::istringstream itemIn(item);
                std::string symbol, rest;
                double percent = NAN;
                // A leftover word spoils the entry: "Fe 70" is read, while "Fe 70%" is refused.
                if (!(itemIn >> symbol >> percent) || (itemIn >> rest))
                    return fail("bad element entry \"" + item + "\"");
                int z = SymbolToAtomicNumber(symbol.c_str(), nullptr);
                if (z <= 0)
                    return fail("unknown element \"" + symbol + "\"");
                if (!(percent > 0.0 && percent <= 100.0))
                    return fail("percentage of " + symbol + " out of range");
                if (std::any_of(out.begin(), out.end(), [z](const ElementFraction& e) { return e.z == z; }))
                    return fail(symbol + " given twice");
                out.push_back({z, percent / 100.0});
                total += percent;
            }
            // Small rounding in the text is allowed for: a total of 99.995 passes, 99.9 does not.
            if (std::fabs(total - 100.0) > 0.01)
                return fail("percentages of \"" + sample.name + "\" add up to " + std::to_string(total));
            return true;
        };
        if (!parseElements(fields[2], sample.elements))
            return false;
        if (fields.size() == 5) {
            char* end = nullptr;
            sample.layerMgPerCm2 = std::strtod(fields[3].c_str(), &end);
            // An end still at the start means no number was found, and one short of the terminator
            // means trailing text. The negated range also refuses "nan", which strtod accepts.
            if (end == fields[3].c_str() || *end != '\0' || !(sample.layerMgPerCm2 > 0.0 && sample.layerMgPerCm2 <= 1000.0))
                return fail("layer mass of \"" + sample.name + "\" out of range");
            if (!parseElements(fields[4], sample.layer))
                return false;
        }
        // Names are compared without case because Find does the same and returns the first match.
        for (const ReferenceSample& other : parsed)
            if (EqualNoCase(other.name, sample.name))
                return fail("sample \"" + sample.name + "\" given twice");
        parsed.push_back(std::move(sample));
    }
    if (parsed.empty())
        return fail("no samples");
    // The set is unchanged until here, so a failed parse keeps the earlier samples. Pointers
    // handed out by Find do not survive this step.
    samples_ = std::move(parsed);
    error.clear();
    return true;
}

const ReferenceSampleSet& ReferenceSampleSet::Shipped() {
    static const ReferenceSampleSet shipped = [] {
        ReferenceSampleSet set;
        std::string error;
        set.Parse(ShippedSampleText(), error);
        return set;
    }();
    return shipped;
}

const ReferenceSample* ReferenceSampleSet::Find(const std::string& name) const {
    for (const ReferenceSample& s : samples_)
        if (EqualNoCase(s.name, name))
            return &s;
    return nullptr;
}

ReferenceSample ReferenceSampleSet::PureElement(int z) {
    ReferenceSample sample;
    // xraylib allocates the symbol, so it is copied into the name before xrlFree releases it; a
    // number without a symbol is named by its digits.
    char* symbol = AtomicNumberToSymbol(z, nullptr);
    sample.name = symbol ? symbol : std::to_string(z);
    xrlFree(symbol);
    sample.kind = "pure";
    sample.elements.push_back({z, 1.0});
    return sample;
}

}  // namespace sim

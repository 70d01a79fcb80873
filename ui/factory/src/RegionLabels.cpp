/*
 * Gives each line code a display label: the bare element symbol while a single code has it, and a
 * fuller line label once codes share it.
 */
#include "factory/RegionLabels.h"
#include "common/Elements.h"
#include "platform/Text.h"

std::map<std::string, std::u16string> RegionLabels(const std::vector<std::string>& ids) {
    std::map<std::string, std::u16string> labels;
    std::map<std::u16string, std::string> firstWithSymbol;
    for (const std::string& id : ids) {
        const std::u16string code = plat::FromUtf8(id);
        const std::u16string symbol = LineCodeToElementSymbol(code);
        auto taken = firstWithSymbol.find(symbol);
        if (taken == firstWithSymbol.end()) {
            firstWithSymbol.emplace(symbol, id);
            labels[id] = symbol;
            continue;
        }
        // The first code gives up its bare symbol as well; a third code with that symbol just
        // writes the same label again.
        labels[taken->second] = LineCodeToLabel(plat::FromUtf8(taken->second));
        const std::u16string label = LineCodeToLabel(code);
        // A code without a line of its own keeps its identifier apart.
        labels[id] = label.empty() || label == labels[taken->second] ? code : label;
    }
    return labels;
}

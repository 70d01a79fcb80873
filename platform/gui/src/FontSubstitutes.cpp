// The face-substitution table.
#include "platform/gui/FontSubstitutes.h"
#include <QFont>

namespace plat::gui {

const std::vector<std::pair<QString, QStringList>>& FontSubstituteTable() {
    // Franklin Gothic is a narrow grotesque; Tahoma a compact humanist face; the charts' Arial
    // takes the free face drawn to its very widths. All need Cyrillic.
    static const std::vector<std::pair<QString, QStringList>> table = {
        {QStringLiteral("Franklin Gothic"), {QStringLiteral("PT Sans Narrow"), QStringLiteral("DejaVu Sans Condensed")}},
        {QStringLiteral("Tahoma"), {QStringLiteral("PT Sans"), QStringLiteral("DejaVu Sans Condensed")}},
        {QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")}},
    };
    return table;
}

void InstallFontSubstitutes() {
    for (const auto& [face, substitutes] : FontSubstituteTable()) QFont::insertSubstitutions(face, substitutes);
}

} // namespace plat::gui

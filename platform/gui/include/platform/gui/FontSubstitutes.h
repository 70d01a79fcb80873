// The faces the program's texts name, mapped onto free faces of close width, for the program and
// its tests alike (the named faces are not installed here).
#pragma once
#include "platform/Types.h"
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace plat::gui {

// Each named face with the installed faces that stand in for it, best first.
QUELVA_EXPORT const std::vector<std::pair<QString, QStringList>>& FontSubstituteTable();
// Registers the table with Qt; every program calls it once after it made its application object.
QUELVA_EXPORT void InstallFontSubstitutes();

} // namespace plat::gui

// The built-in table of X-ray emission-line energies behind the spectrum charts' line markers.
#pragma once

inline constexpr int kEmissionTableRows = 96;     // atomic numbers 0..95 (row 0 is empty)
inline constexpr int kEmissionTableColumns = 9;   // Ka1 Ka2 Kb1 Kb2 La1 La2 Lb1 Lb2 Lg1

extern const double kEmissionLineEnergies[kEmissionTableRows][kEmissionTableColumns];

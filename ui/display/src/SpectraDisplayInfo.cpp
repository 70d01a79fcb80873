// Emission-line records for the spectrum charts.
#include "display/SpectraDisplayInfo.h"
#include "display/EmissionLineEnergies.h"
#include "common/Elements.h"
#include "platform/Text.h"
#include <utility>

// Storage for kMaxLines records is allocated up front, and count_ says how many are in use.
// LoadEmissionLineTable fills the energies, adds the records and sorts them by energy. FindLine
// depends on that order, so a record added later with AddLine needs a new sort.
CSpectraDisplayInfo::CSpectraDisplayInfo()
    : lines_(kMaxLines), energies_(kEmissionTableRows, kEmissionTableColumns) {}

CSpectraDisplayInfo::~CSpectraDisplayInfo() = default;

// Energies sit in every second table column: lineColumn 3 reads column 6.
float CSpectraDisplayInfo::GetLineEnergy(int z, int lineColumn) const {
    return static_cast<float>(energies_.At(z, 2 * lineColumn));
}

void CSpectraDisplayInfo::AddLine(int z, int lineColumn) {
    if (count_ >= kMaxLines) return;
    EmissionLine& line = lines_[count_++];
    const std::u16string table = GetElementSymbolTable();
    // The symbol table packs two characters per element from z = 1, so z = 12 reads positions 22
    // and 23. An element past the end gets an empty label, and Trim removes the padding of
    // one-letter symbols.
    const std::size_t at = static_cast<std::size_t>(2 * z - 2);
    line = EmissionLine{};
    line.atomicNumber = z;
    line.label = at + 2 <= table.size() ? plat::Trim(std::u16string_view(table).substr(at, 2)) : std::u16string();
    line.energy = GetLineEnergy(z, lineColumn);
    line.lineColumn = lineColumn;
}

// Resetting count_ makes a repeated load rebuild the list, not extend it, and visibility returns
// to the record defaults. Elements from 38 up to the limit get all four line columns. AddLine
// silently drops whatever exceeds kMaxLines.
void LoadEmissionLineTable(CSpectraDisplayInfo& info, int kLineLimit) {
    info.energies_.Load(&kEmissionLineEnergies[0][0]);
    info.count_ = 0;
    for (int z = 12; z < kLineLimit && z < kEmissionTableRows; ++z) {
        info.AddLine(z, 0);
        info.AddLine(z, 1);
    }
    for (int z = 38; z < kEmissionTableRows; ++z) {
        info.AddLine(z, 2);
        info.AddLine(z, 3);
    }
    // Selection sort: the first record with the least energy moves to each position in turn.
    auto& lines = info.lines_;
    for (int p = 0; p < info.count_; ++p) {
        int least = p;
        for (int i = p + 1; i < info.count_; ++i)
            if (lines[i].energy < lines[least].energy) least = i;
        if (least != p) std::swap(lines[p], lines[least]);
    }
}

// Matches are appended, so out keeps its earlier content. The pointers refer into lines_, and a
// reload changes what they point at. Both bounds are inclusive.
void CSpectraDisplayInfo::GetLinesInRange(std::vector<const EmissionLine*>& out, float low, float high) const {
    for (int i = 0; i < count_; ++i) {
        const EmissionLine& line = lines_[i];
        if (line.shown && line.energy >= low && line.energy <= high) out.push_back(&line);
    }
}

// The scan stops at the first record above x. With energies 1, 2 and 3 and x = 2.2, kFirstAbove
// gives 3, while kLastAtOrBelow and kNearest give 2. If x lies below the lowest or at or above the
// highest energy, the lowest record is returned in every mode.
CSpectraDisplayInfo::EmissionLine CSpectraDisplayInfo::FindLine(float x, int mode) const {
    int a = 0;
    while (a < count_ && !(lines_[a].energy > x)) ++a;
    if (a >= count_ || a == 0) return lines_[0];
    switch (mode) {
    case kFirstAbove:
        return lines_[a];
    case kLastAtOrBelow:
        return lines_[a - 1];
    case kNearest:
        // The comparison is strict, so a tie goes to the higher energy.
        return (x - lines_[a - 1].energy < lines_[a].energy - x) ? lines_[a - 1] : lines_[a];
    case kPreviousDistinct: {
        int r = a - 1;
        // Steps back over at most two records whose energy equals x, so a search from the cursor's
        // own energy does not return the same line.
        if (lines_[r].energy == x) {
            --r;
            if (r >= 0 && lines_[r].energy == x) --r;
        }
        return r < 0 ? lines_[0] : lines_[r];
    }
    default:
        return lines_[0];
    }
}

bool CSpectraDisplayInfo::IsElementShown(int z) const {
    for (int i = 0; i < count_; ++i)
        if (lines_[i].atomicNumber == z && lines_[i].shown) return true;
    return false;
}

void CSpectraDisplayInfo::ShowElementLines(int z, bool shown) {
    for (int i = 0; i < count_; ++i)
        if (lines_[i].atomicNumber == z) lines_[i].shown = shown;
}

void CSpectraDisplayInfo::ShowAllLines(bool shown) {
    for (int i = 0; i < count_; ++i) lines_[i].shown = shown;
}

void CSpectraDisplayInfo::ResetLineVisibility() {
    for (int i = 0; i < count_; ++i) lines_[i].shown = lines_[i].shownByDefault;
}

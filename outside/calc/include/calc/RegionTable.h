// The regions of interest of one beam: each region's name, the element it measures, the
// energy of its line and, when a region table gave it, its energy window.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

struct CalcRegion {
    std::string name;     // line code: "26Ka"
    std::string element;  // "Fe"
    double energyKeV = 0.0;
    // The window counted, in keV; both 0 when the region has none of its own (the calculation's
    // default window about its line).
    double lowKeV = 0.0;
    double highKeV = 0.0;
    bool HasWindow() const { return highKeV > lowKeV; }
    bool operator==(const CalcRegion&) const = default;
};

class QUELVA_EXPORT CRegionTable {
public:
    CRegionTable() = default;
    explicit CRegionTable(std::vector<CalcRegion> regions);

    // Region names by rising line energy (equal energies keep their given order).
    std::vector<std::string> GetRegionEnergyOrder() const;
    // The element names of the regions by rising line energy, each once (at its lowest line).
    std::vector<std::string> GetRegionElEnergyOrder() const;
    // The element text of a region; empty for a name the table does not hold.
    std::string GetRegionElementName(const std::string& regionName) const;
    const std::vector<CalcRegion>& Regions() const { return regions_; }
    // The identifier of the region whose number (the atomic number of its element) is given;
    // false when the table has none.
    bool GetRegionID(int regionNumber, std::string& id) const;
    bool operator==(const CRegionTable&) const = default;

private:
    std::vector<CalcRegion> regions_;
};

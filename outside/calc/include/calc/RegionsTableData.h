// One region table as the calculation library hands it out and takes it back: energy regions,
// each an element with a lower and upper limit in keV and the X-ray line it measures.
#pragma once
#include "platform/Types.h"
#include <cstdint>
#include <memory>
#include <vector>

// The X-ray line a region measures.
enum ERegionLineType : std::int16_t {
    kLineLa = 1,
    kLineLb = 2,
    kLineLg = 3,
    kLineKa = 4,
    kLineKb = 5,
    kLineXx = 6,  // no known line in the window
    kLineMx = 7,
};

struct QelRegion {
    std::int16_t element = 0;  // atomic number; 99 the light elements, -1 unreadable
    float min = 0.0f;
    float max = 0.0f;
    std::int16_t lineType = kLineKa;
    float extra[3] = {0.0f, 0.0f, 0.0f};
    bool operator==(const QelRegion&) const = default;
};

class QUELVA_EXPORT QelRegionsTableData {
public:
    std::uint16_t GetRegionCount() const { return static_cast<std::uint16_t>(regions_.size()); }
    // Out of range: 0.
    std::int16_t GetRegionElement(std::uint16_t index) const;
    double GetRegionMin(std::uint16_t index) const;
    double GetRegionMax(std::uint16_t index) const;
    std::int16_t GetRegionLineType(std::uint16_t index) const;
    // Appends a region; false (nothing added) once the table holds 65535 regions.
    bool AddRegion(std::int16_t element, float min, float max, std::int16_t lineType, float extra1, float extra2,
                   float extra3);
    void Clear() { regions_.clear(); }

    const std::vector<QelRegion>& Regions() const { return regions_; }
    bool operator==(const QelRegionsTableData&) const = default;

private:
    const QelRegion* At(std::uint16_t index) const { return index < regions_.size() ? &regions_[index] : nullptr; }
    std::vector<QelRegion> regions_;
};

// A new empty region table.
QUELVA_EXPORT std::unique_ptr<QelRegionsTableData> CreateRegionTable();

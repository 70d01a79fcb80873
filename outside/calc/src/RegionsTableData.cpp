// Region table accessors.
#include "calc/RegionsTableData.h"
#include <limits>

// Stores regions in order of addition and reads them by 16-bit index. Each getter goes through At
// and returns zero when that gives null, so a zero may also be a stored value. AddRegion appends
// without checking for duplicates or the order of min and max.
std::int16_t QelRegionsTableData::GetRegionElement(std::uint16_t index) const {
    const QelRegion* r = At(index);
    return r ? r->element : 0;
}

double QelRegionsTableData::GetRegionMin(std::uint16_t index) const {
    const QelRegion* r = At(index);
    return r ? r->min : 0.0;
}

double QelRegionsTableData::GetRegionMax(std::uint16_t index) const {
    const QelRegion* r = At(index);
    return r ? r->max : 0.0;
}

std::int16_t QelRegionsTableData::GetRegionLineType(std::uint16_t index) const {
    const QelRegion* r = At(index);
    return r ? r->lineType : 0;
}

bool QelRegionsTableData::AddRegion(std::int16_t element, float min, float max, std::int16_t lineType, float extra1,
                                    float extra2, float extra3) {
    // Refuses once 65535 regions are held, so the count still fits 16 bits and the highest index
    // is 65534.
    if (regions_.size() >= std::numeric_limits<std::uint16_t>::max()) return false;
    QelRegion region;
    region.element = element;
    region.min = min;
    region.max = max;
    region.lineType = lineType;
    region.extra[0] = extra1;
    region.extra[1] = extra2;
    region.extra[2] = extra3;
    regions_.push_back(region);
    return true;
}

std::unique_ptr<QelRegionsTableData> CreateRegionTable() { return std::make_unique<QelRegionsTableData>(); }

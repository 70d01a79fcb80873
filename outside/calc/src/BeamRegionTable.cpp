// Region tables to the calculation's regions, and where a mode's beam gets its table.
#include "calc/BeamRegionTable.h"
#include "calc/CalculationModule.h"
#include "calc/ElementLines.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Turns stored region rows into the named regions the calculation counts, and back into rows. Rows
// pass the window check before any region is built from them, so one bad window refuses the whole
// table. The line type travels in the region's name as letters after the atomic number, which is
// how the way back recovers it. A beam's own table comes from one process-wide source function,
// set and copied under a lock.
constexpr int kLightElementsRow = 99;

// The letters a region identifier gives a line type.
const char* Letters(int lineType) {
    switch (lineType) {
    case kLineLa: return "La";
    case kLineLb: return "Lb";
    case kLineLg: return "Lg";
    case kLineKa: return "Ka";
    case kLineKb: return "Kb";
    case kLineMx: return "Mx";
    default: return "Xx";
    }
}

// Never destroyed: a measuring thread may still load a method while the process's statics go.
std::mutex& SourceLock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}
CCalculationModule::RegionTableSource& Source() {
    static auto& source = *new CCalculationModule::RegionTableSource;
    return source;
}

} // namespace

// Leading digits are skipped and just the start of the rest is compared, so a region name such as
// "26Ka" and a line name such as "Ka1" both give kLineKa. Digits alone, or an empty name, give
// kLineXx.
ERegionLineType CBeamRegionTable::LineTypeOfName(const std::string& name) {
    const std::size_t start = name.find_first_not_of("0123456789");
    const std::string line = start == std::string::npos ? std::string() : name.substr(start);
    if (line.rfind("Ka", 0) == 0) return kLineKa;
    if (line.rfind("Kb", 0) == 0) return kLineKb;
    if (line.rfind("La", 0) == 0) return kLineLa;
    if (line.rfind("Lb", 0) == 0) return kLineLb;
    if (line.rfind("Lg", 0) == 0) return kLineLg;
    if (!line.empty() && line[0] == 'M') return kLineMx;
    return kLineXx;
}

CBeamRegionTable::BadWindow CBeamRegionTable::FindBadWindow(const QelRegionsTableData& table) {
    for (std::size_t i = 0; i < table.Regions().size(); ++i) {
        const double min = table.Regions()[i].min, max = table.Regions()[i].max;
        // An upper limit of zero marks a row without a window. It is no fault here, and Regions
        // leaves such a row out.
        if (max == 0.0 && min >= 0.0) continue;
        // The finite test is needed beside the comparison: with a NaN limit, min >= max is false
        // and the row would pass.
        if (!std::isfinite(min) || !std::isfinite(max) || min >= max) return {Fault::Order, static_cast<int>(i)};
        if (min < 0.0 || max > kSpectrumTopKeV) return {Fault::Outside, static_cast<int>(i)};
    }
    return {};
}

bool CBeamRegionTable::Check(const QelRegionsTableData& table, std::u16string& reason) {
    reason.clear();
    const BadWindow bad = FindBadWindow(table);
    if (bad.fault == Fault::None) return true;
    const QelRegion& row = table.Regions()[static_cast<std::size_t>(bad.row)];
    reason = plat::Format(u"row %d (%s %.2f..%.2f keV): ", bad.row + 1, plat::FromUtf8(CElementLines::Symbol(row.element)).c_str(),
                          static_cast<double>(row.min), static_cast<double>(row.max)) +
             (bad.fault == Fault::Order ? std::u16string(u"the lower limit is not below the upper one")
                                        : plat::Format(u"the window leaves the spectrum (0 to %.2f keV)", kSpectrumTopKeV));
    return false;
}

bool CBeamRegionTable::Regions(const QelRegionsTableData& table, CRegionTable& out, std::u16string& reason) {
    out = CRegionTable();
    if (!Check(table, reason)) return false;
    std::vector<CalcRegion> regions;
    for (const QelRegion& row : table.Regions()) {
        // Rows that pass the check may still give no region: those without a window, the
        // light-elements row, and element numbers outside 1 to 103.
        if (row.element < 1 || row.element > 103 || row.element == kLightElementsRow || !(row.max > row.min)) continue;
        const std::string name = plat::FormatA("%02d", row.element) + Letters(row.lineType);
        // The first row of an element and line type wins; a later one with the same name is
        // dropped, so names stay unique in the table.
        if (std::any_of(regions.begin(), regions.end(), [&](const CalcRegion& r) { return r.name == name; })) continue;
        // The energy is the strongest line of the row's type inside the window, else its middle.
        double energy = (row.min + row.max) / 2.0, strongest = 0.0;
        for (const EmissionLine& line : CElementLines::Lines(row.element, 0.0))
            if (LineTypeOfName(line.name) == row.lineType && line.energyKeV >= row.min && line.energyKeV <= row.max &&
                line.relative > strongest) {
                // With no line of the type inside the window the middle stays: 6.0 to 7.0 keV
                // gives 6.5 keV.
                strongest = line.relative;
                energy = line.energyKeV;
            }
        regions.push_back({name, CElementLines::Symbol(row.element), energy, row.min, row.max});
    }
    out = CRegionTable(std::move(regions));
    return true;
}

QelRegionsTableData CBeamRegionTable::Rows(const CRegionTable& regions, double halfWidthKeV) {
    QelRegionsTableData data;
    for (const CalcRegion& region : regions.Regions()) {
        // A region without a window gets one around its energy: 6.4 keV with a half width of 0.1
        // becomes 6.3 to 6.5 keV.
        const double low = region.HasWindow() ? region.lowKeV : region.energyKeV - halfWidthKeV;
        const double high = region.HasWindow() ? region.highKeV : region.energyKeV + halfWidthKeV;
        data.AddRegion(static_cast<std::int16_t>(CElementLines::AtomicNumber(region.element)), static_cast<float>(low),
                       static_cast<float>(high), static_cast<std::int16_t>(LineTypeOfName(region.name)), 0.0f, 0.0f,
                       0.0f);
    }
    return data;
}

CRegionTable CBeamRegionTable::Measured(const CRegionTable& table, bool lightElements) {
    std::vector<CalcRegion> regions = table.Regions();
    if (!lightElements)
        std::erase_if(regions, [](const CalcRegion& r) {
            return CCalculationModule::IsLightElement(CElementLines::AtomicNumber(r.element));
        });
    return CRegionTable(std::move(regions));
}

void CCalculationModule::SetRegionTableSource(RegionTableSource source) {
    std::lock_guard lock(SourceLock());
    Source() = std::move(source);
}

std::optional<CRegionTable> CCalculationModule::ChosenRegionTable(QelMode& mode, int beamNumber) {
    RegionTableSource source;
    {
        std::lock_guard lock(SourceLock());
        // The function is copied out so that it runs without the lock; it may take its time, or
        // set another source, without blocking on this mutex.
        source = Source();
    }
    CRegionTable table;
    if (!source || !source(mode, beamNumber, table)) return std::nullopt;
    return table;
}

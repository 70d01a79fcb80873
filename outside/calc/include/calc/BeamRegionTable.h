// A region table of the factory library as the calculation measures it: each row an element's
// energy window, named by the element and its line (26Ka). The one place that checks a table's
// windows, so the library refuses what the calculation could not measure.
#pragma once
#include "calc/RegionTable.h"
#include "calc/RegionsTableData.h"
#include "platform/Types.h"
#include <string>

class QUELVA_EXPORT CBeamRegionTable {
public:
    // The top of the analyser's spectrum (2048 channels of 20 eV): no window reaches beyond it.
    static constexpr double kSpectrumTopKeV = 40.96;

    // The first window that cannot be measured: its row, and whether its lower limit is not
    // below its upper one or it leaves the spectrum (0 to its top). A row whose upper limit is
    // still 0 is one being entered (its lower limit typed first) and passes.
    enum class Fault { None, Order, Outside };
    struct BadWindow {
        Fault fault = Fault::None;
        int row = -1;
    };
    static BadWindow FindBadWindow(const QelRegionsTableData& table);
    // False with the reason (the row, its element and limits) where FindBadWindow finds one.
    static bool Check(const QelRegionsTableData& table, std::u16string& reason);
    // The regions of a table that Check passes, in its order: each row of an element (not the
    // light-element row 99, not a row being entered) with its window, its line's energy
    // and its identifier; a second row of the same identifier is left out. False with the reason
    // when Check refuses the table.
    static bool Regions(const QelRegionsTableData& table, CRegionTable& out, std::u16string& reason);
    // The rows of regions: each its own window, or `halfWidthKeV` either side of its line.
    static QelRegionsTableData Rows(const CRegionTable& regions, double halfWidthKeV);
    // The regions a beam measures of its table: the light elements only while `lightElements`.
    static CRegionTable Measured(const CRegionTable& table, bool lightElements);

    // The line type of a line or region name by its first two letters after any digits ("Ka1",
    // "26Ka" Ka; "Ma1" Mx); Xx for others.
    static ERegionLineType LineTypeOfName(const std::string& name);
};

// The element table of the results view: the unit header, one row per element with value, error
// and a status or grade column, the not-detected section, and the sorts. Decisions only: the
// layout is a list of coloured texts at positions that Draw paints on any device context.
#pragma once
#include "calc/GradeResult.h"
#include "interfaces/QelElementList.h"
#include "interfaces/ResultRowRecord.h"
#include "platform/gui/DeviceContext.h"
#include <array>
#include <map>
#include <string>
#include <vector>

// One text of the table at its position.
struct TableText {
    std::u16string text;
    plat::gui::COLORREF colour = 0;
    int x = 0;
    int y = 0;
    // With a right edge the text is drawn in (x, y, right, ...) with the format (word breaks,
    // an ending ellipsis); without one it is drawn as it stands at (x, y).
    int right = 0;
    unsigned format = 0;
    bool underlined = false;  // the view's underlined font (match lines)
    friend bool operator==(const TableText&, const TableText&) = default;
};

// A click region the table adds while it is shown on screen.
struct TableHitRegion {
    enum class Kind { SortByElement, SortByConcentration, SortByError, GradeColumn };
    plat::gui::Rect rect;
    Kind kind;
    int argument = 0;
};


// Everything one pass of the table reads from the result, its mode and the view.
struct ElementTableSettings {
    int modeId = 0;
    // Mode values: 10 percent threshold, 11 percent cap, 17 error-scaled and 25 magnitude-scaled
    // precision; the unit index (1: ppm) and the mode's format texts by number.
    int percentThreshold = 0;
    int percentCap = 0;
    bool errorScaledPrecision = false;
    bool magnitudeScaledPrecision = false;
    int unitIndex = 0;
    std::map<int, std::u16string> modeStrings;
    std::u16string modeUnitText;    // the mode's unit
    std::u16string resultUnitText;  // an empirical result's own unit
    // System and view.
    bool showError = true;
    bool printing = false;
    bool columnWrap = false;
    bool showLod = false;
    bool allowPercentCap = false;
    bool surfaceOnly = false;
    std::u16string surfaceElementName;
    int surfaceBulkState = 0;
    // Geometry: the table's left and first line, the line height, the client bottom and the
    // column offsets c0..c5.
    int x = 0;
    int y = 0;
    int lineHeight = 16;
    int clientBottom = 1 << 20;
    std::array<int, 6> columns{0, 60, 160, 240, 340, 440};
    // Grade comparison (alloy modes): the grades of the columns and what the header names them.
    bool showGradeComparison = false;
    bool showAllGrades = false;
    int matchLineCount = 0;
    int gradeColumnWidth = 100;
    std::array<std::u16string, 3> gradeColumnNames;
    std::array<const GradeResult*, 3> grades{nullptr, nullptr, nullptr};
};

struct ElementTableLayout {
    std::vector<TableText> texts;
    std::vector<TableHitRegion> regions;
    int columnCount = 3;
    int contentWidth = 0;
    int columnSpan = 0;
    int bottom = 0;  // y after the last line
};

class CElementTable {
public:
    enum class FormatArgument { Real, Integer };
    // The mode's format text when it holds exactly one conversion of the argument's type (and no
    // other conversion), otherwise the fallback: a wrong text must not read a missing argument.
    static std::u16string CheckedFormat(const std::u16string& candidate, FormatArgument argument,
                                        const char16_t* fallback);
    // The mode's format text by number, checked, with this table's default.
    static std::u16string ModeFormat(const ElementTableSettings& s, int index);

    static std::u16string UnitHeader(const ElementTableSettings& s);
    // Value and error cells of a detected row.
    static void FormatValueCells(const ElementTableSettings& s, const ResultRowRecord& r, std::u16string& value,
                                 std::u16string& error);
    static std::u16string FormatNotDetected(const ElementTableSettings& s, const ResultRowRecord& r, double limit);

    // Sorts (the rows are copies: the result's own list keeps its order).
    static void SortByAtomicNumber(std::vector<ElementResultRow>& rows);
    static void SortByConcentration(std::vector<ElementResultRow>& rows, bool reversed);
    static void SortByError(std::vector<ElementResultRow>& rows, bool reversed);
    static void SortByConfiguredOrder(std::vector<ElementResultRow>& rows, const std::map<int, std::u16string>& order);
    // View sort 1 atomic number, 2 concentration, 3 error; 0 the system's order mode
    // (1 concentration, 2 configured order, else atomic number).
    static std::vector<ElementResultRow> SortedCopy(const ElementResultRow* rows, int count, int sortMode, bool reversed,
                                                    int systemOrderMode, const std::map<int, std::u16string>& order);
    // The first "Cl+Br" row (letter case ignored) becomes the merged row of the summed values.
    static bool MergeChlorineBromine(std::vector<ElementResultRow>& rows, int a, int c, int d);
    // Records of rows as the default row items fill them (below the limit when value is 1).
    static std::vector<ResultRowRecord> RecordsFromRows(const std::vector<ElementResultRow>& rows,
                                                        const std::vector<double>& detectionLimits);

    static ElementTableLayout Layout(const ElementTableSettings& s, const std::vector<ResultRowRecord>& rows);
    static void Draw(plat::gui::DeviceContext& dc, const std::vector<TableText>& texts);
};

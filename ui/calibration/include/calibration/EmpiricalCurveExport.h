// The empirical curve's CSV file: its two lines, its generated names and the numbering of
// automatic names. Pure text work; the page supplies the points and writes the file.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace empcal {

// One point of a curve: assay x, calculated value y, its error, the index of its standard among
// the curve's associated standards (-1 none) and whether that standard's file changed.
struct CurvePoint {
    double x = 0.0;
    double y = 0.0;
    double error = 0.0;
    int standard = -1;
    bool changed = false;
};

// The fit settings the header's value line names.
struct CurveExportSettings {
    std::u16string model;
    std::u16string curve;
    bool normalized = false;
    bool compton = false;
    bool zeroOffset = false;
    bool linear = true;
    std::u16string rateText;
};

// A CSV field: as it stands, or quoted with inner quotes doubled when it holds a comma, a
// quote or a line break, so a standard's name cannot shift the columns.
std::u16string CsvField(std::u16string_view text);

// Header and value line joined by one "\n", every field followed by a comma. Every associated
// standard gets its three columns; one without a point gets ",,,".
std::u16string BuildCurveCsv(const CurveExportSettings& settings, const std::vector<std::u16string>& standards,
                             const std::vector<CurvePoint>& points);

// "EmpCurve_<model>_<curve>.csv", or "EmpCurve_<curve>.csv" without a model.
std::u16string GeneratedExportName(std::u16string_view model, std::u16string_view curve);

// The automatic name for base in folder: base.csv when free, else the first free
// stem<number>.csv, counting on from the digits base ends with (1 when none).
std::u16string NextFreeExportName(std::u16string_view folder, std::u16string_view base,
                                  const std::function<bool(const std::u16string&)>& exists);

// The folder part of a stored export path joined with a name ("\" added when missing).
std::u16string JoinExportPath(std::u16string_view folder, std::u16string_view name);

}  // namespace empcal

// Writing stored results (or their spectra) as a CSV file: a header row, then one row per result,
// oldest first (RFC 4180: a field holding the separator, a quote, CR or LF is quoted, quotes are
// doubled, lines end in CRLF). A new file is written beside the target and renamed over it; an
// append that fails is cut back to the file's old length, so the target is never half written.
#pragma once
#include "SqliteDatabase.h"
#include "platform/Time.h"
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A field of the catalogue as a column: its title and the results table's column.
struct ExportColumn {
    int id = 0;
    std::u16string title;
    std::string column;
    bool number = false;
};

// An element's compound: its formula and the factor from the element's level to the compound's.
struct ExportCompound {
    std::u16string formula;
    double factor = 1.0;
};

// The template's columns and formats.
struct ExportLayout {
    std::vector<ExportColumn> fields;
    std::vector<std::u16string> elements;
    char16_t decimal = u'.';
    bool unicode = true;
    bool header = true;
    bool errorColumn = false;
    bool passFail = false;
    bool nominal = false;
    int levelOption = 0;  // 0 detected, 1 detected and LOD, 2 chemistry below LOD
    int units = 0;        // 0 normal, 1 percent, 2 PPM, 3 mixed, 4 g/l
    // Every element a covered result detected is added after the listed ones (by atomic number);
    // listed elements none of them detected are left out.
    bool autoInclude = false;
    bool autoExclude = false;
    int elementCompound = 0;  // 0 elements only, 1 compounds only, 2 both
    std::map<int, ExportCompound> compounds;  // by atomic number
};

// What a run covers and where it goes.
struct ExportRun {
    std::filesystem::path file;
    char16_t separator = u'\t';
    bool append = false;
    // Either a day range (both days included; only their dates count) or one result's record id.
    plat::SYSTEMTIME firstDay{}, lastDay{};
    long long resultId = -1;
};

class ExportWriter {
public:
    // The rows written so far (every few hundred rows and at the end).
    using Progress = std::function<void(int rows)>;
    // The unit of a stored result's levels by its mode id: true when stored in PPM.
    using PpmMode = std::function<bool(int modeId)>;
    // The grade's nominal composition ("Cr 16.00-18.00  Ni 10.00-14.00") by grade name.
    using Nominal = std::function<std::u16string(const std::u16string& grade)>;

    // S_OK, or QEL_E_EXPORT_NO_FOLDER / QEL_E_EXPORT_ENCODING / QEL_E_EXPORT_WRITE / E_FAIL (the
    // query failed); the target is then as it was.
    static std::int32_t WriteResults(SqliteDatabase& db, const ExportLayout& layout, const ExportRun& run,
                                     const PpmMode& ppm, const Nominal& nominal, const Progress& progress);
    // The distinct matched grades of the results the run covers, for looking their compositions up
    // before the rows are written; false when the query failed.
    static bool MatchedGrades(SqliteDatabase& db, const ExportRun& run, std::vector<std::u16string>& grades);
    // One row per stored spectrum: name, beam (from 1), offset, gain, live time, the counts.
    static std::int32_t WriteSpectra(SqliteDatabase& db, const ExportLayout& layout, const ExportRun& run,
                                     const Progress& progress);

    // One CSV field: quoted when it holds the separator, a quote, CR or LF.
    static std::u16string Field(std::u16string_view text, char16_t separator);
    // A number with the decimal separator; precision digits after it.
    static std::u16string Number(double value, int precision, char16_t decimal);
};

// The empirical curve's CSV text and export names.
#include "calibration/EmpiricalCurveExport.h"
#include "common/NumberFormat.h"
#include "platform/Text.h"

namespace empcal {

// Turns one empirical curve into CSV text and chooses the name and path it is stored under. The
// text is a heading line and one line of values, with three columns for each standard. Model,
// curve, rate text and standard headings pass through CsvField, which returns plain text unchanged
// and otherwise wraps it in quotes and doubles the inner ones, so a"b becomes "a""b". The name
// helpers touch no disk themselves: whether a file exists is asked through the caller's function.
std::u16string CsvField(std::u16string_view text) {
    if (text.find_first_of(u",\"\r\n") == std::u16string_view::npos) return std::u16string(text);
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

// The comma belongs to the returned text, so a flag fills one whole column.
static const char16_t* YesNo(bool on) { return on ? u"Yes," : u"No,"; }

std::u16string BuildCurveCsv(const CurveExportSettings& s, const std::vector<std::u16string>& standards,
                             const std::vector<CurvePoint>& points) {
    std::u16string header = u"Cal Model,Curve,Normalized,ComptonNormalize,Zero Offset,Fit Type,Rate Type,";
    for (const std::u16string& name : standards) {
        header += CsvField(name + u" Calculated") + u',';
        header += CsvField(name + u" Error") + u',';
        header += CsvField(name + u" Assay") + u',';
    }
    // The values must follow the order of the fixed headings above, as nothing else ties a value
    // to its column.
    std::u16string values = CsvField(s.model + u":") + u',' + CsvField(s.curve) + u',';
    values += YesNo(s.normalized);
    values += YesNo(s.compton);
    values += YesNo(s.zeroOffset);
    values += s.linear ? u"Linear," : u"Quadratic,";
    values += CsvField(s.rateText) + u',';
    for (int j = 0; j < static_cast<int>(standards.size()); ++j) {
        const CurvePoint* point = nullptr;
        // The points come sorted by assay, so a standard is found by its position number and the
        // first match wins.
        for (const CurvePoint& p : points)
            if (p.standard == j) {
                point = &p;
                break;
            }
        if (!point) {
            // Three empty cells keep the later standards under their own headings.
            values += u",,,";
            continue;
        }
        values += plat::Format(u"%2.3f,%2.3f,", point->y, point->error);
        const std::u16string xFormat = ChooseShortDecimalFormat(static_cast<float>(point->x));
        values += plat::Format(xFormat.c_str(), point->x) + u',';
    }
    return header + u'\n' + values;
}

std::u16string GeneratedExportName(std::u16string_view model, std::u16string_view curve) {
    // Model Soil and curve Fe give EmpCurve_Soil_Fe.csv; without a model the name is
    // EmpCurve_Fe.csv.
    if (model.empty()) return u"EmpCurve_" + std::u16string(curve) + u".csv";
    return u"EmpCurve_" + std::u16string(model) + u'_' + std::u16string(curve) + u".csv";
}

// The folder must already end in a separator, and the returned name leaves it out. Digits at the
// end of the base are counted on: with Run7.csv taken, Run7 leads to Run8.csv, while a taken
// Run.csv leads to Run1.csv.
std::u16string NextFreeExportName(std::u16string_view folder, std::u16string_view base,
                                  const std::function<bool(const std::u16string&)>& exists) {
    const std::u16string dir(folder);
    std::u16string plain = std::u16string(base) + u".csv";
    if (!exists(dir + plain)) return plain;
    std::size_t digits = base.size();
    while (digits > 0 && base[digits - 1] >= u'0' && base[digits - 1] <= u'9') --digits;
    std::u16string stem(base.substr(0, digits));
    long long number = 1;
    if (digits < base.size()) {
        number = 0;
        for (char16_t c : base.substr(digits)) number = number * 10 + (c - u'0');
        if (number > 1000000000LL) number = 1000000000LL;  // keeps "%d" in range for absurd names
    }
    for (;; ++number) {
        std::u16string candidate = stem + plat::Format(u"%d", static_cast<int>(number)) + u".csv";
        if (!exists(dir + candidate)) return candidate;
    }
}

std::u16string JoinExportPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    // An empty folder gets no separator, so the name then stands alone.
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    return path + std::u16string(name);
}

}  // namespace empcal

// Grade libraries and the comparison of results with grades.
#include "calc/GradeMatch.h"
#include "common/DataFile.h"
#include "interfaces/QelAnalysisResult.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Folds ASCII letters only; other letters still compare by case.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Decodes sequences of one to three bytes. Each byte that fits none of these becomes one '?', so a
// character of four bytes comes out as four.
std::u16string FromUtf8(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += c;
            ++i;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            // The bytes C3 A9 give 3 << 6 | 29 hex, which is E9.
            out += static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            out += static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            out += u'?';
            ++i;
        }
    }
    return out;
}

}  // namespace

// The order of libraryNames matters: when two libraries hold a grade of the same name, the one
// read first is kept.
CGradeMatch::CGradeMatch(const std::u16string& settingsFolder, const std::vector<std::u16string>& libraryNames,
                         bool passFailEnabled, const std::u16string& selectedLibrary,
                         const std::u16string& selectedGrade, bool passFailWithSuggestedGrade)
    : passFail_(passFailEnabled), selectedLibrary_(selectedLibrary), selectedGrade_(selectedGrade),
      suggested_(passFailWithSuggestedGrade) {
    for (const std::u16string& library : libraryNames) {
        std::error_code ec;
        // The folder setting may be a Windows path or a Linux folder with Windows parts.
        const std::filesystem::path folder = plat::NativePath(settingsFolder + u"\\" + library);
        std::vector<std::filesystem::path> files;
        // With the error_code overloads a missing or unreadable folder adds no grades instead of
        // throwing out of the constructor.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".grd")
                files.push_back(it->path());
        // The directory order is unspecified. Sorting fixes which duplicate is kept and how ties
        // in BestMatches are ordered.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            CDataFile record(CDataFile::kGrade, 0, FromUtf8(file.string()));
            record.OpenRead();
            bool loaded = record.GetError() == 0 && record.Load();
            record.Close();
            if (!loaded)
                continue;
            Grade grade{FromUtf8(file.stem().string()), library, {}};
            // The slot number is the atomic number, so slot 0 is skipped and 98 is the last one
            // read.
            for (int z = 1; z < record.GetSlotCount() && z < 99; ++z) {
                double lo = record.GetFirstValue(z), hi = record.GetSecondValue(z);
                // A slot without a positive maximum sets no range, and the element then counts as
                // not in the grade.
                if (hi > 0.0)
                    grade.ranges.push_back({static_cast<std::int16_t>(z), kRangeWithin, {}, lo, hi});
            }
            if (!FindGrade(grade.name))
                grades_.push_back(std::move(grade));
        }
    }
}

// Takes the grades as given; duplicate names are not removed here.
CGradeMatch::CGradeMatch(std::vector<Grade> grades) : grades_(std::move(grades)) {}

CGradeMatch::~CGradeMatch() = default;

void CGradeMatch::GetGradeNames(std::vector<std::u16string>& out) const {
    out.clear();
    for (const Grade& g : grades_)
        out.push_back(g.name);
}

// The first match wins. The pointer goes into grades_ and must not outlive this object.
const CGradeMatch::Grade* CGradeMatch::FindGrade(const std::u16string& name) const {
    std::u16string key = Lower(name);
    for (const Grade& g : grades_)
        if (Lower(g.name) == key)
            return &g;
    return nullptr;
}

// If the result yields no element list, the grade is still looked up and its ranges are returned
// without a comparison.
bool CGradeMatch::CreateGradeResult(const std::u16string& gradeName, QelAnalysisResult* result, bool nominalChemistry,
                                    GradeResult& out, const std::u16string&) const {
    out.Clear();
    if (!result)
        return false;
    QelElementList* list = nullptr;
    if (result->GetElementList(&list) < 0)
        list = nullptr;
    bool ok = CreateGradeResult(gradeName, list, nominalChemistry, out);
    // The other overload has taken its own reference for out, so the one obtained here can be
    // released.
    if (list)
        list->Release();
    return ok;
}

// Copies the grade's ranges into out and then sets a status for each measured row. An element the
// grade lacks is appended as an extra range. A range with no measured row keeps the status it was
// stored with, kRangeWithin for grades read from files. False means the grade is unknown.
bool CGradeMatch::CreateGradeResult(const std::u16string& gradeName, QelElementList* elements, bool nominalChemistry,
                                    GradeResult& out) const {
    out.Clear();
    const Grade* grade = FindGrade(gradeName);
    if (!grade)
        return false;
    out.gradeName = grade->name;
    if (elements) {
        // This reference belongs to out and is released by GradeResult::Clear.
        elements->AddRef();
        out.elements = elements;
    }
    out.ranges = grade->ranges;
    if (nominalChemistry) {
        for (GradeElementRange& r : out.ranges)
            r.status = kRangeNominal;
        return true;
    }
    const int rows = elements ? elements->GetRowCount() : 0;
    const ElementResultRow* row = elements ? elements->GetRows() : nullptr;
    for (int i = 0; i < rows && row; ++i) {
        const ElementResultRow& r = row[i];
        double c = r.concentration, e = std::fabs(r.error);
        bool detected = r.value == 0 && c > e;
        auto it = std::find_if(out.ranges.begin(), out.ranges.end(),
                               [&](const GradeElementRange& g) { return g.atomicNumber == r.atomicNumber; });
        if (it == out.ranges.end()) {
            out.ranges.push_back({r.atomicNumber, detected ? kRangeTramp : kRangeNotInGrade, {}, 0.0, 0.0});
            continue;
        }
        // Low or high needs the whole error interval outside the range. For 16 to 18, a reading of
        // 15.8 with error 0.3 reaches 16.1 and is within; 15.5 reaches only 15.8 and is low.
        if (c + e < it->minimum)
            it->status = kRangeLow;
        else if (c - e > it->maximum)
            it->status = kRangeHigh;
        else
            it->status = kRangeWithin;
    }
    return true;
}

double CGradeMatch::MatchValue(const Grade& grade,
                               const std::vector<std::pair<int, std::pair<double, double>>>& measured, double nSigma) {
    if (measured.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& [z, value] : measured) {
        auto [c, e] = value;
        // An element missing from the grade keeps the range 0 to 0, so its whole content counts as
        // distance.
        double lo = 0.0, hi = 0.0;
        for (const GradeElementRange& r : grade.ranges)
            if (r.atomicNumber == z) {
                lo = r.minimum;
                hi = r.maximum;
            }
        // The floor keeps a zero error from dividing by zero.
        double sigma = std::max(nSigma * e / 2.0, 1e-3);
        double d = c < lo ? lo - c : (c > hi ? c - hi : 0.0);
        sum += (d / sigma) * (d / sigma);
    }
    return sum / static_cast<double>(measured.size());
}

// Ranks all grades, however poor the match. Ties keep the order of grades_, and a negative count
// returns the full list.
std::vector<std::pair<std::u16string, double>> CGradeMatch::BestMatches(
    const std::vector<std::pair<int, std::pair<double, double>>>& measured, int count) const {
    std::vector<std::pair<std::u16string, double>> all;
    for (const Grade& g : grades_)
        all.emplace_back(g.name, MatchValue(g, measured));
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (count >= 0 && all.size() > static_cast<std::size_t>(count))
        all.resize(static_cast<std::size_t>(count));
    return all;
}

std::vector<std::pair<std::u16string, double>> CGradeMatch::BestMatches(
    const std::vector<ElementConcentration>& concentrations, int count) const {
    const auto measured = Detected(concentrations);
    // Without this test MatchValue would return 0 for an empty measurement and every grade would
    // look perfect.
    if (measured.empty()) return {};
    return BestMatches(measured, count);
}

// Turns fractions into percent, so 0.18 becomes 18, the scale on which the grade ranges are
// compared.
std::vector<std::pair<int, std::pair<double, double>>> CGradeMatch::Detected(
    const std::vector<ElementConcentration>& concentrations) {
    std::vector<std::pair<int, std::pair<double, double>>> measured;
    for (const ElementConcentration& c : concentrations)
        if (!c.belowLod && c.z > 0 && c.z < 99) measured.push_back({c.z, {c.fraction * 100.0, c.error2s * 100.0}});
    return measured;
}

double CGradeMatch::MatchValueOf(const std::u16string& gradeName, const std::u16string& library,
                                 const std::vector<ElementConcentration>& concentrations) const {
    const Grade* found = nullptr;
    // The first grade of that name is taken as a fallback, and a later one replaces it only if its
    // library matches too. With the name in libraries A, B and C, asking for B gives B, and asking
    // for D gives A.
    for (const Grade& grade : grades_)
        if (plat::EqualsNoCase(grade.name, gradeName) && (!found || plat::EqualsNoCase(grade.library, library)))
            found = &grade;
    const auto measured = Detected(concentrations);
    // Match values are not negative, so -1 cannot be mistaken for one.
    if (!found || measured.empty()) return -1.0;
    return MatchValue(*found, measured);
}

// Unlike the overloads above, this one drops grades over the limit before it sorts and cuts, so it
// may return fewer than count.
std::vector<std::pair<std::u16string, double>> CGradeMatch::BestMatches(
    const std::vector<ElementConcentration>& concentrations, int count, double limit, double nSigma) const {
    const auto measured = Detected(concentrations);
    if (measured.empty()) return {};
    std::vector<std::pair<std::u16string, double>> within;
    for (const Grade& g : grades_) {
        const double value = MatchValue(g, measured, nSigma);
        if (value <= limit) within.emplace_back(g.name, value);
    }
    std::stable_sort(within.begin(), within.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (count >= 0 && within.size() > static_cast<std::size_t>(count)) within.resize(static_cast<std::size_t>(count));
    return within;
}

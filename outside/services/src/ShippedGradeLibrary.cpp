// The shipped grade table and its installation as grade records.
#include "ShippedGradeLibrary.h"
#include "simulator/TableFields.h"
#include "common/DataFile.h"
#include "common/GradeRecordBuilder.h"
#include "common/Elements.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <cctype>
#include <cmath>
#include <sstream>
#include <unistd.h>

namespace {

// Turns the shipped text table into grade records on disk. Parse checks the table line by line
// into grades with element ranges, FillRecord copies a grade into a record, and WriteRecords saves
// one file per grade. InstallIfMissing joins these steps and hands the writing to InstallStaged,
// which fills a temporary folder and renames it into place, so the final folder does not appear
// half filled. Grades gives the same parsed table for use in memory.
bool ParseNumber(const std::string& text, double& value) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string rest;
    // The second extraction has to fail: "12 " is accepted, but "12 x" leaves text behind and is
    // refused.
    return static_cast<bool>(in >> value) && !(in >> rest) && std::isfinite(value);
}

// A grade name becomes a file name: one plain name that Windows would accept as well.
bool IsFileName(const std::u16string& name) {
    if (name.empty() || name.front() == u' ' || name.back() == u' ' || name.back() == u'.') return false;
    for (char16_t c : name)
        if (c < 0x20 || std::u16string_view(u"/\\:*?\"<>|").find(c) != std::u16string_view::npos) return false;
    return true;
}

}  // namespace

bool ShippedGradeLibrary::Parse(const std::string& text, std::vector<Grade>& out, std::string& error) {
    std::vector<Grade> parsed;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        // Without a '#', find returns npos and substr keeps the whole line.
        line = sim::TrimField(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const std::vector<std::string> fields = sim::SplitFields(line, ';');
        if (fields.size() != 2 || fields[1].empty()) return fail("expected \"name; element range, ...\"");
        Grade grade{plat::FromUtf8(fields[0]), {}};
        if (!IsFileName(grade.name)) return fail("the grade name cannot name a record");
        // Names that differ only in case count as the same grade, since they would claim one file
        // where the file system ignores case.
        for (const Grade& g : parsed)
            if (plat::EqualsNoCase(g.name, grade.name)) return fail("grade " + fields[0] + " given twice");
        // Index in grade.ranges of the balance element, -1 while there is none.
        int balance = -1;
        bool balanceMinimumGiven = false;
        for (const std::string& item : sim::SplitFields(fields[1], ',')) {
            const std::size_t blank = item.find(' ');
            const std::string symbol = item.substr(0, blank);
            const std::string range = blank == std::string::npos ? std::string() : sim::TrimField(item.substr(blank));
            // The cast matters: isalpha is undefined for negative char values, which UTF-8 bytes
            // can be.
            const int z = symbol.empty() || !std::isalpha(static_cast<unsigned char>(symbol[0]))
                              ? -1
                              : ElementNumberFromSymbol(plat::FromUtf8(symbol), false, false);
            if (z < 1 || z > 98) return fail("unknown element \"" + symbol + "\"");
            for (const Range& r : grade.ranges)
                if (r.z == z) return fail(symbol + " given twice");
            // A balance element keeps this maximum of 100; an ordinary range overwrites both ends.
            Range r{z, 0.0, 100.0};
            if (range.rfind("bal", 0) == 0) {
                if (balance >= 0) return fail("two balance elements");
                balance = static_cast<int>(grade.ranges.size());
                // "Fe bal 60" gives Fe 60 to 100. With nothing after "bal", the minimum is worked
                // out once the line's other elements are known.
                const std::string minimum = sim::TrimField(range.substr(3));
                balanceMinimumGiven = !minimum.empty();
                if (balanceMinimumGiven && !ParseNumber(minimum, r.minimum))
                    return fail("bad balance minimum of " + symbol);
            } else {
                // The first dash splits the range, "0.5-1.2" into 0.5 and 1.2. A leading minus
                // sign therefore leaves an empty minimum, which does not parse.
                const std::size_t dash = range.find('-');
                if (dash == std::string::npos || !ParseNumber(range.substr(0, dash), r.minimum) ||
                    !ParseNumber(range.substr(dash + 1), r.maximum))
                    return fail("bad range of " + symbol + " (minimum-maximum expected)");
            }
            // Equal ends are allowed, but a maximum of 0 is not, so "0-0" is refused.
            if (!(r.minimum >= 0.0 && r.minimum <= r.maximum && r.maximum <= 100.0) || r.maximum <= 0.0)
                return fail("range of " + symbol + " out of order or beyond 0 to 100");
            grade.ranges.push_back(r);
        }
        // The balance may stand anywhere in the line, so this waits until all ranges are read. For
        // "Fe bal, Cr 18-20, Ni 8-10.5" the other maxima add up to 30.5, and Fe gets 69.5 to 100.
        // Maxima adding up to more than 100 would give a negative minimum, hence the floor of 0.
        if (balance >= 0 && !balanceMinimumGiven) {
            double others = 0.0;
            for (std::size_t i = 0; i < grade.ranges.size(); ++i)
                if (static_cast<int>(i) != balance) others += grade.ranges[i].maximum;
            grade.ranges[static_cast<std::size_t>(balance)].minimum = std::max(0.0, 100.0 - others);
        }
        parsed.push_back(std::move(grade));
    }
    if (parsed.empty()) return fail("no grades");
    // The caller's list is replaced only here, after every line has passed; a failure leaves it as
    // it was.
    out = std::move(parsed);
    return true;
}

void ShippedGradeLibrary::FillRecord(const Grade& grade, CDataFile& record) {
    record.ResizeElementSlots();
    for (const Range& r : grade.ranges) {
        record.SetFirstValue(r.z, static_cast<float>(r.minimum));
        record.SetSecondValue(r.z, static_cast<float>(r.maximum));
    }
    // The table gives the ranges themselves (the balance up to 100); the main elements
    // follow from them as the record editor sets them.
    CGradeRecordBuilder::SetMajorElements(record, false);
}

const std::vector<ShippedGradeLibrary::Grade>& ShippedGradeLibrary::Grades() {
    // Parsed once, on first use, and shared afterwards. A table that does not parse yields an
    // empty list and its error text is dropped; InstallIfMissing parses for itself so that it can
    // report the reason.
    static const std::vector<Grade> grades = [] {
        std::vector<Grade> parsed;
        std::string error;
        if (!Parse(Table(), parsed, error)) parsed.clear();
        return parsed;
    }();
    return grades;
}

// The folder must exist already. The first failure ends the loop and leaves the earlier files
// behind; during an installation InstallStaged removes them with its staging folder.
bool ShippedGradeLibrary::WriteRecords(const std::filesystem::path& folder, const std::vector<Grade>& grades,
                                       std::string& error) {
    for (const Grade& grade : grades) {
        const std::filesystem::path file = folder / (plat::ToUtf8(grade.name) + ".grd");
        CDataFile record(CDataFile::kGrade, 0, plat::ToU16(file));
        FillRecord(grade, record);
        if (!CGradeRecordBuilder::Write(record, CDataFile::kGrade)) {
            error = file.string() + ": " + plat::ToUtf8(record.GetErrorText());
            return false;
        }
    }
    return true;
}

bool ShippedGradeLibrary::InstallIfMissing(const std::filesystem::path& librariesFolder, std::string& error) {
    std::error_code ec;
    // Existence alone decides: a folder already there is left as it is, even if empty or
    // incomplete.
    if (std::filesystem::exists(librariesFolder, ec)) return true;
    std::vector<Grade> grades;
    if (!Parse(Table(), grades, error)) {
        error = "the shipped grade table, " + error;
        return false;
    }
    return InstallStaged(librariesFolder, [&](const std::filesystem::path& staging, std::string& why) {
        std::error_code made;
        std::filesystem::create_directories(staging / plat::ToUtf8(kFolderName), made);
        if (made) {
            why = staging.string() + ": " + made.message();
            return false;
        }
        return WriteRecords(staging / plat::ToUtf8(kFolderName), grades, why);
    }, error);
}

// The staging folder is a sibling of the target, so the rename normally stays within one file
// system and shows the finished folder in a single step. The process id in its name keeps two
// processes installing at the same time out of each other's files.
bool ShippedGradeLibrary::InstallStaged(const std::filesystem::path& folder,
                                        const std::function<bool(const std::filesystem::path&, std::string&)>& fill,
                                        std::string& error) {
    std::error_code ec;
    if (std::filesystem::exists(folder, ec)) return true;
    const std::filesystem::path parent = folder.parent_path();
    const std::filesystem::path staging =
        parent / ("." + folder.filename().string() + "." + std::to_string(::getpid()) + ".new");
    // Clears what an interrupted run with the same process id may have left, so old files do not
    // end up in the installation.
    std::filesystem::remove_all(staging, ec);
    std::filesystem::create_directories(staging, ec);
    if (ec) {
        error = staging.string() + ": " + ec.message();
        return false;
    }
    if (!fill(staging, error)) {
        std::filesystem::remove_all(staging, ec);
        return false;
    }
    // The rename fails when a folder with content already stands there, so the installation that
    // finishes first is kept.
    std::filesystem::rename(staging, folder, ec);
    if (ec) {
        // A separate error code keeps the rename's own error in ec for the message below.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        // Another process may have installed it meanwhile.
        if (std::filesystem::exists(folder, ignored)) return true;
        error = folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

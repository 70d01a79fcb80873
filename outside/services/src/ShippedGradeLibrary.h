// The alloy grade library shipped with the measuring system: its grade table (compiled in from
// the data file) and its installation as .grd records when there is no grade library yet.
#pragma once
#include "common/DataFile.h"
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class ShippedGradeLibrary {
public:
    // The shipped library's folder under the grade-library folder.
    static constexpr const char16_t* kFolderName = u"Standard";
    // Its name before the libraries moved to their own folder.
    static constexpr const char16_t* kOldFolderName = u"Сплавы";

    struct Range {
        int z = 0;
        double minimum = 0.0;  // percent
        double maximum = 0.0;
    };
    struct Grade {
        std::u16string name;
        std::vector<Range> ranges;
    };

    // The grade table as compiled in.
    static const char* Table();
    // Reads a grade table ("name; Cr 16-18, ..., Fe bal" lines); false with the line and the
    // reason, and nothing kept, when a line is not sound.
    static bool Parse(const std::string& text, std::vector<Grade>& out, std::string& error);
    // Creates the grade-library folder with the shipped library in it, unless the folder
    // exists. The library is written into a temporary folder beside it that is renamed into
    // place, so an interrupted installation leaves no half library. True when the folder
    // exists afterwards.
    static bool InstallIfMissing(const std::filesystem::path& librariesFolder, std::string& error);
    // Fills the record with the grade's pristine values (not written).
    static void FillRecord(const Grade& grade, CDataFile& record);
    // The compiled-in grades, parsed once; empty when the table is not sound.
    static const std::vector<Grade>& Grades();
    // Creates folder by fill (given a staging folder beside it) unless the folder exists; the
    // staging folder is renamed into place when fill succeeds and removed otherwise.
    static bool InstallStaged(const std::filesystem::path& folder,
                              const std::function<bool(const std::filesystem::path&, std::string&)>& fill,
                              std::string& error);
    // Writes each grade as a .grd record named after it into the folder.
    static bool WriteRecords(const std::filesystem::path& folder, const std::vector<Grade>& grades,
                             std::string& error);
};

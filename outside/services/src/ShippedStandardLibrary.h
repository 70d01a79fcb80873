// The calibration standards shipped with the measuring system: the simulator's reference samples,
// installed as ".asy2" standards of one library when the settings folder has no "CalStdlib".
#pragma once
#include <filesystem>
#include <string>

class ShippedStandardLibrary {
public:
    static constexpr const char* kRootFolder = "CalStdlib";
    static constexpr const char* kLibraryName = "Ref";

    // Creates "<settings>/CalStdlib/Ref" with one standard per reference sample (its composition
    // in percent by atomic number), unless "CalStdlib" exists; staged like the grade library.
    // True when the folder exists afterwards.
    static bool InstallIfMissing(const std::filesystem::path& settingsFolder, std::string& error);
};

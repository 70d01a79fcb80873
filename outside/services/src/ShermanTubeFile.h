// The tube-condition files of the Sherman routine ("TIS" files): "<settings>/FP/Sherman/<name>.ts",
// "key=value" lines of the tube the FP model calculates with: its Be window (µm), the electrons'
// incidence on the anode and the X-rays' take-off from it (degrees). The anode is the routine's own.
#pragma once
#include "calc/XrfPhysics.h"
#include <filesystem>
#include <string>

class ShermanTubeFile {
public:
    static std::filesystem::path Folder(const std::filesystem::path& settingsFolder);
    // The file a routine names; empty for a name that is no plain file name.
    static std::filesystem::path FileOf(const std::filesystem::path& settingsFolder, const std::string& name);
    // The instrument's own tube as "<anode>-Tube.ts", unless the folder holds a tube file already.
    static bool InstallIfMissing(const std::filesystem::path& settingsFolder, const XrfTube& tube, std::string& error);
    // The tube a file describes, over `tube`; false (tube left alone) when it is missing or not whole.
    static bool Read(const std::filesystem::path& file, XrfTube& tube);
};

// For tests over the measuring system's stand-in: data, settings and registry folders of the
// process's own, with the mode file the stand-in reads once.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

inline std::filesystem::path UseStandInFolders(const char* name, const char* modes) {
    namespace fs = std::filesystem;
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    // One folder per process: the stand-in keeps its files there while the process lives.
    const fs::path root = fs::path(tmp ? tmp : "/tmp") / name / std::to_string(getpid());
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::create_directories(root / "settings");
    std::ofstream(root / "settings" / "QelModes.dat") << modes;
    setenv("QUELVA_DATA", (root / "data").c_str(), 1);
    setenv("QUELVA_SETTINGS", (root / "settings").c_str(), 1);
    setenv("QUELVA_REGISTRY", (root / "registry").c_str(), 1);
    return root;
}

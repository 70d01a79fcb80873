// Fixture folders and file bytes for the library tests.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A fresh folder "<prefix>-<pid>/<name>" under the test scratch folder.
inline std::filesystem::path FixtureFolder(const std::string& prefix, const char* name) {
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder =
        std::filesystem::path(tmp ? tmp : "/tmp") / (prefix + "-" + std::to_string(getpid())) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A fresh folder of a calculation test under the tests' temporary folder.
#pragma once
#include <cstdlib>
#include <filesystem>

namespace calctest {

inline std::filesystem::path Folder(const char* name) {
    const char* tmp = std::getenv("QUELVA_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace calctest

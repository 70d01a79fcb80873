// A scratch folder of its own for each benchmark run, so two runs at once never share files;
// removed when the program ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace bench {

// One folder per program: the first call names it.
inline std::filesystem::path ScratchFolder(const char* name) {
    struct Folder {
        std::filesystem::path path;
        explicit Folder(const char* prefix) {
            std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + ".XXXXXX";
            if (!::mkdtemp(pattern.data())) std::abort();
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder(name);
    return folder.path;
}

} // namespace bench

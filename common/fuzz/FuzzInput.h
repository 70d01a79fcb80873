// Puts a fuzz input into a file of its own, since the readers under test take paths.
#pragma once
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

inline std::u16string FuzzInputFile(const std::uint8_t* data, std::size_t size, const char* suffix) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quelva-fuzz-" + std::to_string(::getpid()) + suffix);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    return plat::FromUtf8(path.string());
}

// The version resource of the transfer tool's programs: a block of named texts kept inside the
// program file ("CompanyName", "ProductName", "FileVersion", "LegalCopyright"), readable from
// any copy of the file without running it.
#pragma once
#include <map>
#include <optional>
#include <string>

namespace app {

// Puts a version block into the program that expands it, once, at namespace scope. The block
// is the marker "QLVRSRC1", a zero, then name and value texts each ended by a zero, and one
// more zero at the end (UTF-8).
#define QUELVA_VERSION_RESOURCE(pairs)                                                            \
    extern "C" [[gnu::used]] const char quelva_version_resource[] = "QLVRSRC1\0" pairs "\0"

// The texts of the file's first version block; nullopt when the file has none or cannot be read.
std::optional<std::map<std::u16string, std::u16string>> ReadVersionStrings(const std::u16string& path);
// The "FileVersion" text; empty when the file has no version block or no such value.
std::u16string GetFileVersionText(const std::u16string& path);

} // namespace app

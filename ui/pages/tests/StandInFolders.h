// For tests over the measuring system's stand-in: the stand-in as a fresh installation has it, with
// this mode file (empty: the shipped modes); its folder. The name is what the caller calls it.
#pragma once
#include "testing/StandIn.h"
#include <filesystem>
#include <string>

inline std::filesystem::path UseStandInFolders(const char* /*name*/, const std::string& modes) {
    return uitest::FreshStandIn(modes);
}

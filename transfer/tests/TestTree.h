// Scratch folders and small file trees for the transfer tests: every test works in a folder of
// its own, with the simulated handheld's root beside the PC side.
#pragma once
#include "platform/Files.h"
#include "platform/Text.h"
#include "rapi/RapiSimulator.h"
#include "transfer/RemoteApiLibrary.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace transfer::test {

namespace fs = std::filesystem;

// relative path ("Settings/a.dat") -> content
using Tree = std::map<std::string, std::string>;

inline fs::path ScratchFolder() {
    // The test main gives every case a folder of its own; the profile paths below it stay short,
    // within the handheld's path limit.
    const char* base = std::getenv("QUELVA_TEST_TMP");
    fs::path folder;
    if (base && *base) {
        folder = fs::path(base) / "w";
    } else {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        folder = fs::temp_directory_path() / "transfer_tests" / name;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

inline void WriteTree(const fs::path& root, const Tree& tree) {
    for (const auto& [relative, content] : tree) {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
}

// Every regular file below root; folders that hold nothing are not listed.
inline Tree ReadTree(const fs::path& root) {
    Tree tree;
    if (!fs::exists(root)) return tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file(/*follows links*/) || entry.is_symlink()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tree[fs::relative(entry.path(), root).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

inline std::u16string U(const fs::path& path) { return plat::FromUtf8(path.string()); }

// Sets up the simulated handheld below folder/device, starts its remote API and answers its root.
// The library stays loaded for the whole test program, so the start holds for every later user.
inline fs::path UseDeviceRoot(const fs::path& folder) {
    const fs::path device = folder / "device";
    fs::create_directories(device);
    plat::SetRoot(plat::Root::Device, device);
    // A handheld set up already, with no registry values: the tests make what they need.
    std::ofstream(rapi::DeviceRegistryFile()).flush();
    static RemoteApiLibrary* const keeper = new RemoteApiLibrary();
    EXPECT_EQ(keeper->CeRapiInit(), 0);
    return device;
}

} // namespace transfer::test

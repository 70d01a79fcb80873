// Scratch folders and captured debug output for the bridge's tests.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace bridgetest {

// A fresh, empty folder for the running test under $QUELVA_TEST_TMP (or the system's temporary folder).
std::filesystem::path ScratchFolder();

// Captures the kernel debug output while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::u16string> Lines() const;
    bool Contains(std::u16string_view fragment) const;
};

} // namespace bridgetest

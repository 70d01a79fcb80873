// The simulated handheld's registry and window list, kept in files beside the device root.
#include "DeviceState.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "rapi/RapiSimulator.h"
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace rapisim {
namespace {

// Keeps the handheld's registry and its open windows as tab-separated text, one value or one
// window to a line, and answers the remote API from them. Nothing is cached: each question reads
// its file again through ReadLines and SplitTabs, so an edit made to a file by hand counts from
// the next call. Changes build the new text in memory and replace the whole file through
// plat::WriteFileAtomic. The window functions hold this one lock while they read and rewrite; it
// is not recursive, so CloseAnalyserProgram calls them without holding it.
std::mutex g_windowsLock;

// An empty line gives no field at all, and an empty last field is lost: key, name, sz and a
// closing tab give three fields, not four. Callers check the count before they index.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// A file that cannot be opened gives no lines, which the callers take as an empty registry or no
// windows.
std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

DeviceState::Window ParseWindow(const std::string& line) {
    auto fields = SplitTabs(line);
    DeviceState::Window window;
    window.title = plat::FromUtf8(fields.empty() ? std::string() : fields[0]);
    // A missing delay stays 0, so a line with only a title is a window that closes as soon as it
    // is told to.
    if (fields.size() > 1) window.quitDelayMs = std::atoi(fields[1].c_str());
    if (fields.size() > 2) window.quitAtMs = std::atoll(fields[2].c_str());
    return window;
}

bool Closed(const DeviceState::Window& window, long long now) { return window.quitAtMs != 0 && now >= window.quitAtMs; }

constexpr const char* kQuelvaKey = "HKEY_LOCAL_MACHINE\\software\\quelva2";
// The analyser's installation values of a new handheld and the device folders they name.
constexpr struct {
    const char* name;
    const char* value;
    // Must stay relative: joined to the device root with "/", an absolute path would replace the
    // root.
    const char* folder;
} kFactoryFolders[] = {
    {"ExeDirectory", "\\Storage\\Quelva", "Storage/Quelva"},
    {"RootDirectory", "\\My Documents\\Quelva", "My Documents/Quelva"},
};

} // namespace

void DeviceState::SetUpFactoryFresh() {
    std::error_code error;
    const auto registry = rapi::DeviceRegistryFile();
    // An error while looking counts like an existing file, so a registry that cannot be examined
    // is not overwritten.
    if (std::filesystem::exists(registry, error) || error) return;
    std::string lines;
    for (const auto& entry : kFactoryFolders) {
        lines += std::string(kQuelvaKey) + "\t" + entry.name + "\tsz\t" + entry.value + "\n";
        // The folders come before the registry file, whose presence marks the set-up as done; a
        // run cut short in between is simply repeated at the next connect.
        std::filesystem::create_directories(rapi::DeviceRoot() / entry.folder, error);
    }
    plat::WriteFileAtomic(registry, lines.data(), lines.size());
}

bool DeviceState::KeyExists(const std::u16string& key) {
    for (const std::string& line : ReadLines(rapi::DeviceRegistryFile())) {
        auto fields = SplitTabs(line);
        if (fields.empty()) continue;
        std::u16string stored = plat::FromUtf8(fields[0]);
        if (plat::EqualsNoCase(stored, key)) return true;
        // The backslash test keeps the match to whole key names: "HKEY_LOCAL_MACHINE\software" is
        // found through a value in "...\software\quelva2", but "HKEY_LOCAL_MACHINE\soft" is not.
        if (stored.size() > key.size() && stored[key.size()] == u'\\' &&
            plat::EqualsNoCase(std::u16string_view(stored).substr(0, key.size()), key))
            return true;
    }
    return false;
}

std::optional<RegistryValue> DeviceState::QueryValue(const std::u16string& key, const std::u16string& name) {
    for (const std::string& line : ReadLines(rapi::DeviceRegistryFile())) {
        auto fields = SplitTabs(line);
        if (fields.size() < 3) continue;
        if (!plat::EqualsNoCase(plat::FromUtf8(fields[0]), key) || !plat::EqualsNoCase(plat::FromUtf8(fields[1]), name))
            continue;
        const std::string data = fields.size() > 3 ? fields[3] : std::string();
        RegistryValue value;
        if (fields[2] == "sz") {
            value.type = rapi::REG_SZ;
            // Strings go out as UTF-16, low byte first, with a two-byte zero at the end: "AB"
            // becomes 41 00 42 00 00 00.
            for (char16_t c : plat::FromUtf8(data)) {
                value.data.push_back(static_cast<rapi::BYTE>(c & 0xFF));
                value.data.push_back(static_cast<rapi::BYTE>(c >> 8));
            }
            value.data.push_back(0);
            value.data.push_back(0);
        } else if (fields[2] == "dword") {
            // Base 0 reads the prefix too: "0x10" is 16 and is stored as 10 00 00 00.
            const unsigned long number = std::strtoul(data.c_str(), nullptr, 0);
            value.type = rapi::REG_DWORD;
            for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<rapi::BYTE>(number >> (8 * i)));
        } else {
            continue;
        }
        return value;
    }
    return std::nullopt;
}

std::vector<DeviceState::Window> DeviceState::Windows() {
    std::lock_guard lock(g_windowsLock);
    std::vector<Window> windows;
    const long long now = NowMs();
    for (const std::string& line : ReadLines(rapi::DeviceWindowsFile())) {
        if (line.empty()) continue;
        Window window = ParseWindow(line);
        if (!Closed(window, now)) windows.push_back(window);
    }
    return windows;
}

bool DeviceState::TellToQuit(const std::u16string& title) {
    std::lock_guard lock(g_windowsLock);
    const auto file = rapi::DeviceWindowsFile();
    const long long now = NowMs();
    std::string kept;
    bool found = false, changed = false;
    for (const std::string& line : ReadLines(file)) {
        if (line.empty()) continue;
        Window window = ParseWindow(line);
        // Only the first open window with the title is told; those after it are copied unchanged.
        if (!found && !Closed(window, now) && plat::EqualsNoCase(window.title, title)) {
            found = true;
            if (window.quitDelayMs == 0) {
                changed = true;
                continue;
            }
            // A window already told keeps its first closing time, and one with delay -1 stays as
            // it is; both still count as found.
            if (window.quitDelayMs > 0 && window.quitAtMs == 0) {
                changed = true;
                kept += plat::ToUtf8(window.title) + "\t" + std::to_string(window.quitDelayMs) + "\t" +
                        std::to_string(now + window.quitDelayMs) + "\n";
                continue;
            }
        }
        kept += line;
        kept += '\n';
    }
    if (changed) plat::WriteFileAtomic(file, kept.data(), kept.size());
    return found;
}

bool DeviceState::CloseAnalyserProgram() {
    for (const char16_t* title : {u"Quelva software", u"Quelva"}) {
        for (const Window& window : Windows()) {
            if (plat::EqualsNoCase(window.title, title)) return TellToQuit(window.title);
        }
    }
    return false;
}

bool DeviceState::RemoveWindow(const std::u16string& title) {
    std::lock_guard lock(g_windowsLock);
    const auto file = rapi::DeviceWindowsFile();
    std::vector<std::string> lines = ReadLines(file);
    std::string kept;
    bool removed = false;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        if (!removed && plat::EqualsNoCase(ParseWindow(line).title, title)) {
            removed = true;
            continue;
        }
        kept += line;
        kept += '\n';
    }
    if (removed) plat::WriteFileAtomic(file, kept.data(), kept.size());
    return removed;
}

} // namespace rapisim

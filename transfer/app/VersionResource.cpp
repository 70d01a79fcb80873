// Finds and reads the version block of a program file.
#include "app/VersionResource.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "common/FileOps.h"
#include <algorithm>
#include <string_view>
#include <vector>

namespace app {
namespace {

// Spelt backwards, so the reader's own file does not hold the marker where a block would be.
std::string Marker() {
    std::string marker = "1CRSRVLQ";
    std::reverse(marker.begin(), marker.end());
    marker.push_back('\0');
    return marker;
}

// Name and value texts after the marker; nullopt when they do not end properly.
std::optional<std::map<std::u16string, std::u16string>> ParseBlock(std::string_view rest) {
    std::map<std::u16string, std::u16string> values;
    std::size_t at = 0;
    for (;;) {
        const std::size_t nameEnd = rest.find('\0', at);
        if (nameEnd == std::string_view::npos) return std::nullopt;
        if (nameEnd == at) return values;
        const std::size_t valueEnd = rest.find('\0', nameEnd + 1);
        if (valueEnd == std::string_view::npos) return std::nullopt;
        values[plat::FromUtf8(rest.substr(at, nameEnd - at))] =
            plat::FromUtf8(rest.substr(nameEnd + 1, valueEnd - nameEnd - 1));
        at = valueEnd + 1;
    }
}

} // namespace

std::optional<std::map<std::u16string, std::u16string>> ReadVersionStrings(const std::u16string& path) {
    std::vector<std::uint8_t> bytes;
    if (!plat::ReadFileAll(plat::NativePath(common::PlatformPathText(path)), bytes)) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string marker = Marker();
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        if (auto values = ParseBlock(text.substr(at + marker.size()))) return values;
    }
    return std::nullopt;
}

std::u16string GetFileVersionText(const std::u16string& path) {
    auto values = ReadVersionStrings(path);
    if (!values) return {};
    auto it = values->find(u"FileVersion");
    return it == values->end() ? std::u16string() : it->second;
}

} // namespace app

// The profile's file names, and the one-time move from the older names in the data folder.
#include "ProfileFiles.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace profile {
namespace {

// Works out where each profile file lives, taking the serial number into the database names, and
// passes each path through Placed, which first brings over a file still under its older name. File
// system errors are not reported: the new path comes back even when a move failed. Callers should
// therefore ask for the path here before they open or create the file.
constexpr std::uintmax_t kMaxSerialFileBytes = 256;
constexpr std::size_t kMaxSerialChars = 32;

std::u16string ReadSerialFile(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    std::vector<std::uint8_t> bytes;
    if (ec || size > kMaxSerialFileBytes || !plat::ReadFileAll(file, bytes)) return {};
    std::u16string text;
    // The byte order mark picks the byte order: after FF FE the bytes 31 00 read as "1", after FE
    // FF the bytes 00 31 do. An odd last byte is dropped.
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool little = bytes[0] == 0xFF;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += little ? static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8)
                           : static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
    } else {
        text = plat::FromAnsi(std::string(bytes.begin(), bytes.end()));
    }
    text = plat::Trim(text);
    // The number becomes part of a file name, so separators, dots and spaces inside it must not
    // pass: "SN-12" yields an empty text, not a shortened one.
    const bool plain = !text.empty() && text.size() <= kMaxSerialChars &&
                       std::all_of(text.begin(), text.end(), [](char16_t c) {
                           return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
                       });
    return plain ? text : std::u16string();
}

// The new file, after moving an older one into its place when only that one exists.
fs::path Placed(const fs::path& file, const fs::path& older, bool database) {
    std::error_code ec;
    // When both files exist the new one wins and the older stays untouched; when neither does, the
    // caller gets the new path to create.
    if (fs::exists(file, ec) || !fs::exists(older, ec)) return file;
    fs::create_directories(file.parent_path(), ec);
    // The main file last: until it moves, the older database stays whole where it was.
    if (database) {
        // SQLite looks for these files under the database's full name plus the suffix, so they
        // have to be renamed with it: "QelSettings.db-wal" becomes "QuelvaA12.sdf-wal" for serial
        // number A12.
        for (const char* part : {"-wal", "-shm"}) {
            fs::path from = older, to = file;
            from += part;
            to += part;
            if (fs::exists(from, ec)) fs::rename(from, to, ec);
        }
    }
    fs::rename(older, file, ec);
    return file;
}

std::string Named(const char* prefix, const fs::path& dataFolder, const char* extension) {
    return prefix + plat::ToUtf8(SerialNumber(dataFolder)) + extension;
}

} // namespace

std::u16string SerialNumber(const fs::path& dataFolder) {
    // The data folder goes before its parent, and the first "serial.txt" found decides, even if
    // its content is rejected and gives an empty number.
    for (const fs::path& folder : {dataFolder, dataFolder.parent_path()}) {
        std::error_code ec;
        if (fs::is_regular_file(folder / "serial.txt", ec)) return ReadSerialFile(folder / "serial.txt");
    }
    return {};
}

fs::path SettingsDatabase(ServiceContext& context) {
    const fs::path data = context.DataFolder();
    return Placed(context.SettingsFolder() / Named("Quelva", data, ".sdf"), data / kOldSettingsDatabase, true);
}

fs::path ResultsDatabase(ServiceContext& context) {
    const fs::path data = context.DataFolder();
    return Placed(data / Named("QuelvaData", data, ".sdf"), data / kOldResultsDatabase, true);
}

fs::path ModesFile(ServiceContext& context) {
    return Placed(context.SettingsFolder() / "QelModes.dat", context.DataFolder() / kOldModesFile, false);
}

fs::path BoardFile(ServiceContext& context) {
    return Placed(context.SettingsFolder() / "PdbBoard.dat", context.DataFolder() / kOldBoardFile, false);
}

} // namespace profile

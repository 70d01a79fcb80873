// The Sherman routine's tube-condition files.
#include "ShermanTubeFile.h"
#include "calc/ElementLines.h"
#include "calc/KeyValueLines.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <cmath>
#include <sstream>

namespace {
// Writes and reads small text files of tube geometry. One table of keys, tube members and
// permitted ranges drives both directions, so a row added there reaches the writer and the reader
// alike. InstallIfMissing puts down a file from the given tube, FileOf turns a name into a path,
// and Read applies a file over a tube. A name refused by FileOf becomes an empty path, which Read
// reports as failure.
struct TubeValue {
    const char* key;
    double XrfTube::*member;
    double low, high;
};
constexpr TubeValue kValues[] = {
    {"WindowBeUm", &XrfTube::windowBeUm, 0.0, 2000.0},
    {"ElectronIncidenceDeg", &XrfTube::electronIncidenceDeg, 1.0, 90.0},
    {"TakeOffDeg", &XrfTube::takeOffDeg, 1.0, 90.0},
};
}  // namespace

std::filesystem::path ShermanTubeFile::Folder(const std::filesystem::path& settingsFolder) {
    return settingsFolder / "FP" / "Sherman";
}

std::filesystem::path ShermanTubeFile::FileOf(const std::filesystem::path& settingsFolder, const std::string& name) {
    // A name from a method file stays inside the folder.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
        return {};
    return Folder(settingsFolder) / (name + ".ts");
}

bool ShermanTubeFile::InstallIfMissing(const std::filesystem::path& settingsFolder, const XrfTube& tube,
                                       std::string& error) {
    const std::filesystem::path folder = Folder(settingsFolder);
    std::error_code ec;
    // With the error code, a folder that does not exist yet gives an empty loop instead of an
    // exception, and the file is then written.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".ts") return true;
    std::filesystem::create_directories(folder, ec);
    std::ostringstream text;
    text << "# Tube conditions of the " << CElementLines::Symbol(tube.anodeZ) << " tube\n";
    for (const TubeValue& v : kValues) text << v.key << "=" << plat::FormatA("%.6g", tube.*v.member) << "\n";
    const std::string data = text.str();
    const std::filesystem::path file = folder / (CElementLines::Symbol(tube.anodeZ) + "-Tube.ts");
    if (plat::WriteFileAtomic(file, data.data(), data.size())) return true;
    error = "cannot write " + file.string();
    return false;
}

bool ShermanTubeFile::Read(const std::filesystem::path& file, XrfTube& tube) {
    std::vector<std::uint8_t> data;
    if (file.empty() || !plat::ReadFileAll(file, data)) return false;
    // Works on a copy, so a failure halfway leaves the caller's tube untouched; a key absent from
    // the file keeps the caller's value.
    XrfTube read = tube;
    CKeyValueLines lines(std::string(data.begin(), data.end()));
    std::string key, value;
    while (lines.Next(key, value)) {
        double number = 0.0;
        if (!plat::ParseDouble(plat::FromUtf8(value), number) || !std::isfinite(number)) return false;
        bool known = false;
        for (const TubeValue& v : kValues)
            if (key == v.key) {
                // Both limits are allowed: TakeOffDeg=90 passes, 90.5 rejects the whole file.
                if (number < v.low || number > v.high) return false;
                read.*v.member = number;
                known = true;
            }
        // A misspelled key fails the file rather than silently leaving the old value in force.
        if (!known) return false;
    }
    if (lines.Bad()) return false;
    tube = read;
    return true;
}

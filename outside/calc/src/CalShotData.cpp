// A calibration shot as a CSV file: "key,value" lines, then one "channel,count" line per channel.
#include "calc/CalShotData.h"
#include "calc/CalibrationShotLibrary.h"
#include "interfaces/QelSpectrumData.h"
#include "platform/Text.h"
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Writes a calibration shot as text, reads it back, and removes shots from a library only after
// their file has been written. The reader takes the keys in exactly the order in which Body puts
// them, so a key added, moved or renamed in one must change in the other as well. Import fills a
// local shot and hands it over only when every expected line was good. A failed import or export
// leaves its reason in m_error.
constexpr const char* kMagicLine = "CalShot,1";

std::string Number(double v) {
    char buffer[64];
    // Gives the shortest text that reads back as the same double, with a decimal point whatever
    // the locale, so no number brings a comma into the file. It writes no terminator, hence the
    // length from result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string Field(const std::u16string& text) {
    const std::string utf8 = plat::ToUtf8(text);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
    std::string quoted = "\"";
    // Quotes inside are doubled, so a"b is written as "a""b" and SplitLine can tell them from the
    // closing one.
    for (char c : utf8) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Reads "key,value" (value unquoted); false for a line without a comma or with a broken quote.
bool SplitLine(const std::string& line, std::string& key, std::string& value) {
    // Only the first comma divides the line; later ones belong to the value.
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) return false;
    key = line.substr(0, comma);
    std::string rest = line.substr(comma + 1);
    if (rest.empty() || rest[0] != '"') {
        value = rest;
        return true;
    }
    value.clear();
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] != '"') {
            value += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
            value += '"';
            ++i;
        } else {
            // A single quote closes the value and must be the last character, so "ab"c is refused.
            return i + 1 == rest.size();
        }
    }
    return false;
}

template <typename T> bool Parse(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, out);
    // The whole text has to be used up: "12a", an empty value or a leading space is refused.
    return result.ec == std::errc() && result.ptr == end;
}

// Letters and digits of ASCII stay, every other character becomes '_'.
std::string SafePart(const std::u16string& text) {
    std::string safe;
    for (char16_t c : text) {
        // A hyphen is kept as well. The test goes by UTF-16 unit, so a character outside the basic
        // plane becomes two underscores.
        const bool keep = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
        safe += keep ? static_cast<char>(c) : '_';
    }
    // The cut at 60 bounds the length of the file name, and "shot" keeps its place from being
    // empty. "Fe 2%" becomes "Fe_2_".
    return safe.empty() ? std::string("shot") : safe.substr(0, 60);
}

std::string Body(const CCalibrationShot& s) {
    std::ostringstream out;
    const plat::SYSTEMTIME& t = s.m_time;
    char date[64];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    out << kMagicLine << "\n"
        << "Name," << Field(s.m_name) << "\n"
        << "Type," << Field(s.m_type) << "\n"
        << "Text," << Field(s.m_text) << "\n"
        << "Voltage," << Number(s.m_condition.m_kV) << "\n"
        << "Current," << Number(s.m_condition.m_uA) << "\n"
        << "Filter," << s.m_condition.m_filter << "\n"
        << "Probe," << Field(s.m_condition.m_probe) << "\n"
        << "TestTimeMs," << s.m_testTimeMs << "\n"
        << "TimeType," << s.m_timeType << "\n"
        << "AnalysisNumber," << s.m_analysisNumber << "\n"
        << "Date," << date << "\n"
        << "Offset," << Number(s.m_spectrum.offsetKeV) << "\n"
        << "Gain," << Number(s.m_spectrum.gainKeV) << "\n"
        << "LiveSeconds," << Number(s.m_spectrum.liveSeconds) << "\n"
        << "RealSeconds," << Number(s.m_spectrum.realSeconds) << "\n"
        << "VacuumPressure," << Number(s.m_spectrum.vacuumPressure) << "\n"
        << "RealTimeMultiplier," << Number(s.m_spectrum.realTimeMultiplier) << "\n"
        << "ProbeTemperature," << Number(s.m_spectrum.probeTemperature) << "\n"
        << "Channels," << s.m_spectrum.counts.size() << "\n";
    // The channel number is redundant on purpose: the reader compares it with its own count and so
    // notices a missing line.
    for (std::size_t c = 0; c < s.m_spectrum.counts.size(); ++c) out << c << "," << s.m_spectrum.counts[c] << "\n";
    return out.str();
}

} // namespace

bool CalShotData::ExportToCSV(const std::filesystem::path& folder, const CCalibrationShot& shot) {
    m_lastPath.clear();
    m_error.clear();
    const plat::SYSTEMTIME& t = shot.m_time;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    const std::string base = SafePart(shot.m_name) + "_" + SafePart(shot.m_type) + "_" + SafePart(shot.m_text) + "_" +
                             std::to_string(shot.m_analysisNumber) + "_" + stamp;
    const std::string text = Body(shot);
    // The plain name is tried first, then _2, _3 and so on up to _9999.
    for (int n = 1; n < 10000; ++n) {
        const std::filesystem::path path = folder / (base + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".csv");
        // "x": created here or not at all, so another export's file is never written over.
        std::FILE* f = std::fopen(path.c_str(), "wbx");
        if (!f) {
            std::error_code ec;
            // Only a name already in use leads to the next number; any other failure, such as a
            // missing folder, would repeat for each name and ends the export.
            if (std::filesystem::exists(path, ec)) continue;
            m_error = u"cannot create " + path.u16string();
            return false;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Closing is checked too, because buffered data may reach the disk only then and fail
        // there. It happens before the result is judged, so the file is closed in either case.
        const bool closed = std::fclose(f) == 0;
        if (!written || !closed) {
            std::error_code ec;
            // A partly written file is removed, so it cannot be taken for an exported shot.
            std::filesystem::remove(path, ec);
            m_error = u"cannot write " + path.u16string();
            return false;
        }
        m_lastPath = path;
        return true;
    }
    m_error = u"no free file name in " + folder.u16string();
    return false;
}

bool CalShotData::ImportFromCSV(const std::filesystem::path& file, CCalibrationShot& shot) {
    m_error.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        m_error = u"cannot open " + file.u16string();
        return false;
    }
    std::string line, key, value;
    // Reads one line into the shared key and value; false at the end of the file or for a line
    // that does not split.
    auto next = [&]() {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return SplitLine(line, key, value);
    };
    CCalibrationShot s;
    bool ok = std::getline(in, line) && (line == kMagicLine || line == std::string(kMagicLine) + "\r");
    // Once ok is false, this and number read nothing more and store nothing, so the calls below
    // can stand in a row without checks between them.
    auto text = [&](const char* name, std::u16string& out) {
        ok = ok && next() && key == name;
        if (ok) out = plat::FromUtf8(value);
    };
    auto number = [&](const char* name, auto& out) { ok = ok && next() && key == name && Parse(value, out); };
    text("Name", s.m_name);
    text("Type", s.m_type);
    text("Text", s.m_text);
    number("Voltage", s.m_condition.m_kV);
    number("Current", s.m_condition.m_uA);
    number("Filter", s.m_condition.m_filter);
    text("Probe", s.m_condition.m_probe);
    number("TestTimeMs", s.m_testTimeMs);
    number("TimeType", s.m_timeType);
    number("AnalysisNumber", s.m_analysisNumber);
    ok = ok && next() && key == "Date";
    unsigned v[7] = {};
    // All seven parts must be there, milliseconds included.
    ok = ok && std::sscanf(value.c_str(), "%u-%u-%u %u:%u:%u.%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7;
    // Checked before the casts to 16 bits: 70000 would otherwise wrap to 4464.
    for (unsigned part : v) ok = ok && part <= 0xFFFF;
    if (ok) {
        s.m_time.wYear = plat::WORD(v[0]);
        s.m_time.wMonth = plat::WORD(v[1]);
        s.m_time.wDay = plat::WORD(v[2]);
        s.m_time.wHour = plat::WORD(v[3]);
        s.m_time.wMinute = plat::WORD(v[4]);
        s.m_time.wSecond = plat::WORD(v[5]);
        s.m_time.wMilliseconds = plat::WORD(v[6]);
    }
    number("Offset", s.m_spectrum.offsetKeV);
    number("Gain", s.m_spectrum.gainKeV);
    number("LiveSeconds", s.m_spectrum.liveSeconds);
    number("RealSeconds", s.m_spectrum.realSeconds);
    number("VacuumPressure", s.m_spectrum.vacuumPressure);
    number("RealTimeMultiplier", s.m_spectrum.realTimeMultiplier);
    number("ProbeTemperature", s.m_spectrum.probeTemperature);
    std::size_t channels = 0;
    number("Channels", channels);
    // The limit comes before the resize, so a damaged count cannot ask for a huge amount of
    // memory.
    ok = ok && channels <= std::size_t(kMaxSpectrumChannels);
    if (ok) s.m_spectrum.counts.resize(channels);
    for (std::size_t c = 0; ok && c < channels; ++c) {
        std::size_t index = 0;
        ok = next() && Parse(key, index) && index == c && Parse(value, s.m_spectrum.counts[c]);
    }
    if (!ok) {
        m_error = u"not a calibration shot file, or cut off: " + file.u16string();
        return false;
    }
    // The caller's shot is touched only here; after a failure it still holds what it held before.
    shot = std::move(s);
    return true;
}

bool CalShotData::DeleteShot(CCalibrationShotLibrary& library, const CCalibrationShot* shot,
                             const std::filesystem::path& folder) {
    if (!shot) return false;
    // The export comes first, so a shot that could not be saved stays in the library. If the
    // removal then fails, the written file remains in the folder.
    if (!ExportToCSV(folder, *shot)) return false;
    if (library.RemoveCalibrationShot(shot)) return true;
    m_error = u"the shot is not in the library";
    return false;
}

int CalShotData::DeleteStepShots(CCalibrationShotLibrary& library, const CCalibrationStep& step,
                                 const std::filesystem::path& folder) {
    // Held shared, so each stays valid while the ones before it are removed.
    std::vector<std::shared_ptr<const CCalibrationShot>> shots;
    // The shots are gathered before any is removed, since removal during this loop would shift the
    // library's indices and skip entries.
    for (int i = 0; i < library.GetNumberOfCalibrationShots(); ++i)
        for (int s = 0; s < step.GetNumberOfCalibrationShots(); ++s)
            if (step.GetCalibrationShot(s) == library.GetCalibrationShot(i)) shots.push_back(library.GetSharedShot(i));
    int removed = 0;
    // A shot that fails is left in place and the rest still go, so the result can be lower than
    // the number found. Each export clears m_error, so it describes just the last shot tried.
    for (const auto& shot : shots)
        if (DeleteShot(library, shot.get(), folder)) ++removed;
    return removed;
}

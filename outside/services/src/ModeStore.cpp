// Reading and writing the mode file. Lines are "Name=value" under "[Modes]", "[Mode <id>]" and
// "[Method <mode id> <handle>]"; in names and values '\' escapes itself, line breaks ("\n",
// "\r"), '=' ("\e") and the field separator '|' ("\p").
#include "ModeStore.h"
#include "platform/Files.h"
#include <algorithm>
#include <sstream>
#include <system_error>

namespace {
// Leaves no raw '=' , '|' or line break in the result, so Parse can split lines and fields before
// unescaping. The key separator becomes "\s". For example, "a=b|c" is written as "a\eb\pc".
std::u16string Escape(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'=':
            out += u"\\e";
            break;
        case u'|':
            out += u"\\p";
            break;
        case ModeStore::kKeySeparator:
            out += u"\\s";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses Escape. Returns false on an unknown escape letter; out then holds the part read so far
// and should not be used.
bool Unescape(std::u16string_view text, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        // Steps onto the letter after the backslash; text that ends in a lone backslash has none
        // and is refused.
        if (++i == text.size()) return false;
        switch (text[i]) {
        case u'\\':
            out += u'\\';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'e':
            out += u'=';
            break;
        case u'p':
            out += u'|';
            break;
        case u's':
            out += ModeStore::kKeySeparator;
            break;
        default:
            return false;
        }
    }
    return true;
}

// Splits at raw '|' and unescapes each field.
bool Fields(std::u16string_view text, std::vector<std::u16string>& out) {
    out.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(u'|', start);
        std::u16string field;
        if (!Unescape(text.substr(start,
                                  bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start),
                      field))
            return false;
        out.push_back(std::move(field));
        if (bar == std::u16string_view::npos) return true;
        start = bar + 1;
    }
}

// Accepts numbers that fit an int and leaves out unchanged on failure.
bool ToInt(std::u16string_view text, int& out) {
    long long v = 0;
    if (!plat::ParseInt(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool ToDouble(std::u16string_view text, double& out) {
    return plat::ParseDouble(text, out);
}

std::u16string Num(long long v) {
    return plat::FromUtf8(std::to_string(v));
}
// Seventeen significant digits are enough for a double to read back as exactly the same value, so
// repeated loading and saving does not drift.
std::u16string Real(double v) {
    return plat::Format(u"%.17g", v);
}

// Must match the key form of Key in ModeObject.cpp: "Collimator" and "Enabled" become
// "Collimator<sep>Enabled", the key GetSectionValue looks up.
std::u16string JoinKey(const std::vector<std::u16string>& parts) {
    std::u16string key;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) key += ModeStore::kKeySeparator;
        key += parts[i];
    }
    return key;
}

// Reverses JoinKey for the file: the key is cut at its separators, each part is escaped, and raw
// '|' goes between them. A '|' inside a part becomes "\p" and is not taken for a border.
std::u16string KeyFields(const std::u16string& key) {
    std::u16string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t sep = key.find(ModeStore::kKeySeparator, start);
        out += Escape(key.substr(start, sep == std::u16string::npos ? std::u16string::npos : sep - start));
        if (sep == std::u16string::npos) return out;
        out += u'|';
        start = sep + 1;
    }
}
} // namespace

// The pointer leads into the methods vector and is no longer valid once methods are added or
// removed.
ModeStore::Method* ModeStore::Mode::FindMethod(QelMethodHandle handle) {
    for (Method& m : methods)
        if (m.handle == handle) return &m;
    return nullptr;
}

// Does not lock; the caller holds the store's lock for as long as it uses the pointer.
ModeStore::Mode* ModeStore::FindMode(int modeId) {
    for (Mode& m : modes_)
        if (m.id == modeId) return &m;
    return nullptr;
}

// One more than the highest handle in this mode: 1, 2 and 5 give 6, and gaps are not filled. An
// empty mode gives 1, so handles stay positive as Parse requires.
QelMethodHandle ModeStore::NewHandle(Mode& mode) const {
    QelMethodHandle next = 1;
    for (const Method& m : mode.methods)
        next = std::max(next, m.handle + 1);
    return next;
}

// Reads the whole text into local lists and replaces modes_ at the very end, so a failure leaves
// the store as it was. One bad line refuses the whole text, with the reason in error. The caller
// holds the lock.
bool ModeStore::Parse(const std::string& utf8, std::u16string& error) {
    std::vector<Mode> modes;
    int current = -1;
    enum class In { Nothing, Modes, Mode, Method } in = In::Nothing;
    // mode and method point into the growing vectors modes and methods; they are set again after
    // each addition because growth can move the elements.
    Mode* mode = nullptr;
    Method* method = nullptr;
    // Keeping methods apart with their mode id allows a "[Method ...]" section to stand before its
    // "[Mode ...]".
    std::vector<std::pair<int, Method>> methods; // attached to their modes at the end

    std::istringstream stream(utf8);
    std::string raw;
    int lineNumber = 0;
    // Captures by reference, so the message carries the line being read when it is called. The
    // checks after the loop build their own messages, as no single line is at fault.
    auto fail = [&](const char16_t* why) {
        error = plat::Format(u"line %d: %s", lineNumber, why);
        return false;
    };
    while (std::getline(stream, raw)) {
        ++lineNumber;
        // A UTF-8 byte order mark would otherwise become part of the first line and hide its '['.
        if (lineNumber == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
        const std::u16string line = plat::Trim(plat::FromUtf8(raw));
        if (line.empty() || line[0] == u'#' || line[0] == u';') continue;
        if (line.front() == u'[') {
            if (line.back() != u']') return fail(u"unclosed section header");
            std::vector<std::u16string> words;
            std::u16string word;
            // Splits the header at spaces; several in a row count as one, since empty words are
            // not added.
            for (char16_t c : line.substr(1, line.size() - 2)) {
                if (c == u' ') {
                    if (!word.empty()) words.push_back(std::move(word));
                    // A moved-from string has an unspecified value, so it is cleared before the
                    // next word is collected.
                    word.clear();
                } else {
                    word += c;
                }
            }
            if (!word.empty()) words.push_back(word);
            int a = 0, b = 0;
            if (words.size() == 1 && words[0] == u"Modes") {
                in = In::Modes;
            } else if (words.size() == 2 && words[0] == u"Mode" && ToInt(words[1], a)) {
                // FindMode returns the first match, so a second mode with the same id could never
                // be reached.
                for (const Mode& m : modes)
                    if (m.id == a) return fail(u"mode defined twice");
                modes.push_back(Mode{});
                mode = &modes.back();
                mode->id = a;
                in = In::Mode;
            } else if (words.size() == 3 && words[0] == u"Method" && ToInt(words[1], a) &&
                       ToInt(words[2], b) && b > 0) {
                // Handles need to be unique within their mode; the same handle may appear in
                // different modes.
                for (const auto& [id, m] : methods)
                    if (id == a && m.handle == b) return fail(u"method defined twice");
                methods.emplace_back(a, Method{});
                method = &methods.back().second;
                method->handle = b;
                in = In::Method;
            } else {
                return fail(u"unknown section header");
            }
            continue;
        }
        // The first '=' ends the name, because Escape writes an '=' inside a name as "\e".
        const std::size_t eq = line.find(u'=');
        if (eq == std::u16string::npos) return fail(u"line without '='");
        const std::u16string name = plat::Trim(line.substr(0, eq));
        // The raw text is kept beside the unescaped one: beams, beam times and info fields must be
        // split at raw '|' first, and unescaping would turn "\p" into a false border.
        const std::u16string valueText = line.substr(eq + 1);
        std::u16string value;
        // A bad escape is not refused yet; the branches that use the text check valueOk
        // themselves.
        const bool valueOk = Unescape(valueText, value);
        // "Section Collimator|Enabled" gives head "Section", tail "Collimator|Enabled" and two
        // keys. Without a space npos makes head the whole name, and the empty tail yields one
        // empty key.
        const std::size_t space = name.find(u' ');
        const std::u16string head = name.substr(0, space);
        const std::u16string tail = space == std::u16string::npos ? std::u16string() : name.substr(space + 1);
        std::vector<std::u16string> keys;
        if (!Fields(tail, keys)) return fail(u"bad escape in a name");

        int n = 0;
        if (in == In::Modes) {
            if (head == u"Current" && ToInt(value, n))
                current = n;
            else
                return fail(u"unknown entry in [Modes]");
        } else if (in == In::Mode) {
            // A known name with a malformed value falls through to the final else and fails there.
            // The "ModeValue" branch is empty because ToInt has already written the number into
            // the map.
            if (head == u"Title" && valueOk)
                mode->title = value;
            else if (head == u"Label" && valueOk)
                mode->label = value;
            else if (head == u"Unit" && ToInt(value, n))
                mode->unitIndex = n;
            else if (head == u"Collimator" && ToInt(value, n))
                mode->collimator = n != 0;
            else if (head == u"Simulation" && ToInt(value, n))
                mode->simulation = n;
            else if (head == u"Active" && ToInt(value, n))
                mode->active = n;
            else if (head == u"ModeValue" && ToInt(tail, n) && ToInt(value, mode->modeValues[n])) {
            } else if (head == u"ModeString" && ToInt(tail, n) && valueOk)
                mode->modeStrings[n] = value;
            else if (head == u"Beam" && ToInt(tail, n) && n == static_cast<int>(mode->beams.size()) + 1) {
                // Beams must come in order from 1: "Beam 3" after a single beam is refused, so a
                // beam's number always matches its position. "40|10|30|1|x" has five fields and
                // reads with background 0.
                std::vector<std::u16string> f;
                QelBeamRecord beam;
                // The background value is a later field: files without it read as 0.
                if (!Fields(valueText, f) || f.size() < 5 || f.size() > 6 || !ToDouble(f[0], beam.kV) ||
                    !ToDouble(f[1], beam.uA) || !ToDouble(f[2], beam.seconds) || !ToInt(f[3], beam.enabled) ||
                    (f.size() == 6 && !ToDouble(f[5], beam.background)))
                    return fail(u"a beam needs kV|uA|seconds|enabled|filter[|background]");
                beam.filter = f[4];
                mode->beams.push_back(beam);
            } else if (head == u"BeamTimes" && ToInt(tail, n) && n >= 1 && n <= static_cast<int>(mode->beams.size())) {
                // The beam must have been read already, which is why Serialize writes beams first.
                // "BeamTimes 1=500|1" gives beam 1 a minimum of 500 ms and time type 1.
                std::vector<std::u16string> f;
                int minMs = 0, type = 0;
                if (!Fields(valueText, f) || f.size() != 2 || !ToInt(f[0], minMs) || !ToInt(f[1], type) || minMs < 0 ||
                    (type != 0 && type != 1))
                    return fail(u"beam times need minimum ms|time type after their beam");
                mode->beamTimes[n] = {minMs, type};
            } else {
                return fail(u"unknown or malformed entry in a mode");
            }
        } else if (in == In::Method) {
            // One check serves all entries of a method, unlike in a mode, where the branches for
            // text test it themselves.
            if (!valueOk) return fail(u"bad escape in a value");
            if (head == u"Name")
                method->name = value;
            else if (head == u"Value" && keys.size() == 1 && !keys[0].empty())
                method->named[keys[0]] = value;
            else if (head == u"Section" && keys.size() == 2)
                method->sections[JoinKey(keys)] = value;
            else if (head == u"Setting" && keys.size() == 3)
                method->settings[JoinKey(keys)] = value;
            else if (head == u"Index" && ToInt(tail, n))
                method->indexed[n] = value;
            else if (head == u"Step" && ToInt(tail, n) && ToInt(value, method->incrementSteps[n])) {
            } else if (head == u"Info" && ToInt(tail, n)) {
                // The value comes before the name: "Info 2=abc|Lot" sets Used2 to "1", Data2 to
                // "abc" and Name2 to "Lot". Serialize writes these as "Section" entries, so the
                // older form goes away at the next save.
                std::vector<std::u16string> f;
                if (!Fields(valueText, f) || f.size() != 2) return fail(u"an info field needs value|name");
                // An older file's field: the same as section "res_test_info" holds it.
                method->sections[JoinKey({u"res_test_info", plat::Format(u"Used%d", n)})] = u"1";
                method->sections[JoinKey({u"res_test_info", plat::Format(u"Data%d", n)})] = f[0];
                method->sections[JoinKey({u"res_test_info", plat::Format(u"Name%d", n)})] = f[1];
            } else {
                return fail(u"unknown or malformed entry in a method");
            }
        } else {
            return fail(u"entry before any section");
        }
    }
    // Now that modes no longer grows, each method moves to its mode. Methods keep their order from
    // the file, which decides the first one used as a fallback below.
    for (auto& [modeId, m] : methods) {
        Mode* owner = nullptr;
        for (Mode& candidate : modes)
            if (candidate.id == modeId) owner = &candidate;
        if (!owner) {
            error = plat::Format(u"method %d of mode %d has no mode", m.handle, modeId);
            return false;
        }
        owner->methods.push_back(std::move(m));
    }
    // Each mode must have a method, which also makes front() valid in the next step.
    for (Mode& m : modes) {
        if (m.methods.empty()) {
            error = plat::Format(u"mode %d has no method", m.id);
            return false;
        }
        // An "Active" handle that is missing or names no method falls back to the first: Active=7
        // with methods 1 and 2 becomes 1.
        if (!m.FindMethod(m.active)) m.active = m.methods.front().handle;
    }
    if (modes.empty()) {
        error = u"no modes";
        return false;
    }
    // Reached when everything was accepted. The current mode is -1 if the text has no "Current"
    // entry.
    modes_ = std::move(modes);
    currentMode_ = current;
    return true;
}

// Writes what Parse reads, in an order Parse accepts. The caller holds the lock. New entries need
// a branch in Parse as well, because an unknown name there fails the whole file.
std::string ModeStore::Serialize() const {
    std::u16string out = u"[Modes]\nCurrent=" + Num(currentMode_) + u"\n";
    for (const Mode& m : modes_) {
        out += u"\n[Mode " + Num(m.id) + u"]\n";
        out += u"Title=" + Escape(m.title) + u"\n";
        // Leaving out an empty label lets GetModeLabel keep falling back to the title after a
        // reload.
        if (!m.label.empty()) out += u"Label=" + Escape(m.label) + u"\n";
        out += u"Unit=" + Num(m.unitIndex) + u"\nCollimator=" + Num(m.collimator ? 1 : 0) + u"\nSimulation=" +
               Num(m.simulation) + u"\nActive=" + Num(m.active) + u"\n";
        for (const auto& [n, v] : m.modeValues)
            out += u"ModeValue " + Num(n) + u"=" + Num(v) + u"\n";
        for (const auto& [n, v] : m.modeStrings)
            out += u"ModeString " + Num(n) + u"=" + Escape(v) + u"\n";
        for (std::size_t b = 0; b < m.beams.size(); ++b) {
            const QelBeamRecord& beam = m.beams[b];
            // The background is added as a sixth field when it is not 0; without it Parse reads
            // the five-field form and sets 0.
            out += u"Beam " + Num(static_cast<long long>(b + 1)) + u"=" + Real(beam.kV) + u"|" +
                   Real(beam.uA) + u"|" + Real(beam.seconds) + u"|" + Num(beam.enabled) + u"|" +
                   Escape(beam.filter) + (beam.background != 0.0 ? u"|" + Real(beam.background) : u"") + u"\n";
        }
        // Must follow the beams, since Parse refuses times for a beam it has not read yet.
        for (const auto& [n, times] : m.beamTimes)
            out += u"BeamTimes " + Num(n) + u"=" + Num(times.first) + u"|" + Num(times.second) + u"\n";
        for (const Method& method : m.methods) {
            out += u"\n[Method " + Num(m.id) + u" " + Num(method.handle) + u"]\n";
            out += u"Name=" + Escape(method.name) + u"\n";
            for (const auto& [k, v] : method.named)
                out += u"Value " + Escape(k) + u"=" + Escape(v) + u"\n";
            // KeyFields is used instead of Escape, which would write the separator as "\s" and
            // leave one field where Parse needs two. The same holds for the three parts of a
            // setting.
            for (const auto& [k, v] : method.sections)
                out += u"Section " + KeyFields(k) + u"=" + Escape(v) + u"\n";
            for (const auto& [k, v] : method.indexed)
                out += u"Index " + Num(k) + u"=" + Escape(v) + u"\n";
            for (const auto& [k, v] : method.settings)
                out += u"Setting " + KeyFields(k) + u"=" + Escape(v) + u"\n";
            for (const auto& [k, v] : method.incrementSteps)
                out += u"Step " + Num(k) + u"=" + Num(v) + u"\n";
        }
    }
    return plat::ToUtf8(out);
}

// Returns true whenever some set of modes was loaded, even the shipped one. A non-empty error
// together with true means the existing file was not used. A file that does not exist loads the
// defaults without an error.
bool ModeStore::Load(const std::filesystem::path& file, std::u16string& error) {
    std::lock_guard lock(mutex_);
    // Set before reading, so a later Save writes to this path even when the defaults were loaded.
    file_ = file;
    error.clear();
    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    if (std::filesystem::exists(file_, ec) && plat::ReadFileAll(file_, bytes)) {
        std::u16string why;
        if (Parse(std::string(bytes.begin(), bytes.end()), why)) return true;
        // Keep the file that does not read for inspection; the defaults take its place.
        std::filesystem::path aside = file_;
        // The suffix goes after the full name, as in "x.txt.bad". Left in place, the file would be
        // overwritten by the next Save. A failed rename lands in ec and does not stop loading.
        aside += ".bad";
        std::filesystem::rename(file_, aside, ec);
        error = plat::ToU16(file_) + u": " + why;
    }
    std::u16string why;
    // The shipped modes pass the same checks as a file; if they fail too, nothing is loaded and
    // both reasons end up in error.
    if (!Parse(ShippedDefaults(), why)) {
        error += u"; shipped modes: " + why;
        return false;
    }
    return true;
}

// Takes the lock itself and holds it while writing, so the text is one consistent state. Before
// the first Load there is no path and it returns false.
bool ModeStore::Save() {
    std::lock_guard lock(mutex_);
    if (file_.empty()) return false;
    std::error_code ec;
    // The error code is not examined: without the folder the write below cannot succeed, and its
    // result is what the caller gets.
    std::filesystem::create_directories(file_.parent_path(), ec);
    const std::string text = Serialize();
    return plat::WriteFileAtomic(file_, text.data(), text.size());
}

// The registry as two hive files (current user, local machine) of a small UTF-8 text format, held
// in memory and written through atomically on every change.
#include "platform/Registry.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace plat {

// An open key: the hive it lies in and its path from the hive's root. Keys are looked up by path on
// every call, so a handle outlives a reload and sees a key deleted and created again.
struct RegistryKey {
    // Index into g_hives and kHiveFiles: 0 is the current user, 1 the local machine.
    int hive;
    // Parts as the caller spelled them; Find ignores case. An empty path is the hive's root.
    std::vector<std::u16string> path;
};

namespace {

// Parse compares the first line with this exactly, so changing it makes existing hive files count
// as damaged.
constexpr const char* kHeader = "QUELVA-REGISTRY-HIVE 1";
// In the order of g_hives and g_rootKeys; the three are indexed by the same number.
constexpr const char* kHiveFiles[2] = {"user.hive", "machine.hive"};

struct Value {
    std::u16string name;
    DWORD type = REG_NONE;
    // Raw bytes, low byte first for texts and numbers. PutValue strips the terminator of a single
    // text.
    std::vector<BYTE> data;
};

struct Key {
    // Empty in a root and in a node that subkeys[...] has just made. Parse and RegCreateKeyEx
    // recognise a new key by that, so a stored subkey must have a name.
    std::u16string name;                   // as first written
    std::map<std::u16string, Key> subkeys;  // by upper-case name: the enumeration order of Windows
    std::vector<Value> values;             // in the order they were first set
};

// Tells cheaply whether a file is still the one that was read. A file replaced by another one has
// a different inode, so a change by another process shows even when size and time happen to match.
struct FileSignature {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileSignature&) const = default;
};

struct Hive {
    // Also set when there was no file or the file was damaged; it means the tree below may be
    // used, not that a file exists.
    bool loaded = false;
    Key root;
    std::optional<FileSignature> signature;  // of the file the tree came from; none: no file
    std::optional<FileSignature> damaged;    // a file that did not parse and could not be moved aside
};

// Guards all the state below. The public key functions take it once and the helpers expect it
// held; it is not recursive, so code under it must not call those functions.
std::mutex g_mutex;
Hive g_hives[2];
fs::path g_folder;  // the folder the hives above came from
// Their addresses are the predefined handles. They are static, so they are kept out of g_openKeys
// and are not deleted on close.
RegistryKey g_rootKeys[2] = {{0, {}}, {1, {}}};
// The handles given out and not yet closed. A lookup compares the pointer alone, so a closed
// handle is refused without reading its memory.
std::unordered_set<RegistryKey*> g_openKeys;

std::u16string Upper(std::u16string_view s) { return ToUpper(s); }

// Read from the environment on each call, so a changed variable moves the registry with the next
// access. A variable that is set but empty counts as unset.
fs::path CurrentFolder() {
    if (const char* v = std::getenv("QUELVA_REGISTRY"); v && *v) return fs::path(v);
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v) return fs::path(v) / "quelva2";
    if (const char* v = std::getenv("HOME"); v && *v) return fs::path(v) / ".config" / "quelva2";
    return fs::path("/tmp/quelva2-registry");
}

// Hands back errno so that the caller can tell a missing file, which is a normal state, from one
// that cannot be examined.
std::optional<FileSignature> SignatureOf(const fs::path& file, int& err) {
    struct stat st{};
    err = 0;
    if (::stat(file.c_str(), &st) != 0) {
        err = errno;
        return std::nullopt;
    }
    return FileSignature{st.st_dev, st.st_ino, st.st_size,
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// ---- the hive file format ----
//   QUELVA-REGISTRY-HIVE 1
//   value "Name" dword 0x00000001          values of the hive's root
//   key "software" "quelva2"               one line per key, its path as quoted names
//   value "RootDirectory" sz "/opt/x"      values of the key above (texts without terminator)
// Quoted texts are UTF-8 with \\ \" \0 \n \r \t and \xHH escapes; data that is not clean UTF-16
// text or a 4-byte DWORD is written as hex:<bytes>.

void AppendQuoted(std::string& out, std::u16string_view text) {
    // Parse splits the file at newlines before it looks at quotes, so a raw newline in a text
    // would break the line in two. NUL and the other control characters are escaped as well, which
    // keeps each value on one printable line.
    out += '"';
    for (char c : ToUtf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Works on UTF-8 bytes: 0x1B becomes \x1B, while bytes from 0x80 up belong to longer
            // characters and pass unchanged.
            if (u < 0x20 || u == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The bytes 01 AB become hex:01ab; empty data gives the bare prefix, which ParseHex reads back as
// empty.
void AppendHex(std::string& out, const std::vector<BYTE>& data) {
    static const char* digits = "0123456789abcdef";
    out += "hex:";
    for (BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

// The data as UTF-16 text when it is that exactly (even length, no stray surrogates).
std::optional<std::u16string> AsText(const std::vector<BYTE>& data) {
    // An accepted text must give the same bytes again after the way through UTF-8 and back. A lone
    // surrogate has no UTF-8 form, so such data goes to the hex notation instead.
    if (data.size() % 2) return std::nullopt;
    std::u16string text(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right behind it; the pair is then skipped as one
            // character.
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    }
    return text;
}

// The reverse of AsText: low byte first, so "A" gives 41 00. No terminator is added.
std::vector<BYTE> TextBytes(std::u16string_view text) {
    std::vector<BYTE> data;
    data.reserve(text.size() * 2);
    for (char16_t c : text) {
        data.push_back(static_cast<BYTE>(c & 0xFF));
        data.push_back(static_cast<BYTE>(c >> 8));
    }
    return data;
}

// Null for a type without a word, which AppendValue then writes as a number. ParseType passes each
// of its five types through here, so all of them need a word.
const char* TypeWord(DWORD type) {
    switch (type) {
    case REG_SZ: return "sz";
    case REG_EXPAND_SZ: return "expand_sz";
    case REG_MULTI_SZ: return "multi_sz";
    case REG_DWORD: return "dword";
    case REG_BINARY: return "binary";
    default: return nullptr;
    }
}

// The payload takes one of three forms: a quoted text, 0x and eight digits, or hex bytes. Parse
// tells them apart by the quote and the prefix, so a new form has to be added in both places.
void AppendValue(std::string& out, const Value& v) {
    out += "value ";
    AppendQuoted(out, v.name);
    out += ' ';
    if (const char* word = TypeWord(v.type)) out += word;
    else out += "type:" + std::to_string(v.type);
    out += ' ';
    // Only the text types may be quoted; Parse refuses a quoted payload for any other type.
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ) {
        if (auto text = AsText(v.data)) {
            AppendQuoted(out, *text);
        } else {
            AppendHex(out, v.data);
        }
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        char hex[16];
        // The top byte is made unsigned before the shift, since a byte of 0x80 or more moved up by
        // 24 would not fit an int. The bytes 2A 00 00 00 give 0x0000002A.
        const unsigned value = v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<unsigned>(v.data[3]) << 24;
        std::snprintf(hex, sizeof hex, "0x%08X", value);
        out += hex;
    } else {
        // A dword whose data is not four bytes long also ends here, so its odd size survives the
        // file.
        AppendHex(out, v.data);
    }
    out += '\n';
}

// Walks the tree depth first and writes a parent's line and values before its subkeys. Each line
// carries the whole path, so a key without values is kept too. The path vector is shared by the
// recursion and is back to its old state after each subkey.
void AppendKey(std::string& out, const Key& key, std::vector<std::u16string>& path) {
    for (const auto& [upper, sub] : key.subkeys) {
        path.push_back(sub.name);
        out += "key";
        for (const auto& part : path) {
            out += ' ';
            AppendQuoted(out, part);
        }
        out += '\n';
        for (const auto& v : sub.values) AppendValue(out, v);
        AppendKey(out, sub, path);
        path.pop_back();
    }
}

std::string Serialize(const Key& root) {
    std::string out = kHeader;
    out += '\n';
    // The root's values must come before the first key line, because Parse attaches a value to the
    // key line last seen.
    for (const auto& v : root.values) AppendValue(out, v);
    std::vector<std::u16string> path;
    AppendKey(out, root, path);
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Token {
    // Keeps a quoted "key" apart from the bare word key, which starts a line.
    bool quoted = false;
    std::string text;  // unescaped
};

// Splits a line into bare words and quoted texts; false on a broken quote or escape.
bool Tokenize(std::string_view line, std::vector<Token>& tokens) {
    // The caller reuses one vector for all lines.
    tokens.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    t.text += c;
                    continue;
                }
                // A backslash as the last character has nothing to escape.
                if (i >= line.size()) return false;
                char e = line[i++];
                switch (e) {
                case '\\': t.text += '\\'; break;
                case '"': t.text += '"'; break;
                case '0': t.text += '\0'; break;
                case 'n': t.text += '\n'; break;
                case 'r': t.text += '\r'; break;
                case 't': t.text += '\t'; break;
                case 'x': {
                    // Exactly two digits must follow, so \x1B2 reads as the byte 1B and then the
                    // character 2.
                    if (i + 2 > line.size()) return false;
                    const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
                    if (hi < 0 || lo < 0) return false;
                    // One raw byte; the text is decoded from UTF-8 by the caller once it is
                    // complete.
                    t.text += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: return false;
                }
            }
            if (!closed) return false;
            // A closing quote must end the token: "a"b is refused rather than split into two
            // tokens.
            if (i < line.size() && line[i] != ' ') return false;
        } else {
            while (i < line.size() && line[i] != ' ') t.text += line[i++];
        }
        tokens.push_back(std::move(t));
    }
    return true;
}

bool ParseHex(std::string_view text, std::vector<BYTE>& out) {
    // The prefix test comes first: it also rejects texts shorter than four characters, for which
    // the subtraction would wrap around.
    if (text.substr(0, 4) != "hex:" || (text.size() - 4) % 2) return false;
    out.clear();
    for (std::size_t i = 4; i < text.size(); i += 2) {
        unsigned v = 0;
        for (int k = 0; k < 2; ++k) {
            const int d = HexDigit(text[i + k]);
            if (d < 0) return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out.push_back(static_cast<BYTE>(v));
    }
    return true;
}

bool ParseType(std::string_view word, DWORD& type) {
    for (DWORD t : {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY}) {
        if (word == TypeWord(t)) {
            type = t;
            return true;
        }
    }
    // The form AppendValue uses for types without a word, such as type:11; the number must fit 32
    // bits.
    if (word.substr(0, 5) != "type:") return false;
    long long v = 0;
    if (!ParseInt(FromUtf8(word.substr(5)), v) || v < 0 || v > 0xFFFFFFFFLL) return false;
    type = static_cast<DWORD>(v);
    return true;
}

// Names match without regard to case, and the empty name is the key's default value. The pointer
// goes into the vector, so it is good only until a value is added or removed.
Value* FindValue(Key& key, std::u16string_view name) {
    for (auto& v : key.values) {
        if (EqualsNoCase(v.name, name)) return &v;
    }
    return nullptr;
}

// A multi-string is left out: its terminators separate and end the list and so belong to the data.
bool IsSingleText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A single text is kept without its terminator, so the hive holds the plain text; queries give
// the terminator back as Windows does (data of an odd size is no text and stays as it is).
void PutValue(Key& key, std::u16string_view name, DWORD type, std::vector<BYTE> data) {
    // Takes off one terminator at most: 61 00 00 00 is stored as 61 00, and a text ending in two
    // NULs keeps one.
    if (IsSingleText(type) && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
        data[data.size() - 2] == 0)
        data.resize(data.size() - 2);
    // Replaced in place, so the value keeps its position in the enumeration and the spelling of
    // its name.
    if (Value* v = FindValue(key, name)) {
        v->type = type;
        v->data = std::move(data);
        return;
    }
    key.values.push_back(Value{std::u16string(name), type, std::move(data)});
}

// Parses a whole hive file; on failure `problem` says what and where.
bool Parse(const std::vector<std::uint8_t>& bytes, Key& root, std::string& problem) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t pos = 0;
    int lineNo = 0;
    // The key that value lines belong to. Pointers into the tree stay good while keys are added,
    // because a std::map does not move its nodes.
    Key* current = &root;
    std::vector<Token> tokens;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its newline.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited on Windows
        pos = end + 1;
        ++lineNo;
        auto fail = [&](const char* why) {
            problem = std::string(why) + " at line " + std::to_string(lineNo);
            return false;
        };
        if (lineNo == 1) {
            if (line != kHeader) return fail("unknown header");
            continue;
        }
        if (line.empty()) continue;
        // A line of blanks gives no tokens and counts as malformed, unlike an empty line.
        if (!Tokenize(line, tokens) || tokens.empty() || tokens[0].quoted) return fail("malformed line");
        if (tokens[0].text == "key") {
            if (tokens.size() < 2) return fail("key without a name");
            // Each key line names its full path, so the walk starts at the root again.
            current = &root;
            for (std::size_t k = 1; k < tokens.size(); ++k) {
                if (!tokens[k].quoted || tokens[k].text.empty()) return fail("bad key name");
                const std::u16string name = FromUtf8(tokens[k].text);
                // Callers separate path parts with a backslash, so a name containing one could not
                // be reached through SplitPath.
                if (name.find(u'\\') != std::u16string::npos) return fail("bad key name");
                // Creates missing parents on the way, and a key that appears twice is merged. The
                // first spelling of the name stays.
                Key& sub = current->subkeys[Upper(name)];
                if (sub.name.empty()) sub.name = name;
                current = &sub;
            }
        } else if (tokens[0].text == "value") {
            // The word value, the name, the type and the payload.
            if (tokens.size() != 4 || !tokens[1].quoted) return fail("malformed value");
            DWORD type = REG_NONE;
            if (tokens[2].quoted || !ParseType(tokens[2].text, type)) return fail("unknown value type");
            std::vector<BYTE> data;
            const Token& payload = tokens[3];
            if (payload.quoted) {
                if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return fail("text for a non-text type");
                data = TextBytes(FromUtf8(payload.text));
            } else if (type == REG_DWORD && payload.text.substr(0, 2) == "0x") {
                long long v = 0;
                // 0x and all eight digits, as AppendValue writes them.
                if (payload.text.size() != 10 || !ParseInt(FromUtf8(payload.text), v, 16)) return fail("bad dword");
                // Low byte first: 0x0000002A gives 2A 00 00 00.
                for (int k = 0; k < 4; ++k) data.push_back(static_cast<BYTE>(v >> (8 * k)));
            } else if (!ParseHex(payload.text, data)) {
                return fail("bad hex data");
            }
            // Through PutValue, so a name that occurs twice in a key keeps its last data.
            PutValue(*current, FromUtf8(tokens[1].text), type, std::move(data));
        } else {
            return fail("unknown line");
        }
    }
    // A file without a single line never reaches the header check and would otherwise pass as an
    // empty hive.
    if (lineNo == 0) {
        problem = "empty file";
        return false;
    }
    return true;
}

// ---- hives in memory ----

void ForgetAll() {
    // Open handles survive this, since they hold paths and no pointers into the trees.
    for (auto& h : g_hives) h = Hive{};
    g_folder.clear();
}

// Relies on g_folder, so Refresh must have run for the current folder first.
fs::path HiveFile(int hive) { return g_folder / kHiveFiles[hive]; }

// A hive file that does not parse is moved aside (never overwritten) and the hive starts empty.
// False when it cannot be moved: then it stays where it is and the hive refuses changes.
bool SetAside(const fs::path& file, const std::string& problem) {
    fs::path aside;
    for (int n = 0; n < 100 && aside.empty(); ++n) {
        fs::path candidate = file;
        candidate += n == 0 ? ".bad" : ".bad" + std::to_string(n);
        // A hard link fails with EEXIST when the name is taken, where a rename would replace an
        // older damaged copy. The names tried are .bad, .bad1 and so on up to .bad99.
        if (::link(file.c_str(), candidate.c_str()) == 0) {
            ::unlink(file.c_str());
            aside = candidate;
        } else if (errno != EEXIST) {
            // Any other error would meet the next name as well, so the search ends.
            break;
        }
    }
    std::fprintf(stderr, "registry: hive %s is damaged (%s); %s\n", file.c_str(), problem.c_str(),
                 aside.empty() ? "left where it is, changes refused"
                               : ("kept as " + aside.string() + ", starting with an empty hive").c_str());
    return !aside.empty();
}

// Brings the hive up to date with its file. ERROR_SUCCESS, or the error that kept it from being read.
LONG Refresh(int index) {
    // Runs before every read and, through Modify, before every change. It compares the signature
    // of the file with the remembered one and parses again only when they differ, which is how
    // changes by other processes are seen.
    const fs::path folder = CurrentFolder();
    // Both hives belong to the old folder, so both are dropped, not just the one asked for.
    if (folder != g_folder) {
        ForgetAll();
        g_folder = folder;
    }
    Hive& hive = g_hives[index];
    const fs::path file = HiveFile(index);
    int err = 0;
    // Taken before the file is read: if the file changes in between, the remembered signature is
    // the older one and the next call reads again.
    auto signature = SignatureOf(file, err);
    // A file that exists but cannot be examined must not pass for a missing one, or the hive would
    // look empty.
    if (!signature && err != ENOENT) return static_cast<LONG>(Win32ErrorFromErrno(err));
    // Two empty signatures are equal as well: no file then and no file now.
    if (hive.loaded && signature == hive.signature) return ERROR_SUCCESS;
    if (hive.loaded && signature && signature == hive.damaged) return ERROR_SUCCESS;  // told once already

    hive = Hive{};
    if (!signature) {
        hive.loaded = true;  // no file yet: an empty hive
        return ERROR_SUCCESS;
    }
    std::vector<std::uint8_t> bytes;
    // The hive stays not loaded, so the next call tries again.
    if (!ReadFileAll(file, bytes)) return static_cast<LONG>(GetLastError());
    std::string problem;
    Key root;
    // Parsed into a local tree, because a failed parse leaves it half filled.
    if (Parse(bytes, root, problem)) {
        hive.root = std::move(root);
        hive.signature = signature;
    } else if (!SetAside(file, problem)) {
        // Remembered so that Modify refuses changes and the message is not repeated until the file
        // changes. When the file was moved aside, both signatures stay empty, as for a hive
        // without a file.
        hive.damaged = signature;
    }
    hive.loaded = true;
    return ERROR_SUCCESS;
}

// An empty path gives the root itself. The result points into the tree passed in and lasts until
// that tree is replaced or the key is erased.
Key* Find(Key& root, const std::vector<std::u16string>& path) {
    Key* k = &root;
    for (const auto& part : path) {
        auto it = k->subkeys.find(Upper(part));
        if (it == k->subkeys.end()) return nullptr;
        k = &it->second;
    }
    return k;
}

std::vector<std::u16string> SplitPath(const char16_t* subKey) {
    std::vector<std::u16string> parts;
    if (!subKey) return parts;
    std::u16string part;
    for (const char16_t* p = subKey; *p; ++p) {
        if (*p == '\\') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

bool ValidHandle(HKEY key) {
    return key == &g_rootKeys[0] || key == &g_rootKeys[1] || (key && g_openKeys.count(key));
}

// Serialises writers of the folder across processes while they read, change and write a hive.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        // A lock file of its own, because the hive files are replaced on writing and a lock on one
        // would stay with the replaced file.
        fd_ = ::open((folder / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() {
        // Closing the descriptor also releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

// Applies a change to a copy of the hive, writes the copy atomically and only then keeps it, so
// memory and disk agree even when the write fails.
template <class Change>
LONG Modify(int index, Change&& change) {
    // The way every change takes: lock the folder, refresh, change a copy, write it, keep it. The
    // callback returns an error to abandon the change, and may clear its flag when there is
    // nothing to write.
    const fs::path folder = CurrentFolder();
    std::error_code ec;
    // The folder must exist before the lock file can be made in it.
    fs::create_directories(folder, ec);
    if (ec) return static_cast<LONG>(Win32ErrorFromErrno(ec.value()));
    FolderLock lock(folder);
    // Under the folder lock on purpose: a state read before it could lack another process's
    // change, and writing it back would undo that change.
    if (LONG r = Refresh(index)) return r;
    Hive& hive = g_hives[index];
    if (hive.damaged) return ERROR_ACCESS_DENIED;  // never overwrite a hive nobody could read
    Key copy = hive.root;
    // Assumed unless the callback says otherwise; the two delete functions leave it as it is.
    bool changed = true;
    if (LONG r = change(copy, changed)) return r;
    if (!changed) return ERROR_SUCCESS;
    const std::string text = Serialize(copy);
    const fs::path file = HiveFile(index);
    if (!WriteFileAtomic(file, text.data(), text.size())) {
        const DWORD err = GetLastError();
        // Zero would mean success to the caller, so a failed write without an error code gets a
        // general one.
        return static_cast<LONG>(err ? err : ERROR_WRITE_FAULT);
    }
    hive.root = std::move(copy);
    int err = 0;
    // The signature of our own write, taken while the folder is still locked, so the next Refresh
    // does not read back what is already in memory.
    hive.signature = SignatureOf(file, err);
    return ERROR_SUCCESS;
}

std::vector<std::u16string> Joined(const RegistryKey& parent, const char16_t* subKey) {
    std::vector<std::u16string> path = parent.path;
    for (auto& part : SplitPath(subKey)) path.push_back(std::move(part));
    return path;
}

HKEY NewHandle(int hive, std::vector<std::u16string> path) {
    // Owned by g_openKeys from here on and deleted by RegCloseKey.
    auto* key = new RegistryKey{hive, std::move(path)};
    g_openKeys.insert(key);
    return key;
}

// For reading values of any content: an odd last byte is dropped, so 5 bytes give 2 characters,
// and stray surrogates are let through.
std::u16string DecodeText(const std::vector<BYTE>& data) {
    std::u16string text(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

} // namespace

const HKEY HKEY_CURRENT_USER = &g_rootKeys[0];
const HKEY HKEY_LOCAL_MACHINE = &g_rootKeys[1];

LONG RegOpenKeyEx(HKEY parent, const char16_t* subKey, HKEY* out) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(parent)) return ERROR_INVALID_HANDLE;
    if (LONG r = Refresh(parent->hive)) return r;
    auto path = Joined(*parent, subKey);
    // Only checks that the key exists now; the handle stores the path, not the key found. A null
    // or empty subKey opens the parent a second time.
    if (!Find(g_hives[parent->hive].root, path)) return ERROR_FILE_NOT_FOUND;
    *out = NewHandle(parent->hive, std::move(path));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY parent, const char16_t* subKey, HKEY* out, DWORD* disposition) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = nullptr;
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(parent)) return ERROR_INVALID_HANDLE;
    auto path = Joined(*parent, subKey);
    // Checked for the whole path before the hive is touched, so a bad last part does not leave its
    // parents created.
    for (const auto& part : path) {
        if (part.size() > 255) return ERROR_INVALID_PARAMETER;
    }
    bool created = false;
    const LONG r = Modify(parent->hive, [&](Key& root, bool& changed) -> LONG {
        Key* k = &root;
        for (const auto& part : path) {
            // Works on the copy inside Modify, so the keys added here vanish if the write fails.
            Key& sub = k->subkeys[Upper(part)];
            if (sub.name.empty()) {
                sub.name = part;
                created = true;
            }
            k = &sub;
        }
        // Opening keys that all exist does not rewrite the file.
        changed = created;
        return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *out = NewHandle(parent->hive, std::move(path));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard lock(g_mutex);
    // Closing a predefined key succeeds and does nothing.
    if (key == &g_rootKeys[0] || key == &g_rootKeys[1]) return ERROR_SUCCESS;
    // Taken out of the set before it is deleted, so a second close gets an error.
    if (!key || !g_openKeys.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* size) {
    // Without data this is a size query: it succeeds and reports the bytes needed.
    if (data && !size) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (LONG r = Refresh(key->hive)) return r;
    Key* k = Find(g_hives[key->hive].root, key->path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    const Value* v = FindValue(*k, name ? std::u16string_view(name) : std::u16string_view());
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    const auto stored = static_cast<DWORD>(v->data.size());
    // The terminator PutValue took off is counted again: "ab" is stored as 4 bytes and needs 6.
    // Text data of an odd size, say 3 bytes, stays at 3, and other types are given as stored.
    const DWORD needed = stored + (IsSingleText(v->type) && stored % 2 == 0 ? 2 : 0);
    if (data) {
        // The type has been handed out by now, and the size tells the caller how much to allocate
        // for the next try.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (stored) std::memcpy(data, v->data.data(), stored);
        // Writes the two terminator bytes, or nothing when none were counted.
        std::memset(data + stored, 0, needed - stored);
    }
    if (size) *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    // A null name means the default value, stored under the empty name.
    const std::u16string valueName = name ? name : u"";
    std::vector<BYTE> bytes(data, data + size);
    return Modify(key->hive, [&](Key& root, bool& changed) -> LONG {
        Key* k = Find(root, key->path);
        if (!k) return ERROR_FILE_NOT_FOUND;  // deleted while open
        // Storing what is already there writes nothing: programs set their state at every start,
        // and each write of the hive waits for the disk.
        const Value* before = FindValue(*k, valueName);
        changed = !before || before->type != type || before->data != bytes;
        if (changed) PutValue(*k, valueName, type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY key, const char16_t* name) {
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    const std::u16string valueName = name ? name : u"";
    return Modify(key->hive, [&](Key& root, bool&) -> LONG {
        Key* k = Find(root, key->path);
        if (!k) return ERROR_FILE_NOT_FOUND;
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (EqualsNoCase(it->name, valueName)) {
                k->values.erase(it);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteKey(HKEY parent, const char16_t* subKey) {
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(parent)) return ERROR_INVALID_HANDLE;
    const auto path = Joined(*parent, subKey);
    // Reached with a predefined key and no subKey, which leaves no last part to remove.
    if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root is never deleted
    return Modify(parent->hive, [&](Key& root, bool&) -> LONG {
        std::vector<std::u16string> parentPath(path.begin(), path.end() - 1);
        Key* owner = Find(root, parentPath);
        if (!owner) return ERROR_FILE_NOT_FOUND;
        auto it = owner->subkeys.find(Upper(path.back()));
        if (it == owner->subkeys.end()) return ERROR_FILE_NOT_FOUND;
        // Only a key without subkeys can be deleted; its values go with it. A caller removing a
        // whole branch has to start at the leaves.
        if (!it->second.subkeys.empty()) return ERROR_ACCESS_DENIED;
        owner->subkeys.erase(it);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, std::u16string& name) {
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (LONG r = Refresh(key->hive)) return r;
    Key* k = Find(g_hives[key->hive].root, key->path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->subkeys.begin();
    // Positions follow the upper-case names, so a key added or deleted between two calls shifts
    // those behind it.
    std::advance(it, index);
    name = it->second.name;
    return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, std::u16string& name, DWORD* type) {
    std::lock_guard lock(g_mutex);
    if (!ValidHandle(key)) return ERROR_INVALID_HANDLE;
    if (LONG r = Refresh(key->hive)) return r;
    Key* k = Find(g_hives[key->hive].root, key->path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    // In the order the values were first set; deleting one moves the later ones down by an index.
    name = k->values[index].name;
    if (type) *type = k->values[index].type;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    std::lock_guard lock(g_mutex);
    return ValidHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;  // every change is on disk already
}

namespace {

// Opens (or creates) a key for one typed call and closes it again.
class ScopedKey {
public:
    // Calls the public functions, which take g_mutex themselves, so it must not be used while that
    // is held.
    ScopedKey(HKEY root, const char16_t* subKey, bool create) {
        result_ = create ? RegCreateKeyEx(root, subKey, &key_) : RegOpenKeyEx(root, subKey, &key_);
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    ~ScopedKey() {
        // Null when opening failed, so there is nothing to close.
        if (key_) RegCloseKey(key_);
    }
    bool ok() const { return result_ == ERROR_SUCCESS; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
    LONG result_ = ERROR_SUCCESS;
};

// Asks for the size, then for the data. The mutex is free between the two calls, so another thread
// or process may change the value; a value that grew starts another round, up to four in all.
bool QueryBytes(HKEY root, const char16_t* subKey, const char16_t* name, DWORD& type, std::vector<BYTE>& data) {
    ScopedKey key(root, subKey, false);
    if (!key.ok()) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the two calls
        DWORD size = 0;
        if (RegQueryValueEx(key.get(), name, &type, nullptr, &size) != ERROR_SUCCESS) return false;
        data.resize(size);
        const LONG r = RegQueryValueEx(key.get(), name, &type, data.data(), &size);
        if (r == ERROR_SUCCESS) {
            // The value may also have shrunk since the size was asked.
            data.resize(size);
            return true;
        }
        if (r != ERROR_MORE_DATA) return false;
    }
    return false;
}

bool SetBytes(HKEY root, const char16_t* subKey, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    // Creates the key and its missing parents first. That is a change of its own, so a new key
    // remains even if setting the value then fails.
    ScopedKey key(root, subKey, true);
    return key.ok() &&
           RegSetValueEx(key.get(), name, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

} // namespace

bool RegGetDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // Nothing is converted: another type or size is a failure, and the caller's value stays
    // untouched, so a default put there beforehand survives.
    if (!QueryBytes(root, subKey, name, type, data) || type != REG_DWORD || data.size() != 4) return false;
    value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
    return true;
}

bool RegSetDword(HKEY root, const char16_t* subKey, const char16_t* name, DWORD value) {
    // Low byte first: 0x12345678 is passed as 78 56 34 12.
    const std::vector<BYTE> data = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                    static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return SetBytes(root, subKey, name, REG_DWORD, data);
}

bool RegGetString(HKEY root, const char16_t* subKey, const char16_t* name, std::u16string& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryBytes(root, subKey, name, type, data)) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return false;
    std::u16string text = DecodeText(data);
    const std::size_t nul = text.find(u'\0');  // a multi-string gives its first string
    // Also removes the terminator that the query adds.
    if (nul != std::u16string::npos) text.resize(nul);
    value = std::move(text);
    return true;
}

bool RegSetString(HKEY root, const char16_t* subKey, const char16_t* name, std::u16string_view value) {
    std::u16string text(value);
    // The terminator is passed as Windows callers do; PutValue takes it off before storing.
    text += u'\0';
    return SetBytes(root, subKey, name, REG_SZ, TextBytes(text));
}

bool RegGetMultiString(HKEY root, const char16_t* subKey, const char16_t* name, std::vector<std::u16string>& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // A plain text is accepted too and gives a list of one string, or an empty list for an empty
    // text.
    if (!QueryBytes(root, subKey, name, type, data) || (type != REG_MULTI_SZ && type != REG_SZ)) return false;
    const std::u16string text = DecodeText(data);
    std::vector<std::u16string> list;
    std::size_t start = 0;
    // The text a, NUL, bc, NUL, NUL gives "a" and "bc": the third search finds its NUL at the
    // start and stops.
    while (start < text.size()) {
        std::size_t end = text.find(u'\0', start);
        // Data without a final terminator still gives its last string.
        if (end == std::u16string::npos) end = text.size();
        if (end == start) break;  // the empty string ends the list
        list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    value = std::move(list);
    return true;
}

bool RegSetMultiString(HKEY root, const char16_t* subKey, const char16_t* name,
                       const std::vector<std::u16string>& value) {
    std::u16string text;
    // Each string gets its terminator and the list one more, so an empty list is a single NUL. An
    // empty string must not be among them, since it would end the list on reading.
    for (const auto& s : value) {
        text += s;
        text += u'\0';
    }
    text += u'\0';
    return SetBytes(root, subKey, name, REG_MULTI_SZ, TextBytes(text));
}

// Needs no lock, as it reads the environment and none of the shared state.
std::u16string RegistryFolder() { return ToU16(CurrentFolder()); }

void RegistryReload() {
    std::lock_guard lock(g_mutex);
    // The files are read again at the next access, and keys opened before stay usable.
    ForgetAll();
}

} // namespace plat

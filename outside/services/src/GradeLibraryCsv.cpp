// Grade libraries to and from CSV files.
#include "GradeLibraryCsv.h"
#include "GenericEvent.h"
#include "interfaces/QelPtr.h"
#include "common/DataFile.h"
#include "common/Elements.h"
#include "common/FileOps.h"
#include "common/GradeRecordBuilder.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The order here is the file format: Header joins these names, Import accepts a file only when its
// first row matches them, and the Column values below index the same positions. A change to one
// list needs the same change in the other.
constexpr const char16_t* kColumns[] = {u"Grade", u"Element", u"Minimum", u"Maximum", u"Beams",
                                        u"Smart", u"Times",   u"Threshold", u"Alert"};
constexpr std::size_t kColumnCount = std::size(kColumns);
enum Column { kGrade, kElement, kMinimum, kMaximum, kBeams, kSmart, kTimes, kThreshold, kAlert };
constexpr std::size_t kTimesPairs = 6;

// A field is quoted only when it holds a quote, a line break or the separator, and quotes inside
// it are doubled: 5" bar becomes "5"" bar". SplitRecords undoes exactly this, so a field comes
// back unchanged.
std::u16string Quoted(const std::u16string& field, char16_t separator) {
    if (field.find_first_of(std::u16string(u"\"\r\n") + separator) == std::u16string::npos) return field;
    std::u16string out = u"\"";
    for (char16_t c : field) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

// Beam test times in milliseconds as "min/max" per beam; empty when no beam has its own.
std::u16string TimesText(const CDataFile& record) {
    // -1 stands for a time that is not set. One set beam is enough to write all of them, because a
    // pair's position tells its beam: with only beam 2 set to 1000 and 5000 the text is "-1/-1
    // 1000/5000 -1/-1 -1/-1".
    bool any = false;
    std::u16string text;
    for (int b = 1; b <= CDataFile::kBeams; ++b) {
        any = any || record.GetMinTestTime(b) != -1 || record.GetMaxTestTime(b) != -1;
        if (b > 1) text += u' ';
        text += plat::Format(u"%d/%d", record.GetMinTestTime(b), record.GetMaxTestTime(b));
    }
    return any ? text : std::u16string();
}

// The inverse of TimesText. Empty text gives no pairs, so every beam is set to -1. The record is
// touched only after the whole text has been accepted; a false return leaves it as it was.
bool ReadTimes(const std::u16string& text, CDataFile& record) {
    std::vector<std::pair<int, int>> times;
    std::size_t start = 0;
    const std::u16string trimmed = plat::Trim(text);
    // After the last item start is one past the size, which ends the loop. Runs of spaces give
    // empty items, which are skipped and do not count as beams.
    while (!trimmed.empty() && start <= trimmed.size()) {
        std::size_t end = trimmed.find(u' ', start);
        if (end == std::u16string::npos) end = trimmed.size();
        const std::u16string item = trimmed.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        const std::size_t slash = item.find(u'/');
        long long minimum = 0, maximum = 0;
        // -1 is the lowest value allowed, as it means not set. The upper bound is checked on the
        // wide integer, before the casts below narrow it to int.
        if (slash == std::u16string::npos || !plat::ParseInt(item.substr(0, slash), minimum) ||
            !plat::ParseInt(item.substr(slash + 1), maximum) || minimum < -1 || maximum < -1 || minimum > INT32_MAX ||
            maximum > INT32_MAX)
            return false;
        times.emplace_back(static_cast<int>(minimum), static_cast<int>(maximum));
    }
    // A file may list up to six beams (the README's example does); the record keeps four, so a
    // further beam is taken only while it sets no time.
    if (times.size() > kTimesPairs) return false;
    for (std::size_t i = CDataFile::kBeams; i < times.size(); ++i)
        if (times[i] != std::pair{-1, -1}) return false;
    for (int b = 1; b <= CDataFile::kBeams; ++b) {
        const auto i = static_cast<std::size_t>(b - 1);
        // Beams the text does not reach are set to -1 explicitly, so a short list such as
        // "1000/5000" sets beam 1 and clears the others.
        record.SetTestTimes(b, i < times.size() ? times[i].first : -1, i < times.size() ? times[i].second : -1);
    }
    return true;
}

// A number as a row gives it: with ";" between fields a decimal comma is allowed.
std::u16string NumberText(std::u16string text, char16_t separator) {
    text = plat::Trim(text);
    // With "," between fields the text stays as it is, since there a comma inside a number could
    // only have come from a quoted field. With ";" the text "0,5" becomes "0.5".
    if (separator == u';') std::replace(text.begin(), text.end(), u',', u'.');
    return text;
}

// Both bounds are inclusive. On failure value is not touched, so a caller's default survives.
bool ReadInt(const std::u16string& text, int low, int high, int& value) {
    long long v = 0;
    if (!plat::ParseInt(plat::Trim(text), v) || v < low || v > high) return false;
    value = static_cast<int>(v);
    return true;
}

// RFC 4180 records; false when a quoted field is not closed.
bool SplitRecords(const std::u16string& text, char16_t separator, std::vector<std::vector<std::u16string>>& rows,
                  std::vector<int>& lines) {
    std::vector<std::u16string> row;
    std::u16string field;
    // quoted is true between an opening quote and its closing one, where separators and line
    // breaks are plain text. wasQuoted remembers that the row had a quoted field, and rowStarted
    // that at least one character of the row has been seen.
    bool quoted = false, wasQuoted = false, rowStarted = false;
    int line = 1, rowLine = 1;
    auto endRow = [&] {
        row.push_back(std::move(field));
        field.clear();
        // A blank line gives one empty field and is dropped, so blank lines between grades do no
        // harm. A line holding just "" is kept as a row, which wasQuoted tells apart. rows and
        // lines grow together, so lines[r] is the line on which rows[r] began.
        if (!(row.size() == 1 && row[0].empty() && !wasQuoted)) {
            rows.push_back(std::move(row));
            lines.push_back(rowLine);
        }
        // The row may have been moved from, so it is cleared to a known state before it is filled
        // again.
        row.clear();
        wasQuoted = rowStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The line number is taken at a row's first character, because a quoted field with line
        // breaks moves line on before the row ends. Messages then name the line where the row
        // begins.
        if (!rowStarted) rowStarted = true, rowLine = line;
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') field += u'"', ++i;
            else if (c == u'"') quoted = false;
            else {
                if (c == u'\n') ++line;
                field += c;
            }
        } else if (c == u'"' && field.empty()) {
            // A quote opens a quoted field only while the field is still empty; further on in an
            // unquoted field it is an ordinary character.
            quoted = wasQuoted = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        } else if (c == u'\n' || c == u'\r') {
            // CR LF, LF and a lone CR each end a row. The CR of a CR LF pair is skipped by the
            // branch above, so the pair ends one row and not two.
            endRow();
            ++line;
        } else {
            field += c;
        }
    }
    if (quoted) return false;
    // The last row may lack a line break. When the text does end with one, rowStarted is false
    // here and no extra empty row appears.
    if (rowStarted) endRow();
    return true;
}

// One grade as read, before its values are checked. rows and rowLines run in parallel, so the row
// index the record builder reports can be turned into a line of the file. The option texts come
// from the row that names the grade and stay raw until the second pass of Import.
struct ParsedGrade {
    std::u16string name;
    int line = 0;
    std::vector<CGradeRecordBuilder::Row> rows;
    std::vector<int> rowLines;
    std::u16string beams, smart, times, threshold, alert;
};

// Without a callback a question is answered with stop, so nobody's silence is taken as leave to
// skip bad rows.
int Call(void* sink, QelGradeManagerCallback callback, int kind, QelEvent* result) {
    return callback ? callback(sink, kind, result) : (kind == kCallbackQuestion ? kAnswerStop : 1);
}

QelPtr<GenericEvent> Result(plat::HRESULT hr) {
    auto event = QelPtr<GenericEvent>::Adopt(new GenericEvent(u"GradeLibraryImport"));
    event->SetProperty(u"HRESULT", plat::Variant::FromInt(hr));
    return event;
}

// Copies the regular files of from into to, making to when needed and overwriting same-named
// files; subfolders are not copied. The first failure ends it with false and may leave to half
// filled, so the caller has to remove it.
bool SameFolderContents(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec) return false;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code inner;
        if (!it->is_regular_file(inner)) continue;
        fs::copy_file(it->path(), to / it->path().filename(), fs::copy_options::overwrite_existing, inner);
        if (inner) return false;
    }
    return !ec;
}

// A hidden sibling of the folder: /data/Steel with "import.new" gives /data/.Steel.import.new.
// Sharing the parent lets Import swap folders by renaming them. The path must not end in a slash,
// as its filename would then be empty.
fs::path Beside(const fs::path& folder, const char* what) {
    return folder.parent_path() / ("." + folder.filename().string() + "." + what);
}

}  // namespace

std::u16string GradeLibraryCsv::Header(char16_t separator) {
    std::u16string header;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (i) header += separator;
        header += kColumns[i];
    }
    return header;
}

std::u16string GradeLibraryCsv::FormatFloat(float value) {
    // Takes the fewest digits, from six to nine, that read back as the same float. 0.1f passes at
    // six as "0.1"; 16777216 fails at six and seven (16777200, 16777220) and passes at eight. Nine
    // significant digits are enough for any finite float.
    for (int precision = 6; precision < 9; ++precision) {
        const std::u16string text = plat::Format(u"%.*g", precision, static_cast<double>(value));
        double back = 0.0;
        if (plat::ParseDouble(text, back) && static_cast<float>(back) == value) return text;
    }
    return plat::Format(u"%.9g", static_cast<double>(value));
}

bool GradeLibraryCsv::Export(const fs::path& folder, const fs::path& csv, const AlertReader& alerts,
                             std::u16string& error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        error = plat::ToU16(folder) + u": нет такой библиотеки";
        return false;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".grd") files.push_back(it->path());
    // Directory order is unspecified; sorting makes repeated exports of the same library list its
    // grades in the same order.
    std::sort(files.begin(), files.end());
    const char16_t sep = u',';
    std::u16string text = Header(sep) + u"\r\n";
    for (const fs::path& file : files) {
        CDataFile record(CDataFile::kGrade, 0, plat::ToU16(file));
        record.OpenRead();
        const bool read = record.Load();
        // Closed before the result is looked at, so that a failed load also leaves the record
        // closed.
        record.Close();
        if (!read) {
            error = plat::ToU16(file) + u": " + record.GetErrorText();
            return false;
        }
        std::vector<int> elements;
        for (int z = 1; z < CDataFile::kElementSlots; ++z)
            if (record.GetFirstValue(z) != 0.0f || record.GetSecondValue(z) != 0.0f) elements.push_back(z);
        // Slot 0 stands for no element here. A grade without limits still gets one row with its
        // name and options, and Import reads the blank Element cell as a grade with no element
        // rows.
        if (elements.empty()) elements.push_back(0);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const int z = elements[i];
            std::u16string fields[kColumnCount];
            if (z) {
                fields[kElement] = ElementSymbol(z, true);  // 13 is aluminium here, not the light elements
                fields[kMinimum] = FormatFloat(record.GetFirstValue(z));
                fields[kMaximum] = FormatFloat(record.GetSecondValue(z));
            }
            // The name and the options go on a grade's first row only. Import takes a blank Grade
            // cell as a further element of the grade above it, so the rows of one grade must stay
            // together.
            if (i == 0) {
                fields[kGrade] = plat::ToU16(file.stem());
                fields[kBeams] = plat::Format(u"%d", record.GetOptionBits());
                fields[kSmart] = plat::Format(u"%d", record.GetOptionFlag());
                fields[kTimes] = TimesText(record);
                fields[kThreshold] = FormatFloat(record.GetGradeReal());
                if (alerts) fields[kAlert] = alerts(plat::ToU16(file));
            }
            for (std::size_t c = 0; c < kColumnCount; ++c) {
                if (c) text += sep;
                text += Quoted(fields[c], sep);
            }
            text += u"\r\n";
        }
    }
    // The byte order mark makes Decode take the file as UTF-8 without having to guess.
    const std::string bytes = "\xEF\xBB\xBF" + plat::ToUtf8(text);
    if (!plat::WriteFileAtomic(csv, bytes.data(), bytes.size())) {
        error = plat::ToU16(csv) + u": файл не удалось записать";
        return false;
    }
    return true;
}

bool GradeLibraryCsv::Decode(const std::vector<std::uint8_t>& bytes, std::u16string& text) {
    text.clear();
    const std::size_t n = bytes.size();
    // A UTF-16 byte order mark settles the encoding and the byte order: FF FE 47 00 is
    // little-endian and gives u"G". An odd byte count or a zero character means the file is no
    // text.
    if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        if (n % 2) return false;
        const bool little = bytes[0] == 0xFF;
        for (std::size_t i = 2; i + 1 < n; i += 2) {
            const char16_t c = little ? static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8)
                                      : static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
            if (c == 0) return false;
            text += c;
        }
        return true;
    }
    // Without a UTF-16 mark a zero byte is taken as binary content, which also refuses UTF-16 text
    // that has no mark.
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) return false;
    std::string narrow(bytes.begin(), bytes.end());
    const bool marked = narrow.rfind("\xEF\xBB\xBF", 0) == 0;
    if (marked) narrow.erase(0, 3);
    const std::u16string utf8 = plat::FromUtf8(narrow);
    // Not UTF-8 when it does not survive the way back: the ANSI page then.
    text = marked || plat::ToUtf8(utf8) == narrow ? utf8 : plat::FromAnsi(narrow);
    return true;
}

// Brings the library back to one whole folder after an import was cut short. A missing folder with
// import.old present means the stop came between the two renames, so the old library is put back.
// If the folder exists, import.old is a leftover and goes. The staging copy is dropped in either
// case, even a complete one.
void GradeLibraryCsv::RecoverSwap(const fs::path& folder) {
    std::error_code ec;
    const fs::path old = Beside(folder, "import.old");
    if (!fs::exists(folder, ec) && fs::is_directory(old, ec)) fs::rename(old, folder, ec);
    else if (fs::exists(folder, ec)) fs::remove_all(old, ec);
    fs::remove_all(Beside(folder, "import.new"), ec);
}

plat::HRESULT GradeLibraryCsv::Import(const fs::path& folder, const fs::path& csv, const AlertWriter& alerts,
                                      void* sink, QelGradeManagerCallback callback, Report& report) {
    report = {};
    const std::u16string fileName = plat::ToU16(csv.filename());
    // Tells the callback of an error that ends the import and returns E_FAIL, so a caller can
    // report and leave in one statement.
    auto fail = [&](const std::u16string& context, const std::u16string& message) {
        QelPtr<GenericEvent> result = Result(plat::E_FAIL);
        result->SetProperty(u"ERR_CONTEXT", plat::Variant::FromString(context.c_str()));
        result->SetProperty(u"ERR_MSG", plat::Variant::FromString(message.c_str()));
        Call(sink, callback, kCallbackError, result.Get());
        return plat::E_FAIL;
    };
    // This has to precede the folder check: after an interrupted swap the library exists only
    // under its import.old name and would be reported as missing.
    RecoverSwap(folder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(plat::ToU16(folder), u"нет такой библиотеки");
    std::vector<std::uint8_t> bytes;
    std::u16string text;
    if (!plat::ReadFileAll(csv, bytes)) return fail(fileName, u"файл не удалось прочитать");
    if (!Decode(bytes, text)) return fail(fileName, u"файл не является текстовым");

    // The header tells the separator.
    const char16_t sep = text.size() > 5 && text.compare(0, 5, u"Grade") == 0 ? text[5] : u',';
    std::vector<std::vector<std::u16string>> rows;
    std::vector<int> lines;
    if ((sep != u',' && sep != u';') || !SplitRecords(text, sep, rows, lines))
        return fail(fileName, u"файл не является CSV-файлом биб-ки марок или обрезан");
    std::u16string header;
    if (!rows.empty())
        for (std::size_t i = 0; i < rows[0].size(); ++i) header += (i ? std::u16string(1, sep) : u"") + rows[0][i];
    if (rows.empty() || header != Header(sep))
        return fail(fileName + u", строка 1", u"заголовок не \"" + Header(u',') + u"\"");

    // Checked whole before anything is written.
    std::vector<ParsedGrade> grades;
    // Runs parallel to grades, so each push to one is paired with a push to the other. One bad row
    // marks its whole grade, and the second pass then builds nothing from it.
    std::vector<bool> bad;
    std::vector<std::pair<int, std::u16string>> problems;  // grade index, reason
    std::vector<int> problemLines;
    // The problem is charged to the last grade in the list, so a new grade must be pushed before
    // this is called for it. problems and problemLines share their index.
    auto problem = [&](int line, const std::u16string& why) {
        problems.emplace_back(static_cast<int>(grades.size()) - 1, why);
        problemLines.push_back(line);
        if (!grades.empty()) bad.back() = true;
    };
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::u16string>& f = rows[r];
        const int line = lines[r];
        if (f.size() != kColumnCount) {
            // A faulty row ahead of any grade gets a nameless placeholder, so that the problem has
            // a grade to belong to. The placeholder is marked bad and is never built.
            if (grades.empty()) grades.push_back({}), bad.push_back(false), grades.back().line = line;
            problem(line, plat::Format(u"%d полей вместо %d", static_cast<int>(f.size()), static_cast<int>(kColumnCount)));
            continue;
        }
        const std::u16string name = plat::Trim(f[kGrade]);
        if (!name.empty()) {
            ParsedGrade g;
            g.name = name;
            g.line = line;
            g.beams = f[kBeams], g.smart = f[kSmart], g.times = f[kTimes], g.threshold = f[kThreshold],
            g.alert = f[kAlert];
            grades.push_back(std::move(g));
            bad.push_back(false);
            if (!IsValidFileName(name) || name.find(u'.') != std::u16string::npos) {
                problem(line, u"\"" + name + u"\" не может быть именем марки");
                continue;
            }
            // The grade itself is already last in the list, so the loop stops short of it. Only
            // the later of two same-named grades is marked bad; the first stays importable.
            for (std::size_t i = 0; i + 1 < grades.size(); ++i)
                if (plat::EqualsNoCase(grades[i].name, name)) {
                    problem(line, u"марка \"" + name + u"\" указана дважды");
                    break;
                }
        } else if (grades.empty()) {
            grades.push_back({}), bad.push_back(false), grades.back().line = line;
            problem(line, u"строка элемента перед первой маркой");
            continue;
        }
        if (!plat::Trim(f[kElement]).empty())
            grades.back().rows.push_back({f[kElement], NumberText(f[kMinimum], sep), NumberText(f[kMaximum], sep), u""}),
                grades.back().rowLines.push_back(line);
    }
    const fs::path staging = Beside(folder, "import.new");
    const fs::path old = Beside(folder, "import.old");
    // Build every sound grade's record now: what the builder refuses is a bad row too.
    struct Built {
        std::u16string name, alert;
        std::unique_ptr<CDataFile> record;
    };
    std::vector<Built> built;
    // A grade that replaces one keeps that record's name, letter case and all.
    std::vector<std::u16string> existing;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".grd") existing.push_back(plat::ToU16(it->path().stem()));
    for (std::size_t i = 0; i < grades.size(); ++i) {
        if (bad[i]) continue;
        ParsedGrade& g = grades[i];
        // Without this a grade differing only in letter case would, on a case-sensitive file
        // system, be written beside the existing record instead of over it.
        for (const std::u16string& name : existing)
            if (plat::EqualsNoCase(name, g.name)) g.name = name;
        // The record's path lies in the staging folder from the start, so the later Write cannot
        // touch the live library.
        auto record = std::make_unique<CDataFile>(CDataFile::kGrade, 0,
                                                  plat::ToU16(staging / plat::FromU16(g.name + u".grd")));
        record->ResizeElementSlots();
        const CGradeRecordBuilder::Outcome outcome = CGradeRecordBuilder::BuildSlots(*record, g.rows, {});
        int line = g.line;
        std::u16string why;
        switch (outcome.error) {
        case CGradeRecordBuilder::Error::None: break;
        case CGradeRecordBuilder::Error::Duplicate: why = u"элемент указан дважды"; break;
        case CGradeRecordBuilder::Error::MinimumAboveMaximum: why = u"минимум больше максимума"; break;
        case CGradeRecordBuilder::Error::NotANumber: why = u"значение не число"; break;
        case CGradeRecordBuilder::Error::UnknownElement: why = u"неизвестный элемент"; break;
        }
        if (!outcome.Ok() && outcome.row >= 0 && outcome.row < static_cast<int>(g.rowLines.size()))
            line = g.rowLines[static_cast<std::size_t>(outcome.row)];
        // These defaults hold when a cell is blank. In the checks below each test runs only while
        // why is empty, so a grade yields at most one problem in this pass, the first one found.
        int beams = 3, smart = 0;
        float threshold = -1.0f;
        if (why.empty() && !plat::Trim(g.beams).empty() && !ReadInt(g.beams, 0, 3, beams)) why = u"Beams не от 0 до 3";
        if (why.empty() && !plat::Trim(g.smart).empty() && !ReadInt(g.smart, 0, 1, smart)) why = u"Smart не 0 и не 1";
        if (why.empty() && !ReadTimes(g.times, *record)) why = u"Times не \"минимум/максимум\" для каждого луча (не более 6 лучей, время только у первых 4)";
        if (why.empty() && !plat::Trim(g.threshold).empty() &&
            !CGradeRecordBuilder::ReadValue(NumberText(g.threshold, sep), threshold))
            why = u"Threshold не число";
        if (!why.empty()) {
            // The index is given directly, as the problem lambda would charge the last grade of
            // the file and not this one.
            problems.emplace_back(static_cast<int>(i), why);
            problemLines.push_back(line);
            bad[i] = true;
            continue;
        }
        record->SetOptionBits(beams);
        record->SetOptionFlag(smart);
        record->SetGradeReal(threshold);
        CGradeRecordBuilder::SetMajorElements(*record, false);
        built.push_back({g.name, g.alert, std::move(record)});
    }
    // Report the bad rows in file order; each answer decides whether the import goes on.
    std::vector<std::size_t> order(problems.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return problemLines[a] < problemLines[b]; });
    for (std::size_t k : order) {
        QelPtr<GenericEvent> result = Result(plat::E_FAIL);
        const std::u16string context = plat::Format(u"%s, строка %d", fileName.c_str(), problemLines[k]);
        result->SetProperty(u"ERR_CONTEXT", plat::Variant::FromString(context.c_str()));
        result->SetProperty(u"ERR_MSG", plat::Variant::FromString(problems[k].second.c_str()));
        // Any answer but continue ends the import. Nothing has been written by now, so there is
        // nothing to undo.
        if (Call(sink, callback, kCallbackQuestion, result.Get()) != kAnswerContinue) {
            Call(sink, callback, kCallbackNotImported, Result(plat::E_ABORT).Get());
            return plat::E_ABORT;
        }
    }
    // Every refused row the user chose to skip counts, as the questions counted them (a grade
    // with two bad rows was asked about twice).
    report.skipped = static_cast<int>(problems.size());

    // The library anew beside the old one: its records, the imported ones replacing same-named.
    fs::remove_all(staging, ec);
    // For failures after staging has begun: removes the staging folder, then reports. It uses an
    // error code of its own, so the caller's ec is left alone.
    auto abandon = [&](const std::u16string& why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return fail(plat::ToU16(folder), why);
    };
    // The whole library is copied first, so records the CSV does not mention are still there after
    // the swap.
    if (!SameFolderContents(folder, staging)) return abandon(u"биб-ку не удалось скопировать");
    std::vector<std::u16string> writtenPaths;
    for (Built& b : built) {
        if (!CGradeRecordBuilder::Write(*b.record, CDataFile::kGrade))
            return abandon(b.name + u": " + b.record->GetErrorText());
        // The alerts are keyed by the path in the live folder, where the record will be after the
        // swap, and not by its staging path.
        writtenPaths.push_back(plat::ToU16(folder / plat::FromU16(b.name + u".grd")));
    }
    // Last chance to stop: the old library is still whole.
    QelPtr<GenericEvent> progress = Result(plat::S_OK);
    progress->SetProperty(u"STAGE", plat::Variant::FromString(u"swap"));
    if (Call(sink, callback, kCallbackProgress, progress.Get()) == kAnswerStop) {
        fs::remove_all(staging, ec);
        Call(sink, callback, kCallbackNotImported, Result(plat::E_ABORT).Get());
        return plat::E_ABORT;
    }
    // A directory cannot be renamed onto one that is not empty, so any import.old must be gone
    // first.
    fs::remove_all(old, ec);
    // Between this rename and the next the library is absent under its own name; RecoverSwap mends
    // a stop in that gap on the next import.
    fs::rename(folder, old, ec);
    if (ec) return abandon(u"биб-ку не удалось заменить");
    fs::rename(staging, folder, ec);
    if (ec) {
        std::error_code ignored;
        // The new folder did not get into place, so the old one takes its name back before the
        // failure is reported.
        fs::rename(old, folder, ignored);
        return abandon(u"биб-ку не удалось заменить");
    }
    fs::remove_all(old, ec);
    // Alerts are written only once the swap has succeeded, so an abandoned import changes none.
    // writtenPaths and built were filled in the same order, which lets one index serve both.
    if (alerts)
        for (std::size_t i = 0; i < built.size(); ++i) alerts(writtenPaths[i], built[i].alert);
    report.imported = static_cast<int>(built.size());
    QelPtr<GenericEvent> summary = Result(plat::S_OK);
    summary->SetProperty(u"NUMIMPORTED", plat::Variant::FromInt(report.imported));
    summary->SetProperty(u"NUMSKIPPED", plat::Variant::FromInt(report.skipped));
    Call(sink, callback, kCallbackSummary, summary.Get());
    return plat::S_OK;
}

// CSV export of stored results and spectra.
#include "ExportWriter.h"
#include "ResultStore.h"
#include "interfaces/QelExport.h"
#include "platform/Text.h"
#include "common/Elements.h"
#include <algorithm>
#include <sqlite3.h>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace {

// Progress is reported after each 500 written lines and once more with the total at the end: 1200
// lines give the calls 500, 1000 and 1200.
constexpr int kProgressStep = 500;
// Lines collect in memory up to 65536 bytes before they go to the file, which keeps the number of
// write calls low for large exports.
constexpr std::size_t kFlushBytes = 1 << 16;

// The open target: a file beside it that replaces it at the end, or the target itself when
// appending (cut back to its old length on failure).
class Sink {
public:
    // Only stores the choices and does not touch the disk. Open must succeed before Line or Finish
    // is used.
    Sink(std::filesystem::path target, bool append, bool unicode)
        : target_(std::move(target)), append_(append), unicode_(unicode) {}
    // Every early return in the writers relies on this: unless Finish has succeeded, leaving the
    // scope removes the temporary file or cuts the target back.
    ~Sink() { Abort(); }

    std::int32_t Open() {
        const std::filesystem::path folder = target_.parent_path();
        std::error_code ec;
        // A bare file name has an empty parent path and means the working directory, so only a
        // named folder is checked.
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) return QEL_E_EXPORT_NO_FOLDER;
        // Appending needs an existing regular file. When there is none, the code goes on to the
        // temporary file as for a fresh export.
        if (append_ && std::filesystem::is_regular_file(target_, ec)) {
            oldSize_ = static_cast<long long>(std::filesystem::file_size(target_, ec));
            if (ec) return QEL_E_EXPORT_WRITE;
            file_ = std::fopen(target_.c_str(), "ab");
            if (!file_) return QEL_E_EXPORT_WRITE;
            // An existing file of zero length counts as new: it gets the byte order mark and the
            // header although it is opened for appending.
            needHeader_ = oldSize_ == 0;
            if (needHeader_ && unicode_) buffer_ = "\xEF\xBB\xBF";
            return plat::S_OK;
        }
        // The temporary file lies in the target's own folder so that the final rename stays within
        // one file system. The process id keeps two processes from sharing a name.
        temp_ = target_;
        temp_ += ".part" + std::to_string(::getpid());
        file_ = std::fopen(temp_.c_str(), "wb");
        if (!file_) {
            // Forgets the name when the file could not be opened, so that Abort does not try to
            // remove a file this object never opened.
            temp_.clear();
            return QEL_E_EXPORT_WRITE;
        }
        needHeader_ = true;
        if (unicode_) buffer_ = "\xEF\xBB\xBF";
        return plat::S_OK;
    }
    bool NeedsHeader() const { return needHeader_; }
    // The first line of the file appended to (empty when the file is started afresh).
    std::u16string ExistingHeader() const {
        // Must run before the first lines are drained, as it reads the target from disk by name.
        // An empty result tells ElementColumns to take the columns from the template.
        if (needHeader_ || oldSize_ <= 0) return {};
        std::FILE* in = std::fopen(target_.c_str(), "rb");
        if (!in) return {};
        std::string line;
        for (int c; (c = std::fgetc(in)) != EOF && c != '\r' && c != '\n';) line += static_cast<char>(c);
        std::fclose(in);
        // A byte order mark decides for UTF-8 whatever the template says; its three bytes are
        // dropped, or they would become part of the first title. Without a mark, the template's
        // encoding is assumed.
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) return plat::FromUtf8(line.substr(3));
        return unicode_ ? plat::FromUtf8(line) : plat::FromAnsi(line);
    }

    // One line (CRLF added); false when it cannot be encoded or written.
    std::int32_t Line(const std::u16string& line) {
        // The result is a status code: S_OK or a negative error. A character that the ANSI
        // encoding cannot hold fails the whole export instead of being replaced silently.
        if (unicode_) {
            buffer_ += plat::ToUtf8(line);
        } else {
            bool lost = false;
            buffer_ += plat::ToAnsi(line, &lost);
            if (lost) return QEL_E_EXPORT_ENCODING;
        }
        buffer_ += "\r\n";
        // Most calls only fill the buffer, so a write error can surface many lines after the one
        // that caused it, or not until Finish.
        return buffer_.size() >= kFlushBytes && !Drain() ? QEL_E_EXPORT_WRITE : plat::S_OK;
    }

    std::int32_t Finish() {
        if (!file_) return QEL_E_EXPORT_WRITE;
        // The order matters: buffer to stdio, stdio to the system, system to disk. Only then may
        // the rename replace the old target, so that a crash does not leave a half-written file
        // under its name.
        bool ok = Drain() && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        // fclose comes first in the expression so that it runs even when an earlier step failed;
        // its own failure also counts as a failed write.
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (ok && !temp_.empty()) {
            std::error_code ec;
            // Replaces an existing target in one step, so a reader sees either the old file or the
            // complete new one.
            std::filesystem::rename(temp_, target_, ec);
            ok = !ec;
        }
        if (!ok) {
            Abort();
            return QEL_E_EXPORT_WRITE;
        }
        // Clearing both marks turns the Abort in the destructor into a no-op. Without this it
        // would cut the appended lines off again.
        temp_.clear();
        oldSize_ = -1;
        return plat::S_OK;
    }

    // Can be called repeatedly and in any state, because each mark is reset once it is handled.
    // The file is closed first, so stdio's pending bytes are out before the target is cut back.
    void Abort() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        std::error_code ec;
        if (!temp_.empty()) std::filesystem::remove(temp_, ec);
        temp_.clear();
        // oldSize_ is zero or more only for an append. With an old length of 1000 bytes, whatever
        // was added after byte 1000 is dropped.
        if (oldSize_ >= 0) std::filesystem::resize_file(target_, static_cast<std::uintmax_t>(oldSize_), ec);
        oldSize_ = -1;
    }

private:
    // The buffer is emptied even when the write falls short, so a failed block is not written
    // twice; the caller has to give up on false.
    bool Drain() {
        if (buffer_.empty()) return true;
        const bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
        buffer_.clear();
        return ok;
    }

    std::filesystem::path target_, temp_;
    bool append_, unicode_;
    std::FILE* file_ = nullptr;
    long long oldSize_ = -1;
    bool needHeader_ = true;
    std::string buffer_;
};

std::u16string DayText(const plat::SYSTEMTIME& day) {
    char buf[16];
    // The remainders bound each part's width, so the text is always ten characters and fits the
    // buffer. Zero padding makes the days sort as text in date order.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", day.wYear % 10000u, day.wMonth % 100u, day.wDay % 100u);
    return plat::FromUtf8(buf);
}

// The condition on "a" (AnalysisResults) and its parameters.
std::string Condition(const ExportRun& run) {
    // A result id of zero or more selects that one result; a negative one selects the period. The
    // upper bound is the day after the last one, exclusive: for a last day of 2023-02-28 it is
    // 2023-03-01, so results from any hour of the 28th are included.
    return run.resultId >= 0 ? " a.ID = ?1" : " a.TestDate >= ?1 AND a.TestDate < date(?2, '+1 day')";
}

// Must follow the same test as Condition, since that decides whether the statement has one
// parameter or two.
void BindCondition(SqliteDatabase::Statement& st, const ExportRun& run) {
    if (run.resultId >= 0)
        st.Bind(1, run.resultId);
    else
        st.Bind(1, DayText(run.firstDay)).Bind(2, DayText(run.lastDay));
}

struct Range {
    double low = 0, high = 0;
    std::u16string text;
};

// The element's range in a nominal composition line ("Cr 16.00-18.00  Ni 10.00-14.00 Fe bal").
bool FindRange(const std::u16string& composition, const std::u16string& symbol, Range& out) {
    const std::string line = plat::ToUtf8(composition);
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t,;", pos);
        if (start == std::string::npos) break;
        const std::size_t end = line.find_first_of(" \t,;", start);
        const std::string name = line.substr(start, end - start);
        // The first word is the symbol and the next one its value; a symbol at the end of the line
        // with nothing after it ends the search.
        const std::size_t vs = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
        if (vs == std::string::npos) break;
        const std::size_t ve = line.find_first_of(" \t,;", vs);
        const std::string value = line.substr(vs, ve - vs);
        pos = ve;
        if (!plat::EqualsNoCase(plat::FromUtf8(name), symbol)) continue;
        double lo = 0, hi = 0;
        char dash = 0;
        const int n = std::sscanf(value.c_str(), "%lf%c%lf", &lo, &dash, &hi);
        // A value that is not a number, such as "bal", gives no range, so both the nominal and the
        // verdict cells of that element stay empty.
        if (n < 1) return false;
        out.low = lo;
        out.high = n == 3 && dash == '-' ? hi : lo;
        out.text = plat::FromUtf8(value);
        return true;
    }
    return false;
}

// One element of one result, in the unit it was stored in. The default, not present, is what makes
// a missing element print as an empty cell and not as zero.
struct ElementCell {
    bool present = false;
    double level = 0, error = 0, lod = 0;
    bool below = false;
};

// Header and Row build their cells in the same order and under the same layout conditions. A
// column added to one must be added to the other at the same place, or titles and values drift
// apart.
class ResultRowWriter {
public:
    // The layout is kept by reference, so it must outlive the writer, and later changes to it show
    // in the rows.
    ResultRowWriter(const ExportLayout& layout, char16_t separator) : layout_(layout), sep_(separator) {}

    std::u16string Header() const {
        std::vector<std::u16string> cells;
        for (const ExportColumn& c : layout_.fields)
            cells.push_back(c.title);
        const std::u16string unit = UnitSuffix(layout_.units);
        for (const std::u16string& symbol : layout_.elements) {
            const ExportCompound* compound = CompoundOf(symbol);
            // With elementCompound 1 the compound takes the element's place in all its columns;
            // with 2 the element stays and the compound gets an extra column at the end of the
            // group.
            const std::u16string e = compound && layout_.elementCompound == 1 ? compound->formula : symbol;
            cells.push_back(e + unit);
            if (layout_.units == 3) cells.push_back(e + u" ед.");
            if (layout_.errorColumn) cells.push_back(e + u" Ошибка");
            if (layout_.levelOption == 1) cells.push_back(e + u" LOD");
            if (layout_.nominal) cells.push_back(e + u" Номинал");
            if (layout_.passFail) cells.push_back(e + u" Успеш/Неуд");
            if (compound && layout_.elementCompound == 2) cells.push_back(compound->formula + unit);
        }
        return Join(cells);
    }

    // The empty suffix covers both the stored unit (0) and the mixed one (3), where the unit
    // stands in a column of its own. ElementsOfHeader uses the same suffix to find its way back to
    // the symbols.
    static std::u16string UnitSuffix(int units) {
        return units == 1 ? u" %" : units == 2 ? u" PPM" : units == 4 ? u" г/л" : u"";
    }

    // The element's compound when the template shows compounds and the mode has one for it.
    const ExportCompound* CompoundOf(const std::u16string& symbol) const {
        // Callers must expect null: either compounds are switched off or the mode has none for
        // this element, which then shows as itself.
        if (layout_.elementCompound == 0) return nullptr;
        auto it = layout_.compounds.find(ElementNumberFromSymbol(symbol, true, true));
        return it == layout_.compounds.end() ? nullptr : &it->second;
    }

    // cells: the field texts; the elements of the result in the layout's order.
    std::u16string Row(const std::vector<std::u16string>& fieldTexts, const std::vector<ElementCell>& elements,
                       bool storedPpm, const std::u16string& composition) const {
        // The elements must have one entry for each layout element, in the same order, because
        // both are read with the same index.
        std::vector<std::u16string> cells = fieldTexts;
        for (std::size_t i = 0; i < layout_.elements.size(); ++i) {
            const ExportCompound* compound = CompoundOf(layout_.elements[i]);
            // Only a compound that replaces its element scales the stored values; in mode 2 the
            // factor stays 1 and is applied in the last cell alone.
            const double factor = compound && layout_.elementCompound == 1 ? compound->factor : 1.0;
            const ElementCell e{elements[i].present, elements[i].level * factor, elements[i].error * factor,
                                elements[i].lod * factor, elements[i].below};
            const double pct = storedPpm ? e.level / 10000.0 : e.level;
            const bool ppmCell = layout_.units == 2 || (layout_.units == 3 && pct < 0.1) ||
                                 (layout_.units == 0 && storedPpm);
            // In mixed units, pct, taken from the level, picks the unit for the error, the limit
            // and the compound too, so they agree with the unit cell. A level of 0.08 % prints as
            // 800.0 PPM, and its compound with a factor of 1.5 as 1200.0, although that is 0.12 %.
            auto value = [&](double stored) {
                const double p = storedPpm ? stored / 10000.0 : stored;
                switch (layout_.units) {
                case 1: return Number(p, 4);
                case 2: return Number(p * 10000.0, 1);
                case 3: return pct < 0.1 ? Number(p * 10000.0, 1) : Number(p, 4);
                case 4: return Number(p * 10.0, 3);  // an aqueous sample: 1 % is 10 g per litre
                default: return Number(stored, storedPpm ? 1 : 4);
                }
            };
            if (!e.present)
                cells.emplace_back();
            else if (e.below && layout_.levelOption != 2)
                cells.emplace_back(u"ND");
            else
                cells.push_back(value(e.level));
            // The unit cell is filled for an ND element as well; only an absent element leaves it
            // empty.
            if (layout_.units == 3) cells.push_back(!e.present ? u"" : ppmCell ? u"PPM" : u"%");
            if (layout_.errorColumn) cells.push_back(e.present ? value(e.error) : u"");
            if (layout_.levelOption == 1) cells.push_back(e.present ? value(e.lod) : u"");
            Range range;
            // Looked up by the element's symbol even where its compound is shown, since the
            // composition line lists elements.
            const bool inGrade = !composition.empty() && FindRange(composition, layout_.elements[i], range);
            if (layout_.nominal) {
                std::u16string text = inGrade ? range.text : u"";
                for (char16_t& c : text)
                    if (c == u'.') c = layout_.decimal;
                cells.push_back(text);
            }
            // The grade's ranges are of the element, whatever the column shows.
            const double elementPct = pct / factor;
            // Both ends of the range count as passing: for 16.00-18.00, a level of exactly 18 %
            // passes. Without a range or a measurement there is no verdict, only an empty cell.
            if (layout_.passFail)
                cells.push_back(!inGrade || !e.present ? u""
                                : elementPct >= range.low && elementPct <= range.high ? u"Успеш"
                                                                                       : u"Неуд");
            if (compound && layout_.elementCompound == 2)
                cells.push_back(!e.present ? u"" : e.below && layout_.levelOption != 2 ? u"ND" : value(e.level * compound->factor));
        }
        return Join(cells);
    }

    std::u16string Number(double v, int precision) const { return ExportWriter::Number(v, precision, layout_.decimal); }

    std::u16string Join(const std::vector<std::u16string>& cells) const {
        std::u16string line;
        // Separators go between cells only, and each cell passes through Field, so a separator
        // inside a text cannot shift the columns.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) line += sep_;
            line += ExportWriter::Field(cells[i], sep_);
        }
        return line;
    }

private:
    const ExportLayout& layout_;
    char16_t sep_;
};

// Opens the target; a file started afresh (or empty) gets the header row when the template asks.
std::int32_t OpenWithHeader(Sink& sink, const ExportLayout& layout, const std::u16string& header) {
    // Suits exports whose header is known in advance. WriteResults opens its sink itself, because
    // its titles depend on what the existing file already holds.
    if (const std::int32_t hr = sink.Open(); hr < 0) return hr;
    return layout.header && sink.NeedsHeader() ? sink.Line(header) : plat::S_OK;
}

// The cells of a header line (quotes as Field writes them).
std::vector<std::u16string> SplitLine(const std::u16string& line, char16_t separator) {
    // Starts with one cell, so n separators outside quotes give n + 1 cells, empty ones included.
    std::vector<std::u16string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            // Inside quotes, a doubled quote stands for one character: with a semicolon as
            // separator, "a;b""c" in outer quotes reads as the single cell a;b"c.
            if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                cells.back() += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == separator && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// The element columns of a file appended to, read from its header: each element's first cell is
// its symbol (or, compounds only, its compound) with the unit.
std::vector<std::u16string> ElementsOfHeader(const std::u16string& header, const ExportLayout& layout, char16_t separator) {
    std::vector<std::u16string> elements;
    const std::vector<std::u16string> cells = SplitLine(header, separator);
    const std::u16string unit = ResultRowWriter::UnitSuffix(layout.units);
    // The template's field columns come first and are skipped by count, so a field title cannot be
    // taken for an element.
    for (std::size_t i = layout.fields.size(); i < cells.size(); ++i) {
        std::u16string text = cells[i];
        if (!unit.empty()) {
            // With the unit " %", the cell "Fe %" yields Fe, while "Fe Ошибка" does not end in the
            // unit and is passed over.
            if (text.size() <= unit.size() || text.compare(text.size() - unit.size(), unit.size(), unit) != 0) continue;
            text.resize(text.size() - unit.size());
        } else if (text.find(u' ') != std::u16string::npos) {
            // Without a unit suffix, the extra titles such as "Fe LOD" are told apart by the space
            // in them; a bare symbol has none.
            continue;
        }
        int z = -1;
        for (const auto& [number, compound] : layout.compounds)
            if (layout.elementCompound == 1 && compound.formula == text) z = number;
        // When compounds have their own extra column, a title equal to a known formula is that
        // column and not a new element; taking it as one would add the element twice.
        if (z < 0 && (layout.elementCompound != 2 || std::none_of(layout.compounds.begin(), layout.compounds.end(),
                                                                  [&](const auto& c) { return c.second.formula == text; })))
            z = ElementNumberFromSymbol(text, true, true);
        if (z > 0) elements.push_back(ElementSymbol(z, true));
    }
    return elements;
}

// The element columns of a run: the listed ones, those the covered results detected added and
// those none detected left out, as the template asks; a file appended to keeps the columns it has.
bool ElementColumns(SqliteDatabase& db, const ExportLayout& layout, const ExportRun& run, const std::u16string& existing,
                    std::vector<std::u16string>& out) {
    // An existing header wins over both automatic options, as new lines must match the columns
    // already in the file.
    if (!existing.empty()) {
        out = ElementsOfHeader(existing, layout, run.separator);
        return true;
    }
    out = layout.elements;
    if (!layout.autoInclude && !layout.autoExclude) return true;
    // Detected by at least one covered result: an element below its limit in all of them has no
    // number to show.
    auto st = db.Prepare("SELECT DISTINCT e.Name FROM ElementResults e JOIN AnalysisResults a ON a.ID = e.AnalysisID"
                         " WHERE" + Condition(run) + " AND COALESCE(e.BelowLOD, 0) = 0");
    if (!st) return false;
    BindCondition(st, run);
    std::vector<std::u16string> present;
    int step;
    while ((step = st.Step()) == SQLITE_ROW) present.push_back(st.Text(0));
    if (step != SQLITE_DONE) return false;
    // By atomic number, as the element lists show them.
    std::sort(present.begin(), present.end(), [](const std::u16string& a, const std::u16string& b) {
        // Symbols with the same number fall back to text order, which keeps the order of the
        // columns stable between runs.
        const int za = ElementNumberFromSymbol(a, true, true), zb = ElementNumberFromSymbol(b, true, true);
        return za != zb ? za < zb : a < b;
    });
    const auto in = [](const std::vector<std::u16string>& list, const std::u16string& symbol) {
        return std::any_of(list.begin(), list.end(), [&](const std::u16string& e) { return plat::EqualsNoCase(e, symbol); });
    };
    // For a list of Cr, Ni, Fe and detected Fe, Ni, Mo, exclusion leaves Ni, Fe in the template's
    // order, and inclusion then adds Mo at the end.
    if (layout.autoExclude)
        out.erase(std::remove_if(out.begin(), out.end(), [&](const std::u16string& e) { return !in(present, e); }), out.end());
    if (layout.autoInclude)
        for (const std::u16string& symbol : present)
            if (!in(out, symbol)) out.push_back(symbol);
    return true;
}

// The SQL of a field's column; the status reads as its text, or as the status's name without one.
std::string ColumnSql(const ExportColumn& c) {
    // An empty status text counts as missing. A status outside 1 to 3 is shown as its number, so
    // the cell still says something.
    if (c.column == "StatusText")
        return "COALESCE(NULLIF(a.StatusText, ''), CASE a.Status WHEN 1 THEN 'Завершен' WHEN 2 THEN 'Остановлен'"
               " WHEN 3 THEN 'Ошибка' ELSE CAST(a.Status AS TEXT) END)";
    return "a." + c.column;  // catalogue columns only
}

} // namespace

std::u16string ExportWriter::Field(std::u16string_view text, char16_t separator) {
    // Quotes only where needed: a separator, a quote or a line break in the text. With a comma as
    // both separator and decimal sign, 0,5 is written in quotes and stays one cell.
    if (text.find_first_of(std::u16string{separator, u'"', u'\r', u'\n'}) == std::u16string_view::npos)
        return std::u16string(text);
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

std::u16string ExportWriter::Number(double value, int precision, char16_t decimal) {
    // Infinity and NaN become an empty cell, since a spreadsheet could not read them as numbers.
    if (!std::isfinite(value)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", precision, value);
    std::u16string text = plat::FromUtf8(buf);
    for (char16_t& c : text)
        if (c == u'.') c = decimal;
    return text;
}

// Reads one joined row per element and folds the rows of a result into one line. The query is
// prepared before the sink is opened, so a failing query leaves the target untouched, and the
// columns are settled before the header is written.
std::int32_t ExportWriter::WriteResults(SqliteDatabase& db, const ExportLayout& templateLayout, const ExportRun& run,
                                        const PpmMode& ppm, const Nominal& nominal, const Progress& progress) {
    std::string sql = "SELECT a.ID, a.ModeID, a.Match1";
    for (const ExportColumn& c : templateLayout.fields)
        sql += ", " + ColumnSql(c);
    // The left join keeps a result without elements as one row with empty element cells. Sorting
    // by date and then id keeps the rows of a result together, which the grouping below depends
    // on.
    sql += ", e.Name, e.Level, e.Error, e.LOD, e.BelowLOD FROM AnalysisResults a"
           " LEFT JOIN ElementResults e ON e.AnalysisID = a.ID WHERE" +
           Condition(run) + " ORDER BY a.TestDate, a.ID, e.Position";
    auto st = db.Prepare(sql);
    if (!st) return plat::E_FAIL;
    BindCondition(st, run);
    Sink sink(run.file, run.append, templateLayout.unicode);
    if (const std::int32_t hr = sink.Open(); hr < 0) return hr;
    // A copy, because the element list is replaced for this run and the caller's template must not
    // change.
    ExportLayout layout = templateLayout;
    if (!ElementColumns(db, templateLayout, run, templateLayout.header ? sink.ExistingHeader() : std::u16string(),
                        layout.elements))
        return plat::E_FAIL;
    ResultRowWriter rows(layout, run.separator);
    if (layout.header && sink.NeedsHeader())
        if (const std::int32_t hr = sink.Line(rows.Header()); hr < 0) return hr;

    const int nf = static_cast<int>(layout.fields.size());
    // The first three columns are the id, the mode and the grade, then come the nf fields, so the
    // element's columns start at 3 + nf.
    const int elementColumn = 3 + nf;
    // Stands for no result yet, so the first flush writes nothing.
    long long current = -1;
    int mode = 0, written = 0;
    std::u16string grade;
    std::vector<std::u16string> fieldTexts;
    std::vector<ElementCell> cells(layout.elements.size());
    // Writes the result collected so far. It runs when the id changes and once after the loop;
    // without that last call the final result would be lost.
    auto flush = [&]() -> std::int32_t {
        if (current < 0) return plat::S_OK;
        // The composition is asked for only when a nominal or verdict column needs it and the
        // result has a matched grade.
        const std::u16string composition = (layout.nominal || layout.passFail) && !grade.empty() && nominal
                                               ? nominal(grade)
                                               : std::u16string();
        if (const std::int32_t hr = sink.Line(rows.Row(fieldTexts, cells, ppm && ppm(mode), composition)); hr < 0)
            return hr;
        if (++written % kProgressStep == 0 && progress) progress(written);
        return plat::S_OK;
    };
    int step;
    while ((step = st.Step()) == SQLITE_ROW) {
        const long long id = st.Int(0);
        if (id != current) {
            if (const std::int32_t hr = flush(); hr < 0) return hr;
            current = id;
            mode = static_cast<int>(st.Int(1));
            grade = st.Text(2);
            fieldTexts.clear();
            for (int i = 0; i < nf; ++i) {
                const ExportColumn& c = layout.fields[static_cast<std::size_t>(i)];
                // A null number goes through as text and not as 0.00, so a missing value does not
                // look like a measured zero.
                fieldTexts.push_back(c.number && !st.IsNull(3 + i) ? rows.Number(st.Double(3 + i), 2) : st.Text(3 + i));
            }
            for (ElementCell& c : cells)
                c = ElementCell{};
        }
        if (st.IsNull(elementColumn)) continue;
        const std::u16string symbol = st.Text(elementColumn);
        for (std::size_t i = 0; i < layout.elements.size(); ++i) {
            // The first row for an element wins; a later row with the same symbol does not
            // overwrite its cell. Elements without a column are dropped here.
            if (cells[i].present || !plat::EqualsNoCase(layout.elements[i], symbol)) continue;
            cells[i] = {true, st.Double(elementColumn + 1), st.Double(elementColumn + 2), st.Double(elementColumn + 3),
                        st.Int(elementColumn + 4) != 0};
            break;
        }
    }
    // The loop also ends on a database error. Returning here without Finish makes the sink discard
    // the partial output.
    if (step != SQLITE_DONE) return plat::E_FAIL;
    if (const std::int32_t hr = flush(); hr < 0) return hr;
    if (progress) progress(written);
    return sink.Finish();
}

// Collects each matched grade of the covered results once, leaving out null and empty ones. On
// false the list may be incomplete and should not be used.
bool ExportWriter::MatchedGrades(SqliteDatabase& db, const ExportRun& run, std::vector<std::u16string>& grades) {
    grades.clear();
    auto st = db.Prepare("SELECT DISTINCT a.Match1 FROM AnalysisResults a WHERE" + Condition(run));
    if (!st) return false;
    BindCondition(st, run);
    int step;
    while ((step = st.Step()) == SQLITE_ROW)
        if (!st.IsNull(0) && !st.Text(0).empty()) grades.push_back(st.Text(0));
    return step == SQLITE_DONE;
}

// Writes one line per stored spectrum, so a result with three beams gives three lines. The last
// title heads the first count; the remaining counts run on to the right without titles.
std::int32_t ExportWriter::WriteSpectra(SqliteDatabase& db, const ExportLayout& layout, const ExportRun& run,
                                        const Progress& progress) {
    const std::string sql = "SELECT a.DisplayName, s.BeamIndex, s.EnergyOffset, s.EnergyGain, s.LiveTime,"
                            " s.ChannelCount, s.Counts FROM ResultSpectra s JOIN AnalysisResults a ON a.ID ="
                            " s.AnalysisID WHERE" +
                            Condition(run) + " ORDER BY a.TestDate, a.ID, s.BeamIndex";
    auto st = db.Prepare(sql);
    if (!st) return plat::E_FAIL;
    BindCondition(st, run);
    Sink sink(run.file, run.append, layout.unicode);
    ResultRowWriter rows(layout, run.separator);
    const std::u16string header = rows.Join({u"Имя", u"Луч", u"Смещение", u"Усиление", u"Живое время", u"Импульсы"});
    if (const std::int32_t hr = OpenWithHeader(sink, layout, header); hr < 0) return hr;
    int written = 0, step;
    while ((step = st.Step()) == SQLITE_ROW) {
        // The stored beam index starts at 0 and is shown from 1.
        std::vector<std::u16string> cells{st.Text(0), plat::FromUtf8(std::to_string(st.Int(1) + 1)),
                                          rows.Number(st.Double(2), 6), rows.Number(st.Double(3), 6),
                                          rows.Number(st.Double(4), 3)};
        const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.Handle(), 6));
        const int bytes = sqlite3_column_bytes(st.Handle(), 6);
        // The stored channel count is capped by the data really there, four bytes per channel: a
        // count of 2048 with a blob of 4000 bytes gives 1000 channels and no read past its end.
        const int channels = std::min(static_cast<int>(st.Int(5)), bytes / 4);
        for (int c = 0; c < channels && blob; ++c) {
            // Puts the count together from its lowest byte up, so the result does not depend on
            // the machine's byte order. The top byte is widened to unsigned first, because
            // shifting it as an int could overflow.
            const std::uint32_t v = blob[c * 4] | blob[c * 4 + 1] << 8 | blob[c * 4 + 2] << 16 |
                                    static_cast<std::uint32_t>(blob[c * 4 + 3]) << 24;
            cells.push_back(plat::FromUtf8(std::to_string(v)));
        }
        if (const std::int32_t hr = sink.Line(rows.Join(cells)); hr < 0) return hr;
        if (++written % kProgressStep == 0 && progress) progress(written);
    }
    // As with the results, an error while reading ends in the sink's cleanup, so no shortened file
    // passes for a complete one.
    if (step != SQLITE_DONE) return plat::E_FAIL;
    if (progress) progress(written);
    return sink.Finish();
}

// CSV files as tables of texts.
#include "CsvTableObject.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <fstream>
#include <iterator>

namespace {

// Turns the bytes of a CSV file into a header and data rows, then answers cell lookups by row
// number and column name. Load checks the path and the size and reads the file; Parse picks the
// encoding, refuses what is not text, finds the separator and splits the records. Both empty the
// table first, so a failed load leaves no rows of an earlier file. The table has no lock of its
// own.
bool IsUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how many continuation bytes follow: 0xC3 shifted right by 5 is 6, so
        // one more. A stray continuation byte such as 0xA9 fits no pattern and gives -1.
        const int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Refuses a sequence cut off by the end and so keeps the loop below within the view: a
        // two-byte lead at i = 4 of 5 bytes gives 5 >= 5.
        if (more < 0 || i + static_cast<std::size_t>(more) >= bytes.size() + (more == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) >> 6) != 0x2) return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Control characters other than tab and line ends mark a file that is no text.
bool LooksLikeText(std::u16string_view text) {
    for (char16_t c : text)
        if (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

// The separator of the header row: the first comma, semicolon or tab outside quotes.
char16_t FindSeparator(std::u16string_view text) {
    bool quoted = false;
    for (char16_t c : text) {
        // A doubled quote flips the flag twice and so changes nothing.
        if (c == u'"') quoted = !quoted;
        else if (!quoted && (c == u'\r' || c == u'\n')) break;
        else if (!quoted && (c == u',' || c == u';' || c == u'\t')) return c;
    }
    return u',';
}

// RFC 4180 records: quoted fields may hold separators, line ends and doubled quotes. Blank lines
// are no records.
std::vector<std::vector<std::u16string>> SplitRecords(std::u16string_view text, char16_t separator) {
    std::vector<std::vector<std::u16string>> records;
    std::vector<std::u16string> record;
    std::u16string field;
    bool quoted = false, fieldStarted = false;
    const auto endRecord = [&] {
        // A blank line has neither a started field nor earlier fields and is dropped, while a line
        // holding just "" counts as a record with one empty field.
        if (fieldStarted || !record.empty()) {
            record.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        record.clear();
        field.clear();
        fieldStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            record.push_back(std::move(field));
            field.clear();
            // The separator promises another field, even an empty one: "a," gives the two fields
            // "a" and "".
            fieldStarted = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Stores a last line that has no line end; after a final line end it adds nothing.
    endRecord();
    return records;
}

} // namespace

bool CsvTableObject::Parse(std::string_view bytes) {
    header_.clear();
    rows_.clear();
    // A byte order mark left in place would become part of the first column's name, and lookups of
    // that column would fail.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::u16string text = IsUtf8(bytes) ? plat::FromUtf8(bytes) : plat::FromAnsi(bytes);
    if (!LooksLikeText(text)) return false;
    auto records = SplitRecords(text, FindSeparator(text));
    if (records.empty()) return false;
    header_ = std::move(records.front());
    for (std::u16string& name : header_) name = plat::Trim(name);
    // Data rows keep their own length and their spaces; just the header names are trimmed.
    rows_.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    return true;
}

plat::HRESULT CsvTableObject::Load(const char16_t* path, int, int, int) {
    header_.clear();
    rows_.clear();
    if (!path || !*path) return plat::E_INVALIDARG;
    std::ifstream in(plat::NativePath(path), std::ios::binary);
    if (!in) return plat::E_FAIL;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Checked before the read, so an oversized file is not taken into memory; a failed tellg gives
    // -1 and ends here too.
    if (size < 0 || size > kMaxCsvFileBytes) return plat::E_FAIL;
    in.seekg(0);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (!in.good() && !in.eof()) return plat::E_FAIL;
    return Parse(bytes) ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT CsvTableObject::GetCell(int row, const char16_t* column, plat::VARIANT* out) {
    if (!column || !out) return plat::E_POINTER;
    // Row 0 is the first record after the header.
    if (row < 0 || row >= GetRowCount()) return plat::E_INVALIDARG;
    const std::vector<std::u16string>& cells = rows_[static_cast<std::size_t>(row)];
    for (std::size_t c = 0; c < header_.size(); ++c) {
        // Case is ignored, and the first of two columns with the same name wins.
        if (plat::CompareNoCase(header_[c], column) != 0) continue;
        // A row shorter than the header reports an error for its absent cells, not an empty text.
        if (c >= cells.size()) return plat::E_INVALIDARG;
        out->vt = plat::VT_BSTR;
        out->bstrVal = plat::SysAllocStringLen(cells[c].data(), static_cast<std::uint32_t>(cells[c].size()));
        return plat::S_OK;
    }
    return plat::E_INVALIDARG;
}

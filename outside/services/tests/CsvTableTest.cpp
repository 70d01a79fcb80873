// The CSV table reader: header-named columns, quoting, the separator of the header row, the two
// encodings, short rows, and files it refuses.
#include "CsvTableObject.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Feeds byte strings to Parse and files to Load, then checks the row count and, for parsed text,
// one cell per case. Cell turns a failed lookup into a marker text, so a cell that is missing
// stays distinct from one that is empty. The refusal test writes its files to a temporary folder
// and loads them all into a single table object.
std::u16string Cell(CsvTableObject& table, int row, const char16_t* column) {
    plat::Variant v;
    if (plat::Failed(table.GetCell(row, column, &v))) return u"<none>";
    return std::u16string(plat::BstrView(v.bstrVal));
}

// The row index starts at 0 below the header, so row 1 of the plain case is the line B,AUTO.
struct ParseCase {
    const char* name;
    std::string bytes;
    int rows;
    int row;
    const char16_t* column;
    const char16_t* expected;
};

TEST(CsvTable, ReadsCellsByColumnName) {
    // The header row fixes the separator for the whole file: under Label;TypeParams the line A;a,b
    // has two cells, and the comma is plain text in the second. Blank lines add no rows. The same
    // Russian word is given in UTF-8 and in Windows-1251 and must read alike.
    const ParseCase cases[] = {
        {"plain", "Label,Type\nA,LIST\nB,AUTO\n", 2, 1, u"Type", u"AUTO"},
        {"names ignore letter case", "Label,Type\nA,LIST\n", 1, 0, u"label", u"A"},
        {"quoted separator and doubled quotes", "Label,Type\n\"a, \"\"b\"\"\",x\n", 1, 0, u"Label", u"a, \"b\""},
        {"quoted line end", "Label,Type\n\"two\r\nlines\",x\n", 1, 0, u"Label", u"two\r\nlines"},
        {"semicolon header", "Label;TypeParams\nA;a,b\n", 1, 0, u"TypeParams", u"a,b"},
        {"tab header", "Label\tTypeParams\nA\ta;b\n", 1, 0, u"TypeParams", u"a;b"},
        {"CRLF and blank lines", "Label,Type\r\n\r\nA,B\r\n\r\n", 1, 0, u"Type", u"B"},
        {"leading blank kept", "Label,Type\n  A,B\n", 1, 0, u"Label", u"  A"},
        {"UTF-8", "Label,Type\n\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0,x\n", 1, 0, u"Label", u"Плавка"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFLabel,Type\nA,x\n", 1, 0, u"Label", u"A"},
        {"Windows-1251", "Label,Type\n\xCF\xEB\xE0\xE2\xEA\xE0,x\n", 1, 0, u"Label", u"Плавка"},
        {"empty last cell", "Label,Type\nA,\n", 1, 0, u"Type", u""},
        {"short row lacks the cell", "Label,Type\nA\n", 1, 0, u"Type", u"<none>"},
        {"unknown column", "Label,Type\nA,B\n", 1, 0, u"Other", u"<none>"},
        {"header only", "Label,Type\n", 0, 0, u"Label", u"<none>"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        CsvTableObject table;
        ASSERT_TRUE(table.Parse(c.bytes));
        EXPECT_EQ(table.GetRowCount(), c.rows);
        EXPECT_EQ(Cell(table, c.row, c.column), c.expected);
    }
}

TEST(CsvTable, RefusesFilesThatAreNotCsvText) {
    const fs::path folder = fs::temp_directory_path() / "csv-table-test";
    fs::create_directories(folder);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return plat::ToU16(folder / name);
    };
    CsvTableObject table;
    // Loaded first so that the table holds one row: the zero counts below then show that a refused
    // file also clears what was there.
    ASSERT_TRUE(plat::Succeeded(table.Load(write("good.csv", "Label\nA\n").c_str(), 1, 0, 0)));
    EXPECT_EQ(table.GetRowCount(), 1);
    // The explicit length keeps the bytes after the NUL: 6 for the header line and 4 binary ones
    // make 10.
    const std::string binary("Label\n\x00\x01\x02\x7F", 10);
    std::string large = "Label\n";
    // One byte over the limit. The resize keeps the header line and adds plain letters, so size is
    // what sets this file apart.
    large.resize(kMaxCsvFileBytes + 1, 'a');
    const std::pair<const char*, std::u16string> refused[] = {
        {"missing", plat::ToU16(folder / "missing.csv")},
        {"binary", write("binary.csv", binary)},
        {"over 1 MiB", write("large.csv", large)},
        {"empty", write("empty.csv", "")},
    };
    for (const auto& [name, path] : refused) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(plat::Failed(table.Load(path.c_str(), 1, 0, 0)));
        EXPECT_EQ(table.GetRowCount(), 0);
    }
    fs::remove_all(folder);
}

} // namespace

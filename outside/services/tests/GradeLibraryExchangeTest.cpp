// The libraries as the library pages see them: the list rows, factory records and their revert,
// the CSV exchange in every encoding it reads, and imports that fail or stop leaving the library
// as it was.
#include "GradeLibraryCsv.h"
#include "GradeTestContext.h"
#include "ShippedGradeLibrary.h"
#include "common/GradeRecordBuilder.h"
#include "interfaces/QelEvent.h"
#include "platform/Text.h"
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// Works on real folders. WriteThreeGrades, WriteGrade and Csv make the input, Import and Export
// run the manager with a Sink standing in for the page, and Snapshot or ExpectSameRecord compares
// what is on disk afterwards.
class GradeLibraryExchangeTest : public GradeServicesTest {
protected:
    // Asks for the manager on each call instead of holding it, so a test can restart the grade
    // services without keeping an old pointer.
    QelPtr<QelGradeLibraryManager> Manager() { return Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId); }
    QelPtr<QelGradeLibraryList> List() {
        QelPtr<QelGradeLibraryList> list;
        // EXPECT, because the fatal ASSERT macros return nothing and do not compile in a function
        // that returns a value.
        EXPECT_EQ(Manager()->GetGradeLibraryList(list.Out()), plat::S_OK);
        return list;
    }
    std::vector<GradeLibraryEntry> Entries() {
        std::vector<GradeLibraryEntry> entries;
        // The call returns a count besides filling the vector, so each use of this helper also
        // checks that the two agree.
        const int count = List()->GetEntries(entries, 0, 3);
        EXPECT_EQ(count, static_cast<int>(entries.size()));
        return entries;
    }
    fs::path Shipped() { return libraries_ / plat::ToUtf8(ShippedGradeLibrary::kFolderName); }

    // Every file below the libraries' folder with its bytes: what "unchanged" means.
    std::map<std::string, std::string> Snapshot() {
        // The map orders by relative path, so two snapshots compare equal whatever order the
        // directory iterator gives.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(libraries_)) {
            if (entry.is_directory()) {
                // Folders get an entry of their own, otherwise an empty folder that appears or
                // vanishes would go unnoticed.
                files[fs::relative(entry.path(), libraries_).string()] = "<folder>";
                continue;
            }
            // Binary mode keeps line ends as they are on disk, since the comparison is byte for
            // byte.
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), libraries_).string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return files;
    }
    std::u16string Alert(const fs::path& record) {
        std::u16string text;
        Manager()->GetGradeAlertText(plat::ToU16(record).c_str(), text);
        return text;
    }

    // Three grades of a user library: a Cyrillic name, beam times and a threshold of its own,
    // alerts with the characters CSV quoting must carry.
    fs::path WriteThreeGrades() {
        const fs::path folder = libraries_ / "User1";
        // A range is atomic number, minimum, maximum. Values such as 72.1 have no exact binary
        // form, and ExpectSameRecord compares with plain equality, so the CSV must carry enough
        // digits to give back the very same number.
        WriteGrade(folder / "Латунь Л63.grd", {{29, 62.0f, 65.0f}, {30, 34.5f, 37.25f}, {82, 0.0f, 0.07f}});
        WriteGrade(folder / "SS 316.grd", {{24, 16.0f, 18.0f}, {28, 10.0f, 14.0f}, {42, 2.0f, 3.0f}, {26, 60.0f, 72.1f}});
        WriteGrade(folder / "Ti Gr5.grd", {{22, 88.1f, 91.0f}, {13, 5.5f, 6.75f}, {23, 3.5f, 4.5f}});
        // Saved as the record editor saves: main elements set.
        for (const char* name : {"Латунь Л63.grd", "Ti Gr5.grd"}) {
            CDataFile record(CDataFile::kGrade, 0, plat::ToU16(folder / name));
            record.OpenRead();
            EXPECT_TRUE(record.Load());
            // The file is closed before Write puts the record back under the same path.
            record.Close();
            // The CSV has no column for main elements, so the import has to work them out. The
            // source records need them set as well, or ExpectSameRecord would find a difference
            // that the exchange did not cause.
            CGradeRecordBuilder::SetMajorElements(record, false);
            EXPECT_TRUE(CGradeRecordBuilder::Write(record, CDataFile::kGrade));
        }
        CDataFile ss(CDataFile::kGrade, 0, plat::ToU16(folder / "SS 316.grd"));
        ss.OpenRead();
        EXPECT_TRUE(ss.Load());
        ss.Close();
        CGradeRecordBuilder::SetMajorElements(ss, false);
        // Only this grade gets beam times, options and a real of its own. If the export or the
        // import dropped one of these columns, the other two grades would not show it.
        ss.SetTestTimes(1, 2000, 10000);
        ss.SetTestTimes(2, 3000, 12000);
        ss.SetOptionBits(1);
        ss.SetOptionFlag(1);
        ss.SetGradeReal(2.5f);
        EXPECT_TRUE(CGradeRecordBuilder::Write(ss, CDataFile::kGrade));
        // The comma, the quotes and the line break all need CSV quoting: the quotes must be
        // doubled, and the record runs over two lines of the file.
        Manager()->SetGradeAlertText(plat::ToU16(folder / "SS 316.grd").c_str(), u"Mo, \"проверить\"\nдважды");
        // The comma gets this text quoted in the export, and those quotes later keep its semicolon
        // from splitting the field when the same file is rewritten with ";" as separator.
        Manager()->SetGradeAlertText(plat::ToU16(folder / "Ti Gr5.grd").c_str(), u"Титан, V; Al");
        return folder;
    }

    struct Call {
        int kind;
        std::u16string context, message;
        // Stays -1 when the event carries no counts, which tells "not reported" from a reported
        // zero.
        int imported = -1, skipped = -1;
    };
    // The sink: records every call and answers questions and the swap as told.
    struct Sink {
        std::vector<Call> calls;
        int answer = kAnswerContinue;
        int atSwap = 1;
        // Static because the manager takes a plain function pointer with a context pointer; self
        // is the Sink address handed over beside it.
        static int Callback(void* self, int kind, QelEvent* result) {
            auto* sink = static_cast<Sink*>(self);
            Call call{kind, {}, {}};
            // A call may come without an event, and an event may lack some of the properties.
            // Whatever is missing keeps its default in the record.
            if (result) {
                plat::Variant v;
                if (plat::Succeeded(result->GetProperty(u"ERR_CONTEXT", &v))) v.ToString(call.context);
                plat::Variant m;
                if (plat::Succeeded(result->GetProperty(u"ERR_MSG", &m))) m.ToString(call.message);
                plat::Variant i;
                if (plat::Succeeded(result->GetProperty(u"NUMIMPORTED", &i))) i.ToInt(call.imported);
                plat::Variant s;
                if (plat::Succeeded(result->GetProperty(u"NUMSKIPPED", &s))) s.ToInt(call.skipped);
            }
            sink->calls.push_back(call);
            // The return value steers the import: for a question it says whether to skip the row
            // or end, and for the progress call, which comes just before the swap, kAnswerStop
            // leaves the library as it is.
            if (kind == kCallbackQuestion) return sink->answer;
            if (kind == kCallbackProgress) return sink->atSwap;
            return 1;
        }
        // Reduces the calls to their kinds in order, so a test can compare the whole course of an
        // import with one vector.
        std::vector<int> Kinds() const {
            std::vector<int> kinds;
            for (const Call& c : calls) kinds.push_back(c.kind);
            return kinds;
        }
    };

    plat::HRESULT Import(const fs::path& folder, const fs::path& csv, Sink& sink) {
        // The summary text is dropped; the tests take the counts from the last call the sink
        // recorded.
        std::u16string summary;
        return Manager()->ImportGradeLibrary(plat::ToU16(folder).c_str(), plat::ToU16(csv).c_str(), 4, summary, &sink,
                                             &Sink::Callback);
    }
    fs::path Export(const char16_t* library) {
        // The path is the same for each export, so a caller reads the file right away.
        const fs::path csv = folder_ / "export.csv";
        Sink sink;
        EXPECT_EQ(Manager()->ExportGradeLibrary(0, library, plat::ToU16(csv).c_str(), 0, 0, &sink, &Sink::Callback),
                  plat::S_OK);
        return csv;
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const fs::path& file, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before an import opens the file.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The header and three rows of a small file in that text.
    fs::path Csv(const std::string& rows) {
        const fs::path csv = folder_ / "in.csv";
        WriteBytes(csv, "Grade,Element,Minimum,Maximum,Beams,Smart,Times,Threshold,Alert\r\n" + rows);
        return csv;
    }

    // Compares the loaded values and not the files, because a saved record carries its own date.
    // It returns void so that ASSERT can be used; a record that does not load ends this helper,
    // not the test that called it.
    static void ExpectSameRecord(const fs::path& a, const fs::path& b) {
        CDataFile x(CDataFile::kGrade, 0, plat::ToU16(a)), y(CDataFile::kGrade, 0, plat::ToU16(b));
        for (CDataFile* f : {&x, &y}) {
            f->OpenRead();
            ASSERT_TRUE(f->Load()) << plat::ToUtf8(f->GetPath());
            f->Close();
        }
        // Walks all slots and not just the listed elements, so a range that the import added by
        // mistake shows up too.
        for (int z = 0; z < CDataFile::kElementSlots; ++z) {
            EXPECT_EQ(x.GetFirstValue(z), y.GetFirstValue(z)) << a << " element " << z;
            EXPECT_EQ(x.GetSecondValue(z), y.GetSecondValue(z)) << a << " element " << z;
        }
        // Beams are numbered from 1, unlike the element slots.
        for (int beam = 1; beam <= CDataFile::kBeams; ++beam) {
            EXPECT_EQ(x.GetMinTestTime(beam), y.GetMinTestTime(beam)) << a;
            EXPECT_EQ(x.GetMaxTestTime(beam), y.GetMaxTestTime(beam)) << a;
        }
        EXPECT_EQ(x.GetOptionBits(), y.GetOptionBits()) << a;
        EXPECT_EQ(x.GetOptionFlag(), y.GetOptionFlag()) << a;
        EXPECT_EQ(x.GetGradeReal(), y.GetGradeReal()) << a;
        EXPECT_EQ(x.GetMainElement(0), y.GetMainElement(0)) << a;
        EXPECT_EQ(x.GetMainElement(1), y.GetMainElement(1)) << a;
    }
};

// Builds the bytes by hand, mark first, so the result does not depend on the byte order of the
// machine. The letter Л, 041B, becomes 1B 04 with little set and 04 1B without.
std::string Utf16(const std::u16string& text, bool little) {
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        bytes += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return bytes;
}

TEST_F(GradeLibraryExchangeTest, TheListGivesTheFactoryLibraryThenThreeUserLibraries) {
    const std::vector<GradeLibraryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    const char16_t* names[] = {u"Standard", u"User1", u"User2", u"User3"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].displayName, names[i]);
        EXPECT_EQ(entries[i].path, u"lib/" + std::u16string(names[i]));
        EXPECT_EQ(plat::FromU16(entries[i].folder), libraries_ / plat::ToUtf8(names[i]));
        // The test creates none of these folders itself, so a row in the list has to stand for a
        // folder that is really there.
        EXPECT_TRUE(fs::is_directory(plat::FromU16(entries[i].folder)));
        EXPECT_EQ(entries[i].IsFactoryLibrary(), i == 0);
        EXPECT_EQ(entries[i].kind, i == 0 ? kFactoryLibrary : kUserLibrary);
    }
    // Chosen unless the current mode's "gradelibrary" keys leave a library out, records or not.
    EXPECT_EQ(entries[0].chosen, 1);
    EXPECT_EQ(entries[1].chosen, 1);
    // A library by name, by its path or by folder, and in any letter case.
    for (const std::u16string& library : std::vector<std::u16string>{u"Standard", u"lib/Standard", entries[0].folder + u"/", u"STANDARD"})
        EXPECT_TRUE(List()->IsFactoryLibrary(library.c_str())) << plat::ToUtf8(library);
    EXPECT_FALSE(List()->IsFactoryLibrary(u"User1"));
    // The name occurs in this path, but its last step leads out of the library again, so matching
    // on the name alone would be wrong.
    EXPECT_FALSE(List()->IsFactoryLibrary(u"../lib/Standard/.."));
    // Another folder follows the fixed rows.
    fs::create_directories(libraries_ / "Мои");
    // Entries asks anew, so a folder made after the first call is seen without a restart. It holds
    // no record and is listed all the same.
    ASSERT_EQ(Entries().size(), 5u);
    EXPECT_EQ(Entries()[4].displayName, u"Мои");
    EXPECT_EQ(Entries()[4].kind, 0);
}

TEST_F(GradeLibraryExchangeTest, AnOldGradeLibraryFolderMovesOnceWithTheShippedLibraryRenamed) {
    const fs::path old = settings_ / "GradeLibraries";
    WriteGrade(old / "Сплавы" / "Mine.grd", {{26, 1, 2}});
    WriteGrade(old / "Own" / "Brass.grd", {{29, 55, 65}});
    // The move happens when the grade services start, so the old folder has to be in place before
    // this restart.
    RestartGradeServices();
    // Сплавы comes back as lib/Standard, while Own keeps its name.
    EXPECT_EQ(Names(kLibrariesAll), (std::vector<std::u16string>{u"lib/Own", u"lib/Standard"}));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(Shipped() / "Mine.grd"));
    // The user's edit of the old shipped library survives; nothing is installed over it.
    EXPECT_FALSE(fs::exists(Shipped() / "AISI 316.grd"));
}

TEST_F(GradeLibraryExchangeTest, FactoryRecordsAreModifiedByTheirValuesAndRevertToTheShippedTable) {
    std::vector<std::u16string> files;
    const int count = List()->GetRecordFiles(0, u"Standard", kGradeRecordFiles, files);
    // The count must match the shipped table, so a grade that was not installed fails here before
    // any single record is looked at.
    ASSERT_EQ(count, static_cast<int>(ShippedGradeLibrary::Grades().size()));
    for (const std::u16string& file : files) EXPECT_FALSE(List()->IsModifiedRecord(file.c_str())) << plat::ToUtf8(file);
    const fs::path record = Shipped() / "AISI 316.grd";
    // Finds the file whatever the letter case asked for and returns the name as it is on disk,
    // "AISI 316.grd" for "aisi 316".
    ASSERT_EQ(List()->ResolveRecordPath(u"Standard", u"aisi 316", 1), plat::ToU16(record));
    EXPECT_EQ(List()->GetRecordPath(u"Standard", u"AISI 316", 1), plat::ToU16(record));

    // Saved again unchanged (a new date): still pristine. A value changed: modified.
    CDataFile file(CDataFile::kGrade, 0, plat::ToU16(record));
    file.OpenRead();
    ASSERT_TRUE(file.Load());
    file.Close();
    ASSERT_TRUE(CGradeRecordBuilder::Write(file, CDataFile::kGrade));
    EXPECT_FALSE(List()->IsModifiedRecord(plat::ToU16(record).c_str()));
    // Element 42 is molybdenum, shipped as 2 to 3 for this grade, so a maximum of 3.5 is a real
    // difference from the table.
    file.SetSecondValue(42, 3.5f);
    ASSERT_TRUE(CGradeRecordBuilder::Write(file, CDataFile::kGrade));
    EXPECT_TRUE(List()->IsModifiedRecord(plat::ToU16(record).c_str()));
    // A user library's records are never "modified".
    WriteGrade(libraries_ / "User1" / "AISI 316.grd", {{26, 1, 2}});
    EXPECT_FALSE(List()->IsModifiedRecord(plat::ToU16(libraries_ / "User1" / "AISI 316.grd").c_str()));

    // Revert: the file goes, and the list brings back the shipped one.
    fs::remove(record);
    // Asking for the record files is what restores a missing shipped record, so this call has to
    // come before the checks on disk. The library is named by its path here and gives the same
    // count as by its name.
    EXPECT_EQ(List()->GetRecordFiles(0, u"lib/Standard", kGradeRecordFiles, files), count);
    EXPECT_TRUE(fs::exists(record));
    EXPECT_FALSE(List()->IsModifiedRecord(plat::ToU16(record).c_str()));
    // Wrong kind or no library: nothing.
    EXPECT_EQ(List()->GetRecordFiles(0, u"Standard", kStandardRecordFiles, files), 0);
    // A name that leads out of the libraries' folder counts as no library.
    EXPECT_EQ(List()->GetRecordFiles(0, u"..", kGradeRecordFiles, files), 0);
}

TEST_F(GradeLibraryExchangeTest, StandardLibrariesAreTheCalibrationStandardFolders) {
    QelPtr<QelGradeLibraryList> standards;
    // The list is fetched before the folders below exist, so GetEntries has to read the disk when
    // it is called.
    ASSERT_EQ(Manager()->GetStandardLibraryList(standards.Out()), plat::S_OK);
    const fs::path root = settings_ / "CalStdlib";
    fs::create_directories(root / "Fe");
    fs::create_directories(root / "Al");
    std::ofstream(root / "Fe" / "Fe-12.asy2") << "x";
    // A grade record among the standards must not be counted; the file list further down expects
    // only the .asy2 file.
    std::ofstream(root / "Fe" / "note.grd") << "x";
    std::vector<GradeLibraryEntry> entries;
    // Only the folders made here are listed, without the fixed user rows of the grade list. Al
    // comes first although Fe was created first, so the rows are sorted by name.
    ASSERT_EQ(standards->GetEntries(entries, 0, 3), 2);
    EXPECT_EQ(entries[0].displayName, u"Al");
    EXPECT_EQ(entries[1].displayName, u"Fe");
    EXPECT_FALSE(entries[1].IsFactoryLibrary());
    std::vector<std::u16string> files;
    ASSERT_EQ(standards->GetRecordFiles(0, u"Fe", kStandardRecordFiles, files), 1);
    EXPECT_EQ(plat::FromU16(files[0]), root / "Fe" / "Fe-12.asy2");
}

// Export, then the same file in each encoding and layout read back into an empty library.
TEST_F(GradeLibraryExchangeTest, ExportedGradesReadBackIdenticalInEveryEncoding) {
    const fs::path source = WriteThreeGrades();
    const std::string exported = Read(Export(u"User1"));
    // rfind with position 0 tests only the start of the text. The first three bytes are the UTF-8
    // mark, which substr(3) then takes off.
    ASSERT_EQ(exported.rfind("\xEF\xBB\xBFGrade,Element,Minimum,Maximum,Beams,Smart,Times,Threshold,Alert\r\n", 0), 0u);
    const std::u16string text = plat::FromUtf8(exported.substr(3));
    std::u16string semicolons;
    // The ";" layout as a spreadsheet of a comma locale writes it: decimal commas.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // An odd number of quotes before this character means it lies inside a quoted field and
        // stays as it is. A doubled quote flips the state twice, so the count comes out right
        // after it.
        const bool inQuotes = std::count(text.begin(), text.begin() + static_cast<long>(i), u'"') % 2 == 1;
        // Both swaps happen in one pass over the source text: "60,72.1" becomes "60;72,1". Two
        // passes, points first, would turn the new decimal comma into a separator.
        semicolons += inQuotes ? c : c == u',' ? u';' : c == u'.' ? u',' : c;
    }
    // Makes sure the rewritten text really holds a decimal comma; without one the last case would
    // prove nothing about reading them.
    ASSERT_NE(semicolons.find(u"72,1"), std::u16string::npos);
    // The UTF-8 text without a mark and the Windows-1251 text both start straight with the header,
    // so the import has to tell them apart by their content.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with mark", exported},
        {"UTF-16 LE", Utf16(text, true)},
        {"UTF-16 BE", Utf16(text, false)},
        {"UTF-8 without mark", plat::ToUtf8(text)},
        {"Windows-1251", plat::ToAnsi(text)},
        {"semicolons, decimal commas", plat::ToUtf8(semicolons)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = libraries_ / "User2";
        // Starts from an empty library, so records of the case before cannot pass for newly
        // imported ones.
        fs::remove_all(target);
        fs::create_directories(target);
        const fs::path csv = folder_ / "in.csv";
        WriteBytes(csv, c.bytes);
        Sink sink;
        ASSERT_EQ(Import(target, csv, sink), plat::S_OK);
        // One progress call and one summary, with no question between them: no row was refused.
        // The message shows what the first call complained about.
        ASSERT_EQ(sink.Kinds(), (std::vector<int>{kCallbackProgress, kCallbackSummary}))
            << plat::ToUtf8(sink.calls[0].context + u": " + sink.calls[0].message);
        EXPECT_EQ(sink.calls.back().imported, 3);
        EXPECT_EQ(sink.calls.back().skipped, 0);
        for (const char* name : {"Латунь Л63.grd", "SS 316.grd", "Ti Gr5.grd"}) {
            ExpectSameRecord(source / name, target / name);
            EXPECT_EQ(Alert(target / name), Alert(source / name)) << name;
        }
        EXPECT_EQ(Alert(target / "SS 316.grd"), u"Mo, \"проверить\"\nдважды");
        // Nothing beside the library is left over.
        for (const auto& entry : fs::directory_iterator(libraries_))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(GradeLibraryExchangeTest, SameNamedGradesAreReplacedAndFactoryOnesTurnModified) {
    // An empty Grade field continues the grade above, so these three rows make two grades: one
    // that replaces AISI 316 in spite of the letter case, and one new. That is why the library
    // grows by one record.
    const fs::path csv = Csv("aisi 316,Fe,60,70,3,0,,-1,\r\n,Cr,16,18,,,,,\r\nNew one,Cu,1,2,3,0,,-1,\r\n");
    Sink sink;
    ASSERT_EQ(Import(Shipped(), csv, sink), plat::S_OK);
    std::vector<std::u16string> files;
    List()->GetRecordFiles(0, u"Standard", kGradeRecordFiles, files);
    EXPECT_EQ(files.size(), ShippedGradeLibrary::Grades().size() + 1);
    // The replaced record keeps its name; a revert check finds nothing missing.
    EXPECT_FALSE(fs::exists(Shipped() / "aisi 316.grd"));
    EXPECT_TRUE(List()->IsModifiedRecord(plat::ToU16(Shipped() / "AISI 316.grd").c_str()));
    // A record the shipped table does not know counts as modified, so an added grade in the
    // factory library is marked like a changed one.
    EXPECT_TRUE(List()->IsModifiedRecord(plat::ToU16(Shipped() / "New one.grd").c_str()));
    // Grades that the CSV does not name come through the swap with their values unchanged.
    EXPECT_FALSE(List()->IsModifiedRecord(plat::ToU16(Shipped() / "AISI 304.grd").c_str()));
}

// One bad row of each kind among two good grades: Yes imports the others, No changes nothing.
TEST_F(GradeLibraryExchangeTest, ABadRowIsAskedAboutAndSkippedOrEndsTheImport) {
    const std::string good = "Good A,Fe,1,2,3,0,,-1,\r\nGood B,Cu,1,2,3,0,,-1,\r\n";
    const struct {
        const char* row;
        const char* reason;
        int line = 2;
    } cases[] = {
        {"Bad.one,Fe,1,2,3,0,,-1,\r\n", "не может быть именем марки"},
        {"Bad?,Fe,1,2,3,0,,-1,\r\n", "не может быть именем марки"},
        {"Bad,Xx,1,2,3,0,,-1,\r\n", "неизвестный элемент"},
        {"Bad,Fe,one,2,3,0,,-1,\r\n", "не число"},
        {"Bad,Fe,5,2,3,0,,-1,\r\n", "минимум больше"},
        {"Bad,Fe,1,2,3,0,,-1,\r\n,fe,1,2,,,,,\r\n", "элемент указан дважды", 3},
        {"good a,Ni,1,2,3,0,,-1,\r\n", "указана дважды", 4},
        {"Bad,Fe,1,2,3,0\r\n", "полей вместо"},
        {",Fe,1,2,,,,,\r\n", "перед первой маркой"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Each row is tried with both answers, and the library is rebuilt every time because a
        // continued import leaves new records behind.
        for (int answer : {kAnswerContinue, kAnswerStop}) {
            const fs::path library = libraries_ / "User1";
            fs::remove_all(library);
            WriteGrade(library / "Kept.grd", {{26, 1, 2}});
            // The bad row first, or (for a repeated grade) after the grade it repeats.
            const bool repeat = std::string(c.row).rfind("good a", 0) == 0;
            const fs::path csv = Csv(repeat ? good + c.row : c.row + good);
            const auto before = Snapshot();
            Sink sink;
            sink.answer = answer;
            const plat::HRESULT hr = Import(library, csv, sink);
            // Stops here when nothing was asked, since the next lines read the first call.
            ASSERT_FALSE(sink.calls.empty());
            EXPECT_EQ(sink.calls[0].kind, kCallbackQuestion);
            EXPECT_EQ(sink.calls[0].context, plat::Format(u"in.csv, строка %d", c.line));
            EXPECT_NE(plat::ToUtf8(sink.calls[0].message).find(c.reason), std::string::npos)
                << plat::ToUtf8(sink.calls[0].message);
            if (answer == kAnswerContinue) {
                EXPECT_EQ(hr, plat::S_OK);
                EXPECT_EQ(sink.calls.back().kind, kCallbackSummary);
                EXPECT_EQ(sink.calls.back().imported, 2);
                // One refused row is one skip. Where Bad already had a valid first row, the whole
                // grade goes with the refused one, so no Bad.grd appears. For the repeated grade
                // the first Good A stays.
                EXPECT_EQ(sink.calls.back().skipped, 1);
                EXPECT_TRUE(fs::exists(library / "Good A.grd"));
                // An import adds to the library; a grade that the CSV does not mention is kept.
                EXPECT_TRUE(fs::exists(library / "Kept.grd"));
                EXPECT_FALSE(fs::exists(library / "Bad.grd"));
            } else {
                EXPECT_LT(hr, 0);
                EXPECT_EQ(sink.Kinds(), (std::vector<int>{kCallbackQuestion, kCallbackNotImported}));
                // Good rows read before or after the refused one must leave no trace either, and
                // nor must a working folder beside the library.
                EXPECT_EQ(Snapshot(), before);
            }
        }
    }
}

TEST_F(GradeLibraryExchangeTest, TwoBadRowsAskTwiceInFileOrder) {
    const fs::path csv = Csv("A,Fe,5,2,3,0,,-1,\r\nB,Cu,1,2,3,0,,-1,\r\nC,Zz,1,2,3,0,,-1,\r\n");
    fs::create_directories(libraries_ / "User1");
    Sink sink;
    ASSERT_EQ(Import(libraries_ / "User1", csv, sink), plat::S_OK);
    ASSERT_EQ(sink.Kinds(), (std::vector<int>{kCallbackQuestion, kCallbackQuestion, kCallbackProgress, kCallbackSummary}));
    EXPECT_EQ(sink.calls[0].context, u"in.csv, строка 2");
    EXPECT_EQ(sink.calls[1].context, u"in.csv, строка 4");
    EXPECT_EQ(sink.calls.back().skipped, 2);
}

// What cannot be read at all, and an import stopped before the swap, leave the library whole.
TEST_F(GradeLibraryExchangeTest, AnUnreadableFileOrAStoppedImportLeavesTheLibraryByteIdentical) {
    const fs::path library = WriteThreeGrades();
    const std::string exported = Read(Export(u"User1"));
    // The truncated case ends four bytes after the start of its match: the quote, the two bytes of
    // п and half of р. It breaks off inside both a quoted field and a letter. The binary case
    // gives its length because its first byte is zero and would end a C string.
    const struct {
        const char* name;
        std::string bytes;
        bool stopAtSwap;
    } cases[] = {
        {"truncated inside a quoted alert", exported.substr(0, exported.find("\"проверить") + 4), false},
        {"binary", std::string("\x00\x01\x02GradeLib\xFF\x00", 12), false},
        {"wrong header", "Name,Element,Min,Max\r\nA,Fe,1,2\r\n", false},
        {"empty", "", false},
        {"stopped before the swap", exported, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot();
        const fs::path csv = folder_ / "in.csv";
        WriteBytes(csv, c.bytes);
        Sink sink;
        sink.atSwap = c.stopAtSwap ? kAnswerStop : 1;
        EXPECT_LT(Import(library, csv, sink), 0);
        // A stop by the user is reported as not imported, a file that cannot be read as an error.
        // The page can tell the two apart although both results are negative.
        EXPECT_EQ(sink.Kinds().back(), c.stopAtSwap ? kCallbackNotImported : kCallbackError);
        EXPECT_EQ(Snapshot(), before);
    }
    Sink sink;
    EXPECT_LT(Import(library, folder_ / "missing.csv", sink), 0);
    EXPECT_EQ(sink.Kinds(), std::vector<int>{kCallbackError});
}

TEST_F(GradeLibraryExchangeTest, AnInterruptedSwapIsPutBackAndAFailedExportIsNegative) {
    const fs::path library = WriteThreeGrades();
    const auto before = Snapshot();
    // Interrupted between the two renames: only the old copy is there.
    fs::rename(library, libraries_ / ".User1.import.old");
    // Only the old copy exists at this point, so recovering means renaming it back; the snapshot
    // proves that both name and bytes return.
    GradeLibraryCsv::RecoverSwap(library);
    EXPECT_EQ(Snapshot(), before);

    Sink sink;
    // The target folder does not exist, so the file cannot be created. The failure must reach the
    // caller as a negative result and the page as a single error call.
    EXPECT_LT(Manager()->ExportGradeLibrary(0, u"User1", plat::ToU16(folder_ / "no folder" / "x.csv").c_str(), 0, 0,
                                            &sink, &Sink::Callback),
              0);
    EXPECT_EQ(sink.Kinds(), std::vector<int>{kCallbackError});
    // Nothing may be written for a name that is no library, which the check on x.csv confirms.
    EXPECT_LT(Manager()->ExportGradeLibrary(0, u"..", plat::ToU16(folder_ / "x.csv").c_str(), 0, 0, &sink,
                                            &Sink::Callback),
              0);
    EXPECT_FALSE(fs::exists(folder_ / "x.csv"));
}

}  // namespace

// Up to six beams may be listed; the record keeps four, so a fifth or sixth must set no time.
TEST_F(GradeLibraryExchangeTest, TimesTakeSixBeamPairsWhenThoseBeyondTheRecordsFourSetNoTime) {
    // Times lists one minimum/maximum pair per beam, separated by spaces, with -1/-1 for a beam
    // that has none. The third row fails for its fifth pair, which sets a time, and the fourth for
    // having seven pairs although none of them sets one.
    const struct {
        const char* times;
        bool accepted;
    } cases[] = {
        {"2000/10000 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1", true},
        {"2000/10000 3000/12000 -1/-1 4000/9000", true},
        {"2000/10000 -1/-1 -1/-1 -1/-1 5000/6000", false},
        {"-1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1 -1/-1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times);
        const fs::path library = libraries_ / "User1";
        fs::remove_all(library);
        fs::create_directories(library);
        const fs::path csv = Csv(std::string("T,Fe,1,2,3,0,") + c.times + ",-1,\r\n");
        Sink sink;
        // Succeeds for the refused rows too: the sink answers continue, and an import left with no
        // grade at all is still no failure.
        ASSERT_EQ(Import(library, csv, sink), plat::S_OK);
        EXPECT_EQ(fs::exists(library / "T.grd"), c.accepted);
        EXPECT_EQ(sink.calls.back().skipped, c.accepted ? 0 : 1);
        if (!c.accepted) {
            ASSERT_EQ(sink.calls[0].kind, kCallbackQuestion);
            // The message names the column, so the user can find the field in the row.
            EXPECT_NE(plat::ToUtf8(sink.calls[0].message).find("Times"), std::string::npos);
        }
    }
}

// The summary counts every refused row the user skipped, as many as the questions asked.
TEST_F(GradeLibraryExchangeTest, TheSummaryCountsEveryRefusedRowItAskedAbout) {
    const fs::path library = libraries_ / "User1";
    fs::remove_all(library);
    fs::create_directories(library);
    // Grade B has two rows cut short; A is good; C has a value that is no number.
    const fs::path csv = Csv("A,Fe,1,2,3,0,,-1,\r\nB,Fe,1,2,3,0,,-1,\r\n,Cu,5\r\n,Ni,6\r\nC,Fe,one,2,3,0,,-1,\r\n");
    Sink sink;
    ASSERT_EQ(Import(library, csv, sink), plat::S_OK);
    const auto questions = std::count_if(sink.calls.begin(), sink.calls.end(),
                                         [](const auto& call) { return call.kind == kCallbackQuestion; });
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(sink.calls.back().kind, kCallbackSummary);
    // Only A is left. The valid first row of B does not save the grade once its later rows are
    // refused.
    EXPECT_EQ(sink.calls.back().imported, 1);
    EXPECT_EQ(sink.calls.back().skipped, 3);
}

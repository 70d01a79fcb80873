// The export engine over the real system service: templates and their persistence, the CSV file
// read back by Python's csv module and pandas, failures that leave the old file whole, several
// days into one file, spectra, deletion of a day, the automatic export and progress events.
#include "AnalysisResultObject.h"
#include "ExportEngine.h"
#include "ExportWriter.h"
#include "SpectrumObject.h"
#include "TestContext.h"
#include "VariantList.h"
#include <sqlite3.h>
#include "interfaces/QelEventHub.h"
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace {

// Year and month are fixed, so results differ by day and hour alone; minutes and seconds stay
// zero.
plat::SYSTEMTIME Day(int day, int hour = 0) {
    plat::SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 11;
    t.wDay = static_cast<plat::WORD>(day);
    t.wHour = static_cast<plat::WORD>(hour);
    return t;
}

// One element of a made-up result. With below set, the export shows ND in place of the level,
// while error and limit are still written.
struct Level {
    const char16_t* symbol;
    double level;
    double error;
    bool below;
};

// Builds a finished result without storing it. Every element gets the limit 0.05, which is the
// 0.0500 expected in the LOD columns, and spectra gives the number of beams to attach, none by
// default.
QelPtr<AnalysisResultObject> MakeResult(plat::SYSTEMTIME when, const char16_t* name, const char16_t* info,
                                        std::vector<Level> levels, int spectra = 0) {
    auto r = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    r->SetIdentity(5, u"Сплавы", u"Основной", u"", 0, when);
    r->SetName(0, name);
    r->SetStatus(kResultStatusOk, u"");
    r->SetMeasurement(u"", 10.0f, 10000, true);
    // The rows start zeroed and run parallel to limits: limits[i] belongs to rows[i], and
    // SetElements takes one count for both.
    std::vector<ElementResultRow> rows(levels.size());
    std::vector<double> limits;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        rows[i].symbol[0] = levels[i].symbol[0];
        // Reading index 1 is fine for a one-letter symbol too, as it then copies the terminator.
        // An empty symbol would be read past its end.
        rows[i].symbol[1] = levels[i].symbol[1];
        rows[i].concentration = levels[i].level;
        rows[i].error = levels[i].error;
        rows[i].value = levels[i].below ? 1 : 0;
        limits.push_back(0.05);
    }
    r->SetElements(rows.data(), static_cast<int>(rows.size()), limits.data());
    r->SetInfoField(0, info, u"Партия");
    for (int i = 0; i < spectra; ++i) {
        auto* s = new SpectrumObject();
        // The third channel holds the day, so the spectra of different days can be told apart in
        // the exported file: day 7 gives 1;2;7;4.
        std::vector<std::uint32_t> counts{1, 2, static_cast<std::uint32_t>(when.wDay), 4};
        s->SetCounts(counts.data(), 4, -0.01, 0.02);
        s->SetTimes(9.5, 10.0, when);
        s->SetNames(name, u"");
        s->SetBeam(i, spectra - 1);
        r->AddSpectrum(s);
        // Gives back the creating reference; the spectrum now lives through the result it was
        // added to.
        s->Release();
    }
    return r;
}

// Binary mode keeps the byte-order mark and the CR LF pairs as written. A file that cannot be
// opened reads as an empty string, so a test comparing two reads must first make sure that the
// earlier one is not empty.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Works on the UTF-8 bytes: those of non-ASCII letters pass through unchanged, quotes and
// backslashes get a backslash. Control characters other than line feed, carriage return and tab go
// out raw, which Python's json refuses, so expected cells must not contain them.
std::string Json(const std::u16string& text) {
    std::string out = "\"";
    for (unsigned char c : plat::ToUtf8(text)) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

// Reads the file with Python's csv module and with pandas and compares every cell with the rows
// given; the script's output when they differ.
std::string ReadBackDiffers(const std::filesystem::path& csv, char16_t separator, bool unicode,
                            const std::vector<std::vector<std::u16string>>& rows) {
    // The expected cells and the script are written beside the CSV file and replaced at each call.
    const std::filesystem::path expected = csv.parent_path() / "expected.json";
    {
        // The surrounding block closes the stream, so the text is on disk before Python opens it.
        std::ofstream out(expected, std::ios::binary);
        out << "[";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out << (r ? "," : "") << "[";
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                out << (c ? "," : "") << Json(rows[r][c]);
            out << "]";
        }
        out << "]";
    }
    const std::filesystem::path script = csv.parent_path() / "readback.py";
    {
        std::ofstream out(script);
        // The script first checks the raw bytes: a CR LF at the end, and a byte-order mark exactly
        // when the encoding is utf-8-sig. newline='' keeps line breaks inside quoted cells as they
        // are. For pandas, dtype=str keeps 70.5000 from becoming a number and
        // keep_default_na=False keeps an empty cell an empty string instead of NaN.
        out << "import csv, json, sys\n"
               "import pandas as pd\n"
               "path, sep, enc, exp = sys.argv[1], sys.argv[2], sys.argv[3], json.load(open(sys.argv[4], encoding='utf-8'))\n"
               "sep = '\\t' if sep == 'tab' else sep\n"
               "raw = open(path, 'rb').read()\n"
               "assert raw.endswith(b'\\r\\n'), 'no CRLF at the end'\n"
               "assert (enc == 'utf-8-sig') == raw.startswith(b'\\xef\\xbb\\xbf'), 'byte-order mark'\n"
               "with open(path, newline='', encoding=enc) as f:\n"
               "    rows = list(csv.reader(f, delimiter=sep))\n"
               "if rows != exp:\n"
               "    print('csv:', rows, 'expected:', exp); sys.exit(1)\n"
               "df = pd.read_csv(path, sep=sep, dtype=str, keep_default_na=False, encoding=enc)\n"
               "got = [list(df.columns)] + df.values.tolist()\n"
               "if got != exp:\n"
               "    print('pandas:', got, 'expected:', exp); sys.exit(1)\n";
    }
    // Debian's interpreter, where python3-pandas installs (another python3 may come first on PATH).
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The quotes keep the shell from taking a semicolon separator as the end of the command. A tab
    // travels as the word tab, and 2>&1 brings a failed assertion's traceback into the returned
    // text.
    const std::string command = python + " '" + script.string() + "' '" + csv.string() + "' '" +
                                (separator == u'\t' ? std::string("tab") : plat::ToUtf8(std::u16string(1, separator))) +
                                "' " + (unicode ? "utf-8-sig" : "cp1251") + " '" + expected.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "python3 did not start";
    std::string output;
    char buf[512];
    // Read to the end before pclose, so the script cannot block on a full pipe while it is being
    // waited for.
    while (std::fgets(buf, sizeof buf, pipe))
        output += buf;
    const int status = pclose(pipe);
    // An empty string means that all cells agree, so a failure without any output needs a text of
    // its own to be noticed.
    return status == 0 ? std::string() : output.empty() ? "python3 failed" : output;
}

// Gives each test the real system service with its template set and current template. A test
// usually shapes the export in two places: Choose and the setters on current_ for the columns and
// number format, Job for the file, day and separator.
class ExportEngineTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        ASSERT_TRUE(system_);
        ASSERT_EQ(system_->GetExportTemplateSet(set_.Out()), plat::S_OK);
        ASSERT_EQ(set_->GetCurrentTemplate(current_.Out()), plat::S_OK);
    }
    void TearDown() override {
        // The references are dropped before the base fixture takes its services down, the template
        // first and the system last.
        current_ = {};
        set_ = {};
        system_ = {};
        ServicesTest::TearDown();
    }
    // The current template exports these fields (catalogue ids) and elements.
    void Choose(std::vector<int> fieldIds, std::vector<std::u16string> elements) {
        // A failed ASSERT in this helper leaves the helper only; the calling test would go on with
        // the old selection.
        auto* t = dynamic_cast<ExportTemplateObject*>(current_.Get());
        ASSERT_TRUE(t);
        // Where a field is found depends on the template's present selection, so both the exported
        // and the unexported list are searched.
        QelPtr<QelCollection> all[2];
        t->GetExportedFields(all[0].Out());
        t->GetUnexportedFields(all[1].Out());
        auto fields = QelPtr<QelVariantList>::Adopt(new VariantList());
        // Going through the ids on the outside puts the fields in the order asked for, which
        // becomes the column order. An id that no list holds is skipped without a message.
        for (int id : fieldIds)
            for (auto& c : all) {
                int n = 0;
                c->GetCount(&n);
                for (int i = 0; i < n; ++i) {
                    plat::Variant v;
                    c->GetItem(i, &v);
                    if (auto* f = dynamic_cast<ExportField*>(v.punkVal); f && f->Id() == id) fields->Add(v);
                }
            }
        // Set only after the search is done, since the lists searched come from this same
        // template.
        t->SetExportedFields(fields.Get());
        auto list = QelPtr<QelVariantList>::Adopt(new VariantList());
        for (const std::u16string& e : elements)
            list->Add(plat::Variant::FromString(e));
        t->SetElementList(list.Get());
    }
    // A job over a single day: start and end are the same date at hour 0, yet results of 8 to 10
    // o'clock belong to it, so the range counts whole days. With data false the job writes the
    // spectra instead of the results.
    QelPtr<QelExporter> Job(const std::filesystem::path& file, plat::SYSTEMTIME day, char16_t separator,
                            bool append = false, bool data = true) {
        auto job = QelPtr<QelExporter>::Adopt(new ExporterObject());
        job->SetReservedOption(false);
        job->SetDataExport(data);
        job->SetFilePath(plat::FromUtf8(file.string()).c_str());
        job->SetSeparator(separator);
        job->SetStartDate(day);
        job->SetEndDate(day);
        job->SetAppend(append);
        return job;
    }
    QelPtr<QelSystem> system_;
    QelPtr<QelExportTemplateSet> set_;
    QelPtr<QelExportTemplate> current_;
};

// Gets the name through the named-item interface. QueryInterface hands out a reference and GetName
// a string, and both are given back here. A null object, or one without that interface, yields an
// empty name.
std::u16string NameOf(QelObject* object) {
    void* item = nullptr;
    if (!object || object->QueryInterface(kQelNamedItemIid, &item) < 0 || !item) return {};
    auto* named = static_cast<QelNamedItem*>(item);
    plat::BSTR b = nullptr;
    named->GetName(&b);
    std::u16string name = b ? b : u"";
    plat::SysFreeString(b);
    named->Release();
    return name;
}

// Keeps the set's own order, which the tests compare as well as the names.
std::vector<std::u16string> TemplateNames(QelExportTemplateSet* set) {
    QelPtr<QelCollection> list;
    set->GetTemplateList(list.Out());
    int n = 0;
    list->GetCount(&n);
    std::vector<std::u16string> names;
    for (int i = 0; i < n; ++i) {
        plat::Variant v;
        list->GetItem(i, &v);
        names.push_back(NameOf(static_cast<QelObject*>(v.punkVal)));
    }
    return names;
}

} // namespace

TEST_F(ExportEngineTest, TemplatesAreAddedByNameIgnoringCaseTheBuiltInOneStaysAndAllSurviveARestart) {
    EXPECT_EQ(NameOf(current_.Get()), ExportTemplateSetObject::kBuiltInName);
    int unicode = 0;
    current_->GetUnicode(&unicode);
    EXPECT_EQ(unicode, 1);
    // The built-in template cannot be deleted; a negative HRESULT is a failure.
    EXPECT_LT(set_->DeleteTemplate(current_.Get()), 0);

    QelPtr<QelExportTemplate> mine, other;
    ASSERT_EQ(set_->AddTemplate(u"Лаборатория", mine.Out()), plat::S_OK);
    // The cases run in order against a set that already holds the first name. Two differ from it
    // only in the case of Cyrillic letters, so an ASCII-only comparison would let them in; the
    // name with the added 2 is new, and the empty one is refused.
    struct Case {
        const char16_t* name;
        bool accepted;
    } cases[] = {{u"ЛАБОРАТОРИЯ", false}, {u"лаборатория", false}, {u"Лаборатория 2", true}, {u"", false}};
    for (const Case& c : cases) {
        QelPtr<QelExportTemplate> t;
        EXPECT_EQ(set_->AddTemplate(c.name, t.Out()) >= 0, c.accepted) << plat::ToUtf8(c.name);
    }
    mine->SetSeparator(59);
    mine->SetAutoExportFolder(u"/data/auto");
    ASSERT_EQ(set_->SetCurrentTemplate(mine.Get()), plat::S_OK);
    set_->SetAutoExportEnabled(true);
    // All references into the old services go before Reopen, so what is read afterwards comes from
    // storage and not from objects still alive.
    mine = {};
    current_ = {};
    set_ = {};
    system_ = {};
    Reopen();
    system_ = Get<QelSystem>(kQelSystemId);
    ASSERT_EQ(system_->GetExportTemplateSet(set_.Out()), plat::S_OK);
    EXPECT_EQ(TemplateNames(set_.Get()),
              (std::vector<std::u16string>{ExportTemplateSetObject::kBuiltInName, u"Лаборатория", u"Лаборатория 2"}));
    EXPECT_TRUE(set_->IsAutoExportEnabled());
    ASSERT_EQ(set_->GetCurrentTemplate(current_.Out()), plat::S_OK);
    EXPECT_EQ(NameOf(current_.Get()), u"Лаборатория");
    int separator = 0;
    current_->GetSeparator(&separator);
    EXPECT_EQ(separator, 59);
    // The template deleted here is the current one, so the set has to fall back to another, and
    // the built-in one takes its place.
    EXPECT_EQ(set_->DeleteTemplate(current_.Get()), plat::S_OK);
    EXPECT_EQ(TemplateNames(set_.Get()),
              (std::vector<std::u16string>{ExportTemplateSetObject::kBuiltInName, u"Лаборатория 2"}));
    QelPtr<QelExportTemplate> after;
    set_->GetCurrentTemplate(after.Out());
    EXPECT_EQ(NameOf(after.Get()), ExportTemplateSetObject::kBuiltInName);
}

TEST_F(ExportEngineTest, TheFileReadsBackWithEveryValueInBothEncodingsAndDecimalSeparators) {
    // Stored before the earlier result of 8 o'clock, so the expected order can only come from
    // sorting by time. Between them the two results hold a comma, a semicolon, a tab, quotes and a
    // line break, so each separator tried below also occurs inside a cell.
    system_->StoreResult(MakeResult(Day(3, 9), u"Проба \"A\", 1", u"Партия;\r\nвторая строка",
                                    {{u"Fe", 70.5, 0.25, false}, {u"Cr", 0.01, 0.02, true}}).Get());
    system_->StoreResult(MakeResult(Day(3, 8), u"Sample\tB", u"", {{u"Cu", 12.3456, 0.1, false}}).Get());
    // Fields 3 and 39 give the first two columns of the expected header, the name and the first
    // info field. The elements follow in the order listed here, not by atomic number.
    Choose({3, 39}, {u"Fe", u"Cu", u"Cr"});
    // With this and the level option each element takes three columns: value, error and LOD.
    current_->SetErrorColumn(true);
    current_->SetLevelOption(1);
    // The decimal values are character codes, 46 for a point and 44 for a comma. In the last case
    // the comma is separator and decimal sign at once, so 12,3456 must be quoted to stay one cell.
    // Unicode 0 is read back as Windows-1251.
    struct Case {
        char16_t separator;
        int decimal;
        int unicode;
    } cases[] = {{u',', 46, 1}, {u';', 44, 0}, {u'\t', 44, 1}, {u',', 44, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "separator " << static_cast<int>(c.separator) << " decimal " << c.decimal);
        current_->SetDecimalSeparator(c.decimal);
        current_->SetUnicode(c.unicode);
        const std::filesystem::path file = folder_ / "out.csv";
        ASSERT_EQ(system_->RunExport(Job(file, Day(3), c.separator).Get()), plat::S_OK);
        // Writes an expected number with the case's decimal sign: 12.3456 becomes 12,3456 when
        // decimal is 44.
        auto n = [&](const char* text) {
            std::u16string t = plat::FromUtf8(text);
            for (char16_t& ch : t)
                if (ch == u'.' && c.decimal == 44) ch = u',';
            return t;
        };
        // Oldest first: the 8 o'clock result before the 9 o'clock one.
        const std::vector<std::vector<std::u16string>> rows = {
            {u"Имя", u"Инфо 1", u"Fe", u"Fe Ошибка", u"Fe LOD", u"Cu", u"Cu Ошибка", u"Cu LOD", u"Cr", u"Cr Ошибка",
             u"Cr LOD"},
            {u"Sample\tB", u"", u"", u"", u"", n("12.3456"), n("0.1000"), n("0.0500"), u"", u"", u""},
            {u"Проба \"A\", 1", u"Партия;\r\nвторая строка", n("70.5000"), n("0.2500"), n("0.0500"), u"", u"", u"",
             u"ND", n("0.0200"), n("0.0500")},
        };
        EXPECT_EQ(ReadBackDiffers(file, c.separator, c.unicode == 1, rows), "");
    }
}

TEST_F(ExportEngineTest, AFailedRunLeavesTheOldFileWholeAndSaysWhy) {
    system_->StoreResult(MakeResult(Day(4, 9), u"Fe sample", u"", {{u"Fe", 70.5, 0.25, false}}).Get());
    // The name begins with a Greek letter, which Windows-1251 lacks, so this day can be exported
    // only with Unicode on.
    system_->StoreResult(MakeResult(Day(5, 9), u"Ζ greek", u"", {{u"Fe", 1.0, 0.1, false}}).Get());
    Choose({3}, {u"Fe"});
    current_->SetUnicode(0);
    const std::filesystem::path file = folder_ / "old.csv";
    ASSERT_EQ(system_->RunExport(Job(file, Day(4), u',').Get()), plat::S_OK);
    const std::string before = ReadFile(file);
    // Guards the comparisons below: if the first export had left nothing readable, two empty
    // strings would count as an unchanged file.
    ASSERT_FALSE(before.empty());

    // A name Windows-1251 cannot hold: replacing and appending both fail and change nothing.
    EXPECT_EQ(system_->RunExport(Job(file, Day(5), u',').Get()), QEL_E_EXPORT_ENCODING);
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(system_->RunExport(Job(file, Day(5), u',', true).Get()), QEL_E_EXPORT_ENCODING);
    EXPECT_EQ(ReadFile(file), before);
    // A missing folder is reported and not created.
    EXPECT_EQ(system_->RunExport(Job(folder_ / "missing" / "x.csv", Day(4), u',').Get()), QEL_E_EXPORT_NO_FOLDER);

    // The disk fills up during an append: the file is cut back to what it was.
    current_->SetUnicode(1);
    // A row such as many,1.0000 with its line end takes 13 bytes, so 200 of them need at least
    // 2600, well past the 100 bytes allowed below.
    for (int i = 0; i < 200; ++i)
        system_->StoreResult(MakeResult(Day(6, 9), u"many", u"", {{u"Fe", 1.0 + i, 0.1, false}}).Get());
    // By default this signal ends the process. Ignored, it lets the write beyond the limit fail
    // with an error that the export can report.
    auto* old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The 100 spare
    // bytes let the append begin but not finish.
    small.rlim_cur = before.size() + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    const plat::HRESULT hr = system_->RunExport(Job(file, Day(6), u',', true).Get());
    // Restored before the checks, because the limit holds for the whole process, including the
    // database and the test's own output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    EXPECT_EQ(hr, QEL_E_EXPORT_WRITE);
    EXPECT_EQ(ReadFile(file), before);
    // No file written beside it is left over.
    int files = 0;
    // Looks for .csv anywhere in the path, so a leftover with a further suffix after it would
    // count too. Only old.csv may remain.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        files += entry.path().extension() != ".db" && entry.path().string().find(".csv") != std::string::npos;
    EXPECT_EQ(files, 1);
}

TEST_F(ExportEngineTest, DaysAppendedIntoOneFileKeepEveryDayWithOneHeaderAndSpectraToo) {
    // The level equals the day, so each row in the file shows which day it came from; each result
    // also gets two spectra.
    for (int day : {7, 8, 9})
        system_->StoreResult(MakeResult(Day(day, 10), u"S", u"", {{u"Fe", day * 1.0, 0.1, false}}, 2).Get());
    Choose({3}, {u"Fe"});
    const std::filesystem::path data = folder_ / "days.csv", spectra = folder_ / "spectra.csv";
    bool append = false;
    // The first round creates both files and the later ones append to them. Data and spectra need
    // separate jobs, as one job writes one kind.
    for (int day : {7, 8, 9}) {
        ASSERT_EQ(system_->RunExport(Job(data, Day(day), u';', append).Get()), plat::S_OK);
        ASSERT_EQ(system_->RunExport(Job(spectra, Day(day), u';', append, false).Get()), plat::S_OK);
        append = true;
    }
    // Compares the whole file, so a second byte-order mark or header from an appended run would
    // show.
    EXPECT_EQ(ReadFile(data), "\xEF\xBB\xBFИмя;Fe\r\nS;7.0000\r\nS;8.0000\r\nS;9.0000\r\n");
    const std::string s = ReadFile(spectra);
    EXPECT_NE(s.find("Имя;Луч;Смещение;Усиление;Живое время;Импульсы\r\n"), std::string::npos);
    // The leading number counts results, not lines or runs: the second beam of day 8 has 2 and the
    // first beam of day 9 has 3. Counting lines would give 4 and 5.
    for (const char* row : {"1 S;1;-0.010000;0.020000;9.500;1;2;7;4\r\n", "2 S;2;-0.010000;0.020000;9.500;1;2;8;4\r\n",
                            "3 S;1;-0.010000;0.020000;9.500;1;2;9;4\r\n"})
        EXPECT_NE(s.find(row), std::string::npos) << row << "\n" << s;
}

TEST_F(ExportEngineTest, DeletingADayRemovesItsResultsRowsSpectraAndGroupMembershipsOnly) {
    const int gone = system_->StoreResult(MakeResult(Day(10, 9), u"gone", u"", {{u"Fe", 1, 0.1, false}}, 1).Get());
    const int kept = system_->StoreResult(MakeResult(Day(11, 9), u"kept", u"", {{u"Fe", 1, 0.1, false}}, 1).Get());
    auto* service = dynamic_cast<SystemService*>(system_.Get());
    // The group is written straight into the results database, with both results as members, so
    // the deletion has one membership to remove and one to leave.
    service->WithResults([&](SqliteDatabase& db) {
        db.Exec("INSERT INTO ResultGroups(ID, Active) VALUES(1, 1)");
        db.Exec(("INSERT INTO ResultGroupMembers(GroupID, ResultID) VALUES(1, " + std::to_string(gone) + "), (1, " +
                 std::to_string(kept) + ")").c_str());
    });
    // The job serves here for its day range alone; no file is expected at this path.
    auto job = Job(folder_ / "unused.csv", Day(10), u',');
    job->SetDeleteMode(true);
    ASSERT_EQ(system_->DeleteResults(job.Get()), plat::S_OK);
    service->WithResults([&](SqliteDatabase& db) {
        // Each table held two rows, one per result, so a count of 1 means that one was removed and
        // the other spared. A failed ASSERT leaves only this lambda.
        for (const char* sql : {"SELECT COUNT(*) FROM AnalysisResults", "SELECT COUNT(*) FROM ElementResults",
                                "SELECT COUNT(*) FROM ResultSpectra", "SELECT COUNT(*) FROM ResultGroupMembers"}) {
            auto st = db.Prepare(sql);
            ASSERT_EQ(st.Step(), SQLITE_ROW);
            EXPECT_EQ(st.Int(0), 1) << sql;
        }
        // The counts alone do not tell which result survived, so its id is checked too.
        auto st = db.Prepare("SELECT ID FROM AnalysisResults");
        ASSERT_EQ(st.Step(), SQLITE_ROW);
        EXPECT_EQ(st.Int(0), kept);
    });
}

TEST_F(ExportEngineTest, AutoExportAppendsARowPerStoredResultAndProgressComesAsState2) {
    Choose({3}, {u"Fe"});
    // Folder and file name are set before the automatic export is switched on, so the first stored
    // result already finds its target.
    current_->SetAutoExportFolder(plat::FromUtf8(folder_.string()).c_str());
    current_->SetAutoExportFileName(u"auto.csv");
    set_->SetAutoExportEnabled(true);
    system_->StoreResult(MakeResult(Day(12, 9), u"first", u"", {{u"Fe", 1.5, 0.1, false}}).Get());
    system_->StoreResult(MakeResult(Day(12, 10), u"second", u"", {{u"Fe", 2.5, 0.1, false}}).Get());
    // No job is involved here, so the comma comes from the template. The second result adds its
    // row without another header.
    EXPECT_EQ(ReadFile(folder_ / "auto.csv"), "\xEF\xBB\xBFИмя,Fe\r\nfirst,1.5000\r\nsecond,2.5000\r\n");

    // Atomic because the hub's thread writes these while the test's thread reads them.
    struct Seen {
        std::atomic<int> events{0}, last{-1};
    } seen;
    auto hub = Get<QelEventHub>(kQelEventHubId);
    hub->Subscribe(
        kExportProgressEventId, &seen,
        [](void* owner, QelObject* event) {
            auto* s = static_cast<Seen*>(owner);
            plat::Variant state, count;
            auto* e = static_cast<QelEvent*>(event);
            e->GetProperty(kExportProgressState, &state);
            e->GetProperty(kExportProgressCount, &count);
            // Events in other states are ignored. last keeps the count of the latest one in state
            // 2, which must end at 2, the number of results on that day.
            if (state.lVal == 2) ++s->events, s->last = count.lVal;
        },
        1);
    ASSERT_EQ(system_->RunExport(Job(folder_ / "p.csv", Day(12), u',').Get()), plat::S_OK);
    // The progress events may still be queued when RunExport returns, so they are delivered before
    // the counters are read.
    hub->Flush(5000);
    // The hub must not keep a pointer to seen, which ends with this test.
    hub->Unsubscribe(kExportProgressEventId, &seen);
    EXPECT_GE(seen.events.load(), 1);
    EXPECT_EQ(seen.last.load(), 2);
}

TEST(ExportWriterTest, FieldsAreQuotedOnlyWhenTheyMustBeAndNumbersCarryTheDecimalSeparator) {
    // A field is quoted when it holds the separator in use, a quote, a line feed or a carriage
    // return, and inner quotes are doubled. So a,b needs quotes with a comma but not with a
    // semicolon, and a number with a decimal comma is treated like other text.
    struct Case {
        const char16_t* text;
        char16_t separator;
        const char16_t* field;
    } cases[] = {{u"plain", u',', u"plain"},   {u"a,b", u',', u"\"a,b\""},     {u"a,b", u';', u"a,b"},
                 {u"say \"hi\"", u';', u"\"say \"\"hi\"\"\""}, {u"two\nlines", u'\t', u"\"two\nlines\""},
                 {u"cr\r", u'\t', u"\"cr\r\""},                {u"12,5", u',', u"\"12,5\""}};
    for (const Case& c : cases)
        EXPECT_EQ(ExportWriter::Field(c.text, c.separator), c.field) << plat::ToUtf8(c.text);
    EXPECT_EQ(ExportWriter::Number(12.5, 4, u','), u"12,5000");
    // The number is rounded to four places; cutting it off would give 0.0000.
    EXPECT_EQ(ExportWriter::Number(0.00005, 4, u'.'), u"0.0001");
}

TEST_F(ExportEngineTest, DetectableElementsAreTheCurrentMethodsElementsUntilStored) {
    auto modes = Get<QelModeManager>(kQelModeManagerId);
    // Nothing is stored under DetectableElements yet, so the list read next comes from this mode's
    // method.
    ASSERT_EQ(modes->SetCurrentMode(15, 0), plat::S_OK);
    std::u16string list;
    ASSERT_TRUE(system_->GetSettingText(u"General", u"User1", u"DetectableElements", list));
    EXPECT_EQ(list, u"Ti,V,Cr,Mn,Fe,Co,Ni,Cu,Zn,Nb,Mo,Pd,Sn,W,Pb");
    system_->SetSettingWString(u"General", u"User1", u"DetectableElements", u"Zn,Fe,Cu");
    ASSERT_TRUE(system_->GetSettingText(u"General", u"User1", u"DetectableElements", list));
    // The stored list now wins and keeps its own order, which is not that of the atomic numbers.
    EXPECT_EQ(list, u"Zn,Fe,Cu");
}

TEST_F(ExportEngineTest, AutoIncludeAndExcludeShapeTheElementColumnsAndAnAppendedFileKeepsItsColumns) {
    bool autoInclude = false;
    current_->GetAutoInclude(&autoInclude);
    EXPECT_TRUE(autoInclude) << "the built-in template exports what was measured without any setup";
    system_->StoreResult(MakeResult(Day(20, 9), u"A", u"", {{u"Fe", 70.0, 0.1, false}, {u"Cr", 18.0, 0.1, false}}).Get());
    // Cu is measured here but lies below its limit, which makes it the listed element that
    // automatic exclusion can drop.
    system_->StoreResult(MakeResult(Day(20, 10), u"B", u"",
                                    {{u"Ni", 10.0, 0.1, false}, {u"Fe", 60.0, 0.1, false}, {u"Cu", 0.01, 0.02, true}}).Get());
    system_->StoreResult(MakeResult(Day(21, 9), u"C", u"", {{u"Zn", 5.0, 0.1, false}, {u"Fe", 1.0, 0.1, false}}).Get());
    struct Case {
        const char* what;
        bool include, exclude;
        std::vector<std::u16string> header;
    };
    // All cases list Cu and Fe and export day 20. Including adds Cr and Ni, which were measured
    // but not listed; excluding drops Cu, which no result of the day detected. The last case
    // leaves shape.csv with Fe, Cr and Ni for the append below.
    const Case cases[] = {
        {"neither: the listed ones", false, false, {u"Имя", u"Статус", u"Cu", u"Fe"}},
        {"include: the measured ones after them, by atomic number", true, false,
         {u"Имя", u"Статус", u"Cu", u"Fe", u"Cr", u"Ni"}},
        {"exclude: the listed ones none detected go", false, true, {u"Имя", u"Статус", u"Fe"}},
        {"both", true, true, {u"Имя", u"Статус", u"Fe", u"Cr", u"Ni"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Choose({3, 8}, {u"Cu", u"Fe"});
        current_->SetAutoInclude(c.include);
        current_->SetAutoExclude(c.exclude);
        const std::filesystem::path file = folder_ / "shape.csv";
        ASSERT_EQ(system_->RunExport(Job(file, Day(20), u',').Get()), plat::S_OK);
        const std::string text = ReadFile(file);
        std::string header;
        for (const std::u16string& cell : c.header) header += (header.empty() ? "" : ",") + plat::ToUtf8(cell);
        // The first three bytes are the byte-order mark. find counts from the start of the file,
        // so the header's length is three less than the position it returns.
        EXPECT_EQ(text.substr(3, text.find("\r\n") - 3), header);
        EXPECT_NE(text.find("\r\nA,Завершен,"), std::string::npos) << "the status of a stored test has its name";
    }
    // The next day appended: the file keeps the columns its header has, so every row lines up.
    const std::filesystem::path file = folder_ / "shape.csv";
    // Both options are still on from the last case, yet the file's header decides: C puts its Fe
    // in the existing column, its Zn gets none, and Cr and Ni stay empty.
    ASSERT_EQ(system_->RunExport(Job(file, Day(21), u',', true).Get()), plat::S_OK);
    const std::vector<std::vector<std::u16string>> rows = {
        {u"Имя", u"Статус", u"Fe", u"Cr", u"Ni"},
        {u"A", u"Завершен", u"70.0000", u"18.0000", u""},
        {u"B", u"Завершен", u"60.0000", u"", u"10.0000"},
        {u"C", u"Завершен", u"1.0000", u"", u""},
    };
    EXPECT_EQ(ReadBackDiffers(file, u',', true, rows), "");
}

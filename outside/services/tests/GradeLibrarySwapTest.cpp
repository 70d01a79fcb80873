// A grade-library CSV import ended as by a kill at each step of building and swapping the new
// library: the next look at the libraries finds the old library or the new one whole, never an
// empty one, and the next import replaces it as usual. Also the rows and files an import refuses
// before it writes anything.
#include "GradeLibraryCsv.h"
#include "GradeTestContext.h"
#include "interfaces/QelEvent.h"
#include "platform/Text.h"
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Runs a CSV import into the User1 library and judges it by the .grd files left on disk. A step
// observer throws this type out of the import to stand for a kill, and the import's questions and
// errors are gathered in a Sink. Listing the libraries is what triggers recovery, so the tests
// list first and look at the folders afterwards. The observer has to be cleared before the next
// import, or that one would be stopped too.
struct Killed {
    int step;
};

class GradeLibrarySwapTest : public GradeServicesTest {
protected:
    void TearDown() override {
        // The observer is set through a static call and outlives the fixture, so it is cleared
        // here even if a test body ended early.
        GradeLibraryCsv::SetSwapStepObserver(nullptr);
        GradeServicesTest::TearDown();
    }
    QelPtr<QelGradeLibraryManager> Manager() { return Grades<QelGradeLibraryManager>(kQelGradeLibraryManagerId); }
    // What the library editor does when it is shown: list the libraries.
    void OpenEditor() {
        // The entries are dropped; callers want what listing does to the folders. A failed ASSERT
        // returns from this helper only, and the calling test goes on.
        QelPtr<QelGradeLibraryList> list;
        ASSERT_EQ(Manager()->GetGradeLibraryList(list.Out()), plat::S_OK);
        std::vector<GradeLibraryEntry> entries;
        list->GetEntries(entries, 0, 3);
    }
    // Gives the file names without ".grd". A missing folder sets the error code and yields an
    // empty set, so the caller's comparison fails instead of an exception ending the test.
    std::set<std::string> Records(const fs::path& folder) {
        std::set<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".grd") names.insert(it->path().stem().string());
        return names;
    }
    fs::path WriteCsv(const std::string& rows) {
        const fs::path csv = folder_ / "in.csv";
        std::ofstream(csv, std::ios::binary) << "Grade,Element,Minimum,Maximum,Beams,Smart,Times,Threshold,Alert\r\n"
                                             << rows;
        return csv;
    }
    struct Sink {
        std::vector<std::pair<int, std::u16string>> calls;  // kind, context and message
        int answer = kAnswerContinue;
        static int Callback(void* self, int kind, QelEvent* result) {
            auto* sink = static_cast<Sink*>(self);
            std::u16string text;
            plat::Variant v;
            // A null result or a missing property leaves its text empty, so the call is still
            // recorded, as ": " at the least.
            if (result && plat::Succeeded(result->GetProperty(u"ERR_CONTEXT", &v))) v.ToString(text);
            plat::Variant m;
            std::u16string message;
            if (result && plat::Succeeded(result->GetProperty(u"ERR_MSG", &m))) m.ToString(message);
            sink->calls.emplace_back(kind, text + u": " + message);
            // Only a question gets the prepared answer; other kinds get 1.
            return kind == kCallbackQuestion ? sink->answer : 1;
        }
    };
    plat::HRESULT Import(const fs::path& csv, Sink& sink) {
        std::u16string summary;
        return Manager()->ImportGradeLibrary(plat::ToU16(libraries_ / "User1").c_str(), plat::ToU16(csv).c_str(), 4,
                                             summary, &sink, &Sink::Callback);
    }
};

TEST_F(GradeLibrarySwapTest, AKillAtAnyStepLeavesTheOldOrTheNewLibraryWhole) {
    const std::set<std::string> oldNames{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A10", "A11"};
    // An import adds to the library: the whole new one holds the eleven old names and "New",
    // twelve in all.
    const std::set<std::string> newNames = [&] {
        std::set<std::string> names = oldNames;
        names.insert("New");
        return names;
    }();
    // The import must report each step from -1 to 5, since EXPECT_THROW fails in a pass where
    // nothing is thrown.
    for (int kill = -1; kill <= 5; ++kill) {
        SCOPED_TRACE("killed before step " + std::to_string(kill));
        // Also clears whatever the previous pass left beside the library, so each kill starts from
        // the old library alone.
        fs::remove_all(libraries_);
        for (const std::string& name : oldNames) WriteGrade(libraries_ / "User1" / (name + ".grd"), {{26, 1.0f, 2.0f}});
        const fs::path csv = WriteCsv("New,Fe,60,70,3,0,,-1,\r\n");
        GradeLibraryCsv::SetSwapStepObserver([kill](int step) {
            if (step == kill) throw Killed{step};
        });
        Sink sink;
        EXPECT_THROW(Import(csv, sink), Killed);
        GradeLibraryCsv::SetSwapStepObserver(nullptr);

        // The program starts again and the editor lists the libraries.
        RestartGradeServices();
        OpenEditor();
        const std::set<std::string> found = Records(libraries_ / "User1");
        // Any other set, such as an empty or partly filled one, means the kill was visible to the
        // user.
        EXPECT_TRUE(found == oldNames || found == newNames) << found.size() << " records";
        // A swap that had begun to replace the old library is finished.
        if (kill >= 4) {
            EXPECT_EQ(found, newNames);
        }
        // The import's working folders have names that start with a dot, as in
        // ".User1.import.ready"; none may remain after the listing.
        for (const auto& entry : fs::directory_iterator(libraries_))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();

        // The next import goes through and keeps every old record.
        Sink again;
        EXPECT_EQ(Import(WriteCsv("Newer,Ni,1,2,3,0,,-1,\r\n"), again), plat::S_OK);
        // Built from what was found, because an early kill may leave either library: 11 records
        // become 12, or 12 become 13.
        std::set<std::string> expected = found;
        expected.insert("Newer");
        EXPECT_EQ(Records(libraries_ / "User1"), expected);
    }
}

TEST_F(GradeLibrarySwapTest, RecoveryNeverDeletesTheOnlyWholeCopy) {
    struct Case {
        const char* name;
        // Which folders exist before the listing: the library itself, whether it holds a record,
        // and the import's old and ready copies.
        bool folder, folderHasRecords, old, ready;
        const char* expected;  // whose records the library holds afterwards
    };
    // The expected order of preference: a library that has records stays, otherwise the ready copy
    // is taken, and the old copy only when there is no ready one.
    const Case cases[] = {
        {"old only (between the renames of an older program)", false, false, true, false, "old"},
        {"an empty library made over the old one", true, false, true, false, "old"},
        {"ready and old, library gone", false, false, true, true, "ready"},
        {"ready beside the untouched library", true, true, false, true, "folder"},
        {"new library in place, old not yet removed", true, true, true, false, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(libraries_);
        fs::create_directories(libraries_);
        const fs::path folder = libraries_ / "User1";
        if (c.folder) fs::create_directories(folder);
        // Each copy holds a differently named record, F, O or R, so the surviving name tells which
        // copy was kept.
        if (c.folderHasRecords) WriteGrade(folder / "F.grd", {{26, 1.0f, 2.0f}});
        if (c.old) WriteGrade(libraries_ / ".User1.import.old" / "O.grd", {{26, 1.0f, 2.0f}});
        if (c.ready) WriteGrade(libraries_ / ".User1.import.ready" / "R.grd", {{26, 1.0f, 2.0f}});
        // The services are not restarted between cases, so a manager that is already running has
        // to recover as well.
        OpenEditor();
        // The capital first letter of the expected source is its record's name: "ready" gives "R".
        const std::string record = std::string(1, static_cast<char>(std::toupper(c.expected[0])));
        EXPECT_EQ(Records(folder), std::set<std::string>{record});
        EXPECT_FALSE(fs::exists(libraries_ / ".User1.import.old"));
        EXPECT_FALSE(fs::exists(libraries_ / ".User1.import.ready"));
    }
}

TEST_F(GradeLibrarySwapTest, RefusedRowsAndFilesNameTheirLineAndChangeNothing) {
    WriteGrade(libraries_ / "User1" / "Keep.grd", {{26, 1.0f, 2.0f}});
    struct Case {
        const char* name;
        std::string rows;
        const char16_t* context;  // the start of the reported place
        const char16_t* message;  // a part of the reason
    };
    const Case cases[] = {
        {"a grade name longer than a file name", std::string(300, 'G') + ",Fe,1,2,3,0,,-1,\r\n", u"in.csv, строка 2",
         u"слишком длинное"},
        {"a negative minimum", "Neg,Fe,-1,2,3,0,,-1,\r\n", u"in.csv, строка 2", u"отрицательный минимум"},
        {"a negative minimum on an element row", "Ok,Fe,1,2,3,0,,-1,\r\n,Ni,-0.5,2,,,,,\r\n", u"in.csv, строка 3",
         u"отрицательный минимум"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink sink;
        // The default answer is to continue; stopping at the question is what makes the import
        // return E_ABORT.
        sink.answer = kAnswerStop;
        EXPECT_EQ(Import(WriteCsv(c.rows), sink), plat::E_ABORT);
        ASSERT_FALSE(sink.calls.empty());
        EXPECT_EQ(sink.calls.front().first, kCallbackQuestion);
        const std::u16string& text = sink.calls.front().second;
        // rfind from position 0 matches only at the start, so the text has to open with the file
        // name and line.
        EXPECT_EQ(text.rfind(c.context, 0), 0u) << plat::ToUtf8(text);
        EXPECT_NE(text.find(c.message), std::u16string::npos) << plat::ToUtf8(text);
        // In the third case this also shows that the valid "Ok" read before the refused row was
        // not written.
        EXPECT_EQ(Records(libraries_ / "User1"), std::set<std::string>{"Keep"});
    }
    // A file above the limit is refused whole, before it is read.
    const fs::path big = folder_ / "big.csv";
    {
        // The inner block closes the stream, so the whole file is on disk before the import opens
        // it.
        std::ofstream out(big, std::ios::binary);
        out << "Grade,Element,Minimum,Maximum,Beams,Smart,Times,Threshold,Alert\r\n";
        const std::string row = "G,Fe,1,2,3,0,,-1,\r\n";
        // Rows are added until they alone exceed 16 MiB (16,777,216 bytes), by 19 bytes at most;
        // the header comes on top.
        for (std::size_t written = 0; written <= (16u << 20); written += row.size()) out << row;
    }
    Sink sink;
    // A negative result is a failure; the exact code is left open.
    EXPECT_LT(Import(big, sink), 0);
    // One error and no question: the user is not offered a way to continue with such a file.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls.front().first, kCallbackError);
    EXPECT_NE(sink.calls.front().second.find(u"16 МБ"), std::u16string::npos);
    EXPECT_EQ(Records(libraries_ / "User1"), std::set<std::string>{"Keep"});
}

}  // namespace

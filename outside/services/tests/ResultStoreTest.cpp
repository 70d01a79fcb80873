// The results database: tables and indexes the pages query, one transaction per result, round
// trips of results and spectra, and damaged rows that do not load.
#include "AnalysisResultObject.h"
#include "CameraImageStore.h"
#include "ResultStore.h"
#include "SpectrumObject.h"
#include "TestContext.h"
#include <sqlite3.h>

namespace {

// Runs ResultStore against a database file in the test's own folder, so each case begins with a
// new schema from SetUp. MakeResult fills a result in memory, Store writes it and returns its
// record id, and the cases read it back by that id, or its spectra and images by display name. Raw
// SQL through the same connection counts rows, damages them or adds an image. Passing
// sameBeamTwice builds a result whose storing must fail.
QelPtr<AnalysisResultObject> MakeResult(int spectra, bool sameBeamTwice = false) {
    auto result = QelPtr<AnalysisResultObject>::Adopt(new AnalysisResultObject());
    plat::SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 21;
    t.wHour = 4;
    t.wMinute = 5;
    t.wSecond = 6;
    t.wMilliseconds = 7;
    // The quote and the SQL text would break a statement that pasted the name in unescaped; the
    // round trip compares this name.
    result->SetName(0, u"Sample 'quoted'; DROP TABLE AnalysisResults");
    result->SetIdentity(kModeAlloy, u"Сплавы", u"Основной", u"", 0, t);
    result->SetStatus(kResultStatusOk, u"");
    result->SetMeasurement(u"", 20.0f, 20000, true);
    ElementResultRow rows[2]{};
    rows[0].symbol[0] = u'F';
    rows[0].symbol[1] = u'e';
    rows[0].atomicNumber = 26;
    rows[0].concentration = 70.5;
    rows[0].error = 0.2;
    rows[1].symbol[0] = u'C';
    rows[1].symbol[1] = u'r';
    rows[1].atomicNumber = 24;
    rows[1].concentration = 0.01;
    rows[1].error = 0.02;
    rows[1].value = 1;
    // One limit per row, in row order: Cr at 0.01 lies under its limit of 0.03, while Fe is far
    // above its own.
    const double limits[2] = {0.01, 0.03};
    result->SetElements(rows, 2, limits);
    result->SetInfoField(0, u"Lot 7", u"Партия");
    for (int i = 0; i < spectra; ++i) {
        auto* s = new SpectrumObject();
        std::vector<std::uint32_t> counts(2048);
        // Channel c of spectrum i holds 7c + i, so channel 100 reads 700 in the first and 701 in
        // the second. The second also has bit 31 set, which a signed 32-bit conversion on the way
        // would spoil.
        for (std::size_t c = 0; c < counts.size(); ++c)
            counts[c] = static_cast<std::uint32_t>(c * 7 + i) | (i == 1 ? 0x80000000u : 0u);
        s->SetCounts(counts.data(), 2048, -0.01, 0.02);
        s->SetTimes(10.0, 10.5, t);
        s->SetNames(u"x", u"Sample");
        // Two spectra normally get beams 0 and 1 with last index 1; with sameBeamTwice both claim
        // beam 0.
        s->SetBeam(sameBeamTwice ? 0 : i, spectra - 1);
        result->AddSpectrum(s);
        s->Release();
    }
    return result;
}

// A table name cannot be a bound parameter, so it is joined into the text; callers pass literals.
// A failed query gives -1, which no real count equals, so a missing table cannot pass for an empty
// one.
int Count(SqliteDatabase& db, const char* table) {
    auto st = db.Prepare(std::string("SELECT COUNT(*) FROM ") + table);
    return st && st.Step() == SQLITE_ROW ? static_cast<int>(st.Int(0)) : -1;
}

class ResultStoreTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a database that is not open or has
    // no tables.
    void SetUp() override {
        folder_ = TestFolder();
        ASSERT_TRUE(db_.Open(folder_ / "results.db"));
        ASSERT_TRUE(ResultStore::CreateSchema(db_));
    }
    std::filesystem::path folder_;
    SqliteDatabase db_;
};

}  // namespace

TEST_F(ResultStoreTest, TheTablesAndIndexesThePagesRelyOnExistInWalMode) {
    auto st = db_.Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(st && st.Step() == SQLITE_ROW);
    EXPECT_EQ(st.Text(0), u"wal");
    for (const char* name : {"AnalysisResults", "ElementResults", "GeneralSettings", "ResultSpectra", "ResultImages",
                             "AnalysisResultsByDate", "AnalysisResultsByMode", "ElementResultsByElement"}) {
        // sqlite_master lists tables and indexes alike, so one query serves both kinds of name.
        auto q = db_.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1");
        ASSERT_TRUE(q);
        // Parameters count from 1, while the columns read below count from 0.
        q.Bind(1, plat::FromUtf8(name));
        ASSERT_EQ(q.Step(), SQLITE_ROW);
        EXPECT_EQ(q.Int(0), 1) << name;
    }
    // Preparing fails if any of the named columns is missing, so this checks the table's layout as
    // well as the HH row.
    auto hh = db_.Prepare("SELECT TempMin, TempMax, SetRate, FirstDataDelay, DPPAcquisitionDelay, CountsDebug"
                          " FROM GeneralSettings WHERE NAME = 'HH'");
    ASSERT_TRUE(hh && hh.Step() == SQLITE_ROW);
    EXPECT_EQ(hh.Text(5), u"False");
    // Creating again keeps what is there.
    ASSERT_TRUE(db_.Exec("UPDATE GeneralSettings SET TempMax = '60' WHERE NAME = 'HH'"));
    ASSERT_TRUE(ResultStore::CreateSchema(db_));
    auto again = db_.Prepare("SELECT TempMax FROM GeneralSettings WHERE NAME = 'HH'");
    ASSERT_TRUE(again && again.Step() == SQLITE_ROW);
    EXPECT_EQ(again.Text(0), u"60");
}

TEST_F(ResultStoreTest, AStoredResultLoadsBackWholeWithItsSpectra) {
    auto stored = MakeResult(2);
    const int id = ResultStore::Store(db_, stored.Get());
    ASSERT_GE(id, 1);
    // Store also writes the new id into the object it was given.
    EXPECT_EQ(stored->GetRecordId(), id);
    EXPECT_EQ(Count(db_, "AnalysisResults"), 1);
    AnalysisResultObject loaded;
    ASSERT_TRUE(ResultStore::Load(db_, id, &loaded));
    EXPECT_EQ(loaded.GetName(), stored->GetName());
    EXPECT_EQ(loaded.GetModeId(), kModeAlloy);
    EXPECT_EQ(loaded.GetModeName(), u"Сплавы");
    plat::BSTR testId = nullptr;
    loaded.GetTestId(&testId);
    // The test ID comes back as the record id in decimal: id 1 reads "1".
    EXPECT_EQ(std::u16string(testId), plat::FromUtf8(std::to_string(id)));
    plat::SysFreeString(testId);
    EXPECT_EQ(loaded.GetTestDate().wMilliseconds, 7);
    EXPECT_EQ(loaded.GetInfoFieldValue(0), u"Lot 7");
    QelElementList* list = nullptr;
    ASSERT_TRUE(plat::Succeeded(loaded.GetElementList(&list)));
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(std::u16string(list->GetRows()[1].symbol), u"Cr");
    EXPECT_EQ(list->GetRows()[1].value, 1);
    EXPECT_DOUBLE_EQ(list->GetDetectionLimit(1), 0.03);
    // GetElementList handed out a reference, which is given back once the rows are no longer read.
    list->Release();
    for (int beam = 0; beam < 2; ++beam) {
        SpectrumObject s;
        ASSERT_TRUE(ResultStore::LoadSpectrum(db_, loaded.GetDisplayName(), beam, &s));
        ASSERT_EQ(s.GetChannelCount(), 2048);
        // Counts come back bit for bit, the high bit included.
        EXPECT_EQ(s.GetCounts()[100], static_cast<std::uint32_t>(700 + beam) | (beam == 1 ? 0x80000000u : 0u));
        EXPECT_DOUBLE_EQ(s.GetEnergyOffset(), -0.01);
        EXPECT_EQ(s.GetLastBeamIndex(), 1);
    }
    // Only one result was stored, so the next id has no row.
    EXPECT_FALSE(ResultStore::Load(db_, id + 1, &loaded));
}

TEST_F(ResultStoreTest, AResultThatFailsHalfwayLeavesNothingStored) {
    // Two spectra of one beam break the spectra table's rule after the result and its elements
    // were written: the whole result goes.
    auto broken = MakeResult(2, true);
    EXPECT_EQ(ResultStore::Store(db_, broken.Get()), -1);
    // The object must not carry the id of a row that was rolled back.
    EXPECT_EQ(broken->GetRecordId(), -1);
    for (const char* table : {"AnalysisResults", "ElementResults", "ResultSpectra"})
        EXPECT_EQ(Count(db_, table), 0) << table;
    // The connection is usable afterwards.
    EXPECT_GE(ResultStore::Store(db_, MakeResult(1).Get()), 1);
    // Two rows belong to the second result alone; leftovers of the broken one would make it four.
    EXPECT_EQ(Count(db_, "ElementResults"), 2);
}

TEST_F(ResultStoreTest, ADamagedSpectrumRowDoesNotLoad) {
    auto stored = MakeResult(1);
    ASSERT_GE(ResultStore::Store(db_, stored.Get()), 1);
    // The row now claims twice the channels its stored counts were written for.
    ASSERT_TRUE(db_.Exec("UPDATE ResultSpectra SET ChannelCount = 4096"));
    SpectrumObject s;
    EXPECT_FALSE(ResultStore::LoadSpectrum(db_, stored->GetDisplayName(), 0, &s));
    // The reverse case: the right channel count over a blob of two bytes.
    ASSERT_TRUE(db_.Exec("UPDATE ResultSpectra SET ChannelCount = 2048, Counts = x'0102'"));
    EXPECT_FALSE(ResultStore::LoadSpectrum(db_, stored->GetDisplayName(), 0, &s));
    // The same object went through both failed loads and still holds no channels.
    EXPECT_EQ(s.GetChannelCount(), 0);
}

TEST_F(ResultStoreTest, AResultHasAnImageOnlyWithAStoredImageRow) {
    auto first = MakeResult(1);
    const int older = ResultStore::Store(db_, first.Get());
    ASSERT_GE(older, 1);
    const std::u16string name = first->GetDisplayName();
    EXPECT_FALSE(ResultStore::HasImage(db_, name));
    // Two bytes are enough here, since the check asks for a row and not for a picture that
    // decodes.
    const std::string insert =
        "INSERT INTO ResultImages(AnalysisID, Width, Height, Image) VALUES(" + std::to_string(older) + ", 320, 240, x'FFD8')";
    ASSERT_TRUE(db_.Exec(insert.c_str()));
    EXPECT_TRUE(ResultStore::HasImage(db_, name));
    EXPECT_FALSE(ResultStore::HasImage(db_, u"no such result"));
    // A camera picture stored under a result's name counts as its image too.
    auto other = MakeResult(1);
    // Without its own name, the lookup could find the image of the first result.
    other->SetName(0, u"Pictured");
    ASSERT_GE(ResultStore::Store(db_, other.Get()), 1);
    EXPECT_FALSE(ResultStore::HasImage(db_, other->GetDisplayName()));
    // Only the display name links this picture to the result; no record id is passed.
    ASSERT_TRUE(CameraImageStore::Store(db_, other->GetDisplayName(), {0xFF, 0xD8}, CameraImageGeometry{}));
    EXPECT_TRUE(ResultStore::HasImage(db_, other->GetDisplayName()));
}

// The system's fingerprint libraries and fingerprints: names unique ignoring letter case (Cyrillic
// too), prefixes accepted, the matching numbers kept per library, records kept across a restart,
// and a deleted library taking its fingerprints along.
#include "SpectrumObject.h"
#include "TestContext.h"
#include "interfaces/QelEngineModule.h"
#include "interfaces/QelSpectrumData.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QuelvaDBInterface.h"

namespace {

// Drives the fingerprint store through the system object and through the database interface, and
// checks that both reach the same libraries. A test makes its libraries by selecting a new name or
// by adding a record under one, then reads the state back through the helpers or the getters.
// Where saving matters, Reopen stands between the writes and the reads, so the expectations rest
// on what was stored. System() is fetched anew at each call, so no pointer is carried across a
// Reopen.
class Fingerprints : public ServicesTest {
protected:
    QelPtr<QelSystem> System() { return Get<QelSystem>(kQelSystemId); }
    // Gives the libraries in the order the store lists them, which callers compare exactly. The
    // flags come back as a second list matched by position, hence the check on equal sizes.
    std::vector<std::u16string> Names() {
        std::vector<std::u16string> names, flags;
        EXPECT_TRUE(System()->GetFingerprintLibraryList(names, flags));
        EXPECT_EQ(names.size(), flags.size());
        return names;
    }
    // The result of the call is not checked, so an empty list alone does not tell an empty library
    // from an unknown one. A test that needs the difference first asserts that the library is
    // there.
    std::vector<std::u16string> RecordNames(const std::u16string& library) {
        std::vector<CFingerprint> records;
        System()->GetFingerprintRecords({library}, records);
        std::vector<std::u16string> names;
        for (const CFingerprint& r : records) names.push_back(r.GetName());
        return names;
    }
    // The indices 1, 2 and 4 and the time 9.75 all differ, so two fields swapped in storage would
    // show. The region value 1e-7 is compared exactly after a reload, which fails if small numbers
    // are rounded when written.
    static CFingerprint Record(const std::u16string& name) {
        CFingerprint record(3);
        record.SetName(name);
        record.SetBeamIndex(1);
        record.SetGroupIndex(2);
        record.SetRegionTableIndex(4);
        record.SetLiveTime(9.75);
        record.SetRegionValues({1.5, 2.25, 1e-7});
        record.SetElements({u"Fe", u"Cr"});
        return record;
    }
};

} // namespace

TEST_F(Fingerprints, LibraryNamesAreUniqueIgnoringCase) {
    int index = -1;
    ASSERT_TRUE(System()->SetFingerprintLibrarySelected(u"Сталь", false, index));
    EXPECT_GE(index, 0);
    const struct {
        const char16_t* name;
        bool added;
    } cases[] = {{u"СТАЛЬ", false}, {u"сталь", false}, {u"Сталь2", true}, {u"Ста", true}, {u"  ", false}};
    // A name marked as not added may be refused or may lead to the library already there; both
    // pass, provided the index is the old one. The full list checked after the loop catches a
    // second library made on the side.
    for (const auto& c : cases) {
        // Selecting the existing name again makes nothing new and gives its current index to
        // compare with.
        int before = -1;
        System()->SetFingerprintLibrarySelected(u"Сталь", false, before);
        int got = -1;
        const bool ok = System()->SetFingerprintLibrarySelected(c.name, false, got);
        if (c.added) {
            EXPECT_TRUE(ok);
            EXPECT_NE(got, before);
        } else if (ok) {
            EXPECT_EQ(got, before) << "the same library, not a second one";
        }
    }
    // Three of the six names used are listed, in the order they were made. "Ста" stands although
    // it is the beginning of "Сталь", so names are matched whole.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Сталь", u"Сталь2", u"Ста"}));
    // A rename onto another library's name in other case is refused; onto its own case is taken.
    EXPECT_FALSE(System()->RenameFingerprintLibrary(u"сталь2", u"Ста"));
    // The new name comes first and the present one second. Only the library being renamed matches
    // the new name here, so it does not clash with itself.
    EXPECT_TRUE(System()->RenameFingerprintLibrary(u"СТАЛЬ", u"Сталь"));
    // Refused because no library has the old name given second.
    EXPECT_FALSE(System()->RenameFingerprintLibrary(u"Новая", u"Нет такой"));
    // The renamed library keeps its place in the list and shows the new spelling.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"СТАЛЬ", u"Сталь2", u"Ста"}));
}

TEST_F(Fingerprints, SelectedFlagsAndParamsAreKeptPerLibrary) {
    int index = -1;
    ASSERT_TRUE(System()->SetFingerprintLibrarySelected(u"A", true, index));
    ASSERT_TRUE(System()->SetFingerprintLibrarySelected(u"B", false, index));
    FingerprintLibraryParams params;
    // Asked for in lower case although the library was made as "B"; the later write goes through
    // this same spelling and must reach the same library.
    params.libraryName = u"b";
    ASSERT_TRUE(System()->GetFingerprintLibraryParams(params));
    // The values a library has before anyone sets them. The ones written below differ from these,
    // so a reload that fell back to them would fail.
    EXPECT_EQ(params.matchCutoff, 3.0);
    EXPECT_EQ(params.sigmaCutoff, 2.0);
    EXPECT_EQ(params.value7, 0.5);
    params.matchCutoff = 2.5;
    params.sigmaCutoff = 2.7;
    params.value4 = 8.0;
    ASSERT_TRUE(System()->SetFingerprintLibraryParams(params));
    Reopen();
    std::vector<std::u16string> names, flags;
    ASSERT_TRUE(System()->GetFingerprintLibraryList(names, flags));
    // The flags are text, "1" for selected and "0" for not, in the order A, B.
    EXPECT_EQ(flags, (std::vector<std::u16string>{u"1", u"0"}));
    FingerprintLibraryParams back;
    back.libraryName = u"B";
    ASSERT_TRUE(System()->GetFingerprintLibraryParams(back));
    EXPECT_EQ(back.matchCutoff, 2.5);
    EXPECT_EQ(back.sigmaCutoff, 2.7);
    EXPECT_EQ(back.value4, 8.0);
    FingerprintLibraryParams unknown;
    unknown.libraryName = u"C";
    // 7.0 differs from the starting value 3.0, so filling the record with defaults on failure
    // would be noticed.
    unknown.matchCutoff = 7.0;
    EXPECT_FALSE(System()->GetFingerprintLibraryParams(unknown));
    EXPECT_EQ(unknown.matchCutoff, 7.0) << "an unknown library leaves the record as given";
    EXPECT_FALSE(System()->SetFingerprintLibraryParams(unknown));
}

TEST_F(Fingerprints, RecordsAreAddedRenamedDeletedAndKept) {
    // "Lib" was not made beforehand: adding a record to an unknown name makes the library.
    ASSERT_TRUE(System()->AddFingerprint(Record(u"Образец"), u"Lib"));
    EXPECT_FALSE(System()->AddFingerprint(Record(u"ОБРАЗЕЦ"), u"lib")) << "same name in other case";
    ASSERT_TRUE(System()->AddFingerprint(Record(u"Образец 2"), u"Lib"));
    ASSERT_TRUE(System()->AddFingerprint(Record(u"Образец"), u"Other")) << "another library may hold it";
    Reopen();
    std::vector<CFingerprint> records;
    ASSERT_TRUE(System()->GetFingerprintRecords({u"Lib"}, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetName(), u"Образец");
    EXPECT_EQ(records[0].GetBeamIndex(), 1);
    EXPECT_EQ(records[0].GetGroupIndex(), 2);
    EXPECT_EQ(records[0].GetRegionTableIndex(), 4);
    EXPECT_EQ(records[0].GetLiveTime(), 9.75);
    EXPECT_EQ(records[0].GetRegionValues(), (std::vector<double>{1.5, 2.25, 1e-7}));
    EXPECT_FALSE(System()->GetFingerprintRecords({u"Нет"}, records));

    // Again the new name is first, then the old one, then the library. "Образец 2" already holds
    // the wanted name in other case, so the rename is refused.
    EXPECT_FALSE(System()->RenameFingerprint(u"образец 2", u"Образец", u"Lib"));
    EXPECT_TRUE(System()->RenameFingerprint(u"Обр", u"образец", u"Lib"));
    // After the rename nothing in "Lib" is called "Образец"; the record of that name in "Other"
    // must not be taken instead.
    EXPECT_FALSE(System()->DeleteFingerprint(u"Образец", u"Lib"));
    EXPECT_EQ(RecordNames(u"Lib"), (std::vector<std::u16string>{u"Обр", u"Образец 2"}));
    EXPECT_TRUE(System()->DeleteFingerprint(u"ОБР", u"Lib"));
    EXPECT_EQ(RecordNames(u"Lib"), (std::vector<std::u16string>{u"Образец 2"}));

    ASSERT_TRUE(System()->SetSpecialElements({u"Pb", u"Sn"}, u"Образец 2", u"Lib"));
    std::vector<std::u16string> special;
    ASSERT_TRUE(System()->GetSpecialElements(u"образец 2", u"Lib", special));
    EXPECT_EQ(special, (std::vector<std::u16string>{u"Pb", u"Sn"}));
    // No library is given here, so the record is found by its name alone; at this point only "Lib"
    // holds an "Образец 2".
    ASSERT_TRUE(System()->SetFingerprintElements({u"Ni"}, u"Образец 2"));
    std::vector<std::pair<std::u16string, double>> composition;
    ASSERT_TRUE(System()->GetFingerprintComposition(u"Образец 2", composition));
    // The new list replaces Fe and Cr from Record(), and an element set without a content reads as
    // 0.0.
    EXPECT_EQ(composition, (std::vector<std::pair<std::u16string, double>>{{u"Ni", 0.0}}));

    // A deleted library takes its fingerprints along; one made again under its name is empty.
    ASSERT_TRUE(System()->DeleteFingerprintLibrary(u"LIB"));
    EXPECT_FALSE(System()->DeleteFingerprintLibrary(u"Lib"));
    int index = -1;
    ASSERT_TRUE(System()->SetFingerprintLibrarySelected(u"Lib", false, index));
    // The selection just above succeeded, so an empty result means a library without records
    // rather than a missing one.
    EXPECT_TRUE(RecordNames(u"Lib").empty());
    EXPECT_EQ(RecordNames(u"Other"), (std::vector<std::u16string>{u"Образец"}));
}

// The database interface's fingerprint operations work on the same store as the system's: a
// region-table file's index by name, a library's group index, records added by group index.
TEST_F(Fingerprints, TheDatabaseInterfaceAddsCalibrationShotFingerprintsToTheSameStore) {
    QelPtr<CQuelvaDBInterface> db;
    ASSERT_EQ(plat::S_OK, Get<QelEngineModule>(kQelEngineModuleId)->GetDatabase(db.Out()));
    int first = -1, again = -1, other = -1;
    ASSERT_EQ(plat::S_OK, db->GetRegionTableIndex(u"Method.ini", first));
    ASSERT_EQ(plat::S_OK, db->GetRegionTableIndex(u"METHOD.INI", again));
    ASSERT_EQ(plat::S_OK, db->GetRegionTableIndex(u"Other.ini", other));
    EXPECT_EQ(first, again) << "letter case ignored";
    EXPECT_NE(first, other);
    EXPECT_EQ(plat::E_FAIL, db->GetRegionTableIndex(u" ", other));

    // Both start at -1, and each call is asserted, so equal indices cannot come from two calls
    // that left them untouched.
    int library = -1, systemIndex = -1;
    ASSERT_EQ(plat::S_OK, db->SetFingerprintLibrarySelected(u"Standard", false, library));
    ASSERT_TRUE(System()->SetFingerprintLibrarySelected(u"standard", false, systemIndex));
    EXPECT_EQ(library, systemIndex) << "one library, whichever way it is reached";

    CFingerprint record = Record(u"Brass C360");
    // The interface takes no library name with a record; the group index inside the record decides
    // which library receives it.
    record.SetGroupIndex(library);
    record.SetRegionTableIndex(first);
    // The order counts: the second case is refused only because the first has stored the name. The
    // last uses an index 100 above the one library made in this test.
    struct Case {
        const char* what;
        std::u16string name;
        int group;
        plat::HRESULT expected;
    } cases[] = {
        {"added", u"Brass C360", library, plat::S_OK},
        {"the same name again", u"brass c360", library, plat::E_FAIL},
        {"no name", u"  ", library, plat::E_INVALIDARG},
        {"an unknown library", u"Gold 18K", library + 100, plat::E_FAIL},
    };
    // One record serves all cases and only its name and group change, so a refusal can come from
    // nothing else.
    for (const Case& c : cases) {
        record.SetName(c.name);
        record.SetGroupIndex(c.group);
        EXPECT_EQ(c.expected, db->AddFingerprintRecord(record)) << c.what;
    }
    std::vector<CFingerprint> stored;
    ASSERT_TRUE(System()->GetFingerprintRecords({u"Standard"}, stored));
    ASSERT_EQ(stored.size(), 1u);
    // Compared with the literal name, since the loop leaves the record holding the last case's
    // name and group. Its region values were never touched and can still be compared directly.
    EXPECT_EQ(stored[0].GetName(), u"Brass C360");
    EXPECT_EQ(stored[0].GetGroupIndex(), library);
    EXPECT_EQ(stored[0].GetRegionTableIndex(), first);
    EXPECT_EQ(stored[0].GetRegionValues(), record.GetRegionValues());
}

// A spectrum gives a fingerprint only with counts and live time.
TEST_F(Fingerprints, OnlyASpectrumWithCountsAndLiveTimeIsReadiedForAFingerprint) {
    QelPtr<CQuelvaDBInterface> db;
    ASSERT_EQ(plat::S_OK, Get<QelEngineModule>(kQelEngineModuleId)->GetDatabase(db.Out()));
    // Starts at a nonzero value so that the final check can show the calls left it alone.
    int flags = 2;
    EXPECT_EQ(plat::E_INVALIDARG, db->PrepareFingerprintSpectrum(nullptr, flags));
    auto spectrum = QelPtr<QelSpectrumData>::Adopt(new SpectrumObject());
    ASSERT_TRUE(spectrum);
    EXPECT_EQ(plat::E_INVALIDARG, db->PrepareFingerprintSpectrum(spectrum.Get(), flags)) << "no counts";
    // 1024 channels of 7 counts give 7168 in total, which leaves the live time as the only thing
    // lacking in the next call.
    const std::vector<std::uint32_t> counts(1024, 7);
    ASSERT_EQ(plat::S_OK, spectrum->SetCounts(counts.data(), 1024, 0.0, 0.02));
    EXPECT_EQ(plat::E_INVALIDARG, db->PrepareFingerprintSpectrum(spectrum.Get(), flags)) << "no live time";
    spectrum->SetTimes(10.0, 11.0, plat::SYSTEMTIME{});
    EXPECT_EQ(plat::S_OK, db->PrepareFingerprintSpectrum(spectrum.Get(), flags));
    EXPECT_EQ(flags, 2);
}

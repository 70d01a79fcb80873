// Data files: golden bytes of a new grade record, fixtures of older versions, round trips of
// every kind, and damaged files that give errors and change nothing.
#include "common/DataFile.h"
#include "Bytes.h"
#include "Scratch.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

std::u16string U(const fs::path& p) { return plat::FromUtf8(p.string()); }

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The same moment that Head writes, so that a record stamped with it can be compared byte for
// byte.
plat::SYSTEMTIME FixedTime() {
    plat::SYSTEMTIME t;
    t.wYear = 2009;
    t.wMonth = 2;
    t.wDay = 3;
    t.wHour = 14;
    t.wMinute = 5;
    t.wSecond = 9;
    return t;
}

void Save(CDataFile& file) {
    file.OpenWrite();
    file.Save();
    file.Close();
    // A fatal assertion returns from this helper only, so the calling test still runs on after a
    // failed save.
    ASSERT_FALSE(file.HasError()) << plat::ToUtf8(file.GetErrorText());
}

// Loads with the pages' calling order; the result and the error code stay readable.
struct Loaded {
    std::unique_ptr<CDataFile> file;
    bool ok = false;
};
Loaded Load(const fs::path& path, int type, int kind = 1) {
    // The type given here is what the record starts with; loading may replace it with the type
    // stored in the file.
    Loaded l{std::make_unique<CDataFile>(type, kind, U(path))};
    l.file->OpenRead();
    l.ok = l.file->Load();
    // Closing after Load leaves the error code and the record in place, so the tests can check
    // both on the returned object.
    l.file->Close();
    return l;
}

// The fixed head of every data file.
Bytes Head(int version, int type, int kind, int sections, float real0 = 0, float real1 = 0) {
    // The head takes 98 bytes: 2 for the version, 6 characters "0", 66 zeros, 8 for the time, 8
    // for two floats and 8 for type, kind, a 1 and the section count. Offsets in later tests build
    // on this size.
    Bytes b;
    b.U16(static_cast<unsigned>(version)).Raw("000000").Zeros(66).Time(14, 5, 9, 3, 2, 2009);
    b.F32(real0).F32(real1).U16(static_cast<unsigned>(type)).U16(static_cast<unsigned>(kind)).U16(1).U16(
        static_cast<unsigned>(sections));
    return b;
}

TEST(DataFile, ANewGradeRecordIsWrittenByteForByte) {
    fs::path folder = ScratchFolder();
    CDataFile grade(CDataFile::kGrade, 1, U(folder / "steel"));
    grade.SetFileType(CDataFile::kGrade);
    // The path had no extension, so setting the type adds ".grd"; the file is read back under that
    // name below.
    EXPECT_EQ(grade.GetPath(), U(folder / "steel") + u".grd");
    grade.SetTimeStamp(FixedTime());
    Save(grade);

    // With empty texts and no slots the whole record comes to 190 bytes: the 98 of the head and 92
    // of body.
    Bytes expected = Head(14, 4, 1, 0);
    expected.Str(u"").Str(u"").U16(0);          // main elements, no slots
    expected.U16(3).U16(0).Str(u"");            // option bits, option flag, free text
    expected.U16(255).U16(255).Zeros(40);       // end marks and the reserved bytes
    // The value -1 marks a test time that was not set, as the round trip test shows through
    // GetMinTestTime.
    for (int i = 0; i < 8; ++i) expected.I32(-1);
    expected.F32(-1.0f);
    EXPECT_EQ(ReadBytes(folder / "steel.grd"), expected.str());
    EXPECT_EQ(grade.GetVersion(), 14);
}

// The common tail of the general file types as a fresh record writes it.
Bytes& FreshExtras(Bytes& b) {
    // Every list is empty here, so the tail is counts of zero, an end mark and empty texts. The
    // function returns the same object it was given, which lets callers go on with the chain.
    b.U16(0).U16(0).U16(0).U16(0);  // text list, real list, the two paired lists
    b.U16(0).U16(0).U16(255);       // named reals, text pairs, end mark
    b.U16(0).U16(0).Zeros(20);      // the sample block after a reset
    return b.U16(0).Str(u"").Str(u"").Str(u"");
}

TEST(DataFile, EachKindIsWrittenByteForByte) {
    fs::path folder = ScratchFolder();
    // One case pairs a function that fills a fresh record with one that builds the expected bytes
    // by hand, so a change in the writer cannot also change the expectation.
    struct Case {
        const char* name;
        int type, kind;
        std::function<void(CDataFile&)> fill;
        std::function<Bytes()> expected;
    };
    const Case cases[] = {
        {"assay", 16, 0, [](CDataFile& f) {
             f.SetMainElement(0, u"Cu");
             f.GetRecord().assayValues = {1.5f, -2.0f};
         },
         [] {
             Bytes b = Head(14, 16, 0, 0);
             b.Str(u"Cu").Str(u"").U16(2).F32(1.5f).F32(-2.0f);
             b.U16(255).U16(255).Zeros(40);
             return b;
         }},
        {"element table with units", 34, 1, [](CDataFile& f) {
             // Without this call the slot table is written with a count of 0; after it all 100
             // slots go to the file, the unset ones as two zero floats and an empty unit.
             f.ResizeElementSlots();
             f.SetFirstValue(29, 60.0f);
             f.SetSecondValue(29, 0.5f);
             f.SetUnit(29, u"%");
             f.SetMainElement(0, u"Cu");
             f.SetMainElement(1, u"Zn");
         },
         [] {
             Bytes b = Head(14, 34, 1, 0);
             b.Str(u"Cu").Str(u"Zn").U16(100);
             for (int i = 0; i < 100; ++i)
                 if (i == 29) b.F32(60.0f).F32(0.5f).Str(u"%");
                 else b.F32(0).F32(0).Str(u"");
             b.U16(3).U16(0).Str(u"").U16(255).U16(255).Zeros(40);
             for (int i = 0; i < 8; ++i) b.I32(-1);
             return b.F32(-1.0f);
         }},
        {"fingerprint", 3, 1, [](CDataFile& f) {
             auto& r = f.GetRecord();
             // The count has to be set along with the contents of the section: the head and the
             // section bodies in the file follow it.
             r.sectionCount = 1;
             r.sections[0].name = u"B1";
             r.sections[0].items = {u"Fe"};
             r.sections[0].first = {1};
             r.sections[0].second = {2};
             r.sections[0].third = {3};
             r.sections[0].fourth = {4};
             r.sections[0].fifth = {5};
             r.sections[0].secondReal = 6;
             r.names = {u"A"};
             // Entries are stored as indexes into the names, compared without regard to case: "a"
             // finds "A" and is written as 0, while "b" is not in the table and is written as 255.
             r.entries = {u"a", u"b"};
         },
         [] {
             Bytes b = Head(14, 3, 1, 1);
             // The single real is written between the second and third lists, which is why 6
             // stands before 3.
             b.Str(u"B1").U16(1).Str(u"Fe").F32(1).F32(2).F32(6).F32(3).F32(4).F32(5).Str(u"").Str(u"").U16(255);
             b.U16(2).U8(0).U8(255).U16(1).Str(u"A").U16(255);
             FreshExtras(b).U16(255).Zeros(40);
             return b;
         }},
        {"heading-only element table", 19, 1, [](CDataFile& f) { f.SetMainElement(0, u"Ni"); },
         [] {
             Bytes b = Head(14, 19, 1, 0);
             // The slot count is 0 but the option fields still follow it, and the general tail
             // comes after the end mark, unlike in a grade record.
             b.Str(u"Ni").Str(u"").U16(0).U16(3).U16(0).Str(u"").U16(255);
             FreshExtras(b).U16(255).Zeros(40);
             for (int i = 0; i < 8; ++i) b.I32(-1);
             return b.F32(-1.0f);
         }},
        {"name table only", 18, 1, [](CDataFile& f) {
             auto& r = f.GetRecord();
             r.sectionCount = 1;
             r.sections[0].items = {u"x", u"y"};
         },
         [] {
             Bytes b = Head(14, 18, 1, 1);
             // The 28 zero bytes are seven floats: items that were given no numbers are still
             // written, with zeros.
             b.Str(u"").U16(2).Str(u"x").Str(u"y").Zeros(28).Str(u"").Str(u"").U16(255);
             b.U16(0).U16(0).U16(255);
             FreshExtras(b).U16(255).Zeros(40);
             return b;
         }},
    };
    for (const Case& c : cases) {
        fs::path path = folder / c.name;
        CDataFile file(c.type, c.kind, U(path));
        // The stamp must equal the one in Head, or the comparison would fail on the time bytes.
        file.SetTimeStamp(FixedTime());
        c.fill(file);
        Save(file);
        EXPECT_EQ(ReadBytes(path), c.expected().str()) << c.name;
        // The bytes are also loaded again, so a layout that the reader does not accept fails here
        // even if it matches the expectation.
        Loaded back = Load(path, c.type, c.kind);
        EXPECT_TRUE(back.ok) << c.name;
    }
}

TEST(DataFile, SetFileTypeGivesEachKindItsExtension) {
    // The cases cover an extension replaced, one added and, for type 19, one removed. The dot in
    // the folder "lib.v2" must not be taken for the start of an extension.
    const struct {
        int type;
        const char16_t* path;
        const char16_t* expected;
    } cases[] = {
        {3, u"C:\\lib\\a.grd", u"C:\\lib\\a.fng"},  {4, u"C:\\lib\\a", u"C:\\lib\\a.grd"},
        {16, u"C:\\lib\\a.grd", u"C:\\lib\\a.asy"}, {34, u"C:\\lib.v2\\a", u"C:\\lib.v2\\a.asy2"},
        {19, u"C:\\lib\\a.grd", u"C:\\lib\\a"},
    };
    for (const auto& c : cases) {
        CDataFile file(4, 0, c.path);
        file.SetFileType(c.type);
        EXPECT_EQ(file.GetPath(), c.expected);
        EXPECT_EQ(file.GetFileType(), c.type);
        // The record is created with kind 0; setting type 3 changes that to 1, and the other types
        // leave it alone.
        EXPECT_EQ(file.GetKind(), c.type == 3 ? 1 : 0);
    }
}

TEST(DataFile, GradeAndStandardRecordsRoundTrip) {
    fs::path folder = ScratchFolder();
    // Both types share the element table and the option fields, so one body checks them in turn,
    // each under its own extension.
    for (int type : {CDataFile::kGrade, CDataFile::kElementTableWithUnits}) {
        CDataFile out(type, 1, U(folder / (type == 4 ? "g.grd" : "s.asy2")));
        out.ResizeElementSlots();
        EXPECT_EQ(out.GetSlotCount(), 100);
        out.SetFirstValue(26, 70.5f);
        out.SetSecondValue(26, 72.25f);
        out.SetUnit(26, u"%");
        // Slot 99 is the last of the 100, so this also checks the upper end of the table.
        out.SetFirstValue(99, 1.5f);
        out.SetUnit(99, u"ppm");
        out.SetMainElement(0, u"Fe");
        out.SetMainElement(1, u"Cr");
        out.SetOptionBits(2);
        out.SetOptionFlag(1);
        out.GetRecord().freeText = u"Нержавеющая сталь";
        out.SetTestTimes(1, 5000, 10000);
        out.SetTestTimes(4, 0, 2000);
        out.SetGradeReal(2.5f);
        // Bytes in the reserved area and the header have to survive a load and save, although the
        // tests give them no meaning.
        out.GetRecord().reserved[7] = 0x5A;
        out.GetRecord().header[20] = 0x11;
        out.GetRecord().sectionReal[1] = 3.0f;
        out.SetTimeStamp(FixedTime());
        Save(out);

        Loaded in = Load(out.GetPath(), type);
        ASSERT_TRUE(in.ok);
        ASSERT_FALSE(in.file->HasError());
        CDataFile& f = *in.file;
        EXPECT_EQ(f.GetFileType(), type);
        EXPECT_EQ(f.GetSlotCount(), 100);
        EXPECT_EQ(f.GetConcentration(26), 70.5f);
        // With a slot number GetError gives the second value of that slot; without an argument it
        // gives the file's error code.
        EXPECT_EQ(f.GetError(26), 72.25f);
        EXPECT_EQ(f.GetUnit(26), u"%");
        EXPECT_EQ(f.GetFirstValue(99), 1.5f);
        EXPECT_EQ(f.GetUnit(99), u"ppm");
        EXPECT_EQ(f.GetUnit(1), u"");  // a sized slot without a unit keeps it empty
        EXPECT_EQ(f.GetMainElement(0), u"Fe");
        EXPECT_EQ(f.GetMainElement(1), u"Cr");
        EXPECT_EQ(f.GetOptionBits(), 2);
        EXPECT_EQ(f.GetOptionFlag(), 1);
        EXPECT_EQ(f.GetRecord().freeText, u"Нержавеющая сталь");
        EXPECT_EQ(f.GetMinTestTime(1), 5000);
        EXPECT_EQ(f.GetMaxTestTime(1), 10000);
        // Pair 2 was not set and must come back as -1, which shows that setting pairs 1 and 4 does
        // not spill into the others.
        EXPECT_EQ(f.GetMinTestTime(2), -1);
        EXPECT_EQ(f.GetMaxTestTime(4), 2000);
        EXPECT_EQ(f.GetGradeReal(), 2.5f);
        EXPECT_EQ(f.GetRecord().reserved[7], 0x5A);
        EXPECT_EQ(f.GetRecord().header[20], 0x11);
        EXPECT_EQ(f.GetRecord().sectionReal[1], 3.0f);
        EXPECT_EQ(f.GetTimeStamp().wHour, 14);
        EXPECT_EQ(f.GetTimeStamp().wYear, 2009);
        EXPECT_EQ(f.GetPrimaryValueCount(), 100);
    }
}

TEST(DataFile, FingerprintNameIndexesRoundTripAndUnknownNamesGoEmpty) {
    fs::path path = ScratchFolder() / "print.fng";
    CDataFile out(CDataFile::kFingerprint, 1, U(path));
    auto& r = out.GetRecord();
    // Two sections is the most a file may hold; a later test has three refused.
    r.sectionCount = 2;
    r.sections[0].name = u"Beam 1";
    r.sections[0].items = {u"Fe", u"Cr"};
    r.sections[0].first = {1, 2};
    r.sections[0].second = {3, 4};
    r.sections[0].third = {5, 6};
    r.sections[0].fourth = {7, 8};
    r.sections[0].fifth = {9, 10};
    r.sections[0].secondReal = 0.5f;
    r.sections[0].label1 = u"Fe";
    r.sections[1].name = u"Beam 2";
    r.sections[1].label2 = u"x";
    r.names = {u"Alpha", u"Бета"};
    // The entries differ from the names in case, Cyrillic included, and one is not in the table.
    // Only indexes are stored, so they come back in the spelling of the table, and the unknown one
    // comes back empty.
    r.entries = {u"alpha", u"missing", u"БЕТА"};
    r.textList = {u"t1"};
    r.realList = {1.5f};
    r.pairedFirst = {1, 2};
    r.pairedSecond = {3};  // a shorter second list is padded
    r.namedReals = {{u"k", 2.0f}};
    r.textPairs = {{u"a", u"b"}};
    r.sampleInfo.flag = true;
    r.sampleInfo.value = 7;
    r.sampleInfo.reals = {1, 2, 3, 4, 5};
    r.secondTextPairs = {{u"c", u"d"}};
    r.texts = {u"x", u"y", u"z"};
    Save(out);

    Loaded in = Load(path, CDataFile::kFingerprint);
    ASSERT_TRUE(in.ok);
    const auto& g = in.file->GetRecord();
    EXPECT_EQ(g.sectionCount, 2);
    EXPECT_EQ(g.sections[0].items, (std::vector<std::u16string>{u"Fe", u"Cr"}));
    EXPECT_EQ(g.sections[0].fifth, (std::vector<float>{9, 10}));
    EXPECT_EQ(g.sections[0].fourth, (std::vector<float>{7, 8}));
    EXPECT_EQ(g.sections[0].secondReal, 0.5f);
    EXPECT_EQ(g.sections[1].name, u"Beam 2");
    EXPECT_EQ(g.sections[1].label2, u"x");
    EXPECT_EQ(g.entries, (std::vector<std::u16string>{u"Alpha", u"", u"Бета"}));
    EXPECT_EQ(g.names, (std::vector<std::u16string>{u"Alpha", u"Бета"}));
    // The first list has two values and the second had one, so the missing partner is filled with
    // 0.
    EXPECT_EQ(g.pairedSecond, (std::vector<float>{3, 0}));
    EXPECT_EQ(g.namedReals.size(), 1u);
    EXPECT_EQ(g.textPairs[0].second, u"b");
    EXPECT_TRUE(g.sampleInfo.flag);
    EXPECT_EQ(g.sampleInfo.value, 7);
    EXPECT_EQ(g.sampleInfo.reals[4], 5.0f);
    EXPECT_EQ(g.secondTextPairs[0].first, u"c");
    EXPECT_EQ(g.texts[2], u"z");
}

TEST(DataFile, AssayAndOptionByteTypesRoundTrip) {
    fs::path folder = ScratchFolder();
    CDataFile assay(CDataFile::kAssay, 0, U(folder / "a.asy"));
    assay.GetRecord().assayValues = {1.25f, 2.5f};
    assay.SetMainElement(0, u"Cu");
    Save(assay);
    Loaded a = Load(folder / "a.asy", CDataFile::kAssay, 0);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.file->GetRecord().assayValues, (std::vector<float>{1.25f, 2.5f}));
    EXPECT_EQ(a.file->GetMainElement(0), u"Cu");

    // Type 12 stores option bytes and their flag next to the name table; no slots or sections are
    // set for it.
    CDataFile options(12, 3, U(folder / "o.dat"));
    options.GetRecord().optionBytes = {1, 2, 3};
    options.GetRecord().optionBytesFlag = true;
    options.GetRecord().names = {u"n1"};
    Save(options);
    Loaded o = Load(folder / "o.dat", 12, 3);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.file->GetRecord().optionBytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(o.file->GetRecord().optionBytesFlag);
    EXPECT_EQ(o.file->GetRecord().names, (std::vector<std::u16string>{u"n1"}));
}

TEST(DataFile, TypeNineteenReadsOnlyTheHeadingAndKeepsItsType) {
    fs::path path = ScratchFolder() / "g.grd";
    CDataFile out(CDataFile::kGrade, 1, U(path));
    out.ResizeElementSlots();
    out.SetFirstValue(26, 5.0f);
    out.SetMainElement(0, u"Ni");
    Save(out);
    // The file holds a grade with 100 slots, but it is loaded as heading only: the main elements
    // arrive, the slots are not taken over, and the record keeps type 19 although the file says 4.
    Loaded in = Load(path, CDataFile::kHeadingOnly);
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.file->GetFileType(), CDataFile::kHeadingOnly);
    EXPECT_EQ(in.file->GetMainElement(0), u"Ni");
    EXPECT_EQ(in.file->GetSlotCount(), 0);
}

TEST(DataFile, TheStoredTypeReplacesTheRecordsType) {
    fs::path path = ScratchFolder() / "s.asy2";
    CDataFile out(CDataFile::kElementTableWithUnits, 1, U(path));
    Save(out);
    // Here the caller asks for a grade, yet the file holds type 34. The type in the file wins, in
    // contrast to the heading-only load above.
    Loaded in = Load(path, CDataFile::kGrade);
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(in.file->GetFileType(), CDataFile::kElementTableWithUnits);
}

// A general fingerprint file of an older version, laid out as those versions wrote it.
std::string OldFingerprint(int version) {
    Bytes b = Head(version, 3, 1, 1);
    b.Str(u"S").U16(1).Str(u"Fe").F32(1).F32(2).F32(0.5f);
    // The third and fourth lists are on file from version 7; for older files the test expects
    // -1000 in their place.
    if (version >= 7) b.F32(3).F32(4);
    b.F32(5).Str(u"L1").Str(u"L2").U16(255);
    b.U16(1).U8(0).U16(1).Str(u"Имя");
    // Up to version 3 an extra list of two floats stands between the name table and its end mark,
    // and the reader has to step over it.
    if (version <= 3) b.U16(2).F32(0).F32(0);
    b.U16(255);
    b.U16(0).U16(0).U16(0).U16(0);  // text list, real list, paired lists
    if (version >= 3) b.U16(0);
    if (version >= 2) b.U16(0);
    b.U16(255).U16(1).U16(9).F32(1).F32(2).F32(3).F32(4).F32(5);
    // Before version 5 there are eight text pairs and no count in front of them; from version 5 a
    // count is stored, here 2.
    int pairs = version >= 5 ? 2 : 8;
    if (version >= 5) b.U16(static_cast<unsigned>(pairs));
    for (int i = 0; i < pairs; ++i) b.Str(u"k").Str(u"v");
    if (version >= 6) b.Str(u"a").Str(u"b").Str(u"c");
    b.U16(255);
    // The reserved bytes close the file from version 8 on; earlier files end at the last end mark.
    if (version >= 8) b.Zeros(40);
    return b.str();
}

TEST(DataFile, OlderGeneralVersionsReadByTheirOwnLayout) {
    fs::path folder = ScratchFolder();
    for (int version : {3, 4, 5, 6, 7, 8}) {
        fs::path path = folder / ("v" + std::to_string(version) + ".fng");
        WriteBytes(path, OldFingerprint(version));
        Loaded in = Load(path, CDataFile::kFingerprint);
        ASSERT_TRUE(in.ok) << "version " << version << ": " << plat::ToUtf8(in.file->GetErrorText());
        const auto& r = in.file->GetRecord();
        // A general record keeps the version it was read with, while an old grade is raised to 9
        // in the test below.
        EXPECT_EQ(r.version, version);
        EXPECT_EQ(r.sections[0].items[0], u"Fe");
        EXPECT_EQ(r.sections[0].fifth, (std::vector<float>{5}));
        if (version >= 7) {
            EXPECT_EQ(r.sections[0].third, (std::vector<float>{3}));
        } else {
            EXPECT_EQ(r.sections[0].third, (std::vector<float>{-1000}));
            EXPECT_EQ(r.sections[0].fourth, (std::vector<float>{-1000}));
        }
        EXPECT_EQ(r.entries, (std::vector<std::u16string>{u"Имя"}));
        EXPECT_EQ(r.sampleInfo.value, 9);
        EXPECT_EQ(r.secondTextPairs.size(), version >= 5 ? 2u : 8u);
        EXPECT_EQ(r.texts[2], version >= 6 ? u"c" : u"");
    }
}

TEST(DataFile, OldGradeFilesMoveTheLightElementsToSlot99) {
    fs::path path = ScratchFolder() / "old.grd";
    Bytes b = Head(8, 4, 1, 0);
    // Two slots without units: slot 0 holds 10 and 20, slot 1 holds 30 and 40. Loading moves the
    // first pair to slot 99, clears slot 0, leaves slot 1 in place and gives it the unit "PPM".
    b.Str(u"Fe").Str(u"").U16(2).F32(10).F32(20).F32(30).F32(40);
    b.U16(255).U16(255).Zeros(40);
    WriteBytes(path, b.str());
    Loaded in = Load(path, CDataFile::kGrade);
    ASSERT_TRUE(in.ok) << plat::ToUtf8(in.file->GetErrorText());
    const CDataFile& f = *in.file;
    EXPECT_EQ(f.GetVersion(), 9);
    EXPECT_EQ(f.GetFirstValue(99), 10.0f);
    EXPECT_EQ(f.GetSecondValue(99), 20.0f);
    EXPECT_EQ(f.GetFirstValue(0), 0.0f);
    EXPECT_EQ(f.GetFirstValue(1), 30.0f);
    EXPECT_EQ(f.GetUnit(1), u"PPM");
    EXPECT_EQ(f.GetOptionBits(), 3);  // not on file before version 10

    // Version 7 files end at the last end mark.
    Bytes v7 = Head(7, 4, 1, 0);
    // No reserved bytes follow the two end marks, so a reader that expected them would run past
    // the end of the data.
    v7.Str(u"").Str(u"").U16(1).F32(1).F32(2).U16(255).U16(255);
    WriteBytes(path, v7.str());
    Loaded seven = Load(path, CDataFile::kGrade);
    ASSERT_TRUE(seven.ok);
    EXPECT_EQ(seven.file->GetFirstValue(99), 1.0f);
}

// A loaded record with values a failed load must not disturb.
void ExpectUntouched(const CDataFile& f) {
    // These are the values set on the record just before the damaged file is loaded, so a load
    // that writes to the record early shows up here.
    EXPECT_EQ(f.GetSlotCount(), 100);
    EXPECT_EQ(f.GetFirstValue(26), 42.0f);
    EXPECT_EQ(f.GetMainElement(0), u"Fe");
}

TEST(DataFile, DamagedFilesGiveErrorsAndChangeNothing) {
    fs::path folder = ScratchFolder();
    CDataFile good(CDataFile::kGrade, 1, U(folder / "good.grd"));
    good.ResizeElementSlots();
    good.SetFirstValue(26, 42.0f);
    good.SetMainElement(0, u"Fe");
    Save(good);
    const std::string valid = ReadBytes(folder / "good.grd");

    // Works on a copy of the valid file and puts a 16-bit number at the given offset, low byte
    // first, so that each case is damaged in one place.
    auto withU16 = [&](std::size_t at, unsigned v) {
        std::string s = valid;
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8);
        return s;
    };
    const std::size_t slotCountAt = 98 + 4 + 2;  // the head, then the labels "Fe" and ""
    // The wrong end mark replaces the first of two marks, 80 bytes before the end: 4 for both
    // marks, 40 reserved, and 36 for eight integers and a float. An entry count of 99 leaves the
    // last slot to be read as the fields after the table.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 0", withU16(0, 0)},
        {"version 15", withU16(0, 15)},
        {"101 element entries", withU16(slotCountAt, 101)},
        {"an entry count that does not match the body", withU16(slotCountAt, 99)},
        {"a wrong end mark", valid.substr(0, valid.size() - 40 - 36 - 4) + std::string("\x07\x00", 2) +
                                 valid.substr(valid.size() - 40 - 36 - 2)},
        {"an empty file", ""},
        {"only the version", valid.substr(0, 2)},
    };
    for (const auto& c : cases) {
        fs::path path = folder / "bad.grd";
        WriteBytes(path, c.bytes);
        CDataFile bad(CDataFile::kGrade, 1, U(path));
        // The record is filled before loading because a reset one would look the same whether or
        // not the load had touched it.
        bad.ResizeElementSlots();
        bad.SetFirstValue(26, 42.0f);
        bad.SetMainElement(0, u"Fe");
        bad.OpenRead();
        EXPECT_FALSE(bad.Load()) << c.what;
        bad.Close();
        EXPECT_TRUE(bad.HasError()) << c.what;
        ExpectUntouched(bad);
        // A load that fails must not write to the file either.
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.what;
    }
}

TEST(DataFile, EveryTruncationOfAValidFileIsAnError) {
    fs::path folder = ScratchFolder();
    CDataFile print(CDataFile::kFingerprint, 1, U(folder / "p.fng"));
    auto& r = print.GetRecord();
    r.sectionCount = 1;
    r.sections[0].items = {u"Fe"};
    r.sections[0].first = {1};
    r.names = {u"A"};
    r.entries = {u"A"};
    // Gives the file a text pair near its end, so that some cuts fall inside a counted string.
    r.secondTextPairs = {{u"x", u"y"}};
    Save(print);
    CDataFile grade(CDataFile::kGrade, 1, U(folder / "g.grd"));
    grade.ResizeElementSlots();
    Save(grade);
    for (const fs::path& source : {folder / "p.fng", folder / "g.grd"}) {
        const std::string valid = ReadBytes(source);
        const int type = source.extension() == ".fng" ? 3 : 4;
        // Runs from an empty file to one byte short of the full length, so each field is cut at
        // each of its bytes. The loop stops before the full length, which has to load.
        for (std::size_t length = 0; length < valid.size(); ++length) {
            WriteBytes(folder / "cut", valid.substr(0, length));
            Loaded in = Load(folder / "cut", type);
            ASSERT_FALSE(in.ok) << source << " cut at " << length;
            ASSERT_TRUE(in.file->HasError()) << source << " cut at " << length;
        }
        // The complete bytes load under the same name, which shows that the failures above came
        // from the cuts alone.
        WriteBytes(folder / "cut", valid);
        EXPECT_TRUE(Load(folder / "cut", type).ok);
    }
}

TEST(DataFile, CountsAndIndexesBeyondTheModelAreRefused) {
    fs::path folder = ScratchFolder();
    // The arguments are the values that the cases push past their limits; the rest of the file
    // stays valid. With one section, name index 0 and one second value it loads.
    auto general = [](int sections, unsigned nameIndex, unsigned pairedSecond) {
        Bytes b = Head(14, 3, 1, sections);
        // At most two section bodies are written, so with three sections the count in the head
        // promises more than the file holds.
        for (int s = 0; s < std::min(sections, 2); ++s)
            b.Str(u"S").U16(0).F32(0).Str(u"").Str(u"").U16(255);
        // One entry points into a table with one name, so 0 is the only index that fits.
        b.U16(1).U8(nameIndex).U16(1).Str(u"Name").U16(255);
        // The first paired list has one value; the count of the second is the argument, and the
        // loop below writes that many values so that the sizes still agree.
        b.U16(0).U16(0).U16(1).F32(1).U16(pairedSecond);
        for (unsigned i = 0; i < pairedSecond; ++i) b.F32(2);
        b.U16(0).U16(0).U16(255).U16(0).U16(0).Zeros(20).U16(0).Str(u"").Str(u"").Str(u"").U16(255).Zeros(40);
        return b.str();
    };
    WriteBytes(folder / "ok.fng", general(1, 0, 1));
    // If this valid file were refused, the failures below would prove nothing, so the test stops
    // here in that case.
    ASSERT_TRUE(Load(folder / "ok.fng", 3).ok);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"three sections", general(3, 0, 1)},
        {"a name index past the table", general(1, 1, 1)},
        {"a second paired list longer than the first", general(1, 0, 2)},
    };
    for (const auto& c : cases) {
        WriteBytes(folder / "bad.fng", c.bytes);
        Loaded in = Load(folder / "bad.fng", 3);
        EXPECT_FALSE(in.ok) << c.what;
        // The exact code matters: the data is complete but does not fit the model, so it must be
        // reported as a bad structure and not as a read error.
        EXPECT_EQ(in.file->GetError(), CBinaryFile::kBadStructure) << c.what;
    }
}

TEST(DataFile, AnUnsupportedVersionIsAnErrorNotSuccess) {
    fs::path path = ScratchFolder() / "future.grd";
    // Only the head is written, as the version is enough to refuse the file; 14 is the newest one
    // that is read.
    Bytes b = Head(15, 4, 1, 0);
    WriteBytes(path, b.str());
    Loaded in = Load(path, CDataFile::kGrade);
    EXPECT_FALSE(in.ok);
    EXPECT_TRUE(in.file->HasError());
    EXPECT_EQ(in.file->GetErrorText(), u"Неверная структура или версия файла данных");
    EXPECT_EQ(in.file->GetVersion(), 14);  // the reset record stays
}

TEST(DataFile, ASaveThatFailsKeepsTheOldFile) {
    fs::path path = ScratchFolder() / "keep.grd";
    WriteBytes(path, "old grade");
    CDataFile f(CDataFile::kGrade, 1, U(path));
    // Save without OpenWrite sets an error and must neither create nor empty the file at this
    // path.
    f.Save();  // not opened for writing
    f.Close();
    EXPECT_TRUE(f.HasError());
    EXPECT_EQ(ReadBytes(path), "old grade");
}

} // namespace

namespace {

TEST(DataFile, AMissingFileKeepsTheReasonItCouldNotBeOpened) {
    Loaded in = Load(ScratchFolder() / "missing.grd", CDataFile::kGrade);
    EXPECT_FALSE(in.ok);
    // Load runs even though opening failed, and must leave the first error as it is instead of
    // reporting a bad structure.
    EXPECT_EQ(in.file->GetError(), CBinaryFile::kCannotOpen);
}

} // namespace

// The empirical calibration libraries over fixture folders: the model lifecycle, the rule that
// ties a shot to its step, both files read back field by field, damaged files refused and moved
// aside, and the curve points and fit checked against hand calculations.
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/ElementLines.h"
#include "calc/EmpiricalFactor.h"
#include "FixtureFiles.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The leading :: reaches the two-argument helper outside this namespace. A plain call would find
// this one-argument function first and not compile.
fs::path FixtureFolder(const char* name) { return ::FixtureFolder("calibration", name); }

// Binary mode keeps the bytes as given, and the temporary stream closes before the function
// returns, so a Module opened next sees the whole file.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Names come in library order, so comparing the result with a list checks the order as well as the
// content.
std::vector<std::u16string> Names(const CCalibrationProcedureLibrary& library) {
    std::vector<std::u16string> names;
    for (int i = 0; i < library.GetNumberOfFactorSetProcedures(); ++i)
        names.push_back(library.GetFactorSetProcedure(i)->GetName());
    return names;
}

// A module on the folder's two library files, loaded as the pages load it.
struct Module {
    // Both paths have to be set before InitLibraries, which reads from them. The result is stored
    // and not asserted, because the tests with damaged files expect it to be false.
    explicit Module(const fs::path& folder) {
        module.GetCalibrationProcedureLibrary()->m_filePath = plat::ToU16(folder / "EmpCalProcLib.dat");
        module.GetCalibrationShotLibrary()->m_filePath = plat::ToU16(folder / "EmpCalShotLib1.dat");
        loaded = module.InitLibraries(false, nullptr, nullptr, nullptr);
    }
    CCalibrationProcedureLibrary& procedures() { return *module.GetCalibrationProcedureLibrary(); }
    CCalibrationShotLibrary& shots() { return *module.GetCalibrationShotLibrary(); }
    CCalibrationModule module;
    bool loaded = false;
};

// A spectrum that is empty but for counts spread evenly over the element's region.
CalShotSpectrum PeakSpectrum(int z, double counts, double liveSeconds) {
    CalShotSpectrum s;
    // 2048 channels of 0.02 keV reach up to about 40.9 keV, which leaves room for the peaks used
    // here.
    s.counts.assign(2048, 0);
    s.offsetKeV = 0.0;
    s.gainKeV = 0.02;
    s.liveSeconds = liveSeconds;
    s.realSeconds = liveSeconds * 1.1;
    const double e = CElementLines::AnalysisEnergy(z);
    // Rounding the lower edge up and the upper edge down keeps just the channels whose energy lies
    // within 0.1 keV of the line.
    const int first = static_cast<int>(std::ceil((e - 0.1) / s.gainKeV));
    const int last = static_cast<int>(std::floor((e + 0.1) / s.gainKeV));
    // A window 0.2 keV wide covers 10 channels when its edges fall between channels, so 1000
    // counts become 100 in each. The cast cuts off fractions: a total that does not divide evenly
    // loses its remainder, and the exact rates in the curve tests would then be off.
    for (int c = first; c <= last; ++c) s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts / (last - first + 1));
    return s;
}

// Builds a shot at 40 kV, 10 µA and filter 2 with no spectrum. Tests that look shots up by
// condition, or divide by the current, depend on these values.
std::unique_ptr<CCalibrationShot> Shot(std::u16string name, int ms, int type) {
    auto shot = std::make_unique<CCalibrationShot>();
    shot->m_name = std::move(name);
    shot->m_testTimeMs = ms;
    shot->m_timeType = type;
    shot->m_condition = CExposureCondition(40.0f, 10.0f, 2);
    return shot;
}

} // namespace

// Each block opens a new Module on the same folder, so each step works on what the one before it
// wrote to disk and not on objects left in memory.
TEST(CalibrationProcedureLibrary, TheModelLifecycleFromAnEmptyFolder) {
    const fs::path folder = FixtureFolder("lifecycle");
    const fs::path file = folder / "EmpCalProcLib.dat";
    {
        Module m(folder);
        // A file that does not exist counts as a good load. A file of zero length does not, as the
        // test of damaged files shows.
        ASSERT_TRUE(m.loaded) << "no files: two empty libraries";
        EXPECT_EQ(m.procedures().GetNumberOfFactorSetProcedures(), 0);
        // Loading alone must not create the file. It appears with the first Save, even though the
        // library is empty.
        EXPECT_FALSE(fs::exists(file));
        ASSERT_TRUE(m.procedures().Save());
        EXPECT_TRUE(fs::exists(file)) << "the first save makes the file";
        EXPECT_FALSE(fs::exists(folder / "EmpCalShotLib1.dat")) << "the shot library is not written";
    }
    const std::u16string method = u"Lab_Mx";
    // An ASSERT inside a lambda returns from the lambda and not from the test, so after a failed
    // save the following steps still run and fail on their own.
    auto add = [&](const std::u16string& name) {
        Module m(folder);
        auto procedure = std::make_unique<CFactorSetProcedure>(name);
        // Ownership moves into the library, and the returned pointer is the stored procedure, so
        // the state can still be set after the move.
        m.procedures().AddFactorSetProcedure(std::move(procedure))->m_calibrationState = -1.0f;
        ASSERT_TRUE(m.procedures().Save());
    };
    add(u"Fe");
    add(u"Латунь");
    add(u"Cu");
    // Rename: looked up through the one naming rule, whatever the method.
    {
        Module m(folder);
        // The method passed here is Lab_Mx, while the delete below passes an empty one. Both must
        // lead to the stored plain name, so the method has no part in the lookup.
        const int index = m.procedures().FindFactorSetProcedure(CFactorSetProcedure::CreateProcedureNameForMethod(method, u"fe"));
        ASSERT_EQ(index, 0) << "letter case ignored";
        m.procedures().GetFactorSetProcedure(index)->SetName(u"Fe-2");
        ASSERT_TRUE(m.procedures().Save());
    }
    // Delete the same way.
    {
        Module m(folder);
        const int index = m.procedures().FindFactorSetProcedure(CFactorSetProcedure::CreateProcedureNameForMethod(u"", u"Латунь"));
        // Renaming kept the position, so the list is Fe-2, Латунь, Cu, and the second entry has
        // index 1.
        ASSERT_EQ(index, 1);
        ASSERT_TRUE(m.procedures().RemoveFactorSetProcedure(index));
        ASSERT_TRUE(m.procedures().Save());
    }
    // A lookup that finds nothing changes nothing.
    const std::string before = Bytes(file);
    {
        Module m(folder);
        EXPECT_EQ(Names(m.procedures()), (std::vector<std::u16string>{u"Fe-2", u"Cu"}));
        EXPECT_FLOAT_EQ(m.procedures().GetFactorSetProcedure(0)->m_calibrationState, -1.0f);
        // The failed lookup gives -1, which goes straight into the getter and the removal. Both
        // have to take it: one returns nullptr and the other false.
        const int index = m.procedures().FindFactorSetProcedure(CFactorSetProcedure::CreateProcedureNameForMethod(method, u"Fe"));
        EXPECT_EQ(index, -1) << "the old name is gone";
        EXPECT_EQ(m.procedures().GetFactorSetProcedure(index), nullptr);
        EXPECT_FALSE(m.procedures().RemoveFactorSetProcedure(index));
        // Two procedures are left, so 2 is the first index past the end.
        EXPECT_FALSE(m.procedures().RemoveFactorSetProcedure(2));
        EXPECT_EQ(m.procedures().GetNumberOfFactorSetProcedures(), 2);
    }
    EXPECT_EQ(Bytes(file), before);
}

TEST(CalibrationShot, BelongsToAStepByExactNameTimeInMillisecondsAndTimeType) {
    struct Case {
        const char16_t* shotName;
        int shotMs, shotType;
        bool belongs;
        const char* why;
    };
    // The step: "Ref\SS 316", 2500 ms, real time.
    const Case cases[] = {
        {u"Ref\\SS 316", 2500, kTestTimeReal, true, "same name, time and type"},
        {u"ref\\ss 316", 2500, kTestTimeReal, false, "letter case counts"},
        {u"Ref\\SS 316", 2000, kTestTimeReal, false, "2 s is not 2500 ms"},
        {u"Ref\\SS 316", 3000, kTestTimeReal, false, "3 s is not 2500 ms"},
        {u"Ref\\SS 316", 2500, kTestTimeTotal, false, "another time type"},
        {u"Ref\\SS 316 ", 2500, kTestTimeReal, false, "a trailing blank is another name"},
    };
    CFactorSetStep step(u"Ref\\SS 316");
    step.m_acquisitionTimeMs = 2500;
    step.m_timeType = kTestTimeReal;
    for (const Case& c : cases) {
        // The rule exists as a static call on plain values and as a member that takes the step.
        // Each case runs through both, so the two cannot drift apart.
        EXPECT_EQ(c.belongs, CCalibrationShot::BelongsTo(c.shotName, c.shotMs, c.shotType, step.m_name,
                                                         step.m_acquisitionTimeMs, step.m_timeType))
            << c.why;
        EXPECT_EQ(c.belongs, Shot(c.shotName, c.shotMs, c.shotType)->BelongsTo(step)) << c.why;
    }

    // The step takes exactly the shots that belong, and lets go of one its library removes.
    CCalibrationShotLibrary library;
    // The library gets all six shots, of which just the first belongs. The duplicate added next
    // also belongs, which makes two, and the five others must stay out.
    for (const Case& c : cases) library.AddCalibrationShot(Shot(c.shotName, c.shotMs, c.shotType));
    library.AddCalibrationShot(Shot(u"Ref\\SS 316", 2500, kTestTimeReal));
    step.UpdateShots(library);
    ASSERT_EQ(step.GetNumberOfCalibrationShots(), 2);
    // The step points at the library's own shot and does not copy it. That is why a removal from
    // the library has to reach the step.
    EXPECT_EQ(step.GetCalibrationShot(0), library.GetCalibrationShot(0));
    EXPECT_TRUE(step.HasAllCalibrationShot());
    ASSERT_TRUE(library.RemoveCalibrationShot(library.GetCalibrationShot(0)));
    // The slot stays in place and reads as empty, so the second shot keeps index 1 and does not
    // move to 0. Index 2 is past the end and gives false.
    EXPECT_FALSE(step.HasCalibrationShot(0)) << "a removed shot is gone from the step, not dangling";
    EXPECT_TRUE(step.HasCalibrationShot(1));
    EXPECT_FALSE(step.HasCalibrationShot(2));
}

TEST(CalibrationShotLibrary, FindsShotsByNameConditionAndOptionalTexts) {
    CCalibrationShotLibrary library;
    auto add = [&](const char16_t* name, float kV, const char16_t* type, int analysis) {
        auto shot = Shot(name, 10000, kTestTimeReal);
        shot->m_condition.m_kV = kV;
        shot->m_type = type;
        // The analysis number serves as a tag, so the expected results below can be read as shots
        // 1 to 5 in the order they were added.
        shot->m_analysisNumber = analysis;
        library.AddCalibrationShot(std::move(shot));
    };
    add(u"Ref\\SS 316", 40.0f, u"", 1);
    add(u"Ref\\SS 316", 15.0f, u"", 2);
    add(u"Ref\\SS 316", 40.0f, u"Pure", 3);
    add(u"Ref\\ss 316", 40.0f, u"", 4);
    add(u"Other\\SS 316", 40.0f, u"", 5);
    auto numbers = [](const std::vector<const CCalibrationShot*>& shots) {
        std::vector<int> out;
        for (const CCalibrationShot* s : shots) out.push_back(s->m_analysisNumber);
        return out;
    };
    const CExposureCondition beam(40.0f, 10.0f, 2);
    // Empty texts place no limit, so the type of shot 3 does not matter. Shot 2 falls out by its
    // 15 kV, shot 4 by letter case and shot 5 by its library name.
    EXPECT_EQ(numbers(library.FindShots(beam, u"Ref\\SS 316", u"", u"")), (std::vector<int>{1, 3}));
    EXPECT_EQ(numbers(library.FindShots(beam, u"Ref\\SS 316", u"Pure", u"")), (std::vector<int>{3}));
    EXPECT_EQ(numbers(library.FindShots(CExposureCondition(), u"Ref\\SS 316", u"", u"")), (std::vector<int>{1, 2, 3}))
        << "a condition as constructed takes any exposure";
    EXPECT_EQ(numbers(library.FindShots(CExposureCondition(40.0f, 10.0f, 3), u"Ref\\SS 316", u"", u"")),
              std::vector<int>{}) << "another filter";

    // Just the part before the backslash is compared and replaced. Shots 1 to 4 change and shot 5
    // does not, and the return value is the number changed.
    EXPECT_EQ(library.RenameLibNameInStoredShots(u"REF", u"Эталоны"), 4) << "library part without letter case";
    EXPECT_EQ(library.GetCalibrationShot(3)->m_name, u"Эталоны\\ss 316") << "the standard part stays as it was";
    EXPECT_EQ(library.GetCalibrationShot(4)->m_name, u"Other\\SS 316");
    // Shots 1 and 3 share the name, condition and time, so the type and the analysis number pick
    // out shot 3. The return value counts the removals, and 4 of 5 shots stay.
    EXPECT_EQ(library.DeleteShot(CExposureCondition(40.0f, 10.0f, 2), u"Эталоны\\SS 316", u"Pure", u"", 10000,
                                 kTestTimeReal, 3), 1);
    EXPECT_EQ(library.GetNumberOfCalibrationShots(), 4);
}

TEST(CalibrationLibraryFiles, EveryFieldReadsBack) {
    const fs::path folder = FixtureFolder("roundtrip");
    {
        // The writing module lives in its own block and is gone before the second one loads, so
        // the values checked later come from the files.
        Module m(folder);
        auto model = std::make_unique<CFactorSetProcedure>(u"Латунь");
        model->m_calibrationState = 1.0f;
        model->SetUnit(u"PPM");
        auto step = std::make_unique<CFactorSetStep>(u"Ref\\Brass C360");
        step->m_type = u"Std";
        step->m_text2 = u"\"quoted\" text";
        step->m_acquisitionTimeMs = 2500;
        step->m_timeType = kTestTimeTotal;
        step->m_option1 = 1;
        step->m_option2 = 1;
        step->m_beamNumber = 2;
        step->m_shotCount = 3;
        step->AddAssay(CAssay(u"Cu", 61.5, 0.25));
        step->AddAssay(CAssay(u"Zn", 35.4, 0.0));
        // The model owns the step and hands back a plain pointer, which the curve needs for its
        // associations.
        CFactorSetStep* brass = model->AddFactorSetStep(std::move(step));
        CFactorSetStep* other = model->AddFactorSetStep(std::make_unique<CFactorSetStep>(u"Ref\\SS 316"));
        auto curve = std::make_unique<CFactorSetCurve>(u"Cu");
        curve->m_option = 1;
        // Added in the opposite order to the steps: SS 316 is step 1 but association 0. A reader
        // that rebuilt the associations in step order would fail the check below.
        curve->AddAssociatedFactorStep(other);
        curve->AddAssociatedFactorStep(brass);
        model->AddFactorSetCurve(std::move(curve));
        // A curve with no associations, and after it a procedure with an empty name, check that
        // zero counts and empty texts do not upset the reading of what follows.
        model->AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Zn"));
        m.procedures().AddFactorSetProcedure(std::move(model));
        m.procedures().AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(u""));

        auto shot = Shot(u"Ref\\Brass C360", 2500, kTestTimeTotal);
        shot->m_type = u"Std";
        shot->m_text = u"x";
        shot->m_condition = CExposureCondition(15.5f, 7.25f, 3);
        shot->m_condition.m_probe = u"*";
        shot->m_analysisNumber = 42;
        // The fields run year, month, weekday, day, hour, minute, second, millisecond. The 6 is
        // therefore the weekday, with Sunday as 0, and not the day of the month.
        shot->m_time = plat::SYSTEMTIME{2026, 12, 6, 26, 23, 59, 58, 999};
        shot->m_spectrum = PeakSpectrum(29, 5000, 2.25);
        // The largest 32-bit count in the last channel. Storing it in fewer bits, or dropping the
        // final channel, would show in the comparison.
        shot->m_spectrum.counts[2047] = 0xFFFFFFFFu;
        m.shots().AddCalibrationShot(std::move(shot));
        // The other extreme: no name, zero time and no spectrum. It must come back as a shot with
        // an empty count list and not be skipped.
        m.shots().AddCalibrationShot(Shot(u"", 0, kTestTimeReal));
        ASSERT_TRUE(m.procedures().Save());
        ASSERT_TRUE(m.shots().Save());
    }
    Module m(folder);
    ASSERT_TRUE(m.loaded);
    ASSERT_EQ(Names(m.procedures()), (std::vector<std::u16string>{u"Латунь", u""}));
    const CFactorSetProcedure* model = m.procedures().GetFactorSetProcedure(0);
    EXPECT_FLOAT_EQ(model->m_calibrationState, 1.0f);
    EXPECT_EQ(model->GetUnit(), u"PPM");
    ASSERT_EQ(model->GetNumberOfFactorSetSteps(), 2);
    const CFactorSetStep* brass = model->GetFactorSetStep(0);
    EXPECT_EQ(brass->m_name, u"Ref\\Brass C360");
    EXPECT_EQ(brass->m_type, u"Std");
    EXPECT_EQ(brass->m_text2, u"\"quoted\" text");
    EXPECT_EQ(brass->m_acquisitionTimeMs, 2500);
    EXPECT_EQ(brass->m_timeType, kTestTimeTotal);
    EXPECT_EQ(brass->m_option1, 1);
    EXPECT_EQ(brass->m_option2, 1);
    EXPECT_EQ(brass->m_beamNumber, 2);
    EXPECT_EQ(brass->m_shotCount, 3);
    // Compares the whole list with ==, so order, names and both numbers of each assay have to come
    // back.
    EXPECT_EQ(brass->m_assays, (std::vector<CAssay>{CAssay(u"Cu", 61.5, 0.25), CAssay(u"Zn", 35.4, 0.0)}));
    ASSERT_EQ(model->GetNumberOfFactorSetCurves(), 2);
    const CFactorSetCurve* cu = model->GetFactorSetCurve(0);
    EXPECT_EQ(cu->m_name, u"Cu");
    EXPECT_EQ(cu->m_option, 1);
    ASSERT_EQ(cu->GetNumberOfAssociatedFactorSteps(), 2);
    EXPECT_EQ(cu->GetAssociatedFactorStep(0), model->GetFactorSetStep(1)) << "associations point at the model's steps";
    EXPECT_EQ(cu->GetAssociatedFactorStep(1), brass);
    EXPECT_EQ(model->GetFactorSetCurve(1)->GetNumberOfAssociatedFactorSteps(), 0);

    ASSERT_EQ(m.shots().GetNumberOfCalibrationShots(), 2);
    const CCalibrationShot* shot = m.shots().GetCalibrationShot(0);
    EXPECT_EQ(shot->m_name, u"Ref\\Brass C360");
    EXPECT_EQ(shot->m_type, u"Std");
    EXPECT_EQ(shot->m_text, u"x");
    CExposureCondition condition(15.5f, 7.25f, 3);
    condition.m_probe = u"*";
    EXPECT_EQ(shot->m_condition, condition);
    EXPECT_EQ(shot->m_testTimeMs, 2500);
    EXPECT_EQ(shot->m_timeType, kTestTimeTotal);
    EXPECT_EQ(shot->m_analysisNumber, 42);
    EXPECT_EQ(shot->m_time.wYear, 2026);
    EXPECT_EQ(shot->m_time.wMilliseconds, 999);
    EXPECT_EQ(shot->m_time.wSecond, 58);
    // Built again by the same calls, so one comparison covers the counts together with the energy
    // scale and the times.
    CalShotSpectrum expected = PeakSpectrum(29, 5000, 2.25);
    expected.counts[2047] = 0xFFFFFFFFu;
    EXPECT_EQ(shot->m_spectrum, expected);
    EXPECT_TRUE(m.shots().GetCalibrationShot(1)->m_spectrum.counts.empty());
}

TEST(CalibrationLibraryFiles, DamagedFilesAreReportedLoadNothingAndAreMovedAsideBeforeASave) {
    const fs::path folder = FixtureFolder("damaged");
    std::string procedures, shots;
    {
        // Writes one good pair of files and keeps their bytes. Each damage below starts from these
        // copies, so the cases do not build on each other.
        Module m(folder);
        auto model = std::make_unique<CFactorSetProcedure>(u"Fe");
        model->AddFactorSetStep(std::make_unique<CFactorSetStep>(u"Ref\\SS 316"))->AddAssay(CAssay(u"Fe", 65.85, 0));
        m.procedures().AddFactorSetProcedure(std::move(model));
        auto shot = Shot(u"Ref\\SS 316", 10000, kTestTimeReal);
        shot->m_spectrum = PeakSpectrum(26, 1000, 10);
        m.shots().AddCalibrationShot(std::move(shot));
        ASSERT_TRUE(m.procedures().Save() && m.shots().Save());
        procedures = Bytes(folder / "EmpCalProcLib.dat");
        shots = Bytes(folder / "EmpCalShotLib1.dat");
    }
    struct Damage {
        const char* what;
        // Takes the bytes by value, so a case can change its argument in place and leave the good
        // original alone.
        std::function<std::string(std::string)> apply;
    };
    // The cuts check missing data at several depths, down to two missing bytes. The changed byte
    // has one bit flipped in the middle with the length unchanged, so a length check alone would
    // not notice it. The later version is written at byte 8.
    const Damage damages[] = {
        {"cut after the magic", [](std::string b) { return b.substr(0, 10); }},
        {"cut in the middle", [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"cut before the end mark", [](std::string b) { return b.substr(0, b.size() - 2); }},
        {"empty", [](std::string) { return std::string(); }},
        {"a foreign file", [](std::string) { return std::string("Quelva region tables\t1\nend\t0\t0\t0\n"); }},
        {"a byte changed", [](std::string b) { b[b.size() / 2] ^= 0x40; return b; }},
        {"a later version", [](std::string b) { b[8] = 9; return b; }},
        {"text appended", [](std::string b) { return b + "more"; }},
    };
    for (const Damage& d : damages) {
        // Removes the .bad files of the round before. With them still there the next file set
        // aside would get another name, and the checks on .bad would read old bytes.
        fs::remove_all(folder / "aside");
        fs::create_directories(folder / "aside");
        const fs::path procFile = folder / "aside" / "EmpCalProcLib.dat";
        const fs::path shotFile = folder / "aside" / "EmpCalShotLib1.dat";
        const std::string badProc = d.apply(procedures), badShot = d.apply(shots);
        WriteBytes(procFile, badProc);
        WriteBytes(shotFile, badShot);
        Module m(folder / "aside");
        EXPECT_FALSE(m.loaded) << d.what;
        // Both files are damaged, and both must be marked. A refused procedure file must therefore
        // not stop InitLibraries from trying the shot file.
        EXPECT_TRUE(m.procedures().IsRefused() && m.shots().IsRefused()) << d.what;
        EXPECT_EQ(m.procedures().GetNumberOfFactorSetProcedures(), 0) << d.what;
        EXPECT_EQ(m.shots().GetNumberOfCalibrationShots(), 0) << d.what;
        EXPECT_NE(m.procedures().LastError().find(u"EmpCalProcLib.dat"), std::u16string::npos) << d.what;
        EXPECT_NE(m.shots().LastError().find(u"damaged"), std::u16string::npos) << d.what;
        EXPECT_EQ(Bytes(procFile), badProc) << d.what << ": loading leaves the file as it is";

        m.procedures().AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(u"New"));
        // A refused library can still be saved. The damaged file is moved aside first, and the new
        // content then takes its place.
        ASSERT_TRUE(m.procedures().Save()) << d.what;
        ASSERT_TRUE(m.shots().Save()) << d.what;
        // The file set aside must hold the damaged bytes unchanged, so that whatever can still be
        // read from it is not lost.
        EXPECT_EQ(Bytes(folder / "aside" / "EmpCalProcLib.dat.bad"), badProc) << d.what;
        EXPECT_EQ(Bytes(folder / "aside" / "EmpCalShotLib1.dat.bad"), badShot) << d.what;
        EXPECT_EQ(plat::ToU16(folder / "aside" / "EmpCalProcLib.dat.bad"), m.procedures().MovedAsideTo()) << d.what;
        // A fresh load shows that the new files are whole and that the refusal does not outlive
        // the save.
        Module again(folder / "aside");
        EXPECT_TRUE(again.loaded) << d.what;
        EXPECT_EQ(Names(again.procedures()), std::vector<std::u16string>{u"New"}) << d.what;
    }

    // A second damaged file does not replace the first one set aside.
    const fs::path procFile = folder / "aside" / "EmpCalProcLib.dat";
    // The last round left a .bad file in the folder, so this one has to be given the name .bad2.
    WriteBytes(procFile, "second");
    Module m(folder / "aside");
    ASSERT_TRUE(m.procedures().Save());
    EXPECT_EQ(Bytes(folder / "aside" / "EmpCalProcLib.dat.bad2"), "second");
    EXPECT_TRUE(fs::exists(folder / "aside" / "EmpCalProcLib.dat.bad"));
}

TEST(FactorSetProcedure, RemovingAStepTakesItOutOfEveryCurve) {
    CFactorSetProcedure model(u"Fe");
    CFactorSetStep* a = model.AddFactorSetStep(std::make_unique<CFactorSetStep>(u"Ref\\A"));
    CFactorSetStep* b = model.AddFactorSetStep(std::make_unique<CFactorSetStep>(u"Ref\\B"));
    // The names differ just in letter case, so the existing step is returned, the new one is not
    // added and the count stays at 2.
    EXPECT_EQ(model.AddFactorSetStepUnique(std::make_unique<CFactorSetStep>(u"ref\\a")), a) << "unique by name";
    EXPECT_EQ(model.GetNumberOfFactorSetSteps(), 2);
    CFactorSetCurve* fe = model.AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Fe"));
    CFactorSetCurve* ni = model.AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Ni"));
    fe->AddAssociatedFactorStep(a);
    fe->AddAssociatedFactorStep(b);
    // The unique variant refuses a null pointer as well as a step already on the curve, and its
    // return value tells whether the curve changed.
    EXPECT_FALSE(ni->AddAssociatedFactorStepUnique(nullptr));
    EXPECT_TRUE(ni->AddAssociatedFactorStepUnique(a));
    EXPECT_FALSE(ni->AddAssociatedFactorStepUnique(a));
    // Curves hold plain pointers to steps the model owns, and step a is on both curves. Removing
    // it has to clear both, or they would point at a destroyed step.
    ASSERT_TRUE(model.RemoveStepAt(0));
    EXPECT_EQ(fe->GetNumberOfAssociatedFactorSteps(), 1);
    EXPECT_EQ(fe->GetAssociatedFactorStep(0), b);
    EXPECT_EQ(ni->GetNumberOfAssociatedFactorSteps(), 0);
    // Curves are found without regard to letter case, and a removed step can no longer be found by
    // name.
    EXPECT_EQ(model.FindFactorSetCurve(u"NI"), ni);
    EXPECT_EQ(model.FindFactorSetStep(u"Ref\\A"), nullptr);
}

// Three steel standards whose Fe rates are 100, 200 and 300 counts per live second at 10, 20 and
// 30 % Fe: the raw-rate line through them is rate = 10 x, exactly.
class CurveFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The model owns the curve, and curve_ is a plain pointer into it that the tests can use
        // as long as model_ lives.
        curve_ = model_.AddFactorSetCurve(std::make_unique<CFactorSetCurve>(u"Fe"));
        const double percent[] = {10, 20, 30, 25};
        // Together with 10 live seconds these give the rates: 1000 / 10 = 100 for the 10 %
        // standard, then 200 and 300. The 0 marks the standard that gets no shot.
        const double counts[] = {1000, 2000, 3000, 0};
        for (int i = 0; i < 4; ++i) {
            const std::u16string name = u"Ref\\S" + plat::FromUtf8(std::to_string(i));
            auto step = std::make_unique<CFactorSetStep>(name);
            // Must equal the time given to Shot below. By the rule in BelongsTo another value
            // would leave the step without its shot and the curve without the point.
            step->m_acquisitionTimeMs = 10000;
            step->AddAssay(CAssay(u"Fe", percent[i], 0.1 * (i + 1)));
            // The fourth standard has no shot: it gives no point.
            if (counts[i] > 0) {
                auto shot = Shot(name, 10000, kTestTimeReal);
                shot->m_spectrum = PeakSpectrum(26, counts[i], 10.0);
                shots_.AddCalibrationShot(std::move(shot));
            }
            curve_->AddAssociatedFactorStep(model_.AddFactorSetStep(std::move(step)));
        }
        // A standard without Fe is on the curve too; it gives no point either.
        auto plain = std::make_unique<CFactorSetStep>(u"Ref\\NoFe");
        plain->AddAssay(CAssay(u"Ni", 99, 0));
        curve_->AddAssociatedFactorStep(model_.AddFactorSetStep(std::move(plain)));
        // Comes last because the steps are matched with the shots that are in the library at the
        // time of the call. 26 is the atomic number of iron, the element of the curve.
        model_.UpdateShotsFromCalibrationShotLibrary(shots_, 26);
    }
    CFactorSetProcedure model_{u"Steel"};
    CCalibrationShotLibrary shots_;
    CFactorSetCurve* curve_ = nullptr;
};

TEST_F(CurveFitTest, PointsAreTheStandardsAssaysAgainstTheirRates) {
    std::vector<double> x, y, error;
    std::vector<DATA_POINT> points;
    ASSERT_TRUE(model_.GetEmpiricalPredictedConcentrationOrRateForCurve(1, nullptr, kCalcResultRawRate, false, false,
                                                                        u"Fe", nullptr, x, y, error, points));
    // Five standards are on the curve and three give points: the one without a shot and the one
    // without iron are left out, with no zero in their place.
    EXPECT_EQ(x, (std::vector<double>{10, 20, 30}));
    ASSERT_EQ(y.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], 100.0 * (i + 1), 1e-9) << "counts / live seconds";
    // The error of a rate is its counting error: √gross counts over the live time.
    ASSERT_EQ(error.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(error[i], std::sqrt(1000.0 * (i + 1)) / 10.0, 1e-9);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].index, 2);

    // Normalised to the total: the spectrum holds only the peak, so every rate reads 1.
    ASSERT_TRUE(model_.GetEmpiricalPredictedConcentrationOrRateForCurve(1, nullptr, kCalcResultRawRate, true, false,
                                                                        u"Fe", nullptr, x, y, error, points));
    for (double v : y) EXPECT_NEAR(v, 1.0, 1e-12);
    // Adjusted: per µA of the shots' 10 µA.
    ASSERT_TRUE(model_.GetEmpiricalPredictedConcentrationOrRateForCurve(1, nullptr, kCalcResultAdjustedRate, false,
                                                                        false, u"Fe", nullptr, x, y, error, points));
    ASSERT_EQ(y.size(), 3u);
    // 100 counts per second over 10 µA is 10, and the check allows no more than that. It sets no
    // lower limit.
    EXPECT_LT(y[0], 10.0 + 1e-9);
    EXPECT_FALSE(model_.GetEmpiricalPredictedConcentrationOrRateForCurve(1, nullptr, kCalcResultRawRate, false, false,
                                                                         u"Zn", nullptr, x, y, error, points));
    // The vectors still held three points from the call before. A failed call has to empty them,
    // so a caller cannot draw the old curve by mistake.
    EXPECT_TRUE(x.empty() && points.empty());
}

TEST_F(CurveFitTest, TheFitMatchesTheHandCalculation) {
    struct Case {
        bool linear, zeroOffset;
        int status;
        std::vector<double> coefficients;
    };
    // Rates 100, 200, 300 (raw; the peak has no background under it).
    const Case cases[] = {
        {true, false, 0, {0.0, 10.0}},
        {true, true, 0, {0.0, 10.0}},
        {false, false, 0, {0.0, 10.0, 0.0}},
        {false, true, 0, {0.0, 10.0, 0.0}},
    };
    for (const Case& c : cases) {
        // Starts at a value the calls here do not return, so a status that was left unset shows up
        // as a failure.
        int status = -1;
        const std::vector<double> k =
            model_.CalcEmpiricalFactor(nullptr, kCalcResultRawRate, false, false, u"Fe", c.linear, c.zeroOffset, status, false);
        ASSERT_EQ(status, c.status);
        ASSERT_EQ(k.size(), c.coefficients.size());
        // Coefficients run from the constant upwards: offset, slope, square. A fit through zero
        // still returns its constant, as 0, so the positions do not depend on the options.
        for (std::size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], c.coefficients[i], 1e-6) << i;
        CEmpiricalFactor factor;
        factor.SetFactors(u"Fe", c.linear, kCalcResultRawRate, false, false, c.zeroOffset, k, u"%");
        // Feeds the fit back into a factor: 0 + 10 * 25 = 250. For the quadratic fits the square
        // term adds 0.
        EXPECT_NEAR(factor.GetPredictedRate(25.0, c.linear), 250.0, 1e-6);
    }

    // Two standards are too few for a quadratic with an offset (three unknowns).
    model_.GetFactorSetStep(0)->RemoveAllAssays();
    int status = -1;
    // A fit that cannot be made returns an empty list, and the status tells why: 2 for too few
    // points, 1 further down for a missing curve.
    EXPECT_TRUE(model_.CalcEmpiricalFactor(nullptr, kCalcResultRawRate, false, false, u"Fe", false, false, status, false).empty());
    EXPECT_EQ(status, 2);
    // A line through the two left (20 -> 200, 30 -> 300) still fits exactly.
    const std::vector<double> k = model_.CalcEmpiricalFactor(nullptr, kCalcResultRawRate, false, false, u"Fe", true, false, status, false);
    ASSERT_EQ(status, 0);
    // The slope is (300 - 200) / (30 - 20) = 10, and the offset is 200 - 10 * 20 = 0.
    EXPECT_NEAR(k[0], 0.0, 1e-6);
    EXPECT_NEAR(k[1], 10.0, 1e-9);
    model_.CalcEmpiricalFactor(nullptr, kCalcResultRawRate, false, false, u"Cu", true, false, status, false);
    EXPECT_EQ(status, 1) << "no such curve";
}

TEST(EmpiricalFactor, PredictsFromItsCoefficientsAndNamesItsCurve) {
    CEmpiricalFactor f;
    f.SetFactors(u"Pb", false, kCalcResultNetRate, true, false, false, {1.0, 2.0, 0.5}, u"PPM");
    // With coefficients 1, 2 and 0.5 the rate at 2 is 1 + 2 * 2 + 0.5 * 2 * 2 = 7.
    EXPECT_DOUBLE_EQ(f.GetPredictedRate(2.0, false), 1.0 + 4.0 + 2.0);
    // The argument decides here and not the factor's own setting: this factor was set as
    // quadratic, yet the call leaves the square term out and gives 1 + 4 = 5.
    EXPECT_DOUBLE_EQ(f.GetPredictedRate(2.0, true), 5.0) << "linear leaves the square out";
    EXPECT_EQ(f.GetStringWithElementLabel(), u"Pb (PPM) quadratic");
    // Replaces the list with a shorter one, as a damaged or partial source might. The slope is
    // read as 0, so the result at 7 is 3 + 0 * 7 = 3.
    f.m_coefficients = {3.0};
    EXPECT_DOUBLE_EQ(f.GetPredictedRate(7.0, true), 3.0) << "missing coefficients count as 0";
}

TEST(CalculationModule, KeepsCopiesOfTheEmpiricalFactorsItIsGiven) {
    CCalculationModule module;
    CEmpiricalFactor::List factors;
    factors.push_back(std::make_unique<CEmpiricalFactor>());
    factors.back()->SetFactors(u"Cu", true, 2, false, false, false, {0.5, 2.0}, u"%");
    // A null entry is allowed in the list and is left out, so two entries become one stored
    // factor.
    factors.push_back(nullptr);
    module.SetEmpiricalCalFactors(0, u"Латунь", factors);
    // Destroys the original factors. The checks after it can pass just because the module made
    // copies and did not keep the pointers.
    factors.clear();
    ASSERT_EQ(module.GetEmpiricalCalFactors().size(), 1u);
    EXPECT_EQ(module.GetEmpiricalCalFactors()[0].m_coefficients, (std::vector<double>{0.5, 2.0}));
    EXPECT_EQ(module.GetEmpiricalCalFactorsName(), u"Латунь");
}

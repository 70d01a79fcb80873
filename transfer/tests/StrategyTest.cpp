// What each of the six transfers moves, from one fixture tree on both sides, against explicit
// lists of the files the destination must hold afterwards.
#include "EngineRun.h"

namespace transfer::test {
namespace {

// Runs each transfer strategy once on two sides that hold the same file names and compares the
// destination with an explicit list. Every fixture file contains its side and its path, as in
// "pc:a.ini", so a comparison of trees shows not only which files are there but which side and
// which path each came from. The small builders below make the expected trees, and the
// parameterised test sets up the folders, runs the engine and checks the result together with the
// backup of a staged run.
const char* const kFixture[] = {
    "Settings/QuelvaABC123.sdf", "Settings/QuelvaCalibABC123.sdf", "Settings/QuelvaXYZ999.sdf",
    "Settings/XRAYLINES.txt", "Settings/a.dat", "Settings/notes.txt", "Settings/EmpCalShotLib1.dat",
    "Settings/EmpCalProcLib1.dat", "Settings/empirical-1.dat", "Settings/FP/fp.ts", "Settings/Lib/deep/any.bin",
    "Settings/CalStdlib/Brass/s1.asy2", "Settings/Other/o.txt", "Data/QuelvaDataABC123.sdf",
    "Data/QuelvaDataXYZ999.sdf", "Data/r.sts", "Data/x.log", "Data/CalibrationSummary/sum.csv",
    "Data/Spectra/sp.spe", "a.ini", "serial.txt", "config.fkf", "readme.txt", "Extra/e.txt", "UserLib/u.lib",
    "top.dat", ".hidden", "Settings/.cache/c.bin",
};

Tree Fixture(const std::string& side) {
    Tree tree;
    for (const char* path : kFixture) tree[path] = side + ":" + path;
    return tree;
}

// The fixture as one side has it, with the listed files from the other side.
Tree Mixed(const std::string& side, const std::string& other, std::initializer_list<const char*> fromOther,
           const std::string& under = "") {
    Tree tree;
    for (const auto& [path, content] : Fixture(side)) {
        // Catches a dot-name at the top, such as .hidden, and one further down, such as
        // Settings/.cache/c.bin.
        const bool dotted = path[0] == '.' || path.find("/.") != std::string::npos;
        // A find from the end limited to position 0 is a starts-with test. With "Data/" as prefix,
        // Data/r.sts is kept as r.sts and a.ini is dropped; the empty prefix keeps all paths.
        if (path.rfind(under, 0) == 0 && !dotted) tree[path.substr(under.size())] = content;
    }
    // Runs after the loop so that the listed files replace this side's own. Each listed path has
    // to begin with the prefix, since its length is cut off unchecked.
    for (const char* path : fromOther) tree[std::string(path).substr(under.size())] = other + ":" + path;
    return tree;
}

// A listed file keeps its path. A file that changes its path goes into extra, where the key is the
// new path and the content still names the old one.
Tree Only(const std::string& side, std::initializer_list<const char*> paths, const Tree& extra = {}) {
    Tree tree = extra;
    for (const char* path : paths) tree[path] = side + ":" + path;
    return tree;
}

struct StrategyCase {
    const char* name;
    const TransferStrategy* strategy;
    Tree expected;
};

class StrategyTest : public ::testing::TestWithParam<StrategyCase> {};

TEST_P(StrategyTest, MovesExactlyTheListedFiles) {
    const StrategyCase& c = GetParam();
    const fs::path folder = ScratchFolder();
    const fs::path device = UseDeviceRoot(folder);
    const fs::path profiles = folder / "pc";
    const fs::path handheldProfile = device / "My Documents" / "Quelva";
    WriteTree(profiles / "ABC123", Fixture("pc"));
    WriteTree(handheldProfile, Fixture("hh"));
    // The link points to a folder that contains the link itself, so a walk that followed it would
    // go round in circles. No expected tree has anything from below it.
    fs::create_symlink(folder, profiles / "ABC123" / "Data" / "link");

    std::u16string pcRoot = U(profiles / "ABC123");
    std::u16string handheldRoot = u"\\My Documents\\Quelva";
    // The stage lies on the destination's side: on the PC for an import, on the handheld for an
    // export.
    std::u16string stage = c.strategy->import ? U(profiles / "StageABC123") : u"\\My Documents\\Stage";
    // A strategy limited to a subfolder gets it appended to all three roots, so that source,
    // destination and stage stay parallel.
    if (c.strategy->subfolder) {
        const std::u16string sub = std::u16string(u"\\") + c.strategy->subfolder;
        pcRoot += sub;
        handheldRoot += sub;
        stage += sub;
    }
    // Without staging, the stage is the destination itself and files are written straight into it.
    if (!c.strategy->staged) stage = c.strategy->import ? pcRoot : handheldRoot;

    CTransferEngine engine;
    UseStrategy(engine, *c.strategy, u"ABC123");
    Recorder recorder;
    const int result = c.strategy->import ? RunToEnd(engine, true, handheldRoot, pcRoot, stage, recorder)
                                          : RunToEnd(engine, false, pcRoot, handheldRoot, stage, recorder);
    ASSERT_EQ(result, kResultSuccess);
    const fs::path destination = c.strategy->import ? profiles / "ABC123" : handheldProfile;
    // Ends in a slash so that cutting it off leaves paths relative to the subfolder, which is how
    // ReadTree lists them.
    const std::string under = c.strategy->subfolder ? std::string(plat::ToUtf8(c.strategy->subfolder)) + "/" : "";
    const fs::path target = c.strategy->subfolder ? destination / plat::ToUtf8(c.strategy->subfolder) : destination;
    EXPECT_EQ(ReadTree(target), c.expected);
    if (c.strategy->staged) {
        // The previous destination stays whole beside the new one.
        const auto backups = Siblings(target, "_Backup_");
        ASSERT_EQ(backups.size(), 1u);
        // The backup must equal the destination side's own fixture, including its dot-names, which
        // Mixed leaves out for the new folder.
        Tree old = c.strategy->import ? Fixture("pc") : Fixture("hh");
        Tree oldUnder;
        for (const auto& [path, content] : old) {
            if (path.rfind(under, 0) == 0) oldUnder[path.substr(under.size())] = content;
        }
        EXPECT_EQ(ReadTree(backups[0]), oldUnder);
    }
}

// All content comes from the handheld. Among the files left behind are those of serial number
// XYZ999, notes.txt, x.log, the spectra, Extra and UserLib.
const Tree kProfileImport = Only(
    "hh", {"Settings/QuelvaABC123.sdf", "Settings/QuelvaCalibABC123.sdf", "Settings/XRAYLINES.txt", "Settings/a.dat",
           "Settings/EmpCalShotLib1.dat", "Settings/EmpCalProcLib1.dat", "Settings/empirical-1.dat",
           "Settings/FP/fp.ts", "Settings/Lib/deep/any.bin", "Settings/CalStdlib/Brass/s1.asy2",
           "Data/QuelvaDataABC123.sdf", "Data/r.sts", "Data/CalibrationSummary/sum.csv", "a.ini", "serial.txt",
           "config.fkf"});

// Wider than the import: Settings/Other, x.log and the data file of XYZ999 go along too. The last
// two entries change place, as UserLib and top.dat from the profile's root end up below Settings.
const Tree kProfileExport = Only(
    "pc", {"Settings/QuelvaABC123.sdf", "Settings/QuelvaCalibABC123.sdf", "Settings/XRAYLINES.txt", "Settings/a.dat",
           "Settings/EmpCalShotLib1.dat", "Settings/EmpCalProcLib1.dat", "Settings/empirical-1.dat",
           "Settings/FP/fp.ts", "Settings/Lib/deep/any.bin", "Settings/CalStdlib/Brass/s1.asy2",
           "Settings/Other/o.txt", "Data/QuelvaDataABC123.sdf", "Data/QuelvaDataXYZ999.sdf", "Data/r.sts",
           "Data/x.log", "Data/CalibrationSummary/sum.csv", "a.ini", "serial.txt", "config.fkf"},
    {{"Settings/UserLib/u.lib", "pc:UserLib/u.lib"}, {"Settings/top.dat", "pc:top.dat"}});

// The data-only trees are relative to Data, and just one file in them changes sides. The rest is
// the destination's own content, which must still be there after the run.
INSTANTIATE_TEST_SUITE_P(
    Strategies, StrategyTest,
    ::testing::Values(
        StrategyCase{"ProfileImport", &ProfileImport, kProfileImport},
        StrategyCase{"ProfileExport", &ProfileExport, kProfileExport},
        StrategyCase{"DataOnlyImport", &DataOnlyImport, Mixed("pc", "hh", {"Data/QuelvaDataABC123.sdf"}, "Data/")},
        StrategyCase{"DataOnlyExport", &DataOnlyExport, Mixed("hh", "pc", {"Data/QuelvaDataABC123.sdf"}, "Data/")},
        StrategyCase{"EmpiricalImport", &EmpiricalImport,
                     Mixed("pc", "hh",
                           {"Settings/EmpCalShotLib1.dat", "Settings/EmpCalProcLib1.dat", "Settings/empirical-1.dat",
                            "Settings/CalStdlib/Brass/s1.asy2"})},
        StrategyCase{"EmpiricalExport", &EmpiricalExport,
                     [] {
                         Tree t = Mixed("hh", "pc",
                                        {"Settings/EmpCalShotLib1.dat", "Settings/EmpCalProcLib1.dat",
                                         "Settings/empirical-1.dat", "Settings/CalStdlib/Brass/s1.asy2"});
                         // Straight into the destination: its own dot-names stay where they are.
                         t[".hidden"] = "hh:.hidden";
                         t["Settings/.cache/c.bin"] = "hh:Settings/.cache/c.bin";
                         return t;
                     }()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace transfer::test
